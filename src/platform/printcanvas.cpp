#include "printcanvas.h"

#include <QCoreApplication>

namespace platform {

PrintCanvas::~PrintCanvas() = default;

void PrintCanvas::beginDoc(const QString &title)
{
    startDoc(title.left(titleLength));
    m_page = 1;
    m_chosen = false;
}

void PrintCanvas::newPage()
{
    startNextPage();
    ++m_page;
    m_chosen = false;
    // The job goes on while the program answers its windows; a print or a
    // printer set-up confirmed meanwhile is refused because of printing().
    QCoreApplication::processEvents();
}

void PrintCanvas::endDoc()
{
    m_page = 0;
    m_chosen = false;
    finishDoc();
}

void PrintCanvas::abortDoc() noexcept
{
    if (!printing())
        return;
    m_page = 0;
    m_chosen = false;
    abandonDoc();
}

void PrintCanvas::setFont(const QFont &font, const QColor &color)
{
    m_font = font;
    m_color = color;
}

void PrintCanvas::textOut(int x, int y, const QString &text)
{
    m_chosen = true;
    drawRow(QPoint(x, y), text, m_font, m_color);
}

void PrintCanvas::drawText(const QString &text, const QRect &band)
{
    if (m_chosen)
        drawBand(band, text, m_font, m_color);
    else
        drawBand(band, text, defaultFont(), Qt::black);
}

void PrintCanvas::moveTo(int x, int y)
{
    m_pen = QPoint(x, y);
}

void PrintCanvas::lineTo(int x, int y)
{
    drawLine(m_pen, QPoint(x, y));
    m_pen = QPoint(x, y);
}

} // namespace platform
