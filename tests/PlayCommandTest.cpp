// The play subcommand: its logger's clock, its usage errors and its failure statuses.
#include "PlayCommand.h"
#include "RunProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(MyAdlibLogger, TurnsFrameTimesIntoDistancesBetweenWrites) {
    struct Case {
        std::vector<std::uint32_t> times;
        std::vector<std::uint32_t> deltas;
    };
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

TEST(MyAdlibLogger, WithoutARecorderOnlyKeepsItsClock) {
    MyAdlibLogger logger;
    logger.logOPL(1000, 0xB0, 0x20);
    logger.logOPL(1612, 0xA0, 0x10);
    EXPECT_EQ(logger.takeDelta(2225), 613u);
}

struct PlayUsageCase {
    std::vector<std::string> args;
    std::string message;
};

void PrintTo(const PlayUsageCase& c, std::ostream* os) {
    for (const auto& a : c.args)
        *os << a << ' ';
}

class PlayUsage : public ::testing::TestWithParam<PlayUsageCase> {};

TEST_P(PlayUsage, EndsWithItsMessageAndStatusOne) {
    TempDir dir;
    const auto& c = GetParam();
    const auto result = runKestplay(c.args, dir.path());
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    if (c.message.empty()) {
        EXPECT_NE(result.err, "");
    } else {
        ASSERT_GE(result.err.size(), c.message.size()) << result.err;
        EXPECT_EQ(result.err.substr(result.err.size() - c.message.size()), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(Arguments, PlayUsage, ::testing::Values(
    PlayUsageCase{{"play"}, "Bad number of positional arguments.\n"},
    PlayUsageCase{{"play", "1", "2"}, "Bad number of positional arguments.\n"},
    PlayUsageCase{{"play", "3", "-V", "x.vgm"}, "Bad number of positional arguments.\n"},
    PlayUsageCase{{"play", "32"}, "Invalid track number.\n"},
    PlayUsageCase{{"play", "--", "-1"}, "Invalid track number.\n"},
    PlayUsageCase{{"play", "-V"}, ""},
    PlayUsageCase{{"play", "-x", "3"}, ""}));

TEST(PlayCommand, AVgmFileThatCannotBeOpenedIsAnErrorAndNothingIsRendered) {
    TempDir dir;
    const auto result = runKestplay({"play", "-V", "missing/dir/out.vgm", "15"}, dir.path());
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.err.find("Cannot open VGM file 'missing/dir/out.vgm': No such file or directory\n"),
              std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("Now playing"), std::string::npos);
}

} // namespace
