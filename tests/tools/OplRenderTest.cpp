// oplrender, the developer's renderer of register scripts and VGM logs: a script of native
// samples renders to the die-level model's very samples through the linear sum, and to
// them through the OPL2's output stage by default, in both script forms.
#include "OplReference.h"
#include "RunProcess.h"
#include "SoundFileReader.h"
#include "TempDir.h"

#include "FileClasses/adl/RateConverter.h"
#include "opl/OplDac.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t nativeRate = RateConverter::nativeRate;

// KESTPLAY_OPLRENDER goes in front of the arguments, so callers pass only options and files.
// `args` is a copy, which leaves the caller's vector unchanged.
ProcessResult runOplrender(std::vector<std::string> args) {
    args.insert(args.begin(), KESTPLAY_OPLRENDER);
    return runProcess(args);
}

// Joins the bytes in pairs, low byte first, whatever the host's byte order: 34 12 gives 0x1234. An
// odd last byte is dropped by the halved size, and a file that cannot be opened gives an empty
// vector rather than an error.
std::vector<std::int16_t> readRaw(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::int16_t> samples(bytes.size() / 2);
    // The casts to unsigned bytes keep a negative char from spreading its sign: FF 00 must give
    // 0x00FF, not 0xFFFF.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                               static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8);
    return samples;
}

// The script's native samples as oplrender writes them raw; the options before the files.
std::vector<std::int16_t> renderRaw(const std::string& script, std::vector<std::string> options) {
    TempDir dir;
    const auto out = dir / "out.s16";
    // The .s16 extension selects headerless mono output. The rate comes after the caller's
    // options, so it wins over an -r among them.
    options.insert(options.end(), {"-r", std::to_string(nativeRate), script, out.string()});
    const ProcessResult run = runOplrender(options);
    // An ASSERT cannot be used in a function that returns a value, so after a failed run the test
    // goes on with whatever could be read, perhaps nothing.
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    return readRaw(out);
}

// The file name is fixed, so a second call with the same directory overwrites the first script.
std::string writeScript(const TempDir& dir, const std::string& text) {
    const auto path = dir / "script.txt";
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // oplrender is started.
    std::ofstream(path) << text;
    return path.string();
}

// Works on a copy, so the caller can still compare the linear samples with the result.
std::vector<std::int16_t> throughDac(std::vector<std::int16_t> samples) {
    for (std::int16_t& s : samples)
        s = opl::throughOpl2Dac(s);
    return samples;
}

class OplrenderReference : public ::testing::TestWithParam<std::string> {};

TEST_P(OplrenderReference, RendersTheScriptToTheChipsSamplesThroughTheLinearDac) {
    const auto reference = opl_reference::load(GetParam());
    // An empty reference would ask for zero frames and then match without testing anything.
    ASSERT_GT(reference.samples, 0u);
    // -n sets the length to that of the reference; otherwise the default tail of 500 ms would make
    // the render longer.
    const auto ours = renderRaw(opl_reference::scriptPath(GetParam()),
                                {"--dac", "linear", "-n", std::to_string(reference.samples)});
    EXPECT_EQ(opl_reference::firstDifference(ours, reference), "");
}

