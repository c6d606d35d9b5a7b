#pragma once

#include <QSize>

namespace core {

/**
 * The window-size rule of both windows. A size in a window's layout and in
 * the settings file is its outer size as designed: its own area plus a
 * design frame of a 4-pixel border on each side and a 19-pixel caption. A
 * window's own area is what QWidget::size() gives (the menu bar included,
 * the window manager's frame not); the window manager draws its real frame
 * around it. Both conversions are exact, so a size written and read back
 * gives the same window.
 */
constexpr int designFrameWidth = 2 * 4;
constexpr int designFrameHeight = 2 * 4 + 19;

constexpr QSize ownSize(int outerWidth, int outerHeight)
{
    return {outerWidth - designFrameWidth, outerHeight - designFrameHeight};
}

constexpr int outerWidth(const QSize &own)
{
    return own.width() + designFrameWidth;
}

constexpr int outerHeight(const QSize &own)
{
    return own.height() + designFrameHeight;
}

} // namespace core
