#include "speedbutton.h"

#include <QPainter>
#include <qdrawutil.h>

namespace platform {

SpeedButton::SpeedButton(QWidget *parent)
    : QToolButton(parent)
{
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
