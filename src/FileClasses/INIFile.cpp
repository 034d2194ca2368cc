/*
 * Reads INI text into a list of line objects and answers lookups by section and key. readStream()
 * cuts the stream into lines, LineParser finds where names and values lie in each, and
 * addParsedLine() makes the matching object and links it. The sections and keys read sit in two
 * structures at once: the list of lines, through which they are freed, and the chains that lookups
 * walk. The nameless first section is not in the line list and is freed apart. Lookups ignore
 * letter case and take the first match.
 */
#include "FileClasses/INIFile.h"

#include "misc/exceptions.h"
#include "misc/string_util.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

bool isWhitespace(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool isCommentStart(char c) {
    return c == ';' || c == '#';
}

// Blanks count, so that names such as Play Music need no quotes; a run of these characters can
// therefore end in blanks, which trimBlanks() cuts off.
bool isNameCharacter(char c) {
    return INIFile::isNormalCharacter(c) || c == ' ' || c == '\t';
}

bool namesMatch(const std::string& stored, const std::string& wanted) {
    return stored.size() == wanted.size() &&
           std::equal(stored.begin(), stored.end(), wanted.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
           });
}

// Where the parts of a section or key line lie in its text.
struct ParsedLine {
    enum Kind { Plain, Malformed, Section, Key } kind = Plain;
    int nameBegin = 0;
    int nameLength = 0;
    int valueBegin = 0;
    int valueLength = 0;
};

// Works on offsets and copies nothing. The text must outlive the parser, but the result holds only
// numbers, so the text may be moved away afterwards and the offsets still fit.
class LineParser {
public:
    // A zero byte ends the part of the line that is examined.
    explicit LineParser(const std::string& text) : text(text), end(std::min(text.find('\0'), text.size())) {}

    ParsedLine parse() {
        std::size_t pos = skipWhitespace(0);
        if (pos == end || isCommentStart(text[pos]))
            return {};
        return text[pos] == '[' ? parseSection(pos) : parseKey(pos);
    }

private:
    std::size_t skipWhitespace(std::size_t pos) const {
        while (pos < end && isWhitespace(text[pos]))
            ++pos;
        return pos;
    }

    std::size_t skipNameCharacters(std::size_t pos) const {
        while (pos < end && isNameCharacter(text[pos]))
            ++pos;
        return pos;
    }

    std::size_t trimBlanks(std::size_t begin, std::size_t stop) const {
        while (stop > begin && (text[stop - 1] == ' ' || text[stop - 1] == '\t'))
            --stop;
        return stop;
    }

    // Only whitespace, optionally ended by a comment, may follow `pos`.
    bool onlyCommentFollows(std::size_t pos) const {
        pos = skipWhitespace(pos);
        return pos == end || isCommentStart(text[pos]);
    }

    static ParsedLine malformed() { return {ParsedLine::Malformed}; }

    // Blanks inside the brackets belong to the name and are not trimmed. For "[General] ; x" the
    // name begins at 1, the run stops at the closing bracket at 8, and the length is 7.
    ParsedLine parseSection(std::size_t bracket) const {
        const std::size_t nameBegin = bracket + 1;
        const std::size_t nameEnd = skipNameCharacters(nameBegin);
        if (nameEnd == end || text[nameEnd] != ']' || !onlyCommentFollows(nameEnd + 1))
            return malformed();
        return {ParsedLine::Section, static_cast<int>(nameBegin), static_cast<int>(nameEnd - nameBegin)};
    }

