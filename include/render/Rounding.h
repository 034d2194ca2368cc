#pragma once

#include <cmath>

// `x` rounded to the nearest whole number, halves away from zero: what std::lround gives,
// in steps the compiler keeps inline and can put side by side (x - trunc(x) is exact).
inline long roundHalfAway(double x) {
    const double whole = std::trunc(x);
    const double rest = x - whole;
    return static_cast<long>(whole + (rest >= 0.5 ? 1.0 : rest <= -0.5 ? -1.0 : 0.0));
}
