// The resampler's output values: linear interpolation between the two native samples
// around each output time, rounded to the nearest, on synthetic native signals.
#include "opl/OplResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

// A native ramp, 7 a sample from -9000, and a native sine of 50 samples, amplitude 8000.
std::int32_t ramp(std::int32_t n) { return 7 * n - 9000; }
std::int32_t sine(std::int32_t n) {
    static const auto period = [] {
        std::vector<std::int32_t> t(50);
        for (int i = 0; i < 50; ++i)
            t[i] = static_cast<std::int32_t>(std::lround(8000 * std::sin(2 * M_PI * i / 50)));
        return t;
    }();
    return period[static_cast<std::size_t>(n % 50)];
}

using Expected = std::vector<std::pair<std::size_t, std::int32_t>>; // output frame, value

struct ResampleCase {
    std::uint32_t rate;
    Expected onRamp;
    Expected onSine;
    friend void PrintTo(const ResampleCase& c, std::ostream* os) { *os << c.rate << " Hz"; }
};

std::vector<std::int32_t> resample(std::uint32_t rate, std::int32_t (*signal)(std::int32_t), std::size_t frames) {
    opl::LinearResampler resampler;
    resampler.reset(rate);
    std::int32_t n = 0;
    std::vector<std::int32_t> out;
    for (std::size_t i = 0; i < frames; ++i)
        out.push_back(resampler.next([&] { return signal(n++); }));
    return out;
}

class OplResampler : public ::testing::TestWithParam<ResampleCase> {};

TEST_P(OplResampler, InterpolatesBetweenTheNativeSamplesAroundEachOutputTime) {
    const ResampleCase c = GetParam();
    const auto onRamp = resample(c.rate, ramp, 500);
    const auto onSine = resample(c.rate, sine, 500);
    for (const auto& [frame, value] : c.onRamp)
        EXPECT_EQ(onRamp[frame], value) << "ramp, output frame " << frame;
    for (const auto& [frame, value] : c.onSine)
        EXPECT_EQ(onSine[frame], value) << "sine, output frame " << frame;
}

// Output frame j lies at native time j x 49716 / rate: at 44100 Hz frame 1 lies at native
// 1.1273, between the ramp's -8993 and -8986: -8992.
INSTANTIATE_TEST_SUITE_P(OutputRates, OplResampler, ::testing::Values(
    ResampleCase{11025, {{0, -9000}, {1, -8968}, {2, -8937}, {3, -8905}, {7, -8779}, {441, 4920}},
                 {{1, 4286}, {5, 2423}, {13, 7056}, {27, 3169}, {40, -4993}, {300, 2770}}},
    ResampleCase{22050, {{0, -9000}, {1, -8984}, {2, -8968}, {3, -8953}, {7, -8890}, {441, -2040}},
                 {{1, 2233}, {5, 7892}, {13, -4118}, {27, 7827}, {40, -7539}, {300, -1406}}},
    ResampleCase{44100, {{0, -9000}, {1, -8992}, {2, -8984}, {3, -8976}, {7, -8945}, {441, -5520}},
                 {{1, 1129}, {5, 5195}, {13, 7694}, {27, -5041}, {40, -4622}, {300, -7958}}},
    ResampleCase{48000, {{0, -9000}, {1, -8993}, {2, -8985}, {3, -8978}, {7, -8949}, {441, -5803}},
                 {{1, 1038}, {5, 4840}, {13, 7925}, {27, -2912}, {40, -7031}, {300, 7789}}},
    // At the native rate every native sample passes unchanged.
    ResampleCase{49716, {{0, -9000}, {1, -8993}, {2, -8986}, {3, -8979}, {7, -8951}, {441, -5913}},
                 {{1, 1003}, {5, 4702}, {13, 7984}, {27, -1990}, {40, -7608}, {300, 0}}},
    ResampleCase{96000, {{0, -9000}, {1, -8996}, {2, -8993}, {3, -8989}, {7, -8975}, {441, -7401}},
                 {{1, 519}, {5, 2553}, {13, 5980}, {27, 7860}, {40, 4096}, {300, 4983}}}),
    [](const ::testing::TestParamInfo<ResampleCase>& info) { return std::to_string(info.param.rate); });

TEST(OplResampler, KeepsTheClocksInStepForTenMinutes) {
    // The last output frames of ten minutes lie at native 29829597.745 and 29829598.873,
    // between the sine's -2945, -1990 and -1003; ten minutes of native samples are used.
    opl::LinearResampler resampler;
    resampler.reset(44100);
    std::int32_t used = 0;
    std::int32_t last[2] = {0, 0};
    for (std::uint32_t i = 0; i < 600u * 44100; ++i) {
        last[0] = last[1];
        last[1] = resampler.next([&] { return sine(used++); });
    }
    EXPECT_EQ(last[0], -2233);
    EXPECT_EQ(last[1], -1129);
    EXPECT_EQ(used, 600 * 49716);
}

} // namespace
