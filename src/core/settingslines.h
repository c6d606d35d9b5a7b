#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace platform {

/**
 * Splits a settings file's bytes into its first lines, fed in pieces of any
 * size:
 * - a line ends at CR; an LF right after that CR belongs to the line end;
 * - an LF anywhere else is an ordinary byte of the line;
 * - the first Ctrl+Z (26) ends the content: the line being read ends there;
 * - the last line needs no line end, and lines missing at the end are empty;
 * - every other byte belongs to its line, with no length limit.
 * Nothing after the wanted number of lines is looked at.
 */
class SettingsLineReader
{
public:
    explicit SettingsLineReader(int wanted = 6);

    /** Takes the next piece; returns true once nothing further is needed. */
    bool feed(QByteArrayView piece);
    bool done() const { return m_done; }
    /** Ends the content and returns exactly the wanted number of lines. */
    QList<QByteArray> finish();

private:
    int m_wanted;
    QList<QByteArray> m_lines;
    QByteArray m_current;
    bool m_afterCr = false; // the last byte ended a line at a CR: a following LF is skipped
    bool m_done = false;
};

/** The first @p wanted lines of @p content, read as SettingsLineReader reads them. */
QList<QByteArray> readSettingsLines(QByteArrayView content, int wanted = 6);

} // namespace platform
