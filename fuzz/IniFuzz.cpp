// Fuzz target of the INI document: the input is INI text. Reads it, queries every section
// and key, checks that saving the unchanged document gives the text back, edits it with
// names and values taken from the text, saves, reads back and checks that the document read
// back is the edited one.
#include "FileClasses/INIFile.h"
#include "FuzzCheck.h"

#include <SDL_rwops.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

struct RWopsCloser {
    void operator()(SDL_RWops* stream) const { SDL_RWclose(stream); }
};
using RWopsPtr = std::unique_ptr<SDL_RWops, RWopsCloser>;

std::unique_ptr<INIFile> readText(const std::string& text, bool whitespace) {
    // SDL makes no memory stream over zero bytes; an empty file stands in for it.
    RWopsPtr stream(text.empty() ? SDL_RWFromFile("/dev/null", "rb")
                                 : SDL_RWFromConstMem(text.data(), static_cast<int>(text.size())));
    FUZZ_CHECK(stream);
    return std::make_unique<INIFile>(stream.get(), whitespace);
}

// What saving writes, or nothing when the stream of `capacity` bytes was too small.
struct Saved {
    bool ok;
    std::string text;
};

Saved save(const INIFile& document, bool dosLineEnding, std::size_t capacity) {
    std::string buffer(std::max<std::size_t>(capacity, 1), '\0');
    RWopsPtr stream(SDL_RWFromMem(buffer.data(), static_cast<int>(buffer.size())));
    FUZZ_CHECK(stream);
    const bool ok = document.saveChangesTo(stream.get(), dosLineEnding);
    buffer.resize(static_cast<std::size_t>(SDL_RWtell(stream.get())));
    return {ok, buffer};
}

std::size_t roomFor(const std::string& text) {
    return 2 * text.size() + 65536;
}

std::vector<std::string> splitAtLineFeeds(const std::string& text) {
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back().push_back(c);
    }
    return lines;
}

