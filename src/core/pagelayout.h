#pragma once

#include <QList>
#include <QRect>

namespace core {

/**
 * Where the print command puts things on a page, in device pixels of the
 * printer, with the origin at the top left of the printable area.
 *
 * Row n of a page is the strip whose top lies at n × pitch. Page 1 carries
 * the header in rows 1 and 2 and body rows from row 5; later pages carry body
 * rows from row 4. Body rows end before the page limit; the footer rule and
 * the footer band follow near the bottom of every page.
 */
struct PageLayout
{
    static constexpr int bandLeft = 20;
    static constexpr int firstRowOfFirstPage = 5;
    static constexpr int firstRowOfLaterPages = 4;

    int width = 0;       // W: printable width
    int height = 0;      // H: printable height
    int charHeight = 0;  // s: |MulDiv(points, resolution, 72)|
    int pitch = 0;       // a: s + (4 s) div 10
    int pageLimit = 0;   // b: (H div a) - 4

    /** Page 1 only: Left 20, Top a, Right W, Bottom 2a. */
    QRect headerBand() const;
    /** Every page: Left 20, Top H - 2a, Right W, Bottom H - a. */
    QRect footerBand() const;
    /** The footer rule runs along this y from x 0 to x W. */
    int ruleY() const;

    /** The top of row @p row of a page: row × pitch. */
    int rowTop(int row) const { return row * pitch; }

    /** At least one body row fits on a page (b >= 5); the layout is meant for no other. */
    bool fitsBodyRow() const;
    int rowsOnFirstPage() const;
    int rowsOnLaterPages() const;
    /** The number of body rows on each page for a text of @p lines lines; an empty text still has one page. */
    QList<int> rowsPerPage(int lines) const;
};

/** Rect from the four edges, as the platform's rectangles are given. */
QRect bandRect(int left, int top, int right, int bottom);

/**
 * The layout for a pitch of @p pitch pixels (character height unknown, 0) on
 * a printable area of @p width × @p height pixels. Throws core::Error
 * "Division by zero" when the pitch is 0.
 */
PageLayout pageLayoutForPitch(int pitch, int width, int height);

/**
 * The layout for a font of @p points points (the sign is ignored) on a
 * printer of @p resolution dots per inch with a printable area of
 * @p width × @p height pixels. Throws core::Error "Division by zero"
 * when the pitch comes out as 0.
 */
PageLayout pageLayout(int points, int resolution, int width, int height);

} // namespace core
