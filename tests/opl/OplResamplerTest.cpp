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

// The left channel of `frames` output frames, handed the native samples they need in
// blocks of at most `block`.
std::vector<std::int16_t> resample(std::uint32_t rate, std::int32_t (*signal)(std::int32_t), std::uint32_t frames,
                                   std::uint32_t block = 1024) {
    opl::LinearResampler resampler;
    resampler.reset(rate);
    std::vector<std::int16_t> stereo(2 * static_cast<std::size_t>(frames));
    std::int32_t n = 0;
    std::uint64_t nativeLeft = resampler.nativeSamplesFor(frames);
    for (std::uint32_t done = 0; done < frames;) {
        std::vector<std::int32_t> native(std::min<std::uint64_t>(nativeLeft, block));
        for (auto& s : native)
            s = signal(n++);
        nativeLeft -= native.size();
        done += resampler.run(native.data(), static_cast<std::uint32_t>(native.size()), stereo.data() + 2 * done,
                              frames - done);
    }
    std::vector<std::int16_t> left(frames);
    for (std::uint32_t i = 0; i < frames; ++i)
        left[i] = stereo[2 * i];
    return left;
}

class OplResampler : public ::testing::TestWithParam<ResampleCase> {};

TEST_P(OplResampler, InterpolatesBetweenTheNativeSamplesAroundEachOutputTime) {
    const ResampleCase c = GetParam();
    const auto onRamp = resample(c.rate, ramp, 500);
    const auto onSine = resample(c.rate, sine, 500);
    // However the native samples come in.
    EXPECT_EQ(resample(c.rate, sine, 500, 7), onSine);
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

TEST(OplResampler, KeepsTheClocksInStepForTwoMinutes) {
    // The last output frames of two minutes lie at native 5965917.745 and 5965918.873,
    // between the sine's 6755, 6164 and 5476; two minutes of native samples are needed.
    opl::LinearResampler resampler;
    resampler.reset(44100);
    constexpr std::uint32_t frames = 120 * 44100;
    EXPECT_EQ(resampler.nativeSamplesFor(frames), 120u * 49716);
    std::vector<std::int32_t> native(4096);
    std::vector<std::int16_t> out(2 * 4096);
    std::int32_t n = 0;
    std::int16_t last[2] = {0, 0};
    for (std::uint32_t done = 0; done < frames;) {
        const std::uint32_t want = std::min(frames - done, 3000u);
        const auto count = static_cast<std::uint32_t>(resampler.nativeSamplesFor(want));
        for (std::uint32_t i = 0; i < count; ++i)
            native[i] = sine(n++);
        ASSERT_EQ(resampler.run(native.data(), count, out.data(), want), want);
        last[0] = out[2 * (want - 2)];
        last[1] = out[2 * (want - 1)];
        done += want;
    }
    EXPECT_EQ(n, 120 * 49716);
    EXPECT_EQ(last[0], 6315);
    EXPECT_EQ(last[1], 5564);
}

} // namespace
