#pragma once

#include "core/color.h"

#include <QColor>

namespace platform {

/** The colour a value stands for; a system colour resolves to the running desktop's palette, one unknown here reads as black. */
QColor toQColor(core::ColorValue value);

/** A plain colour's value (top byte 0). */
core::ColorValue fromQColor(const QColor &color);

} // namespace platform
