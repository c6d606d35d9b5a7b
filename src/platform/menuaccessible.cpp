/*
 * Replaces the toolkit's accessible objects for the items of chosen menus. Installing registers
 * one factory with QAccessible and marks a menu bar or popup, and the submenus found under it at
 * that moment, with a property. When an action's accessible object is asked for, the factory finds
 * the widget that shows the action and answers only if that widget is marked. The object keeps no
 * copy of caption, shortcut or state: it reads them from the action and its owner on each request,
 * and builds key bindings by walking from the item up to the menu bar.
 */
#include "menuaccessible.h"

#include "atspibridge.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStyle>

namespace platform::menuaccessible {

namespace {

// Set on the menu bar and its menus whose items read so.
constexpr const char *installedProperty = "onotepadMenuAccessible";

/** The menu or menu bar that shows @p action, if any. */
QWidget *ownerOf(const QAction *action)
{
    // An action can be associated with other objects too, such as a toolbar: these are passed
    // over, and the first menu or menu bar found wins.
    for (QObject *o : action->associatedObjects()) {
        if (qobject_cast<QMenu *>(o) || qobject_cast<QMenuBar *>(o))
            return static_cast<QWidget *>(o);
    }
    return nullptr;
}

/** The letter after the single "&" of a caption, lower case; empty without one. */
QString accessKey(const QString &caption)
{
    // Stops one short of the end, so a trailing "&" with nothing after it gives no key.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != u'&')
            continue;
        // "&&" stands for a literal ampersand, so both characters are skipped: "Save && E&xit"
        // gives "x", not "&".
        if (caption.at(i + 1) == u'&') {
            ++i;
            continue;
        }
        return caption.at(i + 1).toLower();
    }
    return QString();
}

QString stripAmpersands(QString caption)
{
    QString out;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // Drops the "&" and copies what follows unexamined, so "Save && E&xit" becomes "Save &
        // Exit"; an "&" at the very end has nothing to mark and stays.
        if (caption.at(i) == u'&' && i + 1 < caption.size())
            ++i;
        out.append(caption.at(i));
    }
    return out;
}

/** A shortcut as GTK names an accelerator: "<Primary><Shift><Alt>s". */
QString acceleratorName(const QKeySequence &shortcut)
{
    if (shortcut.isEmpty())
        return QString();
    // Of a shortcut made of several key presses in a row, only the first is named.
    const QKeyCombination combination = shortcut[0];
    const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
    const Qt::Key key = combination.key();
    QString name;
    if (mods & Qt::ControlModifier)
        name += QStringLiteral("<Primary>");
    if (mods & Qt::ShiftModifier)
        name += QStringLiteral("<Shift>");
    if (mods & Qt::AltModifier)
        name += QStringLiteral("<Alt>");
    if (mods & Qt::MetaModifier)
        name += QStringLiteral("<Super>");
    // Qt's codes for these keys equal their character codes, so the cast gives the letter or
    // digit: Ctrl+Shift+S becomes "<Primary><Shift>s". Other keys go by their portable name, such
    // as "F5".
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        name += QChar(char16_t(key)).toLower();
    else
        name += QKeySequence(key).toString(QKeySequence::PortableText);
    return name;
}

/** The keys from the menu bar to @p action: "<Alt>f:n"; empty where one of them has no access key. */
QString path(QAction *action)
{
    QWidget *owner = ownerOf(action);
    const QString key = accessKey(action->text());
    if (key.isEmpty())
        return QString();
    // The recursion ends here: the "&File" item of the bar gives "<Alt>f", to which "&New" in that
    // menu adds ":n".
    if (qobject_cast<QMenuBar *>(owner))
        return QStringLiteral("<Alt>") + key;
    auto *menu = qobject_cast<QMenu *>(owner);
    // A menu that no other menu or bar shows, such as a context menu, has no path from the bar. An
    // action without an owner ends here as well.
    if (!menu || !ownerOf(menu->menuAction()))
        return QString();
    const QString above = path(menu->menuAction());
    return above.isEmpty() ? QString() : above + u':' + key;
}

/**
 * An item of a menu or of the menu bar: what the toolkit's own item gives,
 * with its key binding in the form screen readers read.
 */
class MenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface, public atspibridge::RoleSource
{
public:
    MenuItemAccessible(QWidget *owner, QAction *action)
        : m_action(action)
        , m_owner(owner)
    {
    }

