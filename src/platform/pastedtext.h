#pragma once

#include <QClipboard>

#include <memory>

class QMimeData;
class QWidget;

namespace platform {

class Progress;

/**
 * The text a paste takes from the clipboard (or the X selection). The
 * program's own copy and any clipboard off X come from the toolkit, at once.
 * Another program's text on X is asked for on a connection of our own, with
 * a bound: an owner that does not answer in time gives nothing, and a long
 * transfer shows the progress box, whose Cancel gives nothing. The box, once
 * shown, stays until this object goes, so that it covers the insertion too.
 * A transfer stops as soon as it brings more than the limit given, and a
 * failed allocation ends it too: each fails with its own core::Error, the
 * box gone.
 */
class PastedText
{
public:
    /**
     * Asks at once; @p widget names the window the progress box is for.
     * Fails with "Text exceeds memo capacity" when another program's text
     * is longer than @p limit bytes, and with "Out of memory" when there is
     * no room for it.
     */
    PastedText(QClipboard::Mode mode, QWidget *widget, qsizetype limit);
    ~PastedText();
    PastedText(const PastedText &) = delete;
    PastedText &operator=(const PastedText &) = delete;

    /** What to paste; null when there is nothing (no text, no answer, cancelled). */
    const QMimeData *mimeData() const { return m_data; }

private:
    std::unique_ptr<Progress> m_progress;
    std::unique_ptr<QMimeData> m_fetched;
    const QMimeData *m_data = nullptr;
};

/** How long another program may leave a request unanswered, in milliseconds. */
constexpr int pasteAnswerBound = 1500;

} // namespace platform
