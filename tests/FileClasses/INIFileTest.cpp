// Reading INI documents: the line grammar, name matching, conversions and syntax messages.
#include "FileClasses/INIFile.h"

#include "AdlBuilder.h"
#include "TempDir.h"

#include "MessageLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace {

using ::testing::MatchesRegex;

struct Parsed {
    std::unique_ptr<INIFile> ini;
    std::string errors; // what the reader told of the lines it could not read
};

// The stream is closed and the temporary folder gone when this returns, so the tests can query the
// result only because INIFile has taken in the whole text during construction.
Parsed parse(const std::string& text) {
    // SDL makes no memory stream over zero bytes; an empty file stands in for it.
    TempDir dir;
    writeFileBytes(dir / "empty", {});
    // The memory stream reads straight from the caller's string without copying it, so text has to
    // stay alive until the stream is closed.
    SDL_RWops* stream = text.empty() ? SDL_RWFromFile((dir / "empty").c_str(), "rb")
                                     : SDL_RWFromConstMem(text.data(), static_cast<int>(text.size()));
    MessageLog log;
    // Passing false leaves the stream open, which is why it's closed by hand on the next line.
    auto ini = std::make_unique<INIFile>(stream, false, log.handler());
    SDL_RWclose(stream);
    return {std::move(ini), log.text()};
}

// The keys before the first header belong to a root section with an empty name, so the result
// starts with "" even for an empty file.
std::vector<std::string> sectionNames(const INIFile& ini) {
    std::vector<std::string> names;
    for (const auto& section : ini)
        names.push_back(section.getSectionName());
    return names;
}

TEST(INIFileReading, AnEmptyTextGivesOnlyTheRootSectionAndDefaults) {
    // The two texts take different ways through parse: the first is read from a file, the second
    // from memory.
    for (const std::string text : {"", "\n"}) {
        const auto [ini, errors] = parse(text);
        EXPECT_EQ(errors, "");
        EXPECT_EQ(sectionNames(*ini), std::vector<std::string>{""});
        EXPECT_TRUE(ini->hasSection(""));
        EXPECT_FALSE(ini->hasSection("Audio"));
        EXPECT_EQ(ini->getStringValue("Audio", "Music Type", "adl"), "adl");
        EXPECT_EQ(ini->getIntValue("Audio", "Music Volume", 400), 400);
        EXPECT_TRUE(ini->getBoolValue("Audio", "Play Music", true));
        EXPECT_DOUBLE_EQ(ini->getDoubleValue("Audio", "Gain", 1.5), 1.5);
        EXPECT_FLOAT_EQ(ini->getFloatValue("Audio", "Gain", 2.5f), 2.5f);
    }
}

TEST(INIFileReading, KeyLinesYieldTheirValues) {
    const struct { std::string line; std::string key; std::string value; } cases[] = {
        {"k = value", "k", "value"},
        {"k=value", "k", "value"},
        {"k =  two  words   ; comment", "k", "two  words"},
        {"k = v;comment", "k", "v"},
        {"k = v#comment", "k", "v"},
        {"k = \"a ; b # c = [x] y\"", "k", "a ; b # c = [x] y"},
        {"k = \"quoted\"   ; comment", "k", "quoted"},
        {"k = \"\"", "k", ""},
        {"\t  Spaced Key \t= x", "Spaced Key", "x"},
        {"k = caf\xc3\xa9", "k", "caf\xc3\xa9"},
        {std::string("k = a\0b", 7), "k", "a"}, // a zero byte ends what is examined
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The line under test always sits in section S, so a key that landed elsewhere fails the
        // hasKey check. A ";" or "#" ends a value unless it stands within quotes, and spaces are
        // trimmed around the value but not inside it.
        const auto [ini, errors] = parse("[S]\n" + c.line + "\n");
        EXPECT_EQ(errors, "");
        ASSERT_TRUE(ini->hasKey("S", c.key));
        EXPECT_EQ(ini->getStringValue("S", c.key, "default"), c.value);
        EXPECT_EQ(ini->getKey("S", c.key)->getKeyName(), c.key);
    }
}

