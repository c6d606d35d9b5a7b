#include "atspibridge.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QPointer>

namespace platform::atspibridge {

namespace {

// Where the toolkit's bridge keeps its accessible objects: one object tree
// on its own connection to the accessibility bus, each object a path
// ending in its accessible id.
const QLatin1StringView bridgeConnection("a11y");
const QLatin1StringView accessiblePath("/org/a11y/atspi/accessible");
const QLatin1StringView accessibleInterface("org.a11y.atspi.Accessible");

// AT-SPI's numbers, fixed by its D-Bus interface.
enum AtspiRole : uint { CheckMenuItemRole = 8, MenuRole = 33, ToggleButtonRole = 62 };
enum AtspiState : uint {
    Active = 1, Busy = 3, Checked = 4, Collapsed = 5, Editable = 7, Enabled = 8, Expandable = 9, Expanded = 10,
    Focusable = 11, Focused = 12, Modal = 16, MultiLine = 17, Multiselectable = 18, Pressed = 20, Resizable = 21,
    Selectable = 22, Selected = 23, Sensitive = 24, Showing = 25, Visible = 30, Indeterminate = 32, Animated = 35,
    IsDefault = 39, Visited = 40, Checkable = 41, ReadOnly = 43,
};

uint atspiNumber(Role role)
{
    switch (role) {
    case Role::Menu:
        return MenuRole;
    case Role::CheckMenuItem:
        return CheckMenuItemRole;
    case Role::ToggleButton:
        return ToggleButtonRole;
    }
    return 0;
}

QString roleName(Role role)
{
    switch (role) {
    case Role::Menu:
        return QStringLiteral("menu");
    case Role::CheckMenuItem:
        return QStringLiteral("check menu item");
    case Role::ToggleButton:
        return QStringLiteral("toggle button");
    }
    return QString();
}

/** The AT-SPI state set of @p s: the bridge's reading, and whether it can be checked. */
QList<uint> stateSet(const QAccessible::State &s)
{
    quint64 bits = 0;
    const auto set = [&bits](AtspiState state, bool on) {
        if (on)
            bits |= quint64(1) << state;
    };
    set(Active, s.active);
    set(Editable, s.editable);
    set(Enabled, !s.disabled);
    set(Sensitive, !s.disabled);
    set(Selected, s.selected);
    set(Focused, s.focused);
    set(Pressed, s.pressed);
    set(Checked, s.checked);
    set(Checkable, s.checkable);
    set(Indeterminate, s.checkStateMixed);
    set(ReadOnly, s.readOnly);
    set(IsDefault, s.defaultButton);
    set(Expandable, s.expandable);
    set(Expanded, s.expanded);
    set(Collapsed, s.collapsed);
    set(Busy, s.busy);
    set(Animated, s.marqueed || s.animated);
    set(Showing, !s.invisible && !s.offscreen);
    set(Visible, !s.invisible && !s.offscreen);
    set(Resizable, s.sizeable);
    set(Focusable, s.focusable);
    set(Selectable, s.selectable || s.extSelectable);
    set(Visited, s.traversed);
    set(Multiselectable, s.multiSelectable);
    set(Modal, s.modal);
    set(MultiLine, s.multiLine);
    return {uint(bits & 0xffffffffu), uint(bits >> 32)};
}

/** Answers @p message itself where it asks a RoleSource for its role or states. */
bool answer(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage || message.interface() != accessibleInterface)
        return false;
    const QString member = message.member();
    const bool askRole = member == QLatin1StringView("GetRole");
    const bool askName = member == QLatin1StringView("GetRoleName")
        || member == QLatin1StringView("GetLocalizedRoleName");
    const bool askState = member == QLatin1StringView("GetState");
    if (!askRole && !askName && !askState)
        return false;
    const QString path = message.path();
    if (!path.startsWith(accessiblePath) || path.size() <= accessiblePath.size() + 1
        || path.at(accessiblePath.size()) != u'/')
        return false;
    bool number = false;
    const QAccessible::Id id = QStringView(path).mid(accessiblePath.size() + 1).toUInt(&number);
    QAccessibleInterface *object = number ? QAccessible::accessibleInterface(id) : nullptr;
    const auto *source = object && object->isValid() ? dynamic_cast<const RoleSource *>(object) : nullptr;
    const std::optional<Role> role = source ? source->atspiRole() : std::nullopt;
    if (!role)
        return false;
    QVariant value;
    if (askRole)
        value = atspiNumber(*role);
    else if (askName)
        value = roleName(*role);
    else
        value = QVariant::fromValue(stateSet(object->state()));
    connection.send(message.createReply(value));
    return true;
}

/** Stands in the bridge's place on the bus; what it does not answer goes on to the bridge. */
class BridgeFront : public QDBusVirtualObject
{
public:
    explicit BridgeFront(QDBusVirtualObject *bridge)
        : QDBusVirtualObject(QCoreApplication::instance())
        , m_bridge(bridge)
    {
    }

    QString introspect(const QString &path) const override
    {
        return m_bridge ? m_bridge->introspect(path) : QString();
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        return answer(message, connection) || (m_bridge && m_bridge->handleMessage(message, connection));
    }

    QObject *bridge() const { return m_bridge; }

private:
    QPointer<QDBusVirtualObject> m_bridge;
};

QPointer<BridgeFront> front;

/** Puts a BridgeFront in front of the bridge's object tree, once it is there. */
void standInFront()
{
    QDBusConnection bus(bridgeConnection);
    if (!bus.isConnected())
        return;
    auto *bridge = qobject_cast<QDBusVirtualObject *>(bus.objectRegisteredAt(accessiblePath));
    if (!bridge || dynamic_cast<BridgeFront *>(bridge))
        return;
    auto *stand = new BridgeFront(bridge);
    bus.unregisterObject(accessiblePath);
    if (!bus.registerVirtualObject(accessiblePath, stand, QDBusConnection::SubPath)) {
        // Never leave the tree empty: the bridge goes back in.
        bus.registerVirtualObject(accessiblePath, bridge, QDBusConnection::SubPath);
        delete stand;
        return;
    }
    front = stand;
}

/**
 * The bridge turns active just before it puts its object tree on the bus and
 * tells the registry it is there; the stand-in follows at the event loop's
 * next turn, before any question from the bus is handled.
 */
class ActivationWatch : public QAccessible::ActivationObserver
{
public:
    void accessibilityActiveChanged(bool active) override
    {
        if (active)
            QMetaObject::invokeMethod(QCoreApplication::instance(), &standInFront, Qt::QueuedConnection);
    }
};

} // namespace

void install()
{
    static ActivationWatch *watch = nullptr;
    if (watch || !QCoreApplication::instance())
        return;
    watch = new ActivationWatch;
    QAccessible::installActivationObserver(watch);
    if (QAccessible::isActive())
        QMetaObject::invokeMethod(QCoreApplication::instance(), &standInFront, Qt::QueuedConnection);
}

QObject *keyListener()
{
    // The bridge keeps it beside its object tree, as a child of the tree's object.
    static QPointer<QObject> listener;
    if (!listener && front && front->bridge()) {
        for (QObject *child : front->bridge()->children()) {
            if (child->inherits("QSpiApplicationAdaptor"))
                listener = child;
        }
    }
    return listener;
}

} // namespace platform::atspibridge
