// --dac: the audio from the chip's samples as the OPL2 hands them to its DAC (the default)
// or from its linear sum, for play, jukebox and rip; the VGM recording the same either way,
// and the audio's tags and the rip's info text naming the format.
#include "RefusedValues.h"
#include "RunProcess.h"
#include "SoundFileReader.h"
#include "TempDir.h"
#include "VgmReader.h"
#include "opl/OplDac.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;

const std::string menu = "16";   // loops, loud: many of its samples lose bits

std::vector<std::int16_t> throughDac(std::vector<std::int16_t> samples) {
    for (std::int16_t& s : samples)
        s = opl::throughOpl2Dac(s);
    return samples;
}

TEST(DacOption, TheAudioIsTheLinearSumThroughTheOpl2sDacByDefaultAndTheVgmTheSame) {
    TempDir dir;
    // At the chip's rate and without a fade, nothing comes between the chip and the file.
    const auto render = [&](const std::string& name, std::vector<std::string> dac) {
        std::vector<std::string> args{"play", "--rate", "native", "--fade", "0", "-t", "20",
                                      "-V",   name + ".vgm", "-W", name + ".wav"};
        args.insert(args.end(), dac.begin(), dac.end());
        args.push_back(menu);
        const auto result = runKestplay(args, dir.path());
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        return readSoundFile(dir / (name + ".wav"));
    };
    const auto byDefault = render("default", {});
    const auto opl2 = render("opl2", {"--dac", "opl2"});
    const auto linear = render("linear", {"--dac", "linear"});
    ASSERT_GT(linear.frames(), 10u * 49716);
    EXPECT_EQ(byDefault.samples, opl2.samples);
    EXPECT_NE(opl2.samples, linear.samples);
    EXPECT_EQ(opl2.samples, throughDac(linear.samples));
    EXPECT_EQ(readFileBytes(dir / "default.vgm"), readFileBytes(dir / "linear.vgm"));
    EXPECT_THAT(opl2.tags.at(SF_STR_COMMENT),
                HasSubstr("Audio: 49716 Hz 16-bit stereo, the chip's own samples at 49716 Hz; DAC: the OPL2's format "
                          "(10-bit mantissa, 3-bit exponent)."));
    EXPECT_THAT(linear.tags.at(SF_STR_COMMENT), HasSubstr("Audio: 49716 Hz 16-bit stereo, the chip's own samples at 49716 Hz."));
}

// The linear sum is named by naming no DAC, as the files made before the DAC's format.
TEST(DacOption, TheRipsInfoTextNamesTheFormat) {
    for (const bool opl2 : {true, false}) {
        TempDir dir;
        const auto result =
            runKestplay({"rip", "--format", "wav", "-t", "0.5", "--dac", opl2 ? "opl2" : "linear", "out"}, dir.path());
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        const Bytes info = readFileBytes(dir / "out" / "Kest.txt");
        const std::string text(info.begin(), info.end());
        EXPECT_THAT(text, HasSubstr("by libsoxr (high quality)"));
        EXPECT_EQ(text.find("(high quality); DAC: the OPL2's format (10-bit mantissa, 3-bit exponent);\n") !=
                      std::string::npos,
                  opl2)
            << text;
        EXPECT_EQ(text.find("DAC") != std::string::npos, opl2) << text;
    }
}

TEST(DacOption, AnUnknownFormatIsAUsageError) {
    TempDir dir;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"play", "--dac", "opl3", "-W", "x.wav", "15"},
                                                 {"jukebox", "--dac", "OPL2"},
                                                 {"rip", "--format", "wav", "--dac", "", "out"}}) {
        const auto result = runKestplay(args, dir.path());
        EXPECT_EQ(result.exitStatus, 1) << commandLineText(args);
        const std::string& value = args[args[0] == "rip" ? 4 : 2];
        EXPECT_THAT(result.err, HasSubstr("--dac " + (value.empty() ? "''" : value) + refused::dacAllowed));
    }
}

} // namespace
