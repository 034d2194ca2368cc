// Writes kestplay's manual page, its bash completion or the README's usage tables into a
// file, for the build:
//   kestplay-docs man kestplay.1
//   kestplay-docs completion kestplay.bash-completion
//   kestplay-docs usage readme-usage.md
#include "cli/BashCompletion.h"
#include "cli/HelpText.h"
#include "cli/ManPage.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Text for a cell of a Markdown table, where a bar would end the cell.
std::string cell(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '|')
            out += '\\';
        out += c;
    }
    return out;
}

std::string code(std::string_view text) {
    return "`" + cell(text) + "`";
}

std::string optionRows(const std::vector<OptionHelp>& options) {
    std::string rows;
    for (const OptionHelp& option : options)
        rows += "| " + code(optionNames(option)) + " | " + cell(option.text) + " |\n";
    return rows;
}

// The commands with their synopses and summaries, then the options of `play` and those of
// every command: the usage at a glance, from the tables of the help.
std::string readmeUsage() {
    const ProgramHelp& program = programHelp();
    std::string out = "| Command | What it does |\n|---|---|\n";
    for (const CommandHelp& command : commandHelp()) {
        std::string usage = std::string("kestplay ") + command.name;
        if (*command.synopsis != '\0')
            usage += std::string(" ") + command.synopsis;
        out += "| " + code(usage) + " | " + cell(command.summary) + " |\n";
    }
    out += "| " + code("kestplay help [command]") + " | the help of the program or of one command |\n";
    if (const CommandHelp* play = findCommandHelp("play"))
        out += "\n| Option of `play` | Meaning |\n|---|---|\n" + optionRows(play->options);
    out += "\n| Option of every command | Meaning |\n|---|---|\n" + optionRows(program.options);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view kind = argc == 3 ? argv[1] : "";
    if (kind != "man" && kind != "completion" && kind != "usage") {
        std::fprintf(stderr, "usage: kestplay-docs man|completion|usage FILE\n");
        return 1;
    }
    const std::string text = kind == "man" ? manPage() : kind == "completion" ? bashCompletion() : readmeUsage();
    std::FILE* file = std::fopen(argv[2], "wb");
    const bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file == nullptr || std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "kestplay-docs: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