bool namesMatch(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// Sections in order, each with its keys and values in order.
using Structure = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

Structure structureOf(const INIFile& document) {
    Structure result;
    for (const INIFile::Section& section : document) {
        result.emplace_back(section.getSectionName(), std::vector<std::pair<std::string, std::string>>{});
        for (const INIFile::Key& key : section)
            result.back().second.emplace_back(key.getKeyName(), key.getStringValue());
    }
    return result;
}

// Every getter on every name the document holds; the first section and key of a name are
// the ones found.
void queryEverything(const INIFile& document) {
    for (const INIFile::Section& section : document) {
        const std::string name = section.getSectionName();
        FUZZ_CHECK(document.hasSection(name));
        const INIFile::Section& found = document.getSection(name);
        FUZZ_CHECK(namesMatch(found.getSectionName(), name));
        for (const INIFile::Key& key : section) {
            const std::string keyName = key.getKeyName();
            FUZZ_CHECK(section.hasKey(keyName));
            FUZZ_CHECK(namesMatch(section.getKey(keyName)->getKeyName(), keyName));
            if (&found != &section)
                continue;
            const INIFile::Key* first = document.getKey(name, keyName);
            FUZZ_CHECK(first != nullptr);
            FUZZ_CHECK(document.getStringValue(name, keyName, "\x01") == first->getStringValue());
            (void)document.getIntValue(name, keyName, -7);
            (void)document.getBoolValue(name, keyName, true);
            (void)document.getFloatValue(name, keyName, 1.5f);
            (void)document.getDoubleValue(name, keyName, 2.5);
            (void)key.getIntValue(3);
            (void)key.getBoolValue(false);
        }
    }
    try {
        document.getSection("\x02 no such section");
        FUZZ_CHECK(false);
    } catch (const std::out_of_range&) {
    }
}

// Small deterministic generator for the choice of edits.
class Choices {
public:
    explicit Choices(const std::string& text) {
        for (unsigned char c : text)
            state = (state ^ c) * 0x100000001B3ull;
    }
    std::size_t below(std::size_t n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return n == 0 ? 0 : static_cast<std::size_t>(state >> 33) % n;
    }

private:
    std::uint64_t state = 0xCBF29CE484222325ull;
};

// Names and values for edits: those of the document, and some the format must refuse.
std::vector<std::string> editMaterial(const INIFile& document) {
    std::vector<std::string> words = {"",        "New Section", "key",      "x y",     " lead", "trail ",
                                      "a=b",     "semi;colon",  "quo\"te",  "line\nfeed", "cr\r", "tab\tin",
                                      "#hash",   "[br]",        "-12",      "ON",      "\x7f\x80\xff", "zero\0x"};
    words.back() = std::string("zero\0x", 6);
    for (const INIFile::Section& section : document) {
        words.push_back(section.getSectionName());
        for (const INIFile::Key& key : section) {
            words.push_back(key.getKeyName());
            words.push_back(key.getStringValue());
        }
        if (words.size() > 200)
            break;
    }
    return words;
}

bool storable(const std::string& value) {
    return value.find_first_of(std::string("\"\n\r\0", 4)) == std::string::npos;
}

// One edit; false when it wrote a value unescaped, which a reader may then see otherwise.
bool edit(INIFile& document, Choices& choose, const std::vector<std::string>& words) {
    const std::string& section = words[choose.below(words.size())];
    const std::string& key = words[choose.below(words.size())];
    const std::string& value = words[choose.below(words.size())];
    switch (choose.below(9)) {
    case 0:
        if (document.setStringValue(section, key, value)) {
            FUZZ_CHECK(storable(value));
            FUZZ_CHECK(document.getStringValue(section, key, "\x01") == value);
        }
        return true;
    case 1: {
        const int number = static_cast<int>(choose.below(2001)) - 1000;
        if (document.setIntValue(section, key, number))
            FUZZ_CHECK(document.getIntValue(section, key, number + 1) == number);
        return true;
    }
    case 2: {
        const double numbers[] = {0.5, -1e300, 1e-300, 3.25};
        const double number = numbers[choose.below(std::size(numbers))];
        if (document.setDoubleValue(section, key, number))
            FUZZ_CHECK(document.getStringValue(section, key) == std::to_string(number));
        return true;
    }
    case 3: {
        const bool flag = choose.below(2) != 0;
        if (document.setBoolValue(section, key, flag))
            FUZZ_CHECK(document.getBoolValue(section, key, !flag) == flag);
        return true;
    }
    case 4:
        if (INIFile::Key* existing = document.getKey(section, key)) {
            if (existing->setStringValue(value))
                FUZZ_CHECK(existing->getStringValue() == value);
        }
        return true;
    case 5: {
        const bool existed = document.hasKey(section, key);
        FUZZ_CHECK(document.removeKey(section, key) == existed);
        return true;
    }
    case 6: {
        const bool existed = document.hasSection(section);
        FUZZ_CHECK(document.clearSection(section, choose.below(2) != 0) == existed);
        if (existed)
            FUZZ_CHECK(document.getSection(section).begin() == document.getSection(section).end());
        return true;
    }
    case 7: {
        const bool existed = document.hasSection(section);
        FUZZ_CHECK(document.removeSection(section) == existed);
        return true;
    }
    default: {
        INIFile::Section* target = document.getSectionOrCreate(section);
        FUZZ_CHECK((target != nullptr) == (document.hasSection(section)));
        if (target != nullptr && target->setStringValue(key, value, false))
            return !INIFile::Key::escapingValueNeeded(value);
        return true;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0; // SDL has no memory stream of zero bytes; the suite covers the empty text
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool whitespace = (data[0] & 1) != 0;
    std::unique_ptr<INIFile> document = readText(text, whitespace);

    // Read and saved unchanged: the same text without its carriage returns.
    std::string withoutCr = text;
    withoutCr.erase(std::remove(withoutCr.begin(), withoutCr.end(), '\r'), withoutCr.end());
    const Saved unix = save(*document, false, roomFor(text));
    FUZZ_CHECK(unix.ok);
    FUZZ_CHECK(unix.text == withoutCr);
    std::string dos;
    for (const std::string& line : splitAtLineFeeds(withoutCr))
        dos += line + "\r\n";
    const Saved dosSaved = save(*document, true, roomFor(text));
    FUZZ_CHECK(dosSaved.ok);
    FUZZ_CHECK(dosSaved.text == dos);
    // A stream too small for the text makes the save fail, and only then.
    const Saved cramped = save(*document, true, dos.size() / 2 + 1);
    FUZZ_CHECK(cramped.ok == (dos.size() <= dos.size() / 2 + 1));

    queryEverything(*document);
    FUZZ_CHECK(structureOf(*readText(unix.text, whitespace)) == structureOf(*document));

    Choices choose(text);
    const std::vector<std::string> words = editMaterial(*document);
    bool faithful = true;
    for (int i = 0; i < 12; ++i)
        faithful = edit(*document, choose, words) && faithful;
    queryEverything(*document);

    // Whatever the edits did, the saved text reads back into a document that saves the same
    // text again, and the edited document is what a reader sees.
    const Saved edited = save(*document, false, roomFor(text) + 65536);
    FUZZ_CHECK(edited.ok);
    std::unique_ptr<INIFile> reread = readText(edited.text, whitespace);
    const Saved again = save(*reread, false, roomFor(edited.text));
    FUZZ_CHECK(again.ok && again.text == edited.text);
    if (faithful)
        FUZZ_CHECK(structureOf(*reread) == structureOf(*document));
    return 0;
}
