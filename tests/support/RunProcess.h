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
    // How long the child ran on a processor after the signal went out: what it did to end,
    // which a busy machine stretches far less than the clock.
    std::chrono::microseconds runningAfterSignal{0};
    // With the terminal as standard input: the child left it in another mode than it got,
    // and, for each typing step, whether its mode differed from that when the step came.
    bool terminalModeChanged = false;
    std::vector<bool> terminalModeChangedAtStep;
    std::string out;
    std::string err;
};

struct ProcessOptions {
    std::filesystem::path workingDirectory;           // empty: the current one
    std::map<std::string, std::string> environment;   // added to (or replacing) the inherited ones
    std::chrono::milliseconds timeout{60000};
    // The options' signal goes out this long after the child has started the program (its
    // exec done; with the terminal as standard input, after its fork).
    std::optional<std::chrono::milliseconds> signalAfter;
    // The options' signal goes out once the program has run this long on a processor since
    // it began (it holds back or catches the signal, or its dynamic loader is at work): its
    // own time, which a busy machine stretches less than the clock.
    std::optional<std::chrono::microseconds> signalAfterRunning;
    int signalNumber = 0;
    // Polled while the child runs: signalNumber is sent the first time it returns true (a
    // file has grown, say), so the signal lands at a known stage whatever the machine's speed.
    std::function<bool()> signalWhen;
    // Standard output becomes a pipe from which this many bytes are read before its reading
    // end is closed, as `| head -c N` does; the bytes read are the result's `out`.
    std::optional<std::size_t> stdoutReadLimit;
    // Standard output goes into this file instead (a device such as /dev/full, say), as
    // `> FILE` has it; nothing of it is captured.
    std::optional<std::filesystem::path> standardOutputFile;
    // Gives the child a pseudo-terminal as its standard error, as an interactive user has.
    bool stderrIsTerminal = false;
    // Standard output too is that terminal (with stderrIsTerminal): what it prints there is
    // in the result's `err`.
    bool stdoutIsTerminal = false;
    // Gives the child a pseudo-terminal as its standard input (the same one as its standard
    // error, when both are asked for), as its controlling terminal, with the child run as
    // a shell runs a job: in a process group of its own in the foreground, so that keys
    // typed there reach it and Ctrl-C and Ctrl-Z act on it. The pid that signals go to is
    // then that of the shell, which brings a stopped child back on SIGCONT (as `fg`).
    bool stdinIsTerminal = false;
    // The terminal's width in columns (and 24 rows); none: a terminal that tells no size.
    std::optional<unsigned short> terminalColumns;
    // Keys typed into that terminal, step by step: each step waits until the terminal's
    // output since the step before holds `whenShown` (anything, when empty), then `delay`.
    // A step with a signal number sends that signal instead of typing; one with a number
    // of columns resizes the terminal instead (its foreground job gets SIGWINCH).
    struct Typing {
        std::string whenShown;
        std::string keys;
        std::chrono::milliseconds delay{0};
        int signalNumber = 0;
        unsigned short columns = 0;
    };
    std::vector<Typing> typing;
    // Runs the child as the user "nobody" when the tests run as root, so that file
    // permissions bind it as they bind a user (the folders it works in must let it in).
    bool unprivileged = false;
    // Standard input when it is no terminal: a file with this content (default: /dev/null).
    std::optional<std::string> standardInput;
};

// Runs argv[0] with the arguments, capturing standard output and standard error.
ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// Options for real-time playback steered by keys: standard input and standard error a
// terminal that takes escape sequences (TERM=xterm), in a UTF-8 locale, with the keys
// typed as `typing` says and at most 20 s to run; on top of `base`, whose own TERM and
// locale stay.
ProcessOptions keysOnTerminal(std::vector<ProcessOptions::Typing> typing, ProcessOptions base = {});

// Runs the kestplay executable of this build with the arguments, in `workingDirectory`,
// with SDL's dummy drivers and the per-user data folder under `workingDirectory`.
ProcessResult runKestplay(const std::vector<std::string>& args, const std::filesystem::path& workingDirectory,
                          ProcessOptions options = {});

// The command line as a test case names it: "kestplay 'play' '15'", each argument quoted
// and a long one shortened to its first 40 characters.
std::string commandLineText(const std::vector<std::string>& args);

// The same with another kestplay executable, an installed one.
ProcessResult runKestplayExecutable(const std::filesystem::path& executable, const std::vector<std::string>& args,
                                    const std::filesystem::path& workingDirectory, ProcessOptions options = {});

// The same with the executable copied into `workingDirectory`/bin first, so that its data
// directory (the executable's own) holds no archive of the build tree: the data is only
// what the test puts into `workingDirectory`/data and the per-user folder.
ProcessResult runKestplayIsolated(const std::vector<std::string>& args, const std::filesystem::path& workingDirectory,
                                  ProcessOptions options = {});

// Splits text into lines (without their line ends).
std::vector<std::string> splitLines(const std::string& text);
