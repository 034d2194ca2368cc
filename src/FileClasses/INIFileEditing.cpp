/*
 * Changes an INI document in memory and writes it out again. Values are replaced inside the text
 * of their line, so the rest of the line, such as a trailing comment, is kept. New sections and
 * keys become lines of their own, and each insertion or removal has to update both the line list
 * and the chain of sections or keys. Names and values that the reader could not take back are
 * refused before anything is changed. Saving just writes the text of the lines in list order.
 */
#include "FileClasses/INIFile.h"

#include <SDL_error.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The format has no escape: a double quote would end a quoted value early, a line feed or
// a carriage return would split or lose part of the line, and a zero byte ends what is read.
bool isStorableValue(const std::string& value) {
    // The length 4 is given because the set contains a zero byte, at which the plain constructor
    // would stop.
    return value.find_first_of(std::string("\"\n\r\0", 4)) == std::string::npos;
}

// Blanks are allowed within a name, as in "Sound Volume", but not at its ends, where the reader
// would trim them from a key.
bool isValidName(const std::string& name) {
    // Line ends inside a name would break its line apart when saved, so they are refused.
    return !name.empty() && !isBlank(name.front()) && !isBlank(name.back()) &&
           std::all_of(name.begin(), name.end(), [](char c) { return INIFile::isNormalCharacter(c) || isBlank(c); });
}

std::string boolText(bool value) {
    return value ? "true" : "false";
}

} // namespace

// ---- Key --------------------------------------------------------------------------------

bool INIFile::Key::escapingValueNeeded(const std::string& value) {
    // An empty value needs quotes because the reader rejects a key with nothing after '='. Blanks
    // lead to quotes as well, so "a b" is stored with them.
    return value.empty() || !std::all_of(value.begin(), value.end(), isNormalCharacter);
}

std::string INIFile::Key::escapeValue(const std::string& value) {
    return escapingValueNeeded(value) ? "\"" + value + "\"" : value;
}

// Replaces the value together with any quotes around it, then sets the offsets anew. In `a = "x y"
// ; n` the value has offset 5 and length 3, so five characters from offset 4 are replaced; the
// value 12 gives `a = 12 ; n` with offset 4 and length 2. With escape off, the caller must make
// sure that the value can be read back without quotes.
bool INIFile::Key::setStringValue(const std::string& value, bool escape) {
    if (!isStorableValue(value))
        return false;
    const std::string newText = escape ? escapeValue(value) : value;
    const bool wasQuoted = valueBegin > 0 && text[valueBegin - 1] == '"';
    // The value itself cannot contain a quote, so one at the front must come from escapeValue.
    const bool isQuoted = !newText.empty() && newText.front() == '"';
    const int rangeBegin = wasQuoted ? valueBegin - 1 : valueBegin;
    const int rangeLength = wasQuoted ? valueLength + 2 : valueLength;
    text.replace(rangeBegin, rangeLength, newText);
    valueBegin = rangeBegin + (isQuoted ? 1 : 0);
    valueLength = static_cast<int>(value.size());
    return true;
}

bool INIFile::Key::setIntValue(int value) {
    return setStringValue(std::to_string(value));
}

bool INIFile::Key::setDoubleValue(double value) {
    return setStringValue(std::to_string(value)); // "%f": six digits after the point
}

bool INIFile::Key::setBoolValue(bool value) {
    return setStringValue(boolText(value));
}

// ---- Section ----------------------------------------------------------------------------

bool INIFile::Section::setStringValue(const std::string& key, const std::string& value, bool escape) {
    if (Key* existing = getKey(key))
        return existing->setStringValue(value, escape);
    if (!isValidKeyName(key)) {
        std::fprintf(stderr, "INIFile: Cannot create key with name %s!\n", key.c_str());
        return false;
    }
    if (!isStorableValue(value))
        return false;

    const std::string separator = whitespace ? " = " : "=";
    const std::string valueText = escape ? Key::escapeValue(value) : value;
    const bool quoted = !valueText.empty() && valueText.front() == '"';
    // The offset must point behind an opening quote: with key "Vol", separator " = " and value "a
    // b" it is 3 + 3 + 1 = 7 in `Vol = "a b"`.
    const int valueBegin = static_cast<int>(key.size() + separator.size()) + (quoted ? 1 : 0);
    auto* line = new Key(key + separator + valueText, 0, 0, static_cast<int>(key.size()), valueBegin,
                         static_cast<int>(value.size()));
    // From here on the document owns the line and will delete it.
    document->insertKey(*this, line);
    return true;
}

