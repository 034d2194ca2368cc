#pragma once

#include "kestplay/Messages.hpp"

#include <SDL_rwops.h>

#include <cstddef>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>

// An INI document in memory. Every input line is kept with its exact text (comments, blank
// and malformed lines too), so a document can be edited and written back with its layout.
// Sections and keys are looked up by name, ASCII letters matching regardless of case; the
// first section of a name, and in it the first key of a name, is the one found.
//
// Malformed lines stay plain lines; lines of up to 99 bytes are reported on standard error
// as "INIFile: Syntax-Error in line <n>:<text> !".
class INIFile {
public:
    class Section;
    class Key;

    // A line of the document: blank, comment or malformed; also the base of sections and keys.
    class INIFileLine {
    public:
        INIFileLine(const INIFileLine&) = delete;
        INIFileLine& operator=(const INIFileLine&) = delete;

        const std::string& getLine() const { return text; }
        int getLineNumber() const { return lineNo; }

    protected:
        // What a line is, so that the document releases it as what it was made.
        enum class Kind : unsigned char { Plain, Section, Key };

        INIFileLine(std::string text, int lineNo, Kind kind = Kind::Plain)
            : text(std::move(text)), lineNo(lineNo), kind(kind) {}
        ~INIFileLine() = default;

        friend class INIFile;

        std::string text;
        int lineNo;
        Kind kind;
        INIFileLine* nextLine = nullptr;
        INIFileLine* prevLine = nullptr;
    };

    // Forward iteration over the section list or one section's key list.
    template<typename Node>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::remove_const_t<Node>;
        using difference_type = std::ptrdiff_t;
        using pointer = Node*;
        using reference = Node&;

        Iterator() = default;
        explicit Iterator(Node* node) : node(node) {}
        reference operator*() const { return *node; }
        pointer operator->() const { return node; }
        Iterator& operator++() {
            node = INIFile::next(node);
            return *this;
        }
        Iterator operator++(int) {
            Iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const Iterator&) const = default;