    // For "Play Music = true" the name run stops at 11, the position of the equals sign, and
    // trimming brings the name's end back to 10; the value begins at 13 and is 4 long.
    ParsedLine parseKey(std::size_t nameBegin) const {
        const std::size_t nameRunEnd = skipNameCharacters(nameBegin);
        const std::size_t nameEnd = trimBlanks(nameBegin, nameRunEnd);
        if (nameEnd == nameBegin)
            return malformed();
        std::size_t pos = skipWhitespace(nameRunEnd);
        if (pos == end || text[pos] != '=')
            return malformed();
        pos = skipWhitespace(pos + 1);
        if (pos == end || isCommentStart(text[pos]))
            return malformed(); // an empty value must be written as ""

        ParsedLine line{ParsedLine::Key, static_cast<int>(nameBegin), static_cast<int>(nameEnd - nameBegin)};
        if (text[pos] == '"') {
            const std::size_t valueBegin = pos + 1;
            // There is no escape: the value ends at the next quote. Until then, characters that an
            // unquoted value cannot hold, such as ; and =, are allowed. An empty pair of quotes
            // gives a length of 0.
            const std::size_t closing = text.find('"', valueBegin);
            // find() looks at the whole text, so a quote behind a zero byte has to be ruled out by
            // comparing with end.
            if (closing == std::string::npos || closing >= end || !onlyCommentFollows(closing + 1))
                return malformed();
            line.valueBegin = static_cast<int>(valueBegin);
            line.valueLength = static_cast<int>(closing - valueBegin);
        } else {
            const std::size_t runEnd = skipNameCharacters(pos);
            if (runEnd != end && !isCommentStart(text[runEnd]))
                return malformed();
            line.valueBegin = static_cast<int>(pos);
            line.valueLength = static_cast<int>(trimBlanks(pos, runEnd) - pos);
        }
        return line;
    }

    const std::string& text;
    std::size_t end;
};

// strtoll saturates where atol would be undefined; the result is clamped to int.
int convertInt(const std::string& value) {
    // The first sign is taken off by hand and the rest goes to strtoll, which accepts a sign of
    // its own: "--5" gives 5. Text without leading digits gives 0.
    long long number;
    if (value[0] == '-') {
        const long long magnitude = std::strtoll(value.c_str() + 1, nullptr, 10);
        // LLONG_MIN comes from a second minus sign before a huge number; negating it would
        // overflow.
        number = magnitude == LLONG_MIN ? LLONG_MAX : -magnitude;
    }
    else if (value[0] == '+')
        number = std::strtoll(value.c_str() + 1, nullptr, 10);
    else
        number = std::strtoll(value.c_str(), nullptr, 10);
    // With a 32-bit int, "3000000000" comes out as 2147483647.
    return static_cast<int>(std::clamp<long long>(number, INT_MIN, INT_MAX));
}

} // namespace

bool INIFile::isNormalCharacter(char c) {
    // Compared as unsigned, so bytes from 0x80 up, as in UTF-8 text, are normal characters.
    return static_cast<unsigned char>(c) > 0x20 && c != '"' && c != '#' && c != ';' && c != '=' && c != '[' &&
           c != ']';
}

// ---- Key --------------------------------------------------------------------------------

int INIFile::Key::getIntValue(int defaultValue) const {
    const std::string value = getStringValue();
    // The default stands in for an empty value only; "abc" gives 0 and "12abc" gives 12.
    return value.empty() ? defaultValue : convertInt(value);
}

bool INIFile::Key::getBoolValue(bool defaultValue) const {
    const std::string value = lowerCase(getStringValue());
    if (value == "true" || value == "enabled" || value == "on" || value == "1")
        return true;
    if (value == "false" || value == "disabled" || value == "off" || value == "0")
        return false;
    // Reached by an empty value and by a word not listed above alike.
    return defaultValue;
}

float INIFile::Key::getFloatValue(float defaultValue) const {
    const std::string value = getStringValue();
    return value.empty() ? defaultValue : std::strtof(value.c_str(), nullptr);
}

double INIFile::Key::getDoubleValue(double defaultValue) const {
    const std::string value = getStringValue();
    return value.empty() ? defaultValue : std::strtod(value.c_str(), nullptr);
}

// ---- Section ----------------------------------------------------------------------------

const INIFile::Key* INIFile::Section::getKey(const std::string& key) const {
    for (const Key* k = firstKey; k != nullptr; k = k->nextKey)
        if (namesMatch(k->getKeyName(), key))
            return k;
    return nullptr;
}

INIFile::Key* INIFile::Section::getKey(const std::string& key) {
    return const_cast<Key*>(static_cast<const Section*>(this)->getKey(key));
}

// ---- Reading ----------------------------------------------------------------------------

