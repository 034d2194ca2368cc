#pragma once

#include <optional>

// What kestplay tells about itself: the help of the program and of each subcommand, the
// version, and the pointer to the help that ends every usage error.

// Answers a command line that asks for help or the version, before anything is started
// (no data is needed for either): prints the text on standard output and returns the exit
// status. Returns nothing for every other command line.
//
// Help is asked for with `--help`, `-h` or `help` as the subcommand, `help <subcommand>`,
// or `--help`/`-h` among the arguments of a subcommand (before a "--").
std::optional<int> answerHelpOrVersion(int argc, char** argv);

// Ends a usage error: prints `message` (when not null; null means the option parser has
// already said what is wrong) and the line that points to the help on standard error.
// Returns the exit status of a usage error, 1.
int usageError(const char* message = nullptr);

// The usage error of a command given more or fewer operands than it takes.
int operandCountError();