bool INIFile::Section::setIntValue(const std::string& key, int value) {
    // Digits, signs and points never need quotes, so escaping is switched off.
    return setStringValue(key, std::to_string(value), false);
}

bool INIFile::Section::setDoubleValue(const std::string& key, double value) {
    // Six decimals are kept, so 0.1234567 is stored as 0.123457.
    return setStringValue(key, std::to_string(value), false);
}

bool INIFile::Section::setBoolValue(const std::string& key, bool value) {
    return setStringValue(key, boolText(value), false);
}

// ---- Document ---------------------------------------------------------------------------

INIFile::INIFile(bool whitespace, const std::string& firstLineComment) : whitespace(whitespace) {
    firstSection = new Section(this, "", -1, 0, 0, whitespace);
    if (!firstLineComment.empty()) {
        // The leading semicolon makes a reader treat the line as a comment.
        insertLineAfter(nullptr, new INIFileLine("; " + firstLineComment, 0));
        insertLineAfter(firstLine, new INIFileLine("", 0));
    }
}

bool INIFile::isValidSectionName(const std::string& name) {
    return isValidName(name);
}

bool INIFile::isValidKeyName(const std::string& name) {
    return isValidName(name);
}

// Returns nullptr for a name that is not valid. The section goes to the end of the document, with
// an empty line in front unless the last line is empty already or there is none.
INIFile::Section* INIFile::getSectionOrCreate(const std::string& section) {
    if (Section* existing = findSection(section))
        return existing;
    if (!isValidSectionName(section)) {
        std::fprintf(stderr, "INIFile: Cannot create section with name %s!\n", section.c_str());
        return nullptr;
    }

    INIFileLine* last = lastLine();
    if (last != nullptr && !last->text.empty()) {
        auto* separator = new INIFileLine("", 0);
        insertLineAfter(last, separator);
        last = separator;
    }
    // The name starts behind the bracket: "[GAME]" has offset 1 and length 4.
    auto* header = new Section(this, "[" + section + "]", 0, 1, static_cast<int>(section.size()), whitespace);
    insertLineAfter(last, header);

    Section* lastSection = firstSection;
    while (lastSection->nextSection != nullptr)
        lastSection = lastSection->nextSection;
    lastSection->nextSection = header;
    header->prevSection = lastSection;
    return header;
}

// Puts the key behind the last key of its section, so comments that follow that key stay below the
// new one. Both the line list and the key chain are updated.
void INIFile::insertKey(Section& section, Key* key) {
    Key* lastKey = section.firstKey;
    while (lastKey != nullptr && lastKey->nextKey != nullptr)
        lastKey = lastKey->nextKey;

    INIFileLine* after;
    if (lastKey != nullptr) {
        after = lastKey;
    } else if (&section != firstSection) {
        after = &section;
    } else if (firstSection->nextSection != nullptr) {
        // The root section has no header: its first key goes right before the first
        // section header, where a reader assigns it to the root section again.
        after = firstSection->nextSection->prevLine;
    } else {
        after = lastLine();
    }
    // If the first header is the very first line, or the document has no lines, after is nullptr
    // and the key becomes the first line.
    insertLineAfter(after, key);

    key->prevKey = lastKey;
    if (lastKey == nullptr)
        section.firstKey = key;
    else
        lastKey->nextKey = key;
}

bool INIFile::setStringValue(const std::string& section, const std::string& key, const std::string& value,
                             bool escape) {
    // Everything is checked before anything is made, so a refused call changes nothing.
    if (!isStorableValue(value))
        return false;
    Section* existing = findSection(section);
    if (existing == nullptr && !isValidSectionName(section)) {
        std::fprintf(stderr, "INIFile: Cannot create section with name %s!\n", section.c_str());
        return false;
    }
    if ((existing == nullptr || !existing->hasKey(key)) && !isValidKeyName(key)) {
        std::fprintf(stderr, "INIFile: Cannot create key with name %s!\n", key.c_str());
        return false;
    }
    // The section cannot be nullptr here, because its name was checked above if it did not exist
    // yet.
    return getSectionOrCreate(section)->setStringValue(key, value, escape);
}

bool INIFile::setIntValue(const std::string& section, const std::string& key, int value) {
    return setStringValue(section, key, std::to_string(value), false);
}

