#pragma once

#include "printcanvas.h"
#include "printer.h"

#include <QPainter>

#include <memory>

class QPrinter;

namespace platform {

/** A canvas that plays the drawing on a QPainter over a QPrinter. */
class PainterCanvas : public PrintCanvas
{
public:
    explicit PainterCanvas(QPrinter &device);
    ~PainterCanvas() override;

    /** The font the device draws with while nothing else is chosen. */
    static QFont deviceFont();

protected:
    void startDoc(const QString &docName) override;
    void startNextPage() override;
    void finishDoc() override;
    void abandonDoc() noexcept override;
    QFont defaultFont() const override;
    void drawRow(const QPoint &topLeft, const QString &text, const QFont &font, const QColor &color) override;
    void drawBand(const QRect &band, const QString &text, const QFont &font, const QColor &color) override;
    void drawLine(const QPoint &from, const QPoint &to) override;

private:
    void use(const QFont &font, const QColor &color);

    QPrinter &m_device;
    QPainter m_painter;
    QFont m_font;
    int m_ascent = 0; // of m_font on the device
};

/** The printer object on the toolkit's printing system (CUPS). */
class QtPrinter : public Printer
{
public:
    QtPrinter();
    ~QtPrinter() override;

    QPrinter &selected() override;
    int pageWidth() override;
    int pageHeight() override;
    int resolution() override;
    PrintCanvas &canvas() override;

private:
    QPrinter &valid();

    std::unique_ptr<QPrinter> m_device;
    std::unique_ptr<PainterCanvas> m_canvas;
};

} // namespace platform
