// Runs ended by a signal at a random moment, through the real executable, many times over:
// whatever the moment, every final name holds a complete file, the new one or the one that
// was there before. A signal the process can act on (SIGINT, SIGTERM, SIGHUP) leaves no
// temporary file either, and the status is 0; after SIGKILL a temporary file may be left,
// hidden beside its final name, but never anything half-made under the final name.
#include "RunProcess.h"
#include "SoundFileReader.h"
#include "TempDir.h"
#include "VgmReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int menuRow = 16; // loops: -t 60 renders its intro, a pass and the fade

using Clock = std::chrono::steady_clock;

// What the files of one run hold, to tell an old file from a new one.
struct Outputs {
    Bytes vgz;
    Bytes flac;
};

Outputs outputsIn(const fs::path& dir) {
    return {readFileBytes(dir / "menu.vgz"), readFileBytes(dir / "menu.flac")};
}

const std::vector<std::string> newRun = {"play", "-t", "60", "--loops", "1", "-V", "menu.vgz", "-W", "menu.flac",
                                         std::to_string(menuRow)};

// A run of the new command left alone, in a folder of its own: the new files, and how
// long it takes.
struct Reference {
    TempDir dir;
    Outputs outputs;
    std::size_t vgmBytes = 0;
    std::size_t audioFrames = 0;
    std::chrono::milliseconds duration{};
};

const Reference& reference() {
    static Reference made;
    static const bool ran = [] {
        const auto start = Clock::now();
        EXPECT_EQ(runKestplay(newRun, made.dir.path()).exitStatus, 0);
        made.duration = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        made.outputs = outputsIn(made.dir.path());
        made.vgmBytes = gunzip(made.outputs.vgz).size();
        made.audioFrames = readSoundFile(made.dir / "menu.flac").frames();
        return true;
    }();
    static_cast<void>(ran);
    return made;
}

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename() != "xdg-data")
            names.push_back(entry.path().filename().string());
    return names;
}

// Moments spread over the whole run, from `earliest` after its start to a little past its
// end, random each time; the seed is shown so a failure can be repeated.
std::vector<std::chrono::milliseconds> randomMoments(int count, long earliest, std::uint32_t& seed) {
    seed = std::random_device{}();
    std::mt19937 generator(seed);
    const auto longest = reference().duration.count() * 5 / 4 + 5;
    std::uniform_int_distribution<long> pick(earliest, longest);
    std::vector<std::chrono::milliseconds> moments;
    for (int i = 0; i < count; ++i)
        moments.emplace_back(pick(generator));
    return moments;
}

TEST(KilledRun, AfterSigkillEachFinalNameHoldsTheOldFileOrACompleteNewOne) {
    const Reference& whole = reference();
    std::uint32_t seed = 0;
    const auto moments = randomMoments(10, 0, seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    for (const auto moment : moments) {
        SCOPED_TRACE("SIGKILL after " + std::to_string(moment.count()) + " ms");
        TempDir dir;
        // What an earlier run left: whatever it is, it must stay whole or be replaced whole.
        const Outputs old{Bytes(1000, 'v'), Bytes(2000, 'f')};
        writeFileBytes(dir / "menu.vgz", old.vgz);
        writeFileBytes(dir / "menu.flac", old.flac);
        ProcessOptions options;
        options.signalNumber = SIGKILL;
        options.signalAfter = moment;
        runKestplay(newRun, dir.path(), options);

        // Old, or new and whole: as the run that was left alone wrote it.
        const Outputs now = outputsIn(dir.path());
        EXPECT_TRUE(now.vgz == old.vgz || now.vgz == whole.outputs.vgz) << "menu.vgz is half-made";
        EXPECT_TRUE(now.flac == old.flac || now.flac == whole.outputs.flac) << "menu.flac is half-made";
        for (const std::string& name : namesIn(dir.path()))
            EXPECT_TRUE(name == "menu.vgz" || name == "menu.flac" || name.starts_with(".menu.vgz.") ||
                        name.starts_with(".menu.flac."))
                << name;
    }
}

TEST(KilledRun, AQuitSignalAtAnyMomentLeavesCompleteFilesAndNoTemporaryOnes) {
    const Reference& whole = reference();
    std::uint32_t seed = 0;
    // No program can act on a signal that comes before its first instruction, which a busy
    // machine may take milliseconds to run (the first ones are QuitTest's, in the process's
    // own running time).
    const auto moments = randomMoments(8, 10, seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (std::size_t i = 0; i < moments.size(); ++i) {
        const int signalNumber = signals[i % std::size(signals)];
        SCOPED_TRACE("signal " + std::to_string(signalNumber) + " after " + std::to_string(moments[i].count()) + " ms");
        TempDir dir;
        ProcessOptions options;
        options.signalNumber = signalNumber;
        options.signalAfter = moments[i];
        const auto result = runKestplay(newRun, dir.path(), options);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        std::vector<std::string> names = namesIn(dir.path());
        std::sort(names.begin(), names.end());
        ASSERT_EQ(names, (std::vector<std::string>{"menu.flac", "menu.vgz"}));
        // Finished where the signal stopped the render: complete, perhaps short.
        const Bytes vgm = gunzip(readFileBytes(dir / "menu.vgz"));
        const VgmCommands commands = decodeVgmCommands(vgm);
        EXPECT_TRUE(commands.ended) << commands.error;
        EXPECT_EQ(readLE32(vgm, 0x04), vgm.size() - 4);
        EXPECT_LE(vgm.size(), whole.vgmBytes);
        EXPECT_LE(readSoundFile(dir / "menu.flac").frames(), whole.audioFrames);
    }
}

} // namespace
