// Names the user gives come back in messages, through the real executable: a control
// character in them (an escape sequence that would retitle or clear the terminal) is
// shown as \xNN, never sent to the terminal as it is.
#include "AdlBuilder.h"
#include "RunProcess.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

constexpr int introRow = 15;

TEST(EscapedNames, ReachTheTerminalAsTextInEveryMessage) {
    const std::string name = "a\x1b]0;owned\x07";
    const std::string shown = "a\\x1B]0;owned\\x07";
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {"the Wrote line", {"play", "-V", name + ".vgm", std::to_string(introRow)}, "Wrote " + shown + ".vgm: "},
        {"a file that cannot be made", {"play", "-V", "no/" + name + ".vgm", std::to_string(introRow)},
         "Cannot open VGM file 'no/" + shown + ".vgm': No such file or directory"},
        {"an unknown audio type", {"play", "-W", name + ".xyz", std::to_string(introRow)},
         "Unknown audio file type: '" + shown + ".xyz'"},
        {"a track that is none", {"play", name}, "'" + shown + "' is not a track"},
        {"an unknown subcommand", {name}, "Unknown subcommand: " + shown},
        {"a rip's folder that cannot be made", {"rip", "-t", "1", "file/" + name}, "Cannot create directory 'file/" + shown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFileBytes(dir / "file", Bytes{'x'});
        const auto result = runKestplay(c.args, dir.path());
        EXPECT_THAT(result.err, HasSubstr(c.message));
        EXPECT_THAT(result.err, Not(HasSubstr("\x1b]0;"))) << "the raw sequence";
    }
}

} // namespace
