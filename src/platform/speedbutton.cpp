#include "speedbutton.h"

#include "atspibridge.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QPainter>
#include <QToolTip>
#include <qdrawutil.h>

namespace platform {

namespace {

/**
 * A button that latches reads as a toggle button: a button that can be
 * checked, checked and pressed while latched. (The toolkit has no toggle
 * button role and reads a checkable tool button as a check box.)
 */
class SpeedButtonAccessible : public QAccessibleWidget, public atspibridge::RoleSource
{
public:
    explicit SpeedButtonAccessible(SpeedButton *button)
        : QAccessibleWidget(button, QAccessible::Button)
    {
    }

    std::optional<atspibridge::Role> atspiRole() const override
    {
        if (static_cast<SpeedButton *>(widget())->isCheckable())
            return atspibridge::Role::ToggleButton;
        return std::nullopt;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        const auto *b = static_cast<SpeedButton *>(widget());
        s.pressed = b->isDown() || b->isLatched();
        if (b->isCheckable()) {
            s.checkable = true;
            s.checked = b->isLatched();
        }
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled()) {
            names << pressAction();
            if (static_cast<SpeedButton *>(widget())->isCheckable())
                names << toggleAction();
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &actionName) override
    {
        if (widget()->isEnabled() && (actionName == pressAction() || actionName == toggleAction()))
            static_cast<QAbstractButton *>(widget())->click(); // the toolkit's click, as a mouse click
        else
            QAccessibleWidget::doAction(actionName);
    }
};

QAccessibleInterface *speedButtonFactory(const QString &className, QObject *object)
{
    if (object && object->isWidgetType() && className == QLatin1StringView(SpeedButton::staticMetaObject.className()))
        return new SpeedButtonAccessible(static_cast<SpeedButton *>(object));
    return nullptr;
}

} // namespace

SpeedButton::SpeedButton(QWidget *parent)
    : QToolButton(parent)
{
    static const bool installed = (QAccessible::installFactory(speedButtonFactory), atspibridge::install(), true);
    Q_UNUSED(installed);
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(false);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setFixedSize(23, 22);
    setIconSize(QSize(16, 16));
    connect(this, &QAbstractButton::clicked, this, &SpeedButton::onClicked);
}

void SpeedButton::setGroupIndex(int group)
{
    m_group = group;
    setCheckable(group != 0);
}

void SpeedButton::setLatched(bool down)
{
    QSignalBlocker block(this);
    setChecked(down);
}

void SpeedButton::leaveEvent(QEvent *e)
{
    // The hint goes with the pointer, at once: the toolkit's lingers a
    // moment, and coming back meanwhile left the button without one.
    if (QToolTip::isVisible() && QToolTip::text() == toolTip()) {
        QToolTip::hideText(); // starts the toolkit's short wait...
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("qtooltip_label"))
                w->hide(); // ...which this cuts short
        }
    }
    QToolButton::leaveEvent(e);
}

void SpeedButton::paintEvent(QPaintEvent *e)
{
    if (!isChecked() || isDown()) {
        QToolButton::paintEvent(e);
        return;
    }
    // Latched down: pressed in, the face a fine checker of the button face
    // and highlight colours, the normal picture moved down and right.
    QPainter p(this);
    const QPalette &pal = palette();
    p.fillRect(rect(), pal.button());
    p.fillRect(rect().adjusted(1, 1, -1, -1), QBrush(pal.color(QPalette::Light), Qt::Dense4Pattern));
    qDrawWinPanel(&p, rect(), pal, true);
    const QRect picture = QRect(QPoint(0, 0), iconSize()).translated(rect().center() - QPoint(7, 7));
    icon().paint(&p, picture, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    if (icon().isNull())
        p.drawText(rect().translated(1, 1), Qt::AlignCenter, text());
}

void SpeedButton::onClicked()
{
    // The toolkit has already toggled this button; release the rest of the group.
    if (m_group != 0 && isChecked() && parentWidget()) {
        for (SpeedButton *other : parentWidget()->findChildren<SpeedButton *>(Qt::FindDirectChildrenOnly)) {
            if (other != this && other->m_group == m_group)
                other->setLatched(false);
        }
    }
    emit click();
}

} // namespace platform