    private:
        Node* node = nullptr;
    };

    using SectionIterator = Iterator<Section>;
    using ConstSectionIterator = Iterator<const Section>;
    using KeyIterator = Iterator<Key>;
    using ConstKeyIterator = Iterator<const Key>;

    class Key : public INIFileLine {
    public:
        std::string getKeyName() const { return getLine().substr(nameBegin, nameLength); }
        // A quoted value without its quotes.
        std::string getStringValue() const { return getLine().substr(valueBegin, valueLength); }
        int getIntValue(int defaultValue = 0) const;
        bool getBoolValue(bool defaultValue = false) const;
        float getFloatValue(float defaultValue = 0.0f) const;
        double getDoubleValue(double defaultValue = 0.0) const;

        // Replace the value and keep the rest of the line. A value the format cannot hold (a
        // double quote, a line feed, a carriage return or a zero byte) is refused: the result
        // is false and the key keeps its value. With `escape`, a value that needs quotes
        // gets them; without, it is written as given.
        bool setStringValue(const std::string& value, bool escape = true);
        bool setIntValue(int value);
        bool setDoubleValue(double value);
        bool setBoolValue(bool value);

        // True when the value is empty or holds any byte that is not a normal character.
        static bool escapingValueNeeded(const std::string& value);
        static std::string escapeValue(const std::string& value);

    private:
        friend class INIFile;
        Key(std::string text, int lineNo, int nameBegin, int nameLength, int valueBegin, int valueLength)
            : INIFileLine(std::move(text), lineNo, Kind::Key), nameBegin(nameBegin), nameLength(nameLength),
              valueBegin(valueBegin), valueLength(valueLength) {}

        int nameBegin;
        int nameLength;
        int valueBegin;
        int valueLength;
        Key* nextKey = nullptr;
        Key* prevKey = nullptr;
    };

    class Section : public INIFileLine {
    public:
        std::string getSectionName() const { return getLine().substr(nameBegin, nameLength); }
        bool hasKey(const std::string& key) const { return getKey(key) != nullptr; }
        const Key* getKey(const std::string& key) const;
        Key* getKey(const std::string& key);

        KeyIterator begin() { return KeyIterator(firstKey); }
        KeyIterator end() { return KeyIterator(); }
        ConstKeyIterator begin() const { return ConstKeyIterator(firstKey); }
        ConstKeyIterator end() const { return ConstKeyIterator(); }

        // Set the first key of that name, or create it after the section's last key (right
        // after the header when the section has none). False, with a message on standard
        // error for an invalid name, when the name or the value is refused.
        bool setStringValue(const std::string& key, const std::string& value, bool escape = true);
        bool setIntValue(const std::string& key, int value);
        bool setDoubleValue(const std::string& key, double value);
        bool setBoolValue(const std::string& key, bool value);

    private:
        friend class INIFile;
        Section(INIFile* document, std::string text, int lineNo, int nameBegin, int nameLength, bool whitespace)
            : INIFileLine(std::move(text), lineNo, Kind::Section), nameBegin(nameBegin), nameLength(nameLength),
              whitespace(whitespace), document(document) {}

        int nameBegin;
        int nameLength;
        Section* nextSection = nullptr;
        Section* prevSection = nullptr;
        Key* firstKey = nullptr;
        bool whitespace;
        INIFile* document; // where new lines go
    };

    // Reads the whole stream, which stays open; a line that is not INI is kept as a plain
    // line, and `messages` told of it as a warning ("INIFile: Syntax-Error in line 3:x !").
    // Throws std::invalid_argument for a null stream.
    INIFile(SDL_RWops* stream, bool whitespace = false, const kestplay::MessageHandler& messages = {});
    // Reads the file; a file that cannot be opened gives an empty document, silently.
    INIFile(const std::string& filename, bool whitespace = false, const kestplay::MessageHandler& messages = {});
    // Without it a string literal would pick the constructor of a new document (pointer to
    // bool beats the conversion to std::string).
    INIFile(const char* filename, bool whitespace = false) : INIFile(std::string(filename), whitespace) {}
    // A new document; a non-empty comment becomes its first line "; <comment>", followed by
    // an empty line.
    explicit INIFile(bool whitespace, const std::string& firstLineComment = "");
    ~INIFile();

    INIFile(const INIFile&) = delete;
    INIFile& operator=(const INIFile&) = delete;

    std::string getStringValue(const std::string& section, const std::string& key,
                               const std::string& defaultValue = "") const;
    // Numbers beyond the range of int are clamped to it.
    int getIntValue(const std::string& section, const std::string& key, int defaultValue = 0) const;
    bool getBoolValue(const std::string& section, const std::string& key, bool defaultValue = false) const;
    float getFloatValue(const std::string& section, const std::string& key, float defaultValue = 0.0f) const;
    double getDoubleValue(const std::string& section, const std::string& key, double defaultValue = 0.0) const;

    bool hasSection(const std::string& section) const { return findSection(section) != nullptr; }
    // Throws std::out_of_range "There is no section '<name>' in this INI file".
    const Section& getSection(const std::string& section) const;
    Section& getSection(const std::string& section);
    bool hasKey(const std::string& section, const std::string& key) const { return getKey(section, key) != nullptr; }
    const Key* getKey(const std::string& section, const std::string& key) const;
    Key* getKey(const std::string& section, const std::string& key);

    SectionIterator begin() { return SectionIterator(firstSection); }
    SectionIterator end() { return SectionIterator(); }
    ConstSectionIterator begin() const { return ConstSectionIterator(firstSection); }
    ConstSectionIterator end() const { return ConstSectionIterator(); }
    KeyIterator begin(const std::string& section);
    KeyIterator end(const std::string&) { return KeyIterator(); }
    ConstKeyIterator begin(const std::string& section) const;
    ConstKeyIterator end(const std::string&) const { return ConstKeyIterator(); }

    // Editing. Setters create the section and the key when missing and return false, leaving
    // the document unchanged, when a name is invalid (reported on standard error) or the
    // value is refused (see Key::setStringValue).
    bool setStringValue(const std::string& section, const std::string& key, const std::string& value,
                        bool escape = true);
    bool setIntValue(const std::string& section, const std::string& key, int value);
    bool setDoubleValue(const std::string& section, const std::string& key, double value);
    bool setBoolValue(const std::string& section, const std::string& key, bool value);

    // The first section of that name, or a new one at the end of the document; null, with a
    // message on standard error, for an invalid name.
    Section* getSectionOrCreate(const std::string& section);

    // Names made of normal characters, spaces and tabs, neither beginning nor ending with
    // whitespace; the empty name is invalid.
    static bool isValidSectionName(const std::string& name);
    // Every byte above 0x20 except '"', '#', ';', '=', '[' and ']': what a name or an
    // unquoted value is made of.
    static bool isNormalCharacter(char c);
    static bool isValidKeyName(const std::string& name);

    // False when the section or key is absent.
    bool removeKey(const std::string& section, const std::string& key);
    // Removes everything between the section's header and the next header; with
    // `insertBlankLine`, one empty line separates the header from a following section. For
    // the root section, the lines before the first header go.
    bool clearSection(const std::string& section, bool insertBlankLine = true);
    // Clears the section and removes its header; the root section is only cleared.
    bool removeSection(const std::string& section);

    // Writes the lines; LF between lines and none after the last, or CR LF after every line.
    // True when every write succeeded.
    bool saveChangesTo(SDL_RWops* stream, bool dosLineEnding = false) const;
    bool saveChangesTo(const std::string& filename, bool dosLineEnding = false) const;
    // Every line's text and a line feed to standard output.
    void flush() const;

private:
    static Section* next(Section* section) { return section->nextSection; }
    static const Section* next(const Section* section) { return section->nextSection; }
    static Key* next(Key* key) { return key->nextKey; }
    static const Key* next(const Key* key) { return key->nextKey; }

    // Where the next line read goes: the current section, its last key, the last line.
    struct ReadState {
        Section* section;
        Key* lastKey;
        INIFileLine* lastLine;
        const kestplay::MessageHandler& messages;
    };
    void readStream(SDL_RWops* stream, const kestplay::MessageHandler& messages);
    void addParsedLine(std::string text, int lineNo, ReadState& state);
    void releaseLines();
    const Section* findSection(const std::string& section) const;
    Section* findSection(const std::string& section);
    INIFileLine* lastLine() const;

    // Line list maintenance; `after` null means at the front.
    void insertLineAfter(INIFileLine* after, INIFileLine* line);
    void unlinkLine(INIFileLine* line);
    static void destroyLine(INIFileLine* line);
    // The key line to insert, at its place in the section and the document.
    void insertKey(Section& section, Key* key);
    // Removes the lines from `from` up to, not including, `until` (null: the end).
    void removeLines(INIFileLine* from, INIFileLine* until);
    void clear(Section& section, bool insertBlankLine);

    INIFileLine* firstLine = nullptr;
    Section* firstSection = nullptr;
    bool whitespace;
};
