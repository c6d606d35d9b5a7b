#pragma once

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>

namespace platform {

/**
 * The drawing surface of a print job, page by page, with the platform
 * printer's rules for what is drawn in which font and colour:
 * - every page starts with nothing chosen on the device: text drawn into a
 *   band then comes out in the device's default font, in black;
 * - textOut() chooses the canvas font and colour for the page (with a white
 *   background) and draws one line of text, tabs not expanded and nothing clipped;
 *   band text drawn after it on the same page takes that font and colour;
 * - drawText() centres its text in the band, aligned to the top, clipped to
 *   the band, with "&" marking a mnemonic ("&&" draws one "&");
 * - lines are solid black, one device pixel wide.
 * Between pages the canvas lets the program's pending events run, so the
 * windows stay responsive during a long job.
 */
class PrintCanvas
{
public:
    virtual ~PrintCanvas();

    /** Starts a job named @p title (its first 31 characters) on page 1. */
    void beginDoc(const QString &title);
    /** Ends the page and begins the next. */
    void newPage();
    void endDoc();
    /** Drops a job that cannot be finished; nothing of it is printed. */
    void abortDoc() noexcept;
    /** The current page of the running job; 0 when idle. */
    int pageNumber() const { return m_page; }
    bool printing() const { return m_page > 0; }

    /** The canvas font: face, style and size in points, and its colour. */
    void setFont(const QFont &font, const QColor &color);
    QFont font() const { return m_font; }
    QColor color() const { return m_color; }

    void textOut(int x, int y, const QString &text);
    void drawText(const QString &text, const QRect &band);
    void moveTo(int x, int y);
    void lineTo(int x, int y);

    /** The longest document name the printing system receives. */
    static constexpr int titleLength = 31;

protected:
    /** Starts the device's job; throws core::Error when the device cannot print. */
    virtual void startDoc(const QString &docName) = 0;
    virtual void startNextPage() = 0;
    virtual void finishDoc() = 0;
    virtual void abandonDoc() noexcept = 0;
    virtual QFont defaultFont() const = 0;
    virtual void drawRow(const QPoint &topLeft, const QString &text, const QFont &font, const QColor &color) = 0;
    virtual void drawBand(const QRect &band, const QString &text, const QFont &font, const QColor &color) = 0;
    virtual void drawLine(const QPoint &from, const QPoint &to) = 0;

private:
    int m_page = 0;
    bool m_chosen = false; // the canvas font is chosen on the device for this page
    QFont m_font;
    QColor m_color = Qt::black;
    QPoint m_pen;
};

} // namespace platform
