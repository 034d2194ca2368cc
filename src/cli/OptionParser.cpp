/*
 * Wraps getopt_long for the commands and adds the quiet and verbose options to each command's own.
 * A command calls next() until it returns -1, reads value() after an option that takes one, and
 * asks for operands() last. Position and value live in getopt's globals, so two parsers cannot be
 * used in turns.
 */
#include "cli/OptionParser.h"

#include "cli/CommandLineValues.h"
#include "console/Verbosity.h"

#include <cstring>
#include <utility>

namespace {

constexpr int quietOption = 'q';
constexpr int verboseOption = 'v';

constexpr option commonLongOptions[] = {
    {"quiet", no_argument, nullptr, quietOption},
    {"verbose", no_argument, nullptr, verboseOption},
};

} // namespace

OptionParser::OptionParser(int argc, char** argv, const std::string& shortOptions, std::vector<option> longOptions)
    : argc(argc), argv(argv), shortOptions(shortOptions + "qv"), longOptions(std::move(longOptions)) {
    // this-> is needed: the parameter of the same name has been moved from.
    this->longOptions.insert(this->longOptions.end(), std::begin(commonLongOptions), std::end(commonLongOptions));
    // The zero entry ends the table for getopt_long, so nothing may be added after it.
    this->longOptions.push_back({nullptr, 0, nullptr, 0});
    optind = 0; // a full re-initialisation of getopt, whatever parsed before
}

std::vector<option> withPlayingOptions(std::vector<option> own) {
    // Long names only: a command that also wants -t lists it in its short options.
    own.insert(own.end(), {
        {"time", required_argument, nullptr, timeLimitOption},
        {"loops", required_argument, nullptr, loopsOption},
        {"fade", required_argument, nullptr, fadeOption},
        {"start", required_argument, nullptr, startOption},
        {"rate", required_argument, nullptr, rateOption},
        {"dac", required_argument, nullptr, dacOption},
        {"solo", required_argument, nullptr, soloOption},
        {"mute", required_argument, nullptr, muteOption},
        {"view", no_argument, nullptr, viewOption},
    });
    return own;
}

int OptionParser::next() {
    for (;;) {
        const int opt = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), nullptr);
        // Applied here and skipped, so callers get only their own codes, getopt's '?' for a bad
        // option, or -1.
        if (opt == quietOption)
            setQuiet(true);
        else if (opt == verboseOption)
            setVerbose(true);
        else
            return opt;
    }
}

const char* OptionParser::value() const {
    return optarg;
}

// Valid once next() has returned -1; before the first call optind is 0 and the program's name
// would be included.
std::vector<const char*> OptionParser::operands() const {
    return std::vector<const char*>(argv + optind, argv + argc);
}

// Returns the index of the first word that is neither option, or argc: for "kestplay -q list" it
// is 2. Words must match whole, so -qv ends the loop.
int readLeadingCommonOptions(int argc, char** argv) {
    int first = 1;
    for (; first < argc; ++first) {
        const char* word = argv[first];
        if (std::strcmp(word, "-q") == 0 || std::strcmp(word, "--quiet") == 0)
            setQuiet(true);
        else if (std::strcmp(word, "-v") == 0 || std::strcmp(word, "--verbose") == 0)
            setVerbose(true);
        else
            break;
    }
    return first;
}
