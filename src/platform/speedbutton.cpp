#include "speedbutton.h"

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
