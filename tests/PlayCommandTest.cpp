// The play subcommand: its logger's clock, its usage errors and its failure statuses.
#include "MyAdlibLogger.h"
#include "RunProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// takeDelta works from the time of the previous write, so each case needs a fresh logger; a shared
// one would measure its first distance from the case before.
TEST(MyAdlibLogger, TurnsFrameTimesIntoDistancesBetweenWrites) {
    struct Case {
        std::vector<std::uint32_t> times;
        std::vector<std::uint32_t> deltas;
    };
    // A delta is the time less the one before it: 1225 - 612 = 613. Across the wrap, unsigned
    // subtraction still gives the distance: 16 - 0xFFFFFFF0 is 32 modulo 2^32.
    const Case cases[] = {
        {{0, 0, 612, 1225}, {0, 0, 612, 613}},
        {{5000, 5000, 5612}, {0, 0, 612}},                 // the first write counts from itself
        {{0xFFFFFFF0u, 16}, {0, 32}},                      // the frame counter wraps
    };
    for (const auto& c : cases) {
        MyAdlibLogger logger;
        std::vector<std::uint32_t> deltas;
        for (auto t : c.times)
            deltas.push_back(logger.takeDelta(t));
        EXPECT_EQ(deltas, c.deltas);
    }
}

// logOPL moves the same clock that takeDelta reads, so the last distance is 2225 - 1612 = 613.
TEST(MyAdlibLogger, WithoutARecorderOnlyKeepsItsClock) {
    MyAdlibLogger logger;
    logger.logOPL(1000, 0xB0, 0x20);
    logger.logOPL(1612, 0xA0, 0x10);
    EXPECT_EQ(logger.takeDelta(2225), 613u);
}

TEST(PlayCommand, AVgmFileThatCannotBeOpenedIsAnErrorAndNothingIsRendered) {
    TempDir dir;
    const auto result = runKestplay({"play", "-V", "missing/dir/out.vgm", "15"}, dir.path());
    // Status 2 marks a run that failed, as against 1 for a usage error.
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.err.find("Cannot open VGM file 'missing/dir/out.vgm': No such file or directory\n"),
              std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("Now playing"), std::string::npos);
}

} // namespace
