// Rounding of gained samples: to the nearest, halves away from zero, as std::lround.
#include "render/Rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

TEST(Rounding, GivesWhatLroundGivesAtTheHalvesAndBesideThem) {
    for (const double x : {0.0, -0.0, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 0.49999999999999994, -0.49999999999999994,
                           32766.5, -32767.5, 32767.499999999996, 1e15 + 0.5, -1e15 - 0.5, 4503599627370495.5}) {
        EXPECT_EQ(roundHalfAway(x), std::lround(x)) << x;
        EXPECT_EQ(roundHalfAway(std::nextafter(x, 1e300)), std::lround(std::nextafter(x, 1e300))) << x;
        EXPECT_EQ(roundHalfAway(std::nextafter(x, -1e300)), std::lround(std::nextafter(x, -1e300))) << x;
    }
    // Samples times gains of a fade, as the audio has them.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    std::uniform_real_distribution<double> gain(0.0, 1.0);
    for (int i = 0; i < 200000; ++i) {
        const double x = sample(rng) * gain(rng);
        ASSERT_EQ(roundHalfAway(x), std::lround(x)) << x;
    }
}

} // namespace
