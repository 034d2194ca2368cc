/*
 * Builds the program's manual page as one roff string from the tables that programHelp() and
 * commandHelp() return. manPage() appends the sections in order, while the helpers turn names,
 * options and lists into roff lines. Table text goes through roff() before macros and font changes
 * are put around it, as roff() would escape their backslashes too.
 */
#include "cli/ManPage.h"

#include "kestplay/Version.hpp"
#include "cli/HelpText.h"

#include <fmt/format.h>

#include <string_view>

namespace {

// Text as roff takes it: backslashes and minus signs escaped (so that options copy as
// they are typed), and a line that would start with a request character guarded.
std::string roff(std::string_view text) {
    std::string out;
    // One pass over the input, so the backslashes added here are not escaped again: --fade becomes
    // \-\-fade.
    for (const char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // \& prints nothing but moves the dot or quote out of the first column, so .mid becomes
    // \&.mid.
    if (!out.empty() && (out.front() == '.' || out.front() == '\''))
        out.insert(0, "\\&");
    return out;
}

// Takes plain text only, as it escapes it. \fR goes back to roman, not to the font before, so bold
// and italic cannot be nested.
std::string bold(std::string_view text) {
    return "\\fB" + roff(text) + "\\fR";
}

std::string italic(std::string_view text) {
    return "\\fI" + roff(text) + "\\fR";
}

std::string paragraphs(const std::vector<const char*>& texts) {
    std::string out;
    for (const char* text : texts)
        out += ".PP\n" + roff(text) + "\n";
    return out;
}

// Empty parts are left out, but none may be null, since the first character of each is read. No
// dashes are added: names appear as the table spells them.
std::string optionTag(const OptionHelp& option) {
    std::string tag;
    if (*option.shortName != '\0')
        tag += bold(option.shortName);
    if (*option.longName != '\0')
        tag += (tag.empty() ? "" : ", ") + bold(option.longName);
    if (*option.value != '\0')
        tag += " " + italic(option.value);
    return tag;
}

// .TP takes the next line as the tag and the text after it as the indented body, so a tag must
// stay on one line.
std::string options(const std::vector<OptionHelp>& list) {
    std::string out;
    for (const OptionHelp& option : list)
        out += ".TP\n" + optionTag(option) + "\n" + roff(option.text) + "\n";
    return out;
}

// tag is the font helper for the item, bold or italic, so one loop serves keys, files and examples
// alike.
std::string items(const std::vector<ItemHelp>& list, std::string (*tag)(std::string_view)) {
    std::string out;
    for (const ItemHelp& item : list)
        out += ".TP\n" + tag(item.item) + "\n" + roff(item.text) + "\n";
    return out;
}

std::string usage(const CommandHelp& command) {
    return bold(std::string("kestplay ") + command.name) + (*command.synopsis != '\0' ? " " + roff(command.synopsis) : "");
}

std::string commandSection(const CommandHelp& command) {
    std::string out = ".SS " + usage(command) + "\n" + paragraphs(command.description);
    // A null heading drops the list with it, even one that has entries.
    if (command.optionsHeading != nullptr)
        out += ".PP\n" + roff(command.optionsHeading) + "\n" + options(command.options);
    if (command.keysHeading != nullptr)
        out += ".PP\n" + roff(command.keysHeading) + "\n" + items(command.keys, bold);
    out += ".PP\nExamples:\n" + items(command.examples, bold);
    return out;
}

} // namespace

std::string manPage() {
    const ProgramHelp& program = programHelp();
    // The empty quotes hold the place of the date, so that the name and version land in the
    // argument after it.
    std::string out = fmt::format(".TH KESTPLAY 1 \"\" \"{}\" \"User Commands\"\n", kestplay::nameAndVersion());
    out += ".SH NAME\nkestplay \\- play, record and rip the AdLib soundtrack of Kest\n";
    out += ".SH SYNOPSIS\n" + bold("kestplay") + " " + roff(program.synopsis) + "\n";
    // Without .br roff would fill the usage lines together into one paragraph.
    for (const CommandHelp& command : commandHelp())
        out += ".br\n" + usage(command) + "\n";
    out += ".br\n" + bold("kestplay help") + " [" + italic("command") + "]\n";
    out += ".SH DESCRIPTION\n" + paragraphs(program.description) + paragraphs(program.tracks);
    out += ".SH COMMANDS\n";
    for (const CommandHelp& command : commandHelp())
        out += commandSection(command);
    out += ".SH OPTIONS\nEvery command takes these, also before the command word.\n" + options(program.options);
    out += ".SH FILES\n" + paragraphs(program.gameData) + items(program.files, italic);
    out += ".SH ENVIRONMENT\n" + items(program.environment, bold);
    out += ".SH EXIT STATUS\n" + items(program.exitStatus, bold);
    // .nf keeps each example on its own line until .fi turns filling on again.
    out += ".SH EXAMPLES\n.nf\n";
    for (const ItemHelp& example : program.examples)
        out += roff(example.item) + "\n";
    out += ".fi\n";
    return out;
}