TEST(INIFileReading, MalformedLinesAreReportedAndKeptAsPlainLines) {
    const std::string lines[] = {
        "k =",      "k = ; comment", "k = a=b",    "k = a[b", "k = a]b",  "k = a\"b",  "k = \"open",
        "k = \"q\" more", "= v", "k v",        "[S",      "[S] x",    "[S=]",      "k = a\x01" "b",
        "k#x = v",  "k[ = v",        "]",          "[T;]",    "[T]]",     "[T] \"",
        // A zero byte ends what is examined: the name, the quoted value or the header is cut.
        std::string("k\0 = v", 6), std::string("k = \"a\0\"", 8), std::string("[T\0]", 4),
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line);
        // The bad line is the second one, which fixes the number in the message. The good line
        // after it shows whether the reader recovers.
        const auto [ini, errors] = parse("[S]\n" + line + "\nlast = 1");
        // The message holds the line up to a zero byte.
        EXPECT_EQ(errors, "INIFile: Syntax-Error in line 2:" + std::string(line.c_str()) + " !\n");
        EXPECT_FALSE(ini->hasKey("S", "k"));
        EXPECT_FALSE(ini->hasSection("T"));
        EXPECT_EQ(ini->getIntValue("S", "last", 0), 1); // reading goes on in the same section
    }

    const std::string long99(99, '=');
    // Lines of "=" are malformed at any length, yet 99 characters are reported and 100 are passed
    // over without a message, so the limit lies between the two.
    EXPECT_EQ(parse(long99).errors, "INIFile: Syntax-Error in line 1:" + long99 + " !\n");
    EXPECT_EQ(parse(std::string(100, '=')).errors, "");
}

TEST(INIFileReading, SectionsAndKeysAreFoundByTheirFirstOccurrenceInAnyLetterCase) {
    const auto [ini, errors] = parse("top = root value\n"
                                     "[Audio]\n"
                                     "Play Music = off\n"
                                     "Play Music = on\n"
                                     "[ Padded ]\n"
                                     "p = 1\n"
                                     "[Broken\n"
                                     "stray = 2\n"
                                     "[AUDIO]\n"
                                     "Later = 1\n");
    EXPECT_EQ(errors, "INIFile: Syntax-Error in line 7:[Broken !\n");
    // AUDIO is kept as a section of its own although lookups ignore case. They stop at the first
    // match, so "Later" can't be reached by section name, only by walking over the sections.
    EXPECT_EQ(sectionNames(*ini), (std::vector<std::string>{"", "Audio", " Padded ", "AUDIO"}));
    EXPECT_EQ(ini->getStringValue("", "TOP", ""), "root value");
    EXPECT_FALSE(ini->getBoolValue("audio", "PLAY MUSIC", true));
    EXPECT_FALSE(ini->hasKey("Audio", "Later"));
    EXPECT_TRUE(ini->hasKey(" padded ", "p"));
    // The spaces inside the brackets are part of the name, unlike those around a key.
    EXPECT_FALSE(ini->hasSection("Padded"));
    EXPECT_FALSE(ini->hasKey("Audio", "PlayMusic"));
    // The malformed header leaves its keys in the section before it.
    EXPECT_EQ(ini->getIntValue(" Padded ", "stray", 0), 2);

    std::vector<std::string> keys;
    // Iteration delivers both "Play Music" lines in file order, while the lookup above sees only
    // the first, "off".
    for (auto it = ini->begin("Audio"); it != ini->end("Audio"); ++it)
        keys.push_back(it->getKeyName() + "=" + it->getStringValue());
    EXPECT_EQ(keys, (std::vector<std::string>{"Play Music=off", "Play Music=on"}));
    // A missing section gives an empty range, so a loop over it needs no check beforehand;
    // getSection, in contrast, throws.
    EXPECT_EQ(ini->begin("Missing"), ini->end("Missing"));

    EXPECT_EQ(ini->getSection("audio").getSectionName(), "Audio");
    try {
        ini->getSection("Video");
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "There is no section 'Video' in this INI file");
    }
}

