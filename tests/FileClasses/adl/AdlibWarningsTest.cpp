// The warnings of a song: each message printed the first time, its repeats counted and
// reported at the end of the song.
#include "FileClasses/adl/AdlibWarnings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

struct FileCloser {
    // unique_ptr skips its deleter for a null pointer, so fclose never receives one.
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// A stream to print into, and what it holds.
class Output {
public:
    Output() : file(std::tmpfile()) {}
    std::FILE* get() const { return file.get(); }
    // Can be called repeatedly while warnings are still being printed: reading to the end leaves
    // the position there, so later output is appended.
    std::string text() const {
        std::fflush(file.get());
        std::rewind(file.get());
        std::string all;
        // `c` is an int so that EOF stays distinct from a byte of 0xFF.
        for (int c; (c = std::fgetc(file.get())) != EOF;)
            all.push_back(static_cast<char>(c));
        return all;
    }

private:
    std::unique_ptr<std::FILE, FileCloser> file;
};

// Messages are told apart by their formatted text, not by the format string: triggers 6, 7 and 2
// each count separately.
TEST(AdlibWarnings, EachMessageOnceThenHowOftenItRecurred) {
    Output out;
    {
        // The inner scope ends the song: the destructor prints the report, and `out` must outlive
        // it.
        AdlibWarnings warnings(out.get());
        for (int i = 0; i < 5; ++i)
            warnings.warn("Unknown sound trigger %d", 6);
        warnings.warn("Unknown sound trigger %d", 7);
        warnings.warn("Unknown sound trigger %d", 2);
        warnings.warn("Unknown sound trigger %d", 2);
        EXPECT_EQ(out.text(), "Unknown sound trigger 6\nUnknown sound trigger 7\nUnknown sound trigger 2\n");
    }
    // Five warnings are one print and four repeats. Trigger 7 came once, so the report leaves it
    // out.
    EXPECT_EQ(out.text(), "Unknown sound trigger 6\nUnknown sound trigger 7\nUnknown sound trigger 2\n"
                          "Unknown sound trigger 6 (recurred 4 times)\n"
                          "Unknown sound trigger 2 (recurred 1 time)\n");
}

TEST(AdlibWarnings, AReportEndsTheSong) {
    Output out;
    AdlibWarnings warnings(out.get());
    warnings.warn("unimplemented snd_unkOpcode1");
    warnings.warn("unimplemented snd_unkOpcode1");
    warnings.report();
    warnings.report(); // nothing more to say
    // The report forgot the earlier messages, so this one is printed as new. The text is read
    // while `warnings` still lives, before its destructor could report.
    warnings.warn("unimplemented snd_unkOpcode1");
    EXPECT_EQ(out.text(), "unimplemented snd_unkOpcode1\nunimplemented snd_unkOpcode1 (recurred 1 time)\n"
                          "unimplemented snd_unkOpcode1\n");
}

TEST(AdlibWarnings, DistinctMessagesBeyondTheLimitAreCountedNotPrinted) {
    Output out;
    {
        AdlibWarnings warnings(out.get());
        // With a limit of 64, values 0 to 63 are printed, while 64, 65 and 66 only raise the count
        // of those not shown.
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
        AdlibWarnings warnings(out.get());
        warnings.silence();
        warnings.warn("Unknown sound trigger %d", 6);
        warnings.warn("Unknown sound trigger %d", 6);
    }
    // Read after the destructor has run, so the closing report is shown to be silenced too.
    EXPECT_EQ(out.text(), "");
}

} // namespace
