// libFuzzer target: the document line-break normaliser and the encoding
// checks. Aborts when the bytes fed in pieces normalise differently from the
// whole, when a lone CR or LF survives, when any other byte changes, or when
// a decode then encode does not give the same bytes back; and the UTF-16
// conversions: valid UTF-16 in either order comes back byte for byte through
// UTF-8, invalid UTF-16 is refused, valid UTF-8 comes back through UTF-16.

#include "core/textbytes.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView in(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray whole = core::normaliseLineBreaks(in);

    // The same bytes in three pieces, cut where the first two bytes say.
    const qsizetype a = size > 0 ? data[0] % (size + 1) : 0;
    const qsizetype b = size > 1 ? a + data[1] % (size - a + 1) : a;
    core::LineBreakNormaliser n;
    QByteArray pieces;
    n.feed(in.first(a), pieces);
    n.feed(in.sliced(a, b - a), pieces);
    n.feed(in.sliced(b), pieces);
    n.finish(pieces);
    check(pieces == whole);

    // Every break is CR LF, and the bytes between breaks are the input's.
    qsizetype j = 0; // the next input byte that is no line break
    auto nextKept = [&] {
        while (j < in.size() && (in[j] == '\r' || in[j] == '\n'))
            ++j;
    };
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (whole[i] == '\r') {
            check(i + 1 < whole.size() && whole[i + 1] == '\n');
            ++i;
        } else {
            check(whole[i] != '\n');
            nextKept();
            check(j < in.size() && in[j] == whole[i]);
            ++j;
        }
    }
    nextKept();
    check(j == in.size());
    check(core::normaliseLineBreaks(whole) == whole); // settled

    // Valid UTF-8 decodes and encodes back to itself; Latin-1 always does.
    const bool valid = core::isValidUtf8(in);
    core::Utf8Validator v;
    v.feed(in.first(a));
    v.feed(in.sliced(a));
    check(v.finish() == valid);
    // The toolkit's own decoder agrees on what is valid.
    check((QString::fromUtf8(in).toUtf8() == in) == valid);
    check(QString::fromLatin1(in).toLatin1() == in);

    for (core::Utf16Order order : {core::Utf16Order::LittleEndian, core::Utf16Order::BigEndian}) {
        const bool little = order == core::Utf16Order::LittleEndian;
        const QByteArray mark = little ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        check(core::utf16Order(mark + in.toByteArray()) == order);
        QByteArray out;
        const bool decoded = core::utf16ToUtf8(in, order, out);
        // Valid is: an even length, and every surrogate one half of a pair.
        bool validUtf16 = size % 2 == 0;
        auto unitAt = [&](std::size_t i) -> unsigned {
            return little ? unsigned(data[i] | data[i + 1] << 8) : unsigned(data[i] << 8 | data[i + 1]);
        };
        for (std::size_t i = 0; validUtf16 && i + 1 < size; i += 2) {
            const unsigned u = unitAt(i);
            if (u >= 0xDC00 && u <= 0xDFFF) {
                validUtf16 = false;
            } else if (u >= 0xD800 && u <= 0xDBFF) {
                const unsigned next = i + 3 < size ? unitAt(i + 2) : 0;
                validUtf16 = next >= 0xDC00 && next <= 0xDFFF;
                i += 2;
            }
        }
        check(decoded == validUtf16);
        if (decoded) {
            check(core::isValidUtf8(out));
            check(core::utf8ToUtf16(out, order) == mark + in.toByteArray());
        }
        if (valid) {
            QByteArray back;
            check(core::utf16ToUtf8(core::utf8ToUtf16(in, order).sliced(2), order, back) && back == in);
        }
    }
    return 0;
}
