#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct ProcessResult {
    int exitStatus = -1;     // exit code, or 128 + signal number when killed by a signal
    bool timedOut = false;
    bool signalSent = false; // the options' signal went out before the child ended
    std::string out;
    std::string err;
};

struct ProcessOptions {
    std::filesystem::path workingDirectory;           // empty: the current one
    std::map<std::string, std::string> environment;   // added to (or replacing) the inherited ones
    std::chrono::milliseconds timeout{60000};
    // Called with the child's pid once it runs; lets a test send it a signal.
    std::optional<std::chrono::milliseconds> signalAfter;
    int signalNumber = 0;
    // Polled while the child runs: signalNumber is sent the first time it returns true (a
    // file has grown, say), so the signal lands at a known stage whatever the machine's speed.
    std::function<bool()> signalWhen;
    // Standard output becomes a pipe from which this many bytes are read before its reading
    // end is closed, as `| head -c N` does; the bytes read are the result's `out`.
    std::optional<std::size_t> stdoutReadLimit;
    // Gives the child a pseudo-terminal as its standard error, as an interactive user has.
    bool stderrIsTerminal = false;
};

// Runs argv[0] with the arguments, capturing standard output and standard error.
ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// Runs the kestplay executable of this build with the arguments, in `workingDirectory`,
// with SDL's dummy drivers and the per-user data folder under `workingDirectory`.
ProcessResult runKestplay(const std::vector<std::string>& args, const std::filesystem::path& workingDirectory,
                          ProcessOptions options = {});

// Splits text into lines (without their line ends).
std::vector<std::string> splitLines(const std::string& text);
