/*
 * Turns a font size and a printable area into a row pitch, and the pitch into bands, a rule and
 * row counts. pageLayout() finds the character height and pitch and leaves the rest to
 * pageLayoutForPitch(); the methods then derive positions from those stored numbers.
 */
#include "pagelayout.h"

#include "error.h"
#include "muldiv.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace core {

QRect bandRect(int left, int top, int right, int bottom)
{
    // QRect's corner points are inclusive, hence the 1 taken off the right and bottom edges.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QRect PageLayout::headerBand() const
{
    return bandRect(bandLeft, pitch, width, 2 * pitch);
}

QRect PageLayout::footerBand() const
{
    const int top = height - 2 * pitch;
    return bandRect(bandLeft, top, width, top + pitch);
}

int PageLayout::ruleY() const
{
    return height - 2 * pitch - 2;
}

bool PageLayout::fitsBodyRow() const
{
    return pageLimit > firstRowOfFirstPage - 1;
}

int PageLayout::rowsOnFirstPage() const
{
    return std::max(0, pageLimit - firstRowOfFirstPage);
}

int PageLayout::rowsOnLaterPages() const
{
    return std::max(0, pageLimit - firstRowOfLaterPages);
}

QList<int> PageLayout::rowsPerPage(int lines) const
{
    QList<int> pages{std::min(lines, rowsOnFirstPage())};
    int left = lines - pages.first();
    const int later = rowsOnLaterPages();
    // Without the test of later, a page with no room for rows would loop forever.
    while (left > 0 && later > 0) {
        pages.append(std::min(left, later));
        left -= pages.last();
    }
    return pages;
}

PageLayout pageLayoutForPitch(int pitch, int width, int height)
{
    if (pitch == 0)
        throw Error(QStringLiteral("Division by zero"));
    PageLayout l;
    l.width = width;
    l.height = height;
    l.pitch = pitch;
    l.pageLimit = height / pitch - 4;
    return l;
}

PageLayout pageLayout(int points, int resolution, int width, int height)
{
    // A size whose height on paper does not fit 32 bits (only the settings file
    // gives such sizes) is taller than any page.
    const bool overflows = std::abs(std::int64_t(points) * resolution) / 72 >= std::numeric_limits<int>::max();
    // MulDiv gives -1 on overflow, which abs() would turn into a height of 1 pixel.
    const int charHeight = overflows ? std::numeric_limits<int>::max() : std::abs(MulDiv(points, resolution, 72));
    // A pitch beyond any page height gives the same page limit as its true value.
    const std::int64_t pitch = std::int64_t(charHeight) + (4 * std::int64_t(charHeight)) / 10;
    // 10 points at 600 dpi give a height of 83 and a pitch of 83 + 33 = 116.
    PageLayout l = pageLayoutForPitch(int(std::min<std::int64_t>(pitch, std::numeric_limits<int>::max())), width, height);
    l.charHeight = charHeight;
    return l;
}

} // namespace core
