// Holding back standard error: what libraries write at the file descriptor as well as
// through stdio, dropped or shown in its place.
#include "console/StandardErrorHold.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// What reaches the process's standard error while it lives.
class StandardErrorCapture {
public:
    // Text still buffered in stdio is flushed before the descriptor is switched, so that it goes
    // to the old destination and not into the capture.
    StandardErrorCapture() : file(std::tmpfile()), saved(dup(STDERR_FILENO)) {
        std::fflush(stderr);
        dup2(fileno(file), STDERR_FILENO);
    }
    ~StandardErrorCapture() {
        stop();
        std::fclose(file);
    }
    // Ends the capture first, which also pushes out buffered text. The rewind is needed because
    // the duplicated descriptor shares the file's offset, which the writes have moved to the end.
    std::string text() {
        stop();
        std::rewind(file);
        std::string result;
        for (int c; (c = std::fgetc(file)) != EOF;)
            result.push_back(static_cast<char>(c));
        return result;
    }

private:
    // Runs once: saved turns to -1, so the destructor does nothing more after text(). The flush
    // has to precede the switch back, or text still buffered would miss the file.
    void stop() {
        if (saved < 0)
            return;
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
        saved = -1;
    }

    std::FILE* file;
    int saved;
};

void writeBothWays(const char* fdText, const char* stdioText) {
    // Bypasses stdio's buffer. A failed assertion here leaves only this helper, not the test that
    // called it.
    ASSERT_GT(write(STDERR_FILENO, fdText, std::char_traits<char>::length(fdText)), 0);
    std::fputs(stdioText, stderr);
}

TEST(StandardErrorHold, DropsWhatWasWrittenWhileHeld) {
    StandardErrorCapture capture;
    std::fputs("before\n", stderr);
    {
        StandardErrorHold hold;
        writeBothWays("library\n", "stdio\n");
        hold.release(false);
    }
    std::fputs("after\n", stderr);
    EXPECT_EQ(capture.text(), "before\nafter\n");
}

TEST(StandardErrorHold, ShowsWhatWasWrittenWhenAskedOrWhenLeftUnreleased) {
    for (const bool explicitRelease : {true, false}) {
        SCOPED_TRACE(explicitRelease);
        StandardErrorCapture capture;
        {
            StandardErrorHold hold;
            writeBothWays("library\n", "stdio\n");
            // In the second pass release is not called, so the hold's destructor has to show the
            // text.
            if (explicitRelease)
                hold.release(true);
        }
        std::fputs("after\n", stderr);
        EXPECT_EQ(capture.text(), "library\nstdio\nafter\n");
    }
}

} // namespace