INIFile::INIFile(SDL_RWops* stream, bool whitespace, const kestplay::MessageHandler& messages)
    : whitespace(whitespace) {
    if (stream == nullptr)
        THROW(std::invalid_argument, "RWopsFile == nullptr!");
    // The nameless section takes the keys that stand before the first header. It is no line of the
    // text, hence the line number -1.
    firstSection = new Section(this, "", -1, 0, 0, whitespace);
    try {
        readStream(stream, messages);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the lines read so far must be
        // freed here. The stream is left open in either case; closing it is up to the caller.
        releaseLines();
        throw;
    }
}

INIFile::INIFile(const std::string& filename, bool whitespace, const kestplay::MessageHandler& messages)
    : whitespace(whitespace) {
    firstSection = new Section(this, "", -1, 0, 0, whitespace);
    SDL_RWops* stream = SDL_RWFromFile(filename.c_str(), "r");
    // A file that cannot be opened is no error: the document stays empty and lookups give their
    // defaults.
    if (stream == nullptr)
        return;
    try {
        readStream(stream, messages);
    } catch (...) {
        SDL_RWclose(stream);
        releaseLines();
        throw;
    }
    SDL_RWclose(stream);
}

INIFile::~INIFile() {
    releaseLines();
}

void INIFile::releaseLines() {
    for (INIFileLine* line = firstLine; line != nullptr;) {
        INIFileLine* following = line->nextLine;
        destroyLine(line);
        line = following;
    }
    firstLine = nullptr;
    delete firstSection;
    firstSection = nullptr;
}

// The line is deleted as the type it was made with, which kind records; a new kind of line needs
// its own case here.
void INIFile::destroyLine(INIFileLine* line) {
    switch (line->kind) {
    case INIFileLine::Kind::Section: delete static_cast<Section*>(line); break;
    case INIFileLine::Kind::Key: delete static_cast<Key*>(line); break;
    case INIFileLine::Kind::Plain: delete line; break;
    }
}

void INIFile::readStream(SDL_RWops* stream, const kestplay::MessageHandler& messages) {
    ReadState state{firstSection, firstSection->firstKey, lastLine(), messages};
    int lineNo = 1;
    for (bool moreInput = true; moreInput; ++lineNo) {
        std::string text;
        for (;;) {
            char c;
            if (SDL_RWread(stream, &c, 1, 1) != 1) {
                moreInput = false;
                break;
            }
            if (c == '\n')
                break;
            // Carriage returns are dropped wherever they stand, so CRLF text parses like LF text.
            if (c != '\r')
                text.push_back(c);
        }
        addParsedLine(std::move(text), lineNo, state);
    }
}

void INIFile::addParsedLine(std::string text, int lineNo, ReadState& state) {
    const ParsedLine parsed = LineParser(text).parse();
    INIFileLine* line = nullptr;
    switch (parsed.kind) {
    case ParsedLine::Malformed:
        // Lines of 100 bytes or more go without a warning. A malformed line is kept as a plain
        // one, so its text is not lost.
        if (text.size() <= 99 && state.messages)
            state.messages({kestplay::MessageKind::Warning,
                            fmt::format("INIFile: Syntax-Error in line {}:{} !", lineNo, text.c_str())});
        [[fallthrough]];
    case ParsedLine::Plain:
        line = new INIFileLine(std::move(text), lineNo);
        break;
    case ParsedLine::Section: {
        auto* section = new Section(this, std::move(text), lineNo, parsed.nameBegin, parsed.nameLength, whitespace);
        // state.section is never null, as it starts at the nameless section. A header that repeats
        // a name makes a second section, which lookups by name do not reach.
        state.section->nextSection = section;
        section->prevSection = state.section;
        state.section = section;
        // Without this the next key would be chained to the last key of the section before.
        state.lastKey = nullptr;
        line = section;
        break;
    }
    case ParsedLine::Key: {
        auto* key = new Key(std::move(text), lineNo, parsed.nameBegin, parsed.nameLength, parsed.valueBegin,
                            parsed.valueLength);
        if (state.lastKey == nullptr)
            state.section->firstKey = key;
        else
            state.lastKey->nextKey = key;
        key->prevKey = state.lastKey;
        state.lastKey = key;
        line = key;
        break;
    }
    }
    // state.lastLine saves walking the list for each line, which would make reading quadratic.
    insertLineAfter(state.lastLine, line);
    state.lastLine = line;
}

