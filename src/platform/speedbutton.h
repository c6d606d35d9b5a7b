#pragma once

#include <QToolButton>

namespace platform {

/**
 * A tool-bar picture button that never takes the focus. Buttons of the same
 * non-zero group index under one parent latch: a click puts the button down
 * (releasing the others of its group) or, when it was down, up again, so all
 * may be up. clicked() follows the change of state; setLatched() runs nothing.
 * A latched button is drawn pressed in with a checkered face.
 */
class SpeedButton : public QToolButton
{
    Q_OBJECT

public:
    explicit SpeedButton(QWidget *parent = nullptr);

    int groupIndex() const { return m_group; }
    void setGroupIndex(int group);

    bool isLatched() const { return isChecked(); }
    void setLatched(bool down);

signals:
    /** A click on the enabled button, after its group state has changed. */
    void click();

protected:
    void paintEvent(QPaintEvent *e) override;
    void leaveEvent(QEvent *e) override;

private:
    void onClicked();
    int m_group = 0;
};

} // namespace platform