// The parameter itself becomes the test's name, so a script added here may have only letters,
// digits and underscores in its name.
INSTANTIATE_TEST_SUITE_P(Scripts, OplrenderReference,
                         ::testing::Values("song2", "song6", "song16", "fb0", "cymbal", "hihat", "idle", "pitch_low",
                                           "tremolo", "chunk_mod", "chunk_noise", "nts_same_sample", "nts_release"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// Loud enough that many samples lose bits: every voice at full level, added.
const char* const nativeChord = "@0 01=20\n"
                                "20=01 23=01 21=02 24=02 22=03 25=03\n"
                                "40=00 43=00 41=00 44=00 42=00 45=00\n"
                                "60=F0 63=F0 61=F0 64=F0 62=F0 65=F0\n"
                                "C0=01 C1=01 C2=01\n"
                                "A0=44 A1=44 A2=44 B0=32 B1=2E B2=2A\n"
                                "@20000 B0=12 B1=0E B2=0A\n"
                                "+5000\n";
// The same writes as nativeChord with the waits on the 44100 Hz clock: 18000 + 4500 = 22500
// samples there last about 25365 native ones, close to the other form's 25000.
const char* const logChord = "01 20\n"
                             "20 01\n23 01\n21 02\n24 02\n22 03\n25 03\n"
                             "40 00\n43 00\n41 00\n44 00\n42 00\n45 00\n"
                             "60 F0\n63 F0\n61 F0\n64 F0\n62 F0\n65 F0\n"
                             "C0 01\nC1 01\nC2 01\n"
                             "A0 44\nA1 44\nA2 44\nB0 32\nB1 2E\nB2 2A\n"
                             "wait 18000\nB0 12\nB1 0E\nB2 0A\n"
                             "wait 4500\n";

// The opl2 render must equal the linear one with each sample put through the DAC function, and a
// render without the option must equal the opl2 one.
TEST(Oplrender, GivesTheOpl2sOutputStageByDefaultInBothScriptForms) {
    for (const char* text : {nativeChord, logChord}) {
        TempDir dir;
        const std::string script = writeScript(dir, text);
        const auto linear = renderRaw(script, {"--dac", "linear"});
        const auto opl2 = renderRaw(script, {"--dac", "opl2"});
        ASSERT_GT(linear.size(), 25000u);
        // Without this check the next one could pass with --dac ignored, since samples that lose
        // no bits are the same in both renders.
        EXPECT_NE(opl2, linear) << "the chord is loud enough to lose bits";
        EXPECT_EQ(opl2, throughDac(linear));
        EXPECT_EQ(renderRaw(script, {}), opl2);
    }
}

// The expected samples come from the same RateConverter class, so this checks how oplrender feeds
// the converter and where it stops, not the quality of the conversion.
TEST(Oplrender, ANativeScriptAtAnotherRateIsItsNativeSamplesConvertedUpToItsEndAndTail) {
    TempDir dir;
    const std::string script = writeScript(dir, nativeChord);
    // 25000 native samples of script and 100 ms of tail, at 44100 Hz.
    const auto native = renderRaw(script, {"--dac", "linear", "-n", "40000"});
    const auto out = dir / "out.wav";
    const ProcessResult run = runOplrender({"--dac", "linear", "-r", "44100", "-t", "100", script, out.string()});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const SoundFileContents wav = readSoundFile(out);
    EXPECT_EQ(wav.sampleRate, 44100);
    EXPECT_EQ(wav.channels, 2);
    // 100 ms are 4971.6 native samples, cut to 4971 by the integer division as in oplrender, so
    // the end is at 29971. At 44100 Hz that is 26585.4 frames, rounded up to 26586.
    const std::uint64_t last = 25000 + nativeRate / 10;
    ASSERT_EQ(wav.frames(), (last * 44100 + nativeRate - 1) / nativeRate);

    RateConverter converter(44100);
    // The converter needs input beyond the last frame it gives, which is why 40000 native samples
    // were rendered though the output ends at 29971.
    converter.push(native.data(), native.size());
    ASSERT_GE(converter.available(), wav.frames());
    std::vector<std::int16_t> expected(2 * wav.frames());
    converter.pull(expected.data(), wav.frames());
    EXPECT_EQ(wav.samples, expected);
}

// Each case has a single fault, and must end with exit status 1 and a message on the error stream
// that holds the given text.
TEST(Oplrender, RefusesWhatItCannotReadSayingWhat) {
    TempDir dir;
    // The fault is on the second line, so a message that did not count lines would be noticed.
    const std::string badScript = writeScript(dir, "@0 01=20\n@5 B0=3G\n");
    const std::string goodScript = (dir / "good.txt").string();
    std::ofstream(goodScript) << "@0 01=20\n";
    const std::string out = (dir / "out.wav").string();
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{badScript, out}, "line 2: '3G'"},
        {{"--dac", "opl3", goodScript, out}, "--dac takes opl2 or linear, not 'opl3'"},
        {{"-n", "many", goodScript, out}, "'many' is not a number of frames"},
        {{(dir / "missing.txt").string(), out}, "Cannot open"},
    };
    for (const Case& c : cases) {
        const ProcessResult run = runOplrender(c.args);
        EXPECT_EQ(run.exitStatus, 1) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

} // namespace
