// The helper that runs programs for the tests: a program that overstays its time fails the
// test and is ended with everything it started, even when it ignores the signals that quit
// and runs on in children of its own.
#include "RunProcess.h"
#include "TempDir.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Whether the process is still there (a zombie waiting for its parent is gone for good).
bool stillRunning(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const auto end = line.rfind(')');
    return end != std::string::npos && line.substr(end + 2, 1) != "Z";
}

// Waits a moment for an ended process to be reaped by whoever inherited it.
bool endsSoon(pid_t pid) {
    for (int i = 0; i < 200 && stillRunning(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !stillRunning(pid);
}

struct TimeoutCase {
    const char* name;
    bool onTerminal; // started as a shell starts a job on its terminal
    friend void PrintTo(const TimeoutCase& c, std::ostream* os) { *os << c.name; }
};

class RunProcessTimeout : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(RunProcessTimeout, FailsTheTestAndEndsTheProgramWithItsChildren) {
    // A shell that ignores every quit signal and waits on a child of its own that does too.
    // Once its child is gone it waits a second at a time rather than spin, should it outlive
    // the test.
    TempDir dir;
    const auto childPid = dir / "child.pid";
    const auto shellPid = dir / "shell.pid";
    const std::string script = "trap '' INT TERM HUP QUIT; echo $$ > '" + shellPid.string() + "'; sleep 600 & echo $! > '" +
                               childPid.string() + "'; while :; do wait; sleep 1; done";
    ProcessOptions options;
    options.timeout = std::chrono::milliseconds(1500);
    if (GetParam().onTerminal) {
        options.stdinIsTerminal = true;
        options.stderrIsTerminal = true;
    }
    ProcessResult result;
    EXPECT_NONFATAL_FAILURE(result = runProcess({"/bin/sh", "-c", script}, options), "was killed");
    EXPECT_TRUE(result.timedOut);
    for (const auto& [file, what] : {std::pair{shellPid, "the program"}, std::pair{childPid, "the program's child"}}) {
        std::ifstream in(file);
        pid_t pid = 0;
        ASSERT_TRUE(in >> pid) << what << " did not start in time";
        EXPECT_TRUE(endsSoon(pid)) << what << " (" << pid << ") outlived the timeout";
        if (stillRunning(pid))
            kill(pid, SIGKILL);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, RunProcessTimeout,
                         ::testing::Values(TimeoutCase{"Plain", false}, TimeoutCase{"OnTerminal", true}),
                         [](const ::testing::TestParamInfo<TimeoutCase>& info) { return info.param.name; });

} // namespace
