#pragma once

#include <QByteArrayView>
#include <QString>

namespace core {

/**
 * The editor's bytes as an assistive technology reads them, in UTF-16 code
 * units (the units of the toolkit's accessible text offsets).
 *
 * UTF-8 is cut into characters exactly as the editor widget's line character
 * index counts them: a byte that starts no valid sequence is one unit, read
 * as U+FFFD; a character above U+FFFF is two. A Latin-1 (8-bit) text is one
 * unit per byte, each byte read as the character of that value. NUL reads as
 * U+2400 SYMBOL FOR NULL: the accessibility bus carries text as C strings,
 * which a NUL would cut short.
 */
namespace accessibletext {

/** The characters of @p bytes. */
QString read(QByteArrayView bytes, bool utf8);

/** The units of @p bytes: read(bytes, utf8).size(), without building the string. */
qsizetype units(QByteArrayView bytes, bool utf8);

/**
 * The length of the longest start of @p bytes that holds at most @p units
 * units and ends between characters.
 */
qsizetype bytesForUnits(QByteArrayView bytes, qsizetype units, bool utf8);

} // namespace accessibletext
} // namespace core
