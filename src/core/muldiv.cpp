/*
 * Works on 64-bit magnitudes and restores the sign last, so adding half the divisor rounds halves
 * away from zero: -7 × 1 / 2 gives -4.
 */
#include "muldiv.h"

#include <cstdint>
#include <limits>

namespace core {

int MulDiv(int x, int y, int z)
{
    if (z == 0)
        return -1;
    const std::int64_t product = std::int64_t(x) * y;
    const bool negative = (product < 0) != (z < 0);
    const std::uint64_t magnitude = product < 0 ? std::uint64_t(-product) : std::uint64_t(product);
    const std::uint64_t divisor = z < 0 ? std::uint64_t(-std::int64_t(z)) : std::uint64_t(z);
    const std::uint64_t rounded = (magnitude + divisor / 2) / divisor;
    // A negative result may reach 2147483648, one more than a positive one.
    const std::uint64_t limit = std::uint64_t(std::numeric_limits<int>::max()) + (negative ? 1 : 0);
    if (rounded > limit)
        return -1;
    return negative ? int(-std::int64_t(rounded)) : int(rounded);
}

} // namespace core
