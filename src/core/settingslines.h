#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace core {

/** The number of lines the settings file holds. */
constexpr int settingsLineCount = 6;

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

} // namespace core
