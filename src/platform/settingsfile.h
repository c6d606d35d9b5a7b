#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace platform {

/** The number of lines the settings file holds. */
constexpr int settingsLineCount = 6;

/** The most bytes the settings reader takes before it gives up: 1 MiB. */
constexpr qint64 settingsReadLimit = 1024 * 1024;

/**
 * Reads the settings file's six lines (see SettingsLineReader). The file is
 * read, as far as the six lines need, and closed before this returns; it is
 * never left open, whatever fails. Nothing is waited for: a pipe or device
 * with nothing to give fails at once.
 *
 * Fails with the I/O error text of the failure (ioErrorText), for instance
 * "File not found" for a missing file and "File access denied" for a folder;
 * a file whose six lines have not ended after settingsReadLimit bytes fails
 * as too large ("I/O error 27").
 */
QList<QByteArray> readSettingsFile(const QString &path);

/**
 * Writes @p lines, each followed by CR LF, as the file's whole content, whole
 * or not at all: the bytes go to a new file beside it that then replaces it,
 * keeping the old file's permissions. A file that has no write permission at
 * all is refused ("File access denied") and stays as it was, even for root.
 * Where the folder takes no new file but the file itself is writable, the
 * file is written in place.
 *
 * Fails with the I/O error text of the failure; a missing folder is
 * "Invalid filename".
 */
void writeSettingsFile(const QString &path, const QList<QByteArray> &lines);

/** A line as text: UTF-8 when it is valid UTF-8, otherwise one character per byte. */
QString settingsLineText(QByteArrayView line);
/** The longest font name a font keeps, in characters. */
constexpr int fontNameLimit = 31;
/** The font name a line gives: the line as text, cut to its first 31 characters. */
QString settingsFontName(QByteArrayView line);

/** Text as a line's bytes (UTF-8). */
QByteArray settingsLineBytes(const QString &text);

/**
 * The line as a 32-bit integer (parseInteger); fails with
 * "'%s' is not a valid integer value", the whole line in place of %s.
 */
qint32 strToInt(QByteArrayView line);

} // namespace platform
