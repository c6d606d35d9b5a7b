#pragma once

#include "core/settingslines.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace os {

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

} // namespace os
