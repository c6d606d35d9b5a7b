#include "systemcolor.h"

#include <QApplication>
#include <QPalette>

namespace platform {

namespace {
QColor systemColor(int index)
{
    const QPalette pal = QApplication::palette();
    switch (index) {
    case 0: // scroll bar
    case 15: // button face
        return pal.color(QPalette::Active, QPalette::Button);
    case 1: // desktop background
    case 12: // application workspace
        return pal.color(QPalette::Active, QPalette::Dark);
    case 2: // active caption
    case 13: // highlight
        return pal.color(QPalette::Active, QPalette::Highlight);
    case 3: // inactive caption
        return pal.color(QPalette::Inactive, QPalette::Highlight);
    case 4: // menu
        return pal.color(QPalette::Active, QPalette::Window);
    case 5: // window
        return pal.color(QPalette::Active, QPalette::Base);
    case 6: // window frame
    case 21: // 3D dark shadow
        return pal.color(QPalette::Active, QPalette::Shadow);
    case 7: // menu text
    case 8: // window text
        return pal.color(QPalette::Active, QPalette::Text);
    case 9: // caption text
    case 14: // highlight text
        return pal.color(QPalette::Active, QPalette::HighlightedText);
    case 10: // active border
    case 11: // inactive border
    case 22: // 3D light
        return pal.color(QPalette::Active, QPalette::Midlight);
    case 16: // button shadow
        return pal.color(QPalette::Active, QPalette::Mid);
    case 17: // grey text
        return pal.color(QPalette::Disabled, QPalette::Text);
    case 18: // button text
        return pal.color(QPalette::Active, QPalette::ButtonText);
    case 19: // inactive caption text
        return pal.color(QPalette::Inactive, QPalette::HighlightedText);
    case 20: // button highlight
        return pal.color(QPalette::Active, QPalette::Light);
    case 23: // tooltip text
        return pal.color(QPalette::Active, QPalette::ToolTipText);
    case 24: // tooltip background
        return pal.color(QPalette::Active, QPalette::ToolTipBase);
    case 26: // hot-tracked item
        return pal.color(QPalette::Active, QPalette::Link);
    case 27: // active caption gradient
    case 29: // menu highlight
        return pal.color(QPalette::Active, QPalette::Highlight);
    case 28: // inactive caption gradient
        return pal.color(QPalette::Inactive, QPalette::Highlight);
    case 30: // menu bar
        return pal.color(QPalette::Active, QPalette::Window);
    default:
        return Qt::black;
    }
}
} // namespace

QColor toQColor(core::ColorValue value)
{
    if (core::isSystemColor(value))
        return systemColor(core::systemColorIndex(value));
    return QColor(core::redOf(value), core::greenOf(value), core::blueOf(value));
}

core::ColorValue fromQColor(const QColor &color)
{
    const QColor c = color.toRgb();
    return core::rgbValue(c.red(), c.green(), c.blue());
}

} // namespace platform