    bool isValid() const override { return m_action && m_owner; }
    QObject *object() const override { return m_action; }
    QWindow *window() const override { return m_owner ? m_owner->window()->windowHandle() : nullptr; }

    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_owner); }
    QAccessibleInterface *child(int index) const override
    {
        // The one child an item can have is its submenu, at index 0.
        return index == 0 && m_action->menu() ? QAccessible::queryAccessibleInterface(m_action->menu()) : nullptr;
    }
    int childCount() const override { return m_action->menu() ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && m_action->menu() && child->object() == m_action->menu() ? 0 : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        QAccessibleInterface *c = child(0);
        return c && c->rect().contains(x, y) ? c : nullptr;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return stripAmpersands(m_action->text());
        if (t == QAccessible::Accelerator)
            return m_action->shortcut().toString(QKeySequence::NativeText);
        return QString();
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        QRect r;
        // actionGeometry() is relative to the bar or menu, while accessible rectangles are in
        // screen coordinates, hence the shift by the widget's origin.
        if (auto *bar = qobject_cast<QMenuBar *>(m_owner.data()))
            r = bar->actionGeometry(m_action).translated(bar->mapToGlobal(QPoint(0, 0)));
        else if (auto *menu = qobject_cast<QMenu *>(m_owner.data()))
            r = menu->actionGeometry(m_action).translated(menu->mapToGlobal(QPoint(0, 0)));
        return r;
    }

    QAccessible::Role role() const override
    {
        return m_action->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }

    // A menu of the menu bar reads as a menu, as the GTK menus do (the
    // toolkit's role reads as an item); a checkable item as a check item.
    std::optional<atspibridge::Role> atspiRole() const override
    {
        if (!isValid() || m_action->isSeparator())
            return std::nullopt;
        if (qobject_cast<QMenuBar *>(m_owner.data()) && m_action->menu())
            return atspibridge::Role::Menu;
        if (qobject_cast<QMenu *>(m_owner.data()) && m_action->isCheckable())
            return atspibridge::Role::CheckMenuItem;
        return std::nullopt;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!m_owner->isVisible() || !m_action->isVisible())
            s.invisible = true;
        if (auto *menu = qobject_cast<QMenu *>(m_owner.data()); menu && menu->activeAction() == m_action)
            s.focused = true;
        if (auto *bar = qobject_cast<QMenuBar *>(m_owner.data()); bar && bar->activeAction() == m_action)
            s.focused = true;
        if (m_owner->style()->styleHint(QStyle::SH_Menu_MouseTracking))
            s.hotTracked = true;
        if (m_action->isSeparator() || !m_action->isEnabled())
            s.disabled = true;
        s.checkable = m_action->isCheckable();
        s.checked = m_action->isChecked();
        return s;
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        // The cast matters: the caller gets a bare pointer and takes it for the action interface,
        // which lies at another address than the object's first base.
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    // QAccessibleActionInterface
    QStringList actionNames() const override
    {
        if (!m_action || m_action->isSeparator())
            return {};
        return {m_action->menu() ? showMenuAction() : pressAction()};
    }
    void doAction(const QString &actionName) override
    {
        if (!m_action->isEnabled())
            return;
        if (actionName == pressAction()) {
            m_action->trigger();
        } else if (actionName == showMenuAction()) {
            // Showing works as a toggle: a submenu already open is hidden, otherwise the item is
            // made the active one of its bar or menu.
            if (m_action->menu() && m_action->menu()->isVisible())
                m_action->menu()->hide();
            else if (auto *bar = qobject_cast<QMenuBar *>(m_owner.data()))
                bar->setActiveAction(m_action);
            else if (auto *menu = qobject_cast<QMenu *>(m_owner.data()))
                menu->setActiveAction(m_action);
        }
    }
    QStringList keyBindingsForAction(const QString &actionName) const override
    {
        // Joined with ";" by the bridge: access key, path, shortcut.
        if (!actionNames().contains(actionName))
            return {};
        // Splitting keeps empty parts, so the bridge's joining restores exactly what keyBinding()
        // gave.
        return keyBinding(m_action).split(u';');
    }

private:
    // Both become null when the action or widget is destroyed, which an accessible object may
    // outlive; isValid() then turns false.
    QPointer<QAction> m_action;
    QPointer<QWidget> m_owner;
};

QAccessibleInterface *menuItemFactory(const QString &className, QObject *object)
{
    // QAccessible also asks with the names of base classes, so subclasses of QAction get here too
    // and the cast below holds. Null leaves the object to the other factories.
    if (!object || className != QLatin1StringView("QAction"))
        return nullptr;
    auto *action = static_cast<QAction *>(object);
    QWidget *owner = ownerOf(action);
    if (!owner || !owner->property(installedProperty).toBool())
        return nullptr;
    return new MenuItemAccessible(owner, action);
}

void installOn(QMenu *menu)
{
    // The mark is looked up when an item is queried, so items added to this menu later are covered
    // without another call.
    menu->setProperty(installedProperty, true);
    // Named as its item in the menu bar, for where-am-I.
    if (menu->accessibleName().isEmpty())
        menu->setAccessibleName(stripAmpersands(menu->title()));
    for (QAction *a : menu->actions()) {
        if (a->menu())
            installOn(a->menu());
    }
}

} // namespace

// "&File" on the bar without a shortcut gives "<Alt>f;<Alt>f;", and "&Copy" with Ctrl+C in a
// context menu gives "c;;<Primary>c". The separators stay even where a part is empty.
QString keyBinding(QAction *action)
{
    const bool onBar = qobject_cast<QMenuBar *>(ownerOf(action)) != nullptr;
    const QString key = accessKey(action->text());
    const QString mnemonic = onBar && !key.isEmpty() ? QStringLiteral("<Alt>") + key : key;
    return mnemonic + u';' + path(action) + u';' + acceleratorName(action->shortcut());
}

void installFactory()
{
    // Initialising a static runs both registrations once, however many menus are installed; the
    // closing true only gives it a value.
    static const bool factory = (QAccessible::installFactory(menuItemFactory), atspibridge::install(), true);
    Q_UNUSED(factory);
}

// Unlike a bar, a popup may be installed repeatedly: each call marks it again, along with submenus
// added since, and leaves names already set.
void install(QMenu *popup)
{
    installFactory();
    installOn(popup);
}

void install(QMenuBar *bar)
{
    installFactory();
    // A marked bar is not walked again, so its menus should be in place before the first call.
    if (bar->property(installedProperty).toBool())
        return;
    bar->setProperty(installedProperty, true);
    for (QAction *a : bar->actions()) {
        if (a->menu())
            installOn(a->menu());
    }
}

} // namespace platform::menuaccessible