TEST(INIFileReading, CarriageReturnsAreDroppedWherever) {
    const auto [ini, errors] = parse("[A]\r\nk = v\r\nsplit = a\rb\r\n");
    EXPECT_EQ(errors, "");
    EXPECT_EQ(ini->getStringValue("A", "k", ""), "v");
    // The carriage return inside the value is removed without ending the line, so the two halves
    // join.
    EXPECT_EQ(ini->getStringValue("A", "split", ""), "ab");
}

TEST(INIFileReading, ValuesConvertToNumbersAndFlags) {
    // Text without digits converts to 0, not to the default; only the empty value yields the
    // defaults 99 and 9.5. Integers beyond the range are held at INT_MAX or INT_MIN. "--5" reads
    // as 5 for an integer but as 0.0 for a double.
    const struct { const char* value; int number; int flag; double real; } cases[] = {
        // flag: 1 true, 0 false, -1 the default
        {"42", 42, -1, 42.0},         {"+12", 12, -1, 12.0},         {"-12", -12, -1, -12.0},
        {"42xyz", 42, -1, 42.0},      {"letters", 0, -1, 0.0},       {"--5", 5, -1, 0.0},
        {"\" 7\"", 7, -1, 7.0},       {"\"\"", 99, -1, 9.5},         {"2.75", 2, -1, 2.75},
        {"99999999999", INT_MAX, -1, 99999999999.0}, {"-99999999999", INT_MIN, -1, -99999999999.0},
        {"--99999999999999999999", INT_MAX, -1, 0.0},
        {"ON", 0, 1, 0.0},            {"Enabled", 0, 1, 0.0},        {"true", 0, 1, 0.0},
        {"1", 1, 1, 1.0},             {"FALSE", 0, 0, 0.0},          {"off", 0, 0, 0.0},
        {"Disabled", 0, 0, 0.0},      {"0", 0, 0, 0.0},              {"yes", 0, -1, 0.0},
        {"\"on \"", 0, -1, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const auto [ini, errors] = parse(std::string("[S]\nk = ") + c.value);
        ASSERT_EQ(errors, "");
        EXPECT_EQ(ini->getIntValue("S", "k", 99), c.number);
        EXPECT_DOUBLE_EQ(ini->getDoubleValue("S", "k", 9.5), c.real);
        if (c.flag < 0) {
            // Asking with both defaults shows that the text itself decided nothing; one call alone
            // couldn't tell a default from a parsed flag.
            EXPECT_TRUE(ini->getBoolValue("S", "k", true));
            EXPECT_FALSE(ini->getBoolValue("S", "k", false));
        } else {
            // The default is the opposite of the expected result, so the check passes only if the
            // text was understood.
            EXPECT_EQ(ini->getBoolValue("S", "k", c.flag == 0), c.flag == 1);
        }
    }
}

TEST(INIFileReading, ANullStreamIsRefused) {
    try {
        // The cast selects the constructor that takes a stream, as a bare nullptr doesn't say
        // which kind of pointer is meant.
        INIFile ini(static_cast<SDL_RWops*>(nullptr), false);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_THAT(e.what(), MatchesRegex("src/FileClasses/INIFile\\.cpp:[0-9]+: RWopsFile == nullptr!"));
    }
}

TEST(INIFileReading, ReadsFilesAndTakesAMissingFileAsEmpty) {
    TempDir dir;
    const std::string text = "[Video]\nWidth = 800\n";
    writeFileBytes(dir / "game.ini", Bytes(text.begin(), text.end()));
    const INIFile ini((dir / "game.ini").string());
    EXPECT_EQ(ini.getIntValue("Video", "Width", 0), 800);
    // A char pointer has to be taken as a file name too, with the same result as a std::string.
    const INIFile fromLiteral((dir / "game.ini").c_str());
    EXPECT_EQ(fromLiteral.getIntValue("Video", "Width", 0), 800);

    const INIFile missing((dir / "missing.ini").string());
    EXPECT_EQ(sectionNames(missing), std::vector<std::string>{""});
    EXPECT_EQ(missing.getIntValue("Video", "Width", 640), 640);
}

} // namespace
