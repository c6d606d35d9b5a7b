// libFuzzer target: the document line-break normaliser and the encoding
// checks. Aborts when the bytes fed in pieces normalise differently from the
// whole, when a lone CR or LF survives, when any other byte changes, or when
// a decode then encode does not give the same bytes back.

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
    const QByteArray whole = platform::normaliseLineBreaks(in);

    // The same bytes in three pieces, cut where the first two bytes say.
    const qsizetype a = size > 0 ? data[0] % (size + 1) : 0;
    const qsizetype b = size > 1 ? a + data[1] % (size - a + 1) : a;
    platform::LineBreakNormaliser n;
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
    check(platform::normaliseLineBreaks(whole) == whole); // settled

    // Valid UTF-8 decodes and encodes back to itself; Latin-1 always does.
    const bool valid = platform::isValidUtf8(in);
    platform::Utf8Validator v;
    v.feed(in.first(a));
    v.feed(in.sliced(a));
    check(v.finish() == valid);
    // The toolkit's own decoder agrees on what is valid.
    check((QString::fromUtf8(in).toUtf8() == in) == valid);
    check(QString::fromLatin1(in).toLatin1() == in);
    return 0;
}
