// Register scripts in both forms: writes at native samples, and writes on a log's 44100 Hz
// clock; a script is read in the form of its first command, and a line it cannot read is
// named.
#include "RegisterScript.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using register_script::Clock;
using register_script::parse;
using register_script::TimedWrite;

// The expected times follow the tokens: +3 moves from 0 to 3, @10 jumps to 10, +0 stays there and
// the closing +7 puts the end at 17 with no write after it. Register 1A5 shows that numbers above
// FF are accepted.
TEST(RegisterScript, NativeFormPlacesEachWriteAtItsSampleSeveralAtOneInOrder) {
    const auto script = parse("# set-up burst\n"
                              "@0 01=20 BD=00 b0=1f   # lower-case hex too\n"
                              "+3 A0=44\n"
                              "@10\n"
                              "B0=32 +0 B0=12 1A5=ff\n"
                              "+7\n");
    EXPECT_EQ(script.clock, Clock::native);
    const std::vector<TimedWrite> expected = {{0, 0x01, 0x20}, {0, 0xBD, 0x00}, {0, 0xB0, 0x1F}, {3, 0xA0, 0x44},
                                              {10, 0xB0, 0x32}, {10, 0xB0, 0x12}, {10, 0x1A5, 0xFF}};
    EXPECT_EQ(script.writes, expected);
    EXPECT_EQ(script.end, 17u);
}

// Waits add up even with no write between them: 735 + 10 + 5 = 750. The blank line and the comment
// ahead of the first command must not settle the form.
TEST(RegisterScript, LogFormWaitsOnTheLogsClock) {
    const auto script = parse("\n# a note\nB0 31\nwait 735\n0xA0 0x44 # hex either way\nwait 10\nwait 5\n");
    EXPECT_EQ(script.clock, Clock::log);
    const std::vector<TimedWrite> expected = {{0, 0xB0, 0x31}, {735, 0xA0, 0x44}};
    EXPECT_EQ(script.writes, expected);
    EXPECT_EQ(script.end, 750u);
}

TEST(RegisterScript, AnEmptyScriptHasNoWritesAndNoTime) {
    for (const char* text : {"", "# nothing\n\n   \n"}) {
        const auto script = parse(text);
        EXPECT_TRUE(script.writes.empty()) << text;
        EXPECT_EQ(script.end, 0u) << text;
    }
}

// Each text must make parse throw, with a message that contains `says`. Where the word at fault is
// missing, as in "B0=", the quotes in the message are empty.
TEST(RegisterScript, ALineItCannotReadIsNamed) {
    struct Bad {
        const char* text;
        const char* says;
    };
    const Bad cases[] = {
        {"@0 01=20\n@x", "line 2: '@x'"},
        {"@0 01=20\n+-3", "line 2: '+-3'"},
        {"@0 01=20\nB0 31", "line 2: 'B0'"},        // a log line in a native script
        {"@5 B0=31\n@4 B0=11", "line 2: '@4' goes back"},
        {"@0 200=00", "line 1: '200'"},             // past the second bank
        {"@0 B0=100", "line 1: '100'"},
        {"@0 B0=", "line 1: ''"},
        {"@0 =31", "line 1: ''"},
        {"@0 B0=3G", "line 1: '3G'"},
        {"B0 31\n@5", "line 2: expected"},          // a native token in a log script
        {"B0 31\nwait", "line 2: expected"},
        {"B0 31\nwait 5 6", "line 2: expected"},
        {"B0 31\nwait 0x10", "line 2: '0x10'"},
        {"B0 31\nB0 31 00", "line 2: expected"},
        {"B0 1FF", "line 1: '1FF'"},
    };
    for (const Bad& bad : cases) {
        try {
            parse(bad.text);
            // Reached only when parse accepted the text; the failure is recorded and the remaining
            // cases still run.
            ADD_FAILURE() << "read: " << bad.text;
        } catch (const std::runtime_error& e) {
            // Looks for a part of the message, so the rest of its wording can change freely.
            EXPECT_NE(std::string(e.what()).find(bad.says), std::string::npos) << e.what() << " for " << bad.text;
        }
    }
}

// The log text needs a write in it, since parseNative looks at the writes as well as the clock
// before it refuses a script.
TEST(RegisterScript, OnlyANativeScriptIsTakenAsOne) {
    EXPECT_EQ(register_script::parseNative("@2 B0=31").writes.size(), 1u);
    EXPECT_THROW(register_script::parseNative("B0 31"), std::runtime_error);
}

} // namespace
