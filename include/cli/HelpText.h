#pragma once

#include <string>
#include <string_view>
#include <vector>

// What kestplay says about itself, as data: the console help, the manual page and the
// shell completion are all made from these tables, so that they tell the same.
//
// Texts are plain sentences without line breaks; whoever prints them wraps them.

// What an option's value or a command's operand is, for completing it on a shell's
// command line.
enum class ValueKind { None, File, Directory, Format, Number, Rate, Dac, Track };

struct OptionHelp {
    const char* shortName;  // "-V", or empty
    const char* longName;   // "--vgm", or empty
    const char* value;      // "file.vgm", or empty for an option without a value
    ValueKind kind;
    const char* text;
};

struct ItemHelp {
    const char* item;  // a key, or a command line
    const char* text;
};

struct CommandHelp {
    const char* name;
    const char* synopsis;         // the arguments, as in the usage line
    const char* summary;          // one line for the program's help
    ValueKind operands;           // what its operands are
    std::vector<const char*> description;  // paragraphs
    const char* optionsHeading;   // "Options (before or after the track; ...)"
    std::vector<OptionHelp> options;
    const char* keysHeading;      // null: no keys
    std::vector<ItemHelp> keys;
    std::vector<ItemHelp> examples;
};

struct ProgramHelp {
    const char* synopsis;                  // after "kestplay "
    std::vector<const char*> description;  // paragraphs
    std::vector<OptionHelp> options;       // those every command takes, and --help, --version
    std::vector<const char*> tracks;       // how a track is named
    std::vector<const char*> gameData;     // where the data is looked for
    std::vector<ItemHelp> files;
    std::vector<ItemHelp> environment;
    std::vector<ItemHelp> exitStatus;
    std::vector<ItemHelp> examples;
};

// The commands, in the order the program's help lists them.
const std::vector<CommandHelp>& commandHelp();
const CommandHelp* findCommandHelp(std::string_view name);
const ProgramHelp& programHelp();

// "-V, --vgm file.vgm": an option's names and value as a usage shows them.
std::string optionNames(const OptionHelp& option);
