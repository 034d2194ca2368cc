// The README and the manual in docs/: the README's usage tables are the ones the build
// makes from the help's tables, the README stays short, every link between the pages
// leads to a file (and a heading) that is there, and the commands they show run as
// written.
#include "FileText.h"
#include "RunProcess.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path sourceDir = KESTPLAY_SOURCE_DIR;

std::vector<fs::path> pages() {
    std::vector<fs::path> files{sourceDir / "README.md"};
    for (const auto& entry : fs::directory_iterator(sourceDir / "docs"))
        if (entry.path().extension() == ".md")
            files.push_back(entry.path());
    return files;
}

// The anchor a Markdown renderer gives a heading: lower case, spaces as hyphens, other
// punctuation dropped.
std::string anchorOf(const std::string& heading) {
    std::string anchor;
    for (const char c : heading) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '_')
            anchor += static_cast<char>(std::tolower(u));
        else if (c == ' ')
            anchor += '-';
    }
    return anchor;
}

std::set<std::string> anchorsOf(const std::string& page) {
    std::set<std::string> anchors;
    std::istringstream lines(page);
    std::string line;
    bool inCode = false;
    while (std::getline(lines, line)) {
        if (line.rfind("```", 0) == 0)
            inCode = !inCode;
        if (!inCode && line.rfind('#', 0) == 0)
            anchors.insert(anchorOf(line.substr(line.find_first_not_of("# "))));
    }
    return anchors;
}

TEST(Readme, HoldsTheUsageTablesTheBuildMakesFromTheHelp) {
    const std::string readme = readFileText(sourceDir / "README.md");
    const std::string begin = "<!-- usage begin -->\n";
    const std::string end = "<!-- usage end -->";
    const auto from = readme.find(begin);
    const auto to = readme.find(end);
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    const std::string block = readme.substr(from + begin.size(), to - from - begin.size());
    EXPECT_EQ(block, readFileText(fs::path(KESTPLAY_BINARY_DIR) / "readme-usage.md"))
        << "copy build/readme-usage.md between the README's usage markers";
}

TEST(Readme, IsReadInTwoMinutes) {
    const std::string readme = readFileText(sourceDir / "README.md");
    EXPECT_LE(std::count(readme.begin(), readme.end(), '\n'), 200)
        << "the README is the way in; the manual's text belongs in docs/";
}

TEST(Documentation, EveryLinkLeadsToAFileAndHeadingThatAreThere) {
    const std::regex link(R"(\]\(([^)#\s]*)(#[^)\s]*)?\))");
    for (const fs::path& page : pages()) {
        const std::string text = readFileText(page);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), link); it != std::sregex_iterator(); ++it) {
            const std::string target = (*it)[1];
            const std::string anchor = (*it)[2];
            if (target.find("://") != std::string::npos)
                continue;
            const fs::path file = target.empty() ? page : page.parent_path() / target;
            ASSERT_TRUE(fs::exists(file)) << page.filename() << " links to " << target;
            if (!anchor.empty()) {
                EXPECT_THAT(anchorsOf(readFileText(file)), ::testing::Contains(anchor.substr(1)))
                    << page.filename() << " links to " << target << anchor;
            }
        }
    }
}

// The command lines of a page's code blocks (indented by four spaces) that start with one
// of `starts`, without their comments.
std::vector<std::string> commandsOf(const std::string& page, const std::vector<std::string>& starts) {
    std::vector<std::string> commands;
    std::istringstream lines(page);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("    ", 0) != 0)
            continue;
        std::string command = line.substr(4);
        if (const auto comment = command.find("  #"); comment != std::string::npos)
            command.erase(command.find_last_not_of(' ', comment) + 1);
        const bool wanted = std::any_of(starts.begin(), starts.end(),
                                        [&](const std::string& start) { return command.rfind(start, 0) == 0; });
        // A placeholder for the reader's own folder, or a synopsis, is no command.
        if (wanted && command.find("/path/to/") == std::string::npos && command.find(" [") == std::string::npos)
            commands.push_back(command);
    }
    return commands;
}

// A folder to run a page's commands in, as a reader does after building: `build` holds
// links to everything of the build's folder (what a command makes in it, such as the
// rip's build/kest, stays here), and `kestplay` is on the PATH as when installed.
class CommandFolder {
public:
    CommandFolder() {
        const fs::path build = dir.path() / "build";
        fs::create_directory(build);
        for (const auto& entry : fs::directory_iterator(KESTPLAY_BINARY_DIR))
            fs::create_symlink(entry.path(), build / entry.path().filename());
    }

    // Runs `command` with bash there. Playback in real time (on SDL's dummy driver) is
    // stopped by Ctrl-C after a second, which ends it with status 0: a command line that
    // is wrong has been refused by then.
    ProcessResult run(const std::string& command) const {
        ProcessOptions options;
        options.workingDirectory = dir.path();
        options.environment["PATH"] = (dir.path() / "build").string() + ":/usr/bin:/bin";
        options.environment["SDL_AUDIODRIVER"] = "dummy";
        options.environment["XDG_DATA_HOME"] = (dir.path() / "xdg").string();
        options.signalAfter = std::chrono::milliseconds(1000);
        options.signalNumber = SIGINT;
        return runProcess({"/bin/bash", "-c", "set -o pipefail; " + command}, options);
    }

private:
    TempDir dir;
};

void expectEachRuns(const CommandFolder& folder, const std::vector<std::string>& commands) {
    for (const std::string& command : commands) {
        const ProcessResult result = folder.run(command);
        EXPECT_EQ(result.exitStatus, 0) << command << "\n" << result.err;
    }
}

TEST(Readme, EveryCommandRunsAsWritten) {
    const std::string readme = readFileText(sourceDir / "README.md");
    const CommandFolder folder;
    const auto programs = commandsOf(readme, {"build/kestplay ", "SDL_AUDIODRIVER=", "KESTPLAY_DATA_DIR="});
    EXPECT_GE(programs.size(), 4u);
    expectEachRuns(folder, programs);

    // The test commands are asked only which tests they would run: at least one.
    for (const std::string& command : commandsOf(readme, {"ctest "})) {
        const ProcessResult result = folder.run(command + " -N");
        EXPECT_EQ(result.exitStatus, 0) << command;
        EXPECT_THAT(result.out, ::testing::ContainsRegex("Total Tests: [1-9]")) << command;
    }
    for (const std::string& command : commandsOf(readme, {"build/tests/kestplay_tests "})) {
        const ProcessResult result = folder.run(command + " --gtest_list_tests");
        EXPECT_EQ(result.exitStatus, 0) << command;
        EXPECT_THAT(result.out, ::testing::ContainsRegex("\n  [A-Za-z]")) << command;
    }
    // The set-up commands are what CI runs; here they must be there to be run.
    const auto setUp = commandsOf(readme, {"scripts/"});
    EXPECT_EQ(setUp.size(), 2u);
    for (const std::string& command : setUp) {
        const fs::path script = sourceDir / command.substr(0, command.find(' '));
        EXPECT_TRUE(fs::is_regular_file(script)) << command;
        EXPECT_NE(fs::status(script).permissions() & fs::perms::owner_exec, fs::perms::none) << command;
    }
}

TEST(Documentation, EveryExampleOfTheManualRunsAsWritten) {
    const CommandFolder folder;
    for (const fs::path& page : pages()) {
        if (page.filename() == "README.md" && page.parent_path() == sourceDir)
            continue;
        SCOPED_TRACE(page.filename().string());
        expectEachRuns(folder, commandsOf(readFileText(page), {"kestplay "}));
    }
}

} // namespace
