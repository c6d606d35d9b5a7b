/*
 * Plays a print job through one QPainter that stays active on the QPrinter from startDoc() until
 * finishDoc() or abandonDoc(), and supplies that printer with its measures. The base canvas
 * decides font and colour and passes them to the drawing overrides, where use() keeps the
 * painter's font and the stored ascent in step. Device and canvas are created together in
 * selected(), so access to either goes through it first.
 */
#include "qtprinter.h"

#include "core/error.h"

#include <QFontMetrics>
#include <QPrinter>
#include <QPrinterInfo>

namespace platform {

PainterCanvas::PainterCanvas(QPrinter &device)
    : m_device(device)
{
}

PainterCanvas::~PainterCanvas()
{
    // Must run here: once this destructor is over, abandonDoc() no longer dispatches to this
    // class. Without a running job it does nothing.
    abortDoc();
}

QFont PainterCanvas::deviceFont()
{
    return QFont(QStringLiteral("Sans Serif"), 10);
}

void PainterCanvas::startDoc(const QString &docName)
{
    m_device.setDocName(docName);
    if (!m_painter.begin(&m_device))
        throw core::Error(QStringLiteral("Printer selected is not valid"));
    // Text is drawn on an opaque white background; the painter keeps it from page to page.
    m_painter.setBackgroundMode(Qt::OpaqueMode);
    m_painter.setBackground(Qt::white);
    m_font = QFont();
    // Negative means not measured: the first use() of the job then sets the font even if it equals
    // m_font.
    m_ascent = -1;
}

void PainterCanvas::startNextPage()
{
    m_device.newPage();
}

void PainterCanvas::finishDoc()
{
    // The printing system's verdict on the job is not examined.
    m_painter.end();
}

void PainterCanvas::abandonDoc() noexcept
{
    if (m_painter.isActive()) {
        m_device.abort();
        m_painter.end();
    }
}

QFont PainterCanvas::defaultFont() const
{
    return deviceFont();
}

void PainterCanvas::use(const QFont &font, const QColor &color)
{
    if (m_ascent < 0 || font != m_font) {
        m_font = font;
        m_painter.setFont(font);
        // Measured on the device, so in its pixels. drawRow() adds it to the top: a row at y 100
        // with ascent 80 has its baseline at 180.
        m_ascent = QFontMetrics(font, &m_device).ascent();
    }
    m_painter.setPen(QPen(color, 1));
}

void PainterCanvas::drawRow(const QPoint &topLeft, const QString &text, const QFont &font, const QColor &color)
{
    use(font, color);
    const QPoint baseline(topLeft.x(), topLeft.y() + m_ascent);
    // One line at its top left, each tab one blank wide: no tab stops.
    if (text.contains(u'\t'))
        m_painter.drawText(baseline, QString(text).replace(u'\t', u' '));
    else
        m_painter.drawText(baseline, text);
}

void PainterCanvas::drawBand(const QRect &band, const QString &text, const QFont &font, const QColor &color)
{
    use(font, color);
    m_painter.drawText(band, Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic, text);
}

void PainterCanvas::drawLine(const QPoint &from, const QPoint &to)
{
    m_painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
    m_painter.drawLine(from, to);
}

QtPrinter::QtPrinter() = default;

QtPrinter::~QtPrinter()
{
    // The canvas refers to the device and may still abort a job on it, so it goes first.
    m_canvas.reset();
}

QPrinter &QtPrinter::selected()
{
    if (!m_device) {
        const QPrinterInfo system = QPrinterInfo::defaultPrinter();
        if (system.isNull())
            throw core::Error(QStringLiteral("There is no default printer currently selected"));
        m_device = std::make_unique<QPrinter>(system, QPrinter::HighResolution);
        m_canvas = std::make_unique<PainterCanvas>(*m_device);
    }
    return *m_device;
}

QPrinter &QtPrinter::valid()
{
    QPrinter &device = selected();
    if (!device.isValid())
        throw core::Error(QStringLiteral("Printer selected is not valid"));
    return device;
}

int QtPrinter::pageWidth()
{
    return valid().width();
}

int QtPrinter::pageHeight()
{
    return valid().height();
}

int QtPrinter::resolution()
{
    QPrinter &device = valid();
    // Read first, before each job: a queue removed since it was chosen can no
    // longer take the job.
    if (device.outputFormat() == QPrinter::NativeFormat
        && !QPrinterInfo::availablePrinterNames().contains(device.printerName()))
        throw core::Error(QStringLiteral("Printer selected is not valid"));
    return device.logicalDpiY();
}

PrintCanvas &QtPrinter::canvas()
{
    // Called for its effect: m_canvas is null until a printer is selected. Without a default
    // printer this throws.
    selected();
    return *m_canvas;
}

} // namespace platform
