#include "cli/CommandLine.h"
#include "kestplay/Files.hpp"

#include "cli/Help.h"
#include "cli/JukeboxCommand.h"
#include "cli/ListCommand.h"
#include "cli/NotesCommand.h"
#include "cli/OptionParser.h"
#include "cli/StandardOutput.h"
#include "cli/PlayCommand.h"
#include "cli/RipCommand.h"
#include "console/QuitRequest.h"
#include "console/Verbosity.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

struct Subcommand {
    const char* name;
    int (*run)(int argc, char** argv);
};

constexpr Subcommand subcommands[] = {
    {"list", cmd_list},
    {"play", cmd_play},
    {"jukebox", cmd_jukebox},
    {"rip", cmd_rip},
    {"notes", cmd_notes},
};

// "list, play, jukebox, rip, notes, help".
std::string commandNames() {
    std::string names;
    for (const Subcommand& subcommand : subcommands)
        names += std::string(subcommand.name) + ", ";
    return names + "help";
}

int dispatch(int argc, char** argv) {
    if (argc < 2)
        return usageError(("Please indicate a subcommand: " + commandNames() + "\n").c_str());
    for (const Subcommand& subcommand : subcommands) {
        if (std::strcmp(argv[1], subcommand.name) == 0)
            return subcommand.run(argc - 1, argv + 1);
    }
    if (argv[1][0] == '-' && argv[1][1] != '\0')
        std::fprintf(stderr, "Unknown option before the subcommand: %s\n", kestplay::printableName(argv[1]).c_str());
    else
        std::fprintf(stderr, "Unknown subcommand: %s\n", kestplay::printableName(argv[1]).c_str());
    return usageError();
}

// An error that ended the run: one line, or, where the user needs to know where kestplay
// looked, the search as well.
void reportError(const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "kestplay: %s\n", userMessage(e).c_str());
}

// Whether standard output is a pipe whose reader has gone, or no file at all.
bool standardOutputGone() {
    pollfd output{STDOUT_FILENO, POLLOUT, 0};
    return poll(&output, 1, 0) == 1 && (output.revents & (POLLERR | POLLNVAL)) != 0;
}

// Buffered output reaches a pipe or file only now; a listing that never arrived is a
// failure too (SIGPIPE is ignored, so a reader that went away shows up here as EPIPE).
// Help is only there to be read: `kestplay --help | head -1` ends quietly when the reader
// has had enough (`readerMayLeave`).
int checkStandardOutput(int status, bool readerMayLeave = false) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && std::ferror(stdout) == 0)
        return status;
    if (readerMayLeave && standardOutputGone())
        return status;
    // A write that failed before the flush tells why; the flush itself may have had nothing left.
    const int reason = standardOutputError() != 0 ? standardOutputError() : flushed || errno == 0 ? EIO : errno;
    std::fprintf(stderr, "kestplay: Cannot write standard output: %s\n", std::strerror(reason));
    return 2;
}

} // namespace

int kestplayMain(int argc, char** argv) {
    // Ours, before anything is opened.
    installQuitHandlers();
    setQuiet(false);
    setVerbose(false);
    // "kestplay -q play 15": what stands before the subcommand word is read first, and the
    // rest is seen as if it came right after the program's name.
    const int first = readLeadingCommonOptions(argc, argv);
    std::vector<char*> arguments{argv[0]};
    arguments.insert(arguments.end(), argv + first, argv + argc);
    const int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    if (const auto status = answerHelpOrVersion(count, arguments.data()))
        return checkStandardOutput(*status, true);
    int status = 0;
    try {
        status = dispatch(count, arguments.data());
    } catch (const std::exception& e) {
        reportError(e);
        status = 2;
    }
    return checkStandardOutput(status);
}
