/*
 * Stands in for a real printer by keeping what a print job draws as plain items that can be
 * compared. A job reaches the canvas through the installed printer: starting a document opens its
 * first page, and each drawing call adds an item to the last page. The next start discards those
 * pages, while the job counters run on.
 */
#pragma once

#include "core/error.h"
#include "platform/printcanvas.h"
#include "platform/printer.h"

#include <QList>
#include <QPrinter>

/** What a print job drew, page by page. */
class RecordingCanvas : public platform::PrintCanvas
{
public:
    enum Kind { Row, Band, Line };
    struct Item
    {
        Kind kind;
        QRect rect;   // Row: top left only; Line: from top left to bottom right
        QString text;
        QString family;
        // This is -1 for a font sized in pixels, as QFont::pointSize() gives it.
        int points;
        QColor color;
    };

    /** The font a band text gets while nothing is chosen on a page. */
    static QFont deviceFont() { return QFont(QStringLiteral("Device Default"), 12); }

    QList<QList<Item>> pages; // of the last job
    QString docName;
    int jobsStarted = 0;
    int jobsFinished = 0;

    // Pages count from 0 and must exist; items keep the order they were drawn in.
    QList<Item> items(int page, Kind kind) const
    {
        QList<Item> out;
        for (const Item &item : pages.at(page)) {
            if (item.kind == kind)
                out.append(item);
        }
        return out;
    }
    QStringList rowTexts() const
    {
        QStringList out;
        for (int p = 0; p < pages.size(); ++p) {
            for (const Item &item : items(p, Row))
                out.append(item.text);
        }
        return out;
    }

protected:
    void startDoc(const QString &name) override
    {
        docName = name;
        // The first page is made here because drawing appends to pages.last(), which needs a page;
        // startNextPage() adds only the later ones.
        pages = {{}};
        ++jobsStarted;
    }
    void startNextPage() override { pages.append(QList<Item>()); }
    void finishDoc() override { ++jobsFinished; }
    // An abandoned job keeps its pages and leaves jobsFinished behind jobsStarted.
    void abandonDoc() noexcept override {}
    QFont defaultFont() const override { return deviceFont(); }
    void drawRow(const QPoint &topLeft, const QString &text, const QFont &font, const QColor &color) override
    {
        pages.last().append({Row, QRect(topLeft, QSize()), text, font.family(), font.pointSize(), color});
    }
    void drawBand(const QRect &band, const QString &text, const QFont &font, const QColor &color) override
    {
        pages.last().append({Band, band, text, font.family(), font.pointSize(), color});
    }
    void drawLine(const QPoint &from, const QPoint &to) override
    {
        // QRect counts both corners, so a line from (10, 20) to (110, 20) has width 101; read its
        // ends with topLeft() and bottomRight().
        pages.last().append({Line, QRect(from, to), QString(), QString(), 0, Qt::black});
    }
};

/** A printer of given measures whose jobs are recorded; installed while it lives. */
class RecordingPrinter : public platform::Printer
{
public:
    RecordingPrinter(int width, int height, int resolution)
        : width(width)
        , height(height)
        , dpi(resolution)
    {
        platform::setPrinter(this);
    }
    // Leaves no printer installed, even if another was before this one.
    ~RecordingPrinter() override { platform::setPrinter(nullptr); }

    int width;
    int height;
    int dpi;
    bool valid = true;
    RecordingCanvas recorder;
    QPrinter device{QPrinter::ScreenResolution};

    QPrinter &selected() override { return device; }
    int pageWidth() override { return check(width); }
    int pageHeight() override { return check(height); }
    int resolution() override { return check(dpi); }
    platform::PrintCanvas &canvas() override { return recorder; }

private:
    // The flag is read at each call, so clearing it during a job makes the next measure throw;
    // selected() and canvas() still answer.
    int check(int value) const
    {
        if (!valid)
            throw core::Error(QStringLiteral("Printer selected is not valid"));
        return value;
    }
};
