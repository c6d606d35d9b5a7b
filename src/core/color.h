#pragma once

#include <QColor>
#include <QtGlobal>

namespace platform {

/**
 * The program's 32-bit colour values: red in the lowest byte, green, blue, and
 * a top byte of 0 for a plain colour. A value with the top bit set names a
 * system colour by its low byte (8 is the window text, 5 the window, 15 the
 * button face); it resolves to the running desktop's palette.
 */
using ColorValue = qint32;

constexpr ColorValue clBlack = 0x000000;
constexpr ColorValue clMaroon = 0x000080;
constexpr ColorValue clNavy = 0x800000;
constexpr ColorValue clWhite = 0xFFFFFF;
constexpr ColorValue clWindowText = ColorValue(0x80000008u);
constexpr ColorValue clWindow = ColorValue(0x80000005u);
constexpr ColorValue clBtnFace = ColorValue(0x8000000Fu);

/** The colour a value stands for; a system colour unknown here reads as black. */
QColor toQColor(ColorValue value);

/** A plain colour's value (top byte 0). */
ColorValue fromQColor(const QColor &color);

} // namespace platform
