// `-W -` and `-V -` through the real executable, into a pipe as `kestplay play -W - 8 |
// lame - x.mp3` has it: standard output carries the file alone, byte for byte what the
// same command writes into a named file; every message goes to standard error. A pipe
// given by name (a FIFO) gets a stream in every format that decodes as the file does.
#include "RunProcess.h"
#include "SoundFileReader.h"
#include "TempDir.h"
#include "VgmReader.h"
#include "WavReader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <thread>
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
        {"a WAV from later in the song, at another rate", {"--start", "3", "--rate", "48000", "-W"}, menuRow},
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
        EXPECT_EQ(streamed, written);
        if (!audio)
            continue;
        // The stream is in one piece, its length given before the first sample.
        const WavInfo info = readWavInfo(streamed);
        EXPECT_EQ(info.error, "");
        EXPECT_GT(info.frames(), 44100u);
        EXPECT_EQ(info.frames(), readSoundFile(dir / file).frames()) << "the header told the length beforehand";
    }
}

// What kestplay writes into the FIFO `path`, read on a thread meanwhile. The test holds a
// writing end of its own until `run` returns, so that the reader neither waits for a writer
// that never comes (a run that fails before it opens the FIFO) nor stops before one came.
Bytes readThroughFifo(const std::filesystem::path& path, const std::function<void()>& run) {
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int keeper = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    EXPECT_GE(reader, 0);
    EXPECT_GE(keeper, 0);
    fcntl(reader, F_SETFL, fcntl(reader, F_GETFL) & ~O_NONBLOCK);
    Bytes received;
    std::thread drain([&] {
        std::uint8_t buffer[65536];
        for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) != 0;)
            if (got > 0)
                received.insert(received.end(), buffer, buffer + got);
            else if (errno != EINTR)
                break;
    });
    run();
    ::close(keeper);
    drain.join();
    ::close(reader);
    return received;
}

TEST(StreamOutput, ANamedPipeGetsAStreamThatDecodesAsTheFileDoes) {
    for (const char* extension : {".flac", ".wav", ".ogg"}) {
        SCOPED_TRACE(extension);
        TempDir dir;
        const std::string file = std::string("file") + extension;
        ASSERT_EQ(runKestplay({"-q", "play", "-W", file, std::to_string(menuRow)}, dir.path()).exitStatus, 0);
        const Bytes streamed = readThroughFifo(dir / (std::string("fifo") + extension), [&] {
            const auto result =
                runKestplay({"-q", "play", "-W", std::string("fifo") + extension, std::to_string(menuRow)}, dir.path());
            EXPECT_EQ(result.exitStatus, 0) << result.err;
        });
        const std::string copy = std::string("streamed") + extension;
        writeFileBytes(dir / copy, streamed);
        const SoundFileContents fromStream = readSoundFile(dir / copy);
        const SoundFileContents fromFile = readSoundFile(dir / file);
        EXPECT_GT(fromFile.frames(), 44100u);
        EXPECT_EQ(fromStream.frames(), fromFile.frames());
        EXPECT_EQ(fromStream.tags, fromFile.tags);
        if (std::string(extension) == ".ogg")
            continue; // a lossy stream, its serial number random
        EXPECT_EQ(fromStream.samples, fromFile.samples);
        if (std::string(extension) == ".wav") {
            EXPECT_EQ(streamed, readFileBytes(dir / file));
            continue;
        }
        // The decoder of the format's own tools reads the stream to its end without a
        // fault: nothing of a header rewrite follows the last frame.
        const auto tested = runProcess({"/usr/bin/flac", "-t", "-s", (dir / copy).string()});
        EXPECT_EQ(tested.exitStatus, 0) << tested.err;
        EXPECT_EQ(tested.err.find("LOST_SYNC"), std::string::npos) << tested.err;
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
