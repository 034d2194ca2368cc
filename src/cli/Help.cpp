/*
 * Prints the help of the program and of its commands, and the closing lines of usage errors.
 * answerHelpOrVersion() is asked before a command runs: a status from it means that the request
 * has been dealt with, an empty result that the command line is to be dispatched. The texts come
 * from the tables in HelpText.cpp; the code here wraps them to 80 columns and sets names and
 * explanations side by side. The printing functions return the exit status and do not end the
 * process.
 */
#include "cli/Help.h"

#include "kestplay/Version.hpp"
#include "kestplay/Files.hpp"
#include "cli/HelpText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t helpWidth = 80;
// The widest first column of options, keys and examples; a longer entry has its text on
// the next line.
constexpr std::size_t widestColumn = 42;

// The words of `text` on lines of at most `width` columns, every line after the first
// indented by `indent` (the first continues whatever was printed before it).
std::string wrapped(std::string_view text, std::size_t indent, std::size_t firstColumn) {
    std::string result;
    std::size_t column = firstColumn;
    bool lineStart = true;
    while (!text.empty()) {
        const std::size_t wordEnd = std::min(text.find(' '), text.size());
        const std::string_view word = text.substr(0, wordEnd);
        // The last word has no blank after it, so wordEnd + 1 would lie past the end;
        // remove_prefix must not be given more than the size.
        text.remove_prefix(std::min(text.size(), wordEnd + 1));
        if (word.empty())
            continue;
        // The 1 is the blank before the word: at column 74 a word of 5 letters ends at 80 and
        // stays, one of 6 moves down. A word too long for a line is left whole, as a line's first
        // word is not tested.
        if (!lineStart && column + 1 + word.size() > helpWidth) {
            result += "\n" + std::string(indent, ' ');
            column = indent;
            lineStart = true;
        }
        if (!lineStart) {
            result += ' ';
            ++column;
        }
        result += word;
        column += word.size();
        lineStart = false;
    }
    return result;
}

void printParagraph(const char* text) {
    std::printf("%s\n", wrapped(text, 0, 0).c_str());
}

// Two columns: the names, then their text wrapped beside them.
void printTable(const std::vector<std::pair<std::string, const char*>>& rows) {
    std::size_t column = 0;
    // Names over widestColumn do not widen the column for the others. With 10 as the widest of the
    // rest, the texts start at column 2 + 10 + 2 = 14.
    for (const auto& [name, text] : rows)
        if (name.size() <= widestColumn)
            column = std::max(column, name.size());
    const std::size_t indent = 2 + column + 2;
    for (const auto& [name, text] : rows) {
        // Program examples have no explanation; printing the name alone avoids trailing blanks.
        if (*text == '\0') {
            std::printf("  %s\n", name.c_str());
        } else if (name.size() > column) {
            std::printf("  %s\n%s%s\n", name.c_str(), std::string(indent, ' ').c_str(), wrapped(text, indent, indent).c_str());
        } else {
            std::printf("  %-*s  %s\n", static_cast<int>(column), name.c_str(), wrapped(text, indent, indent).c_str());
        }
    }
}

void printOptions(const std::vector<OptionHelp>& options) {
    std::vector<std::pair<std::string, const char*>> rows;
    for (const OptionHelp& option : options)
        rows.emplace_back(optionNames(option), option.text);
    printTable(rows);
}

void printItems(const std::vector<ItemHelp>& items) {
    std::vector<std::pair<std::string, const char*>> rows;
    for (const ItemHelp& item : items)
        rows.emplace_back(item.item, item.text);
    printTable(rows);
}

void printGameData() {
    for (const char* paragraph : programHelp().gameData)
        printParagraph(paragraph);
}

int printProgramHelp() {
    const ProgramHelp& program = programHelp();
    std::printf("Usage: kestplay %s\n\n", program.synopsis);
    for (const char* paragraph : program.description)
        printParagraph(paragraph);
    std::puts("\nCommands:");
    std::vector<std::pair<std::string, const char*>> commands;
    for (const CommandHelp& command : commandHelp())
        commands.emplace_back(command.name, command.summary);
    // help has no entry in commandHelp(), so its row is added here and answerHelpOrVersion()
    // treats the word by itself.
    commands.emplace_back("help", "this help; 'kestplay help <command>' tells more about a command");
    printTable(commands);
    std::puts("\nOptions:");
    printOptions(program.options);
    std::puts("");
    for (const char* paragraph : program.tracks)
        printParagraph(paragraph);
    std::puts("\nExamples:");
    printItems(program.examples);
    std::puts("");
    printGameData();
    return 0;
}

int printCommandHelp(const CommandHelp& command) {
    std::printf("Usage: kestplay %s%s%s\n", command.name, *command.synopsis != '\0' ? " " : "", command.synopsis);
    for (const char* paragraph : command.description) {
        std::puts("");
        printParagraph(paragraph);
    }
    if (command.optionsHeading != nullptr) {
        std::printf("\n%s\n", command.optionsHeading);
        printOptions(command.options);
    }
    // -q and -v are not in the commands' own option lists, so they are named here for all of them.
    std::printf("\nAs every command, %s also takes -q (only errors) and -v (errors in full).\n", command.name);
    if (command.keysHeading != nullptr) {
        std::printf("\n%s\n", command.keysHeading);
        printItems(command.keys);
    }
    std::puts("\nExamples:");
    printItems(command.examples);
    std::puts("");
    printGameData();
    return 0;
}

bool isHelpOption(std::string_view argument) {
    return argument == "--help" || argument == "-h";
}

// `--help` among a subcommand's arguments, up to the "--" that ends its options.
bool asksForHelp(int argc, char** argv) {
    // argv[1] is the command, so the search starts behind it. In "play -- --help" the "--" stops
    // it and the last word is left to the command.
    for (int i = 2; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (isHelpOption(argv[i]))
            return true;
    }
    return false;
}

} // namespace

std::optional<int> answerHelpOrVersion(int argc, char** argv) {
    if (argc < 2)
        return std::nullopt;
    const std::string_view first = argv[1];
    // A help option in first place is answered whatever follows it.
    if (isHelpOption(first) || (first == "help" && argc == 2))
        return printProgramHelp();
    if (first == "--version") {
        std::printf("%s\n", kestplay::nameAndVersion());
        return 0;
    }
    if (first == "help") {
        if (argc > 3)
            return operandCountError();
        // help is listed among the commands: its own help is the program's.
        if (std::string_view(argv[2]) == "help" || isHelpOption(argv[2]))
            return printProgramHelp();
        if (const CommandHelp* help = findCommandHelp(argv[2]))
            return printCommandHelp(*help);
        std::fprintf(stderr, "Unknown subcommand: %s\n", kestplay::printableName(argv[2]).c_str());
        return usageError();
    }
    // An unknown command followed by --help finds no entry, gives an empty result and is reported
    // by the dispatcher instead.
    if (const CommandHelp* help = findCommandHelp(first); help != nullptr && asksForHelp(argc, argv))
        return printCommandHelp(*help);
    return std::nullopt;
}

// A null message prints just the hint. fputs takes the message as plain text, which matters
// because it may hold a user's argument with a percent sign.
int usageError(const char* message) {
    if (message != nullptr)
        std::fputs(message, stderr);
    std::fputs("Try 'kestplay --help'.\n", stderr);
    return 1;
}

int operandCountError() {
    return usageError("Bad number of positional arguments.\n");
}