bool INIFile::setDoubleValue(const std::string& section, const std::string& key, double value) {
    return setStringValue(section, key, std::to_string(value), false);
}

bool INIFile::setBoolValue(const std::string& section, const std::string& key, bool value) {
    return setStringValue(section, key, boolText(value), false);
}

// Deletes from the first line up to, but not including, until; nullptr means up to the end. The
// section and key chains are not touched, so the caller must drop its pointers to the deleted
// lines.
void INIFile::removeLines(INIFileLine* from, INIFileLine* until) {
    for (INIFileLine* line = from; line != nullptr && line != until;) {
        INIFileLine* following = line->nextLine;
        unlinkLine(line);
        destroyLine(line);
        line = following;
    }
}

bool INIFile::removeKey(const std::string& section, const std::string& key) {
    Section* s = findSection(section);
    Key* k = s == nullptr ? nullptr : s->getKey(key);
    if (k == nullptr)
        return false;
    // The key is taken out of the key chain first and then out of the line list, as both still
    // refer to it. Pointers and iterators to this key are invalid afterwards.
    if (k->prevKey == nullptr)
        s->firstKey = k->nextKey;
    else
        k->prevKey->nextKey = k->nextKey;
    if (k->nextKey != nullptr)
        k->nextKey->prevKey = k->prevKey;
    unlinkLine(k);
    destroyLine(k);
    return true;
}

// A section's lines reach up to the next header, so comments in between go as well, while the
// header itself stays. The root section has no line to start from, so its range begins at the
// first line of the document.
void INIFile::clear(Section& section, bool insertBlankLine) {
    if (&section == firstSection) {
        removeLines(firstLine, firstSection->nextSection);
    } else {
        removeLines(section.nextLine, section.nextSection);
        if (insertBlankLine && section.nextSection != nullptr)
            insertLineAfter(&section, new INIFileLine("", 0));
    }
    // The keys were deleted with their lines, so the chain must not point to them any longer.
    section.firstKey = nullptr;
}

bool INIFile::clearSection(const std::string& section, bool insertBlankLine) {
    Section* s = findSection(section);
    if (s == nullptr)
        return false;
    clear(*s, insertBlankLine);
    return true;
}

bool INIFile::removeSection(const std::string& section) {
    Section* s = findSection(section);
    if (s == nullptr)
        return false;
    clear(*s, false);
    // The root section is emptied but stays, because the section chain starts with it.
    if (s == firstSection)
        return true;
    // Every section but the root has a predecessor, so prevSection needs no test.
    s->prevSection->nextSection = s->nextSection;
    if (s->nextSection != nullptr)
        s->nextSection->prevSection = s->prevSection;
    unlinkLine(s);
    destroyLine(s);
    return true;
}

bool INIFile::saveChangesTo(SDL_RWops* stream, bool dosLineEnding) const {
    if (stream == nullptr)
        return false;
    // A failed write is remembered but does not stop the loop, so the later lines are still
    // attempted.
    bool ok = true;
    for (const INIFileLine* line = firstLine; line != nullptr; line = line->nextLine) {
        if (SDL_RWwrite(stream, line->text.data(), 1, line->text.size()) != line->text.size()) {
            std::printf("%s\n", SDL_GetError());
            ok = false;
        }
        if (dosLineEnding) {
            if (SDL_RWwrite(stream, "\r\n", 1, 2) != 2)
                ok = false;
        } else if (line->nextLine != nullptr) {
            // A line feed goes only between lines. As the reader turns a final line feed into an
            // empty last line, "a\n" is written back as "a\n".
            if (SDL_RWwrite(stream, "\n", 1, 1) != 1)
                ok = false;
        }
    }
    return ok;
}

bool INIFile::saveChangesTo(const std::string& filename, bool dosLineEnding) const {
    SDL_RWops* stream = SDL_RWFromFile(filename.c_str(), "wb");
    if (stream == nullptr)
        return false;
    // Kept apart from the close, so that the stream is closed even after a failed write.
    const bool written = saveChangesTo(stream, dosLineEnding);
    // Closing flushes; a failure there loses data just like a failed write.
    const bool closed = SDL_RWclose(stream) == 0;
    return written && closed;
}

// Prints the document to standard output, with a line feed after each line; no file is written.
void INIFile::flush() const {
    for (const INIFileLine* line = firstLine; line != nullptr; line = line->nextLine) {
        std::fwrite(line->text.data(), 1, line->text.size(), stdout);
        std::fputc('\n', stdout);
    }
}
