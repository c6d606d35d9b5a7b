#pragma once

#include <QtGlobal>

namespace core {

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

/** A value with the top bit set names a system colour. */
constexpr bool isSystemColor(ColorValue value)
{
    return (quint32(value) & 0x80000000u) != 0;
}

/** The system colour's number (its low byte). */
constexpr int systemColorIndex(ColorValue value)
{
    return int(quint32(value) & 0xFF);
}

constexpr int redOf(ColorValue value) { return int(quint32(value) & 0xFF); }
constexpr int greenOf(ColorValue value) { return int((quint32(value) >> 8) & 0xFF); }
constexpr int blueOf(ColorValue value) { return int((quint32(value) >> 16) & 0xFF); }

/** A plain colour's value (top byte 0) from its components, each 0 to 255. */
constexpr ColorValue rgbValue(int red, int green, int blue)
{
    return ColorValue(red | (green << 8) | (blue << 16));
}

} // namespace core
