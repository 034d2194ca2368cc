// The README and the manual in docs/: the README's usage tables are the ones the build
// makes from the help's tables, the README stays short, and every link between the pages
// leads to a file (and a heading) that is there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path sourceDir = KESTPLAY_SOURCE_DIR;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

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
    const std::string readme = readFile(sourceDir / "README.md");
    const std::string begin = "<!-- usage begin -->\n";
    const std::string end = "<!-- usage end -->";
    const auto from = readme.find(begin);
    const auto to = readme.find(end);
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    const std::string block = readme.substr(from + begin.size(), to - from - begin.size());
    EXPECT_EQ(block, readFile(fs::path(KESTPLAY_BINARY_DIR) / "readme-usage.md"))
        << "copy build/readme-usage.md between the README's usage markers";
}

TEST(Readme, IsReadInTwoMinutes) {
    const std::string readme = readFile(sourceDir / "README.md");
    EXPECT_LE(std::count(readme.begin(), readme.end(), '\n'), 200)
        << "the README is the way in; the manual's text belongs in docs/";
}

TEST(Documentation, EveryLinkLeadsToAFileAndHeadingThatAreThere) {
    const std::regex link(R"(\]\(([^)#\s]*)(#[^)\s]*)?\))");
    for (const fs::path& page : pages()) {
        const std::string text = readFile(page);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), link); it != std::sregex_iterator(); ++it) {
            const std::string target = (*it)[1];
            const std::string anchor = (*it)[2];
            if (target.find("://") != std::string::npos)
                continue;
            const fs::path file = target.empty() ? page : page.parent_path() / target;
            ASSERT_TRUE(fs::exists(file)) << page.filename() << " links to " << target;
            if (!anchor.empty()) {
                EXPECT_THAT(anchorsOf(readFile(file)), ::testing::Contains(anchor.substr(1)))
                    << page.filename() << " links to " << target << anchor;
            }
        }
    }
}

} // namespace
