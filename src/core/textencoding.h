#pragma once

namespace core {

/** How a text was read and is written; the UTF-16 ones are held as UTF-8. */
enum class TextEncoding { Utf8, EightBit, Utf16LE, Utf16BE };

} // namespace core
