#pragma once

#include <getopt.h>

#include <string>
#include <vector>

// Reads the options of a subcommand with getopt_long. Options may stand anywhere among the
// other arguments (the operands: track, directory), before or after them, and "--" ends
// them, so that an option is never taken for a track. The options every subcommand takes,
// -q/--quiet and -v/--verbose, are handled here and not returned.
class OptionParser {
public:
    // argv starts at the subcommand word. `shortOptions` in getopt's form ("V:W:t:").
    OptionParser(int argc, char** argv, const std::string& shortOptions, std::vector<option> longOptions);

    // The next option's code, with its value in value(); '?' for an option the parser has
    // refused (it has said why on standard error); -1 after the last.
    int next();
    const char* value() const;

    // The operands in their order, once next() has returned -1.
    std::vector<const char*> operands() const;

private:
    int argc;
    char** argv;
    std::string shortOptions;
    std::vector<option> longOptions;
};

// `own` and the long options that the commands playing a track (play, the jukebox) share:
// --time, --loops, --fade, --start, --rate, --solo, --mute and --view.
std::vector<option> withPlayingOptions(std::vector<option> own);

// Reads -q/--quiet and -v/--verbose ahead of the subcommand word ("kestplay -q play 15"):
// returns the index of the first argument that is none of them.
int readLeadingCommonOptions(int argc, char** argv);
