#pragma once

namespace core {

/**
 * x × y / z rounded to the nearest whole number, halves away from zero,
 * computed without intermediate overflow. Like the system call it stands for,
 * it gives -1 when z is 0 or the result does not fit in 32 bits.
 */
int MulDiv(int x, int y, int z);

} // namespace core
