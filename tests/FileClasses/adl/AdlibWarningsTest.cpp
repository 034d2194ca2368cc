// The warnings of a song: each message handed on the first time, its repeats counted and
// reported at the end of the song.
#include "FileClasses/adl/AdlibWarnings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Collects the messages handed over, each as a line, and their kinds.
class Output {
public:
    // The returned handler captures this, so the Output has to stay in place and outlive whatever
    // holds the handler; the tests declare it before the AdlibWarnings.
    kestplay::MessageHandler handler() {
        return [this](const kestplay::Message& message) {
            lines += message.text + "\n";
            // One message of another kind turns the flag false for good; with no message at all it
            // stays true.
            allWarnings = allWarnings && message.kind == kestplay::MessageKind::Warning;
        };
    }
    const std::string& text() const { return lines; }
    bool onlyWarnings() const { return allWarnings; }

private:
    std::string lines;
    bool allWarnings = true;
};

TEST(AdlibWarnings, EachMessageOnceThenHowOftenItRecurred) {
    Output out;
    {
        AdlibWarnings warnings(out.handler());
        for (int i = 0; i < 5; ++i)
            warnings.warn("Unknown sound trigger %d", 6);
        // Same format string, different argument: messages are told apart by their formatted text,
        // so 7 gets its own line.
        warnings.warn("Unknown sound trigger %d", 7);
        warnings.warn("Unknown sound trigger %d", 2);
        warnings.warn("Unknown sound trigger %d", 2);
        EXPECT_EQ(out.text(), "Unknown sound trigger 6\nUnknown sound trigger 7\nUnknown sound trigger 2\n");
    }
    // Leaving the block destroys the object, which reports the repeats: 6 was warned five times,
    // one shown and 4 counted; 2 twice, so 1; 7 came once and gets no line.
    EXPECT_EQ(out.text(), "Unknown sound trigger 6\nUnknown sound trigger 7\nUnknown sound trigger 2\n"
                          "Unknown sound trigger 6 (recurred 4 times)\n"
                          "Unknown sound trigger 2 (recurred 1 time)\n");
    EXPECT_TRUE(out.onlyWarnings());
}

TEST(AdlibWarnings, AReportEndsTheSong) {
    Output out;
    AdlibWarnings warnings(out.handler());
    warnings.warn("unimplemented snd_unkOpcode1");
    warnings.warn("unimplemented snd_unkOpcode1");
    warnings.report();
    warnings.report(); // nothing more to say
    // The report also forgot which messages were seen, so this one is printed in full again
    // instead of being counted.
    warnings.warn("unimplemented snd_unkOpcode1");
    EXPECT_EQ(out.text(), "unimplemented snd_unkOpcode1\nunimplemented snd_unkOpcode1 (recurred 1 time)\n"
                          "unimplemented snd_unkOpcode1\n");
}

TEST(AdlibWarnings, DistinctMessagesBeyondTheLimitAreCountedNotPrinted) {
    Output out;
    {
        AdlibWarnings warnings(out.handler());
        // Each index makes a distinct text. With a limit of 64, indices 0 to 63 are printed and
        // 64, 65 and 66 are the 3 in the closing line.
        for (std::size_t i = 0; i < AdlibWarnings::maxDistinct + 3; ++i)
            warnings.warn("AdlibDriver: program of channel 0 runs off the sound data at %zu, stopping it", i);
    }
    const std::string text = out.text();
    EXPECT_NE(text.find("at 63, stopping it\n"), std::string::npos);
    EXPECT_EQ(text.find("at 64, stopping it"), std::string::npos);
    EXPECT_NE(text.find("AdlibDriver: 3 more warnings not shown\n"), std::string::npos) << text;
}

TEST(AdlibWarnings, ASilencedSongSaysNothing) {
    Output out;
    {
        AdlibWarnings warnings(out.handler());
        warnings.silence();
        warnings.warn("Unknown sound trigger %d", 6);
        warnings.warn("Unknown sound trigger %d", 6);
    }
    // Checked after the destructor has run, so silence also covers the report of the repeat.
    EXPECT_EQ(out.text(), "");
}

} // namespace
