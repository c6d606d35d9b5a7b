#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace core {

/**
 * File names are bytes. A name that is UTF-8 is its text; each byte of a
 * name that cannot be read as UTF-8 stands as the lone low surrogate
 * U+DC00 + byte (U+DC80..U+DCFF), which valid UTF-8 can never hold, so
 * every name of bytes comes back exactly:
 * encodeFileName(decodeFileName(b)) == b for every b.
 * The toolkit's own decoding is UTF-8 only and loses such bytes, so every
 * name handed to the system goes through encodeFileName.
 */
QString decodeFileName(QByteArrayView bytes);

/**
 * The bytes of @p name: its text as UTF-8, each escaped byte as itself.
 * A surrogate that stands for no byte (the low half of a pair, or a stray
 * one) is written as the toolkit writes it: a pair as its character, a
 * stray one as "?".
 */
QByteArray encodeFileName(const QString &name);

/** Whether @p name holds bytes that are not UTF-8. */
bool hasRawBytes(const QString &name);

/** @p name as it can be shown: each byte that is not UTF-8 as U+FFFD. */
QString shownFileName(const QString &name);

} // namespace core
