// `-W -` and `-V -` through the real executable, into a pipe as `kestplay play -W - 8 |
// lame - x.mp3` has it: standard output carries the file alone, byte for byte what the
// same command writes into a named file; every message goes to standard error.
#include "RunProcess.h"
#include "SoundFileReader.h"
#include "TempDir.h"
#include "VgmReader.h"
#include "WavReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr int randomRow = 8;  // Peace 3: never repeats, cut at the limit
constexpr int introRow = 15;  // ends by itself: its length is found by listening
constexpr int menuRow = 16;   // loops

// Runs kestplay with standard output into a pipe, read to its end.
ProcessResult throughPipe(const std::vector<std::string>& args, const std::filesystem::path& dir) {
    ProcessOptions options;
    options.stdoutReadLimit = std::numeric_limits<std::size_t>::max();
    return runKestplay(args, dir, options);
}

std::string asText(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

struct StreamCase {
    const char* what;
    std::vector<std::string> options;
    int row;
};

TEST(StreamOutput, StandardOutputCarriesWhatAFileWouldHold) {
    const StreamCase cases[] = {
        {"a WAV of a song that loops", {"-W"}, menuRow},
        {"a WAV of a song that ends", {"-W"}, introRow},
        {"a WAV cut at the limit", {"-t", "4", "-W"}, randomRow},
        {"a VGM of a song that loops", {"-V"}, menuRow},
        {"a VGM of a song that ends", {"-V"}, introRow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const bool audio = c.options.back() == "-W";
        const std::string file = audio ? "file.wav" : "file.vgm";
        auto args = std::vector<std::string>{"play"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        auto toFile = args;
        toFile.push_back(file);
        toFile.push_back(std::to_string(c.row));
        args.push_back("-");
        args.push_back(std::to_string(c.row));
        ASSERT_EQ(runKestplay(toFile, dir.path()).exitStatus, 0);

        const ProcessResult piped = throughPipe(args, dir.path());
        EXPECT_EQ(piped.exitStatus, 0) << piped.err;
        EXPECT_NE(piped.err.find("Now playing"), std::string::npos) << "messages go to standard error";
        EXPECT_FALSE(std::filesystem::exists(dir / "-"));
        const Bytes written = readFileBytes(dir / file);
        const Bytes streamed(piped.out.begin(), piped.out.end());
        if (!audio) {
            EXPECT_EQ(streamed, written);
            continue;
        }
        // libsndfile lays out the file's chunks in its own order; the stream is in one
        // piece, its length given before the first sample. Both hold the same music, tags
        // and loop.
        EXPECT_EQ(asText(streamed).substr(0, 4), "RIFF");
        writeFileBytes(dir / "streamed.wav", streamed);
        const SoundFileContents fromStream = readSoundFile(dir / "streamed.wav");
        const SoundFileContents fromFile = readSoundFile(dir / file);
        EXPECT_GT(fromFile.frames(), 44100u);
        EXPECT_EQ(fromStream.samples, fromFile.samples);
        EXPECT_EQ(fromStream.loop, fromFile.loop);
        EXPECT_EQ(fromStream.tags, fromFile.tags);
        const WavInfo info = readWavInfo(streamed);
        EXPECT_EQ(info.error, "");
        EXPECT_EQ(info.frames(), fromFile.frames()) << "the header told the length beforehand";
    }
}

TEST(StreamOutput, ATerminalAsStandardOutputGetsNoFile) {
    TempDir dir;
    ProcessOptions onTerminal;
    onTerminal.stderrIsTerminal = true;
    onTerminal.stdoutIsTerminal = true;
    const auto result = runKestplay({"play", "-W", "-", std::to_string(menuRow)}, dir.path(), onTerminal);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.err.find("kestplay: Cannot open WAV file '-': standard output is a terminal"), std::string::npos)
        << result.err;
}

TEST(StreamOutput, BothToStandardOutputIsRefused) {
    TempDir dir;
    const auto result = throughPipe({"play", "-V", "-", "-W", "-", std::to_string(menuRow)}, dir.path());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("The VGM file and the WAV file must differ.\n"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
}

} // namespace
