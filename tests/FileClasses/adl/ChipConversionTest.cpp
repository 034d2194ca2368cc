// The conversion of the chip's output and its parts: every stream in step with the output,
// a part silent wherever the chip was not asked for it.
#include "FileClasses/adl/ChipConversion.h"
#include "FileClasses/adl/RateConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr std::uint32_t blockSamples = 1000;

// A tone of `hz` at the chip's rate, from native sample `from` on.
std::vector<std::int16_t> tone(double hz, std::size_t from, std::size_t count) {
    std::vector<std::int16_t> samples(count);
    for (std::size_t n = 0; n < count; ++n)
        samples[n] = static_cast<std::int16_t>(
            std::lround(8000 * std::sin(2 * M_PI * hz * static_cast<double>(from + n) / RateConverter::nativeRate)));
    return samples;
}

// All of `native` through one converter of its own: what a stream of it must give.
std::vector<short> alone(const std::vector<std::int16_t>& native, int rate, std::size_t frames) {
    RateConverter converter(rate);
    converter.push(native.data(), native.size());
    std::vector<short> out(2 * frames);
    converter.pull(out.data(), frames);
    return out;
}

TEST(ChipConversion, APartIsSilentWhereNoBlockHeldItAndInStepWithTheOutput) {
    for (const int rate : {44100, 22050, RateConverter::nativeRate}) {
        SCOPED_TRACE(rate);
        // Voice 3 is held by the blocks 2, 3 and 5 of six; the hi-hat by none of them.
        constexpr int voice = 3;
        const std::vector<bool> held{false, false, true, true, false, true};
        ChipConversion conversion(rate);
        std::vector<std::int16_t> output;
        std::vector<std::int16_t> expected;
        std::vector<short> got;
        std::vector<short> hiHat;
        std::vector<short> frames;
        std::vector<short> voiceFrames;
        std::vector<short> hiHatFrames;
        for (std::size_t block = 0; block < held.size(); ++block) {
            const auto mix = tone(440, block * blockSamples, blockSamples);
            const auto part = tone(1000, block * blockSamples, blockSamples);
            NativeBlock native;
            native.output = mix.data();
            native.count = blockSamples;
            if (held[block])
                native.voices[voice] = part.data();
            conversion.take(native);
            output.insert(output.end(), mix.begin(), mix.end());
            if (held[block])
                expected.insert(expected.end(), part.begin(), part.end());
            else
                expected.insert(expected.end(), blockSamples, 0);
            // Everything ready, taken a frame short each time but the last: the rest comes
            // with the next block. The output's buffer is passed over every other time.
            const std::size_t ready = block + 1 < held.size() && conversion.available() > 0
                                          ? conversion.available() - 1
                                          : conversion.available();
            frames.assign(2 * ready, 0x5A5A);
            voiceFrames.assign(2 * ready, 0x5A5A);
            hiHatFrames.assign(2 * ready, 0x5A5A);
            Copl::Parts parts;
            parts.voices[voice] = voiceFrames.data();
            parts.voices[oplvoice::ofDrum(oplvoice::hiHat)] = hiHatFrames.data();
            conversion.pull(block % 2 == 0 ? frames.data() : nullptr, parts, ready);
            got.insert(got.end(), voiceFrames.begin(), voiceFrames.end());
            hiHat.insert(hiHat.end(), hiHatFrames.begin(), hiHatFrames.end());
        }
        const std::size_t made = got.size() / 2;
        ASSERT_GT(made, std::size_t{4000} * static_cast<std::size_t>(rate) / RateConverter::nativeRate);
        EXPECT_EQ(got, alone(expected, rate, made));
        EXPECT_EQ(hiHat, std::vector<short>(got.size(), 0));
        EXPECT_EQ(conversion.available(), 0u);
    }
}

} // namespace
