/*
 * Reads the settings file's lines and turns single lines into text, a font name or a number.
 * SettingsLineReader gathers bytes in m_current and moves them to m_lines at each CR; finish()
 * must be called last, as it adds the unterminated line and hands the list over.
 */
#include "settingslines.h"

#include "error.h"
#include "integertext.h"
#include "textbytes.h"

#include <utility>

namespace core {

namespace {
constexpr char cr = '\r';
constexpr char lf = '\n';
constexpr char ctrlZ = '\x1a';
} // namespace

SettingsLineReader::SettingsLineReader(int wanted)
    : m_wanted(wanted)
{
    m_done = m_wanted <= 0;
}

bool SettingsLineReader::feed(QByteArrayView piece)
{
    qsizetype i = 0;
    const qsizetype n = piece.size();
    while (i < n && !m_done) {
        // The flag outlives the call, so a CR and its LF may arrive in different pieces.
        if (m_afterCr) {
            m_afterCr = false;
            if (piece[i] == lf) {
                ++i;
                continue;
            }
        }
        // Take the run of ordinary bytes in one go.
        qsizetype end = i;
        // LF is no stop here, since one that does not follow a CR belongs to the line.
        while (end < n && piece[end] != cr && piece[end] != ctrlZ)
            ++end;
        m_current.append(piece.sliced(i, end - i));
        i = end;
        if (i == n)
            break;
        if (piece[i] == ctrlZ) {
            m_done = true;
            break;
        }
        ++i;
        m_lines.append(std::exchange(m_current, QByteArray()));
        m_afterCr = true;
        m_done = m_lines.size() >= m_wanted;
    }
    return m_done;
}

QList<QByteArray> SettingsLineReader::finish()
{
    m_done = true;
    // The first round takes the line still being read; later rounds find m_current empty and add
    // empty lines.
    while (m_lines.size() < m_wanted)
        m_lines.append(std::exchange(m_current, QByteArray()));
    return std::exchange(m_lines, {});
}

QList<QByteArray> readSettingsLines(QByteArrayView content, int wanted)
{
    SettingsLineReader reader(wanted);
    reader.feed(content);
    return reader.finish();
}

QString settingsLineText(QByteArrayView line)
{
    return isValidUtf8(line) ? QString::fromUtf8(line) : QString::fromLatin1(line);
}

QString settingsFontName(QByteArrayView line)
{
    const QString text = settingsLineText(line);
    qsizetype end = 0;
    // A surrogate pair counts as one character and is never split, so the result may exceed 31
    // UTF-16 units.
    for (int n = 0; n < fontNameLimit && end < text.size(); ++n)
        end += text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate() ? 2 : 1;
    return text.left(end);
}

QByteArray settingsLineBytes(const QString &text)
{
    return text.toUtf8();
}

qint32 strToInt(QByteArrayView line)
{
    if (const std::optional<qint32> value = parseInteger(line))
        return *value;
    throw Error(QStringLiteral("'%1' is not a valid integer value").arg(settingsLineText(line)));
}

} // namespace core