// ---- Queries ----------------------------------------------------------------------------

const INIFile::Section* INIFile::findSection(const std::string& section) const {
    // The search starts at the nameless section, so an empty name finds the keys before the first
    // header.
    for (const Section* s = firstSection; s != nullptr; s = s->nextSection)
        if (namesMatch(s->getSectionName(), section))
            return s;
    return nullptr;
}

INIFile::Section* INIFile::findSection(const std::string& section) {
    return const_cast<Section*>(static_cast<const INIFile*>(this)->findSection(section));
}

const INIFile::Section& INIFile::getSection(const std::string& section) const {
    const Section* s = findSection(section);
    if (s == nullptr)
        throw std::out_of_range("There is no section '" + section + "' in this INI file");
    return *s;
}

INIFile::Section& INIFile::getSection(const std::string& section) {
    return const_cast<Section&>(static_cast<const INIFile*>(this)->getSection(section));
}

const INIFile::Key* INIFile::getKey(const std::string& section, const std::string& key) const {
    const Section* s = findSection(section);
    return s == nullptr ? nullptr : s->getKey(key);
}

INIFile::Key* INIFile::getKey(const std::string& section, const std::string& key) {
    Section* s = findSection(section);
    return s == nullptr ? nullptr : s->getKey(key);
}

std::string INIFile::getStringValue(const std::string& section, const std::string& key,
                                    const std::string& defaultValue) const {
    const Key* k = getKey(section, key);
    // A key that is there with an empty value gives the empty string, unlike the number and truth
    // forms below, which then fall back to the default.
    return k == nullptr ? defaultValue : k->getStringValue();
}

int INIFile::getIntValue(const std::string& section, const std::string& key, int defaultValue) const {
    const Key* k = getKey(section, key);
    return k == nullptr ? defaultValue : k->getIntValue(defaultValue);
}

bool INIFile::getBoolValue(const std::string& section, const std::string& key, bool defaultValue) const {
    const Key* k = getKey(section, key);
    return k == nullptr ? defaultValue : k->getBoolValue(defaultValue);
}

float INIFile::getFloatValue(const std::string& section, const std::string& key, float defaultValue) const {
    const Key* k = getKey(section, key);
    return k == nullptr ? defaultValue : k->getFloatValue(defaultValue);
}

double INIFile::getDoubleValue(const std::string& section, const std::string& key, double defaultValue) const {
    const Key* k = getKey(section, key);
    return k == nullptr ? defaultValue : k->getDoubleValue(defaultValue);
}

INIFile::KeyIterator INIFile::begin(const std::string& section) {
    Section* s = findSection(section);
    return KeyIterator(s == nullptr ? nullptr : s->firstKey);
}

INIFile::ConstKeyIterator INIFile::begin(const std::string& section) const {
    const Section* s = findSection(section);
    return ConstKeyIterator(s == nullptr ? nullptr : s->firstKey);
}

// ---- Line list --------------------------------------------------------------------------

INIFile::INIFileLine* INIFile::lastLine() const {
    INIFileLine* line = firstLine;
    while (line != nullptr && line->nextLine != nullptr)
        line = line->nextLine;
    return line;
}

void INIFile::insertLineAfter(INIFileLine* after, INIFileLine* line) {
    // Read before the links change; with after null the line goes to the head of the list.
    INIFileLine* following = after == nullptr ? firstLine : after->nextLine;
    line->prevLine = after;
    line->nextLine = following;
    if (following != nullptr)
        following->prevLine = line;
    if (after == nullptr)
        firstLine = line;
    else
        after->nextLine = line;
}

// Takes the line out of the line list only: it is not deleted, and the section and key chains are
// left as they are, for the caller to mend.
void INIFile::unlinkLine(INIFileLine* line) {
    if (line->prevLine == nullptr)
        firstLine = line->nextLine;
    else
        line->prevLine->nextLine = line->nextLine;
    if (line->nextLine != nullptr)
        line->nextLine->prevLine = line->prevLine;
    line->prevLine = nullptr;
    line->nextLine = nullptr;
}
