/*
 * Turns the text of a song into the bytes of an ADL file in three passes that a Compilation runs
 * in fixed order. parseText collects blocks of statements and gives names their numbers, with
 * labels still at 0. layOut walks the blocks in source order and sets the labels to their offsets.
 * emit then evaluates the operands, encodes the statements and passes the blocks to AdlBuilder in
 * that same order. The sizes that layOut foresees must equal those that emit produces, or label
 * distances come out wrong. The first error ends the work with an exception that carries file and
 * line.
 */
#include "AdlCompiler.h"

#include "AdlBuilder.h"

#include <array>
#include <cctype>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

namespace {

// Ends the recursion of a file that includes itself: the text given to compile has depth 0, and an
// .include met at depth 16 is refused.
constexpr int maxIncludeDepth = 16;
// Programs and instruments are numbered separately, each from 0 to 249, which leaves 255 free to
// mean no program in a start event.
constexpr int programCount = 250;
constexpr int instrumentCount = 250;
constexpr int trackCount = static_cast<int>(AdlBuilder::trackTableBytes);
// Offsets into the sound data are written as 16-bit numbers, so no block may end beyond 65535.
constexpr std::size_t soundDataLimit = 0xFFFF;

// Stored by value in statements, blocks and symbols, because errors found in layOut or emit are
// reported long after the line was read.
struct Location {
    std::string file;
    int line = 0;
};

std::string where(const Location& loc) {
    return loc.file + ":" + std::to_string(loc.line);
}

// The noreturn mark lets functions with a result, such as parsePrimary, end in a call to fail
// without a return statement.
[[noreturn]] void fail(const Location& loc, const std::string& text) {
    throw AdlCompiler::Error(where(loc) + ": " + text);
}

// ---------------------------------------------------------------------------------------
// The byte code: one row per mnemonic.

enum class Operand {
    // A new kind needs a case in emitOperand and, when it takes two bytes, one in operandBytes
    // too. If the two disagree, the labels behind the event are off.
    U8,          // 0 to 255
    S8,          // -128 to 127
    Byte,        // -128 to 255, stored as its low 8 bits (amounts added modulo 256)
    Channel,     // 0 to 9
    Program,     // program name or number, 0 to 249
    StartProgram, // as Program, or 255 for none
    Instrument,  // instrument name or number, 0 to 249
    Note,        // note name (C4, F#2, Bb3) or a note byte 0 to 127
    Relative,    // label: signed 16-bit little-endian distance from the end of the event
    Address,     // label or number: unsigned 16-bit little-endian offset in the sound data
    StepBE,      // signed 16-bit, big-endian
    Mask16,      // 0 to 65535, high byte first
};

// The operands are written behind the opcode in the order listed, and their number tells parseLine
// how many words belong to the statement.
struct Mnemonic {
    const char* name;
    std::uint8_t opcode;
    std::vector<Operand> operands;
    // Events of two bytes whose parameter byte means nothing; a zero is emitted for it.
    bool padded = false;
};

const std::vector<Mnemonic>& mnemonics() {
    using O = Operand;
    // findMnemonic compares the names in turn and takes the first match, so a name may appear only
    // once. Being static, the table outlives the pointers handed out to its rows.
    static const std::vector<Mnemonic> table{
        {"repeat", 0x80, {O::U8}},
        {"loop", 0x81, {O::Relative}},
        {"start", 0x82, {O::StartProgram}},
        {"spacing", 0x83, {O::U8}},
        {"jump", 0x84, {O::Relative}},
        {"call", 0x85, {O::Relative}},
        {"return", 0x86, {}, true},
        {"baseoctave", 0x87, {O::S8}},
        {"stop", 0x88, {}, true},
        {"rest", 0x89, {O::U8}},
        {"write", 0x8A, {O::U8, O::U8}},
        {"legato", 0x8B, {O::Note, O::U8}},
        {"basenote", 0x8C, {O::S8}},
        {"regseq", 0x8D, {O::U8, O::U8, O::U8, O::Address}},
        {"stopchannel", 0x8E, {O::Channel}},
        {"waitend", 0x8F, {O::Program}},
        {"instr", 0x90, {O::Instrument}},
        {"slide", 0x91, {O::U8, O::StepBE}},
        {"slideoff", 0x92, {}},
        {"basefreq", 0x93, {O::U8}},
        {"vibrato", 0x95, {O::U8, O::U8, O::U8, O::U8}},
        {"priority", 0x9A, {O::U8}},
        {"beatclock", 0x9C, {O::U8}},
        {"waitbeat", 0x9D, {O::U8}},
        {"level1", 0x9E, {O::U8}},
        {"wait", 0xA0, {O::U8}},
        {"keyon", 0xA1, {O::U8}},
        {"fracspacing", 0xA4, {O::U8}},
        {"tempo", 0xA6, {O::U8}},
        {"regseqoff", 0xA7, {}},
        {"chtempo", 0xA9, {O::U8}},
        {"level3", 0xAB, {O::U8}},
        {"level2", 0xAC, {O::Channel, O::U8}},
        {"add_level2", 0xAD, {O::Channel, O::Byte}},
        {"amdepth", 0xAE, {O::U8}},
        {"vibdepth", 0xAF, {O::U8}},
        {"add_level1", 0xB0, {O::Byte}},
        {"silence", 0xB3, {O::Channel}},
        {"detune", 0xB5, {O::Mask16}},
        {"vibratooff", 0xB6, {}},
        {"bend", 0xB9, {O::S8}},
        {"chtempo_global", 0xBA, {}},
        {"nop", 0xBB, {}},
        {"randomdur", 0xBC, {O::U8}},
        {"add_chtempo", 0xBD, {O::Byte}},
        {"tablefreq", 0xBF, {O::U8, O::U8}},
        {"rhythm", 0xC1, {O::Instrument, O::Instrument, O::Instrument,
                          O::U8, O::U8, O::U8, O::U8, O::U8, O::U8}},
        {"drums", 0xC2, {O::U8}},
        {"rhythmoff", 0xC3, {}},
        {"drumlevel_b", 0xC4, {O::U8, O::U8}},
        {"drumlevel_add", 0xC5, {O::U8, O::U8}},
        {"drumlevel_a", 0xC6, {O::U8, O::U8}},
        {"trigger", 0xC7, {O::U8}},
        {"chtempo_follow", 0xC8, {O::U8}},
        {"skip", 0xC9, {O::U8, O::U8}},
    };
    return table;
}

// Null means only that the table has no such row: note names, note and bytes are not in it and are
// handled by the callers.
const Mnemonic* findMnemonic(const std::string& name) {
    for (const auto& m : mnemonics())
        if (name == m.name)
            return &m;
    return nullptr;
}

std::size_t operandBytes(Operand kind) {
    switch (kind) {
    case Operand::Relative:
    case Operand::Address:
    case Operand::StepBE:
    case Operand::Mask16:
        return 2;
    default:
        return 1;
    }
}

std::size_t eventBytes(const Mnemonic& m) {
    // stop takes 1 + 1 = 2 bytes with its padding, regseq 1 + 3 + 2 = 6.
    std::size_t size = 1 + (m.padded ? 1 : 0);
    for (auto kind : m.operands)
        size += operandBytes(kind);
    return size;
}

// ---------------------------------------------------------------------------------------
// Notes: a letter, an optional sharp or flat, an octave digit.

std::optional<int> parseNoteName(const std::string& text) {
    // Indexed by the letter's distance from A. Octaves start at C, which is why A and B hold the
    // highest values.
    static constexpr std::array<int, 7> semitoneOf{9, 11, 0, 2, 4, 5, 7};   // A B C D E F G
    if (text.size() < 2 || text.size() > 3 || text[0] < 'A' || text[0] > 'G')
        return std::nullopt;
    int semitone = semitoneOf[static_cast<std::size_t>(text[0] - 'A')];
    std::size_t pos = 1;
    if (text[pos] == '#' || text[pos] == 'b') {
        semitone += text[pos] == '#' ? 1 : -1;
        ++pos;
    }
    if (pos + 1 != text.size() || !std::isdigit(static_cast<unsigned char>(text[pos])))
        return std::nullopt;
    // The accidental is part of the pitch before octave and semitone are split again, so it can
    // cross an octave: Cb4 is 48 - 1 = 47 and becomes 0x3B, B#2 is 24 + 12 = 36 and becomes 0x30.
    const int pitch = (text[pos] - '0') * 12 + semitone;
    // Cb0 would be -1 and B#7 would be 96, both outside the eight octaves.
    if (pitch < 0 || pitch >= 8 * 12)
        return std::nullopt;
    // The octave goes into the high four bits and the semitone into the low four: pitch 48, C4,
    // gives 0x40.
    return (pitch / 12) << 4 | (pitch % 12);
}

// Accepts more than parseNoteName does, C8 for instance, so that callers can report a bad note
// name instead of an unknown mnemonic or symbol. H9 fails the letter test and is not taken for a
// note.
bool looksLikeNote(const std::string& text) {
    return !text.empty() && text[0] >= 'A' && text[0] <= 'G' && text.size() <= 3 &&
           std::isdigit(static_cast<unsigned char>(text.back()));
}

// ---------------------------------------------------------------------------------------
// Symbols and expressions.

enum class SymbolKind { Constant, Label, Program, Instrument };

// The value is a number for programs and instruments, the evaluated value for constants, and for
// labels an offset in the sound data that stays 0 until layOut sets it.
struct Symbol {
    SymbolKind kind;
    long value = 0;
    Location loc;
};

// All kinds of names share one map, so a label can't reuse the name of a program, an instrument or
// a constant, the built-in drum names included.
class SymbolTable {
public:
    SymbolTable() {
        // Drum bits of the rhythm section, as the drum opcodes take them.
        for (const auto& [name, bit] : {std::pair{"hh", 0x01}, {"cy", 0x02}, {"tt", 0x04},
                                        {"sd", 0x08}, {"bd", 0x10}})
            symbols.emplace(name, Symbol{SymbolKind::Constant, bit, {"<built-in>", 0}});
    }

    void define(const std::string& name, SymbolKind kind, long value, const Location& loc) {
        if (auto it = symbols.find(name); it != symbols.end())
            fail(loc, "'" + name + "' is already defined at " + where(it->second.loc));
        symbols.emplace(name, Symbol{kind, value, loc});
    }
    // layOut calls this only with names that define has entered before; at would throw for an
    // unknown one.
    void setValue(const std::string& name, long value) { symbols.at(name).value = value; }
    const Symbol* find(const std::string& name) const {
        auto it = symbols.find(name);
        return it == symbols.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, Symbol> symbols;
};

bool isIdentStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
// The dot is allowed inside a name but not at its start, where it marks a directive.
bool isIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}

// Integer expressions without blanks: numbers (decimal, 0x hex, 0b binary), names, the
// operators | & << >> + - * / % and parentheses, with the usual precedence.
class Expression {
public:
    // Keeps references to the text, the table and the location, so the object must not outlive
    // them; its callers evaluate it at once. nameNoun only serves the message for an undefined
    // name, as in "undefined label 'nowhere'".
    Expression(const std::string& text, const SymbolTable& symbols, const Location& loc,
               const char* nameNoun)
        : text(text), symbols(symbols), loc(loc), nameNoun(nameNoun) {}

    // Starts with the loosest operator and has to use up the whole text. Whatever is left over,
    // such as the bracket in "3)", makes it a bad expression.
    long evaluate() {
        if (text.empty())
            fail(loc, "missing operand");
        const long value = parseOr();
        if (pos != text.size())
            fail(loc, "bad expression '" + text + "'");
        return value;
    }

private:
    // Moves on only when op matches, so callers can try one operator after another at the same
    // place.
    bool accept(const char* op) {
        const std::string s(op);
        if (text.compare(pos, s.size(), s) != 0)
            return false;
        pos += s.size();
        return true;
    }
    // Each level takes its operands from the next tighter one, which gives the precedence, and
    // loops, which groups from the left: 10-3-2 is 5. In 1|2+4*2 this level sees 1 and 10 and
    // returns 11. parsePrimary comes back here for parentheses.
    long parseOr() {
        long v = parseAnd();
        while (pos < text.size() && text[pos] == '|') {
            ++pos;
            v |= parseAnd();
        }
        return v;
    }
    long parseAnd() {
        long v = parseShift();
        while (pos < text.size() && text[pos] == '&') {
            ++pos;
            v &= parseShift();
        }
        return v;
    }
    // Shifts bind looser than sums, as in C++: 1<<2+1 is 1<<3 = 8.
    long parseShift() {
        long v = parseSum();
        for (;;) {
            if (accept("<<"))
                v <<= parseSum();
            else if (accept(">>"))
                v >>= parseSum();
            else
                return v;
        }
    }
    long parseSum() {
        long v = parseProduct();
        for (;;) {
            if (accept("+"))
                v += parseProduct();
            else if (accept("-"))
                v -= parseProduct();
            else
                return v;
        }
    }
    long parseProduct() {
        long v = parseUnary();
        for (;;) {
            const char op = pos < text.size() ? text[pos] : '\0';
            if (op != '*' && op != '/' && op != '%')
                return v;
            ++pos;
            const long rhs = parseUnary();
            if (op == '*') {
                v *= rhs;
            } else {
                // Division and remainder by zero are both undefined in C++, so they must be caught
                // before the next statement.
                if (rhs == 0)
                    fail(loc, "division by zero in '" + text + "'");
                v = op == '/' ? v / rhs : v % rhs;
            }
        }
    }
    // Calls itself to take a run of signs, so 5--3 is read as 5 - (-3) = 8.
    long parseUnary() {
        if (accept("-"))
            return -parseUnary();
        if (accept("+"))
            return parseUnary();
        return parsePrimary();
    }
    long parsePrimary() {
        if (pos >= text.size())
            fail(loc, "bad expression '" + text + "'");
        if (text[pos] == '(') {
            ++pos;
            const long v = parseOr();
            if (!accept(")"))
                fail(loc, "missing ')' in '" + text + "'");
            return v;
        }
        if (std::isdigit(static_cast<unsigned char>(text[pos])))
            return parseNumber();
        if (isIdentStart(text[pos])) {
            const std::size_t start = pos;
            while (pos < text.size() && isIdentChar(text[pos]))
                ++pos;
            const std::string name = text.substr(start, pos - start);
            const Symbol* symbol = symbols.find(name);
            if (!symbol)
                fail(loc, std::string("undefined ") + nameNoun + " '" + name + "'");
            return symbol->value;
        }
        fail(loc, "bad expression '" + text + "'");
    }
    long parseNumber() {
        int base = 10;
        if (text.compare(pos, 2, "0x") == 0 || text.compare(pos, 2, "0X") == 0)
            base = 16;
        else if (text.compare(pos, 2, "0b") == 0 || text.compare(pos, 2, "0B") == 0)
            base = 2;
        // Steps over the prefix. If no digit follows, pos stays at start and the number is refused
        // below.
        if (base != 10)
            pos += 2;
        const std::size_t start = pos;
        long v = 0;
        while (pos < text.size() && std::isxdigit(static_cast<unsigned char>(text[pos]))) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[pos])));
            const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'a' + 10;
            // Leaves a digit too high for the base unread. In 12ab or 0b102 that character then
            // stands directly behind the number and makes it a bad number.
            if (digit >= base)
                break;
            v = v * base + digit;
            if (v > 0xFFFFFFFFL)
                fail(loc, "number too large in '" + text + "'");
            ++pos;
        }
        if (pos == start || (pos < text.size() && isIdentChar(text[pos])))
            fail(loc, "bad number in '" + text + "'");
        return v;
    }

    const std::string& text;
    const SymbolTable& symbols;
    const Location& loc;
    const char* nameNoun;
    std::size_t pos = 0;
};

// ---------------------------------------------------------------------------------------
// Source lines.

struct Statement {
    Location loc;
    std::string op;
    // Kept as text and not as values, because operands may name labels, programs and instruments
    // that are defined further down.
    std::vector<std::string> args;
    std::vector<std::string> labels;   // labels that name this statement's first byte
};

enum class BlockKind { Program, Block, Instrument };

// number stays -1 for a .block, and for an unnumbered instrument until a free one is picked.
// Instruments use record, the other two kinds use body and trailingLabels. offset is filled in by
// layOut and counts from the start of the sound data.
struct Block {
    BlockKind kind;
    Location loc;
    std::string name;
    int number = -1;
    int channel = 0;
    int priority = 0;
    std::vector<Statement> body;
    std::vector<std::string> trailingLabels;   // labels after the last statement
    std::array<std::uint8_t, 11> record{};
    std::size_t offset = 0;
};

struct TrackEntry {
    Location loc;
    int index;
    // The name or number as written. emit looks it up, so a .track may come before the .program it
    // refers to.
    std::string program;
};

// Splits a line into words at blanks and commas; a quoted string is one word (quotes kept).
std::vector<std::string> splitWords(const std::string& line, const Location& loc) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        // Commas count as blanks, so operands may be separated by either. For the same reason an
        // expression can't contain blanks: "Q / 2" would be three words.
        if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
            ++i;
            continue;
        }
        // The rest of the line is a comment. A semicolon inside quotes never gets here, because a
        // string is taken as a whole.
        if (c == ';')
            break;
        std::size_t end = i;
        if (c == '"') {
            end = line.find('"', i + 1);
            if (end == std::string::npos)
                fail(loc, "unterminated string");
            ++end;
        } else {
            while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end])) &&
                   line[end] != ',' && line[end] != ';')
                ++end;
        }
        words.push_back(line.substr(i, end - i));
        i = end;
    }
    return words;
}

bool isIdentifier(const std::string& s) {
    if (s.empty() || !isIdentStart(s[0]))
        return false;
    for (char c : s)
        if (!isIdentChar(c))
            return false;
    return true;
}

// Operator fields of a named instrument line ("modulator mult=1 level=20 ...").
struct OperatorFields {
    // Fields that the source leaves out stay 0.
    int am = 0, vib = 0, egtype = 0, ksr = 0, mult = 0;
    int ksl = 0, level = 0, attack = 0, decay = 0, sustain = 0, release = 0, wave = 0;
};

// Holds the state of a single compilation and is used once, as run clears nothing before it
// starts. The loader is kept by reference and must stay alive until run returns.
class Compilation {
public:
    explicit Compilation(const AdlCompiler::SourceLoader& loader) : loader(loader) {}

    AdlCompiler::Result run(const std::string& text, const std::string& name) {
        parseText(text, name, 0);
        // Closes the last block, which no later directive does. layOut has to wait until all text
        // is parsed, because labels may be used before they are defined, and emit needs the
        // offsets that layOut sets.
        finishBlock();
        layOut();
        return emit();
    }

private:
    // --- parsing ---------------------------------------------------------------------

    void parseText(const std::string& text, const std::string& name, int depth) {
        // The state of the parser lies in members and not in this call, so an included text
        // continues the block that was open at its .include.
        std::istringstream in(text);
        std::string line;
        Location loc{name, 0};
        while (std::getline(in, line)) {
            ++loc.line;
            // readSourceFile reads in binary mode, so a line ended by CR LF still has its CR here.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            parseLine(splitWords(line, loc), loc, depth);
        }
    }

    void parseLine(std::vector<std::string> words, const Location& loc, int depth) {
        // Labels may stand before a statement or on lines of their own. They wait in pendingLabels
        // until addStatement ties them to the next statement or finishBlock to the end of the
        // block.
        while (!words.empty() && words.front().size() > 1 && words.front().back() == ':') {
            const std::string label = words.front().substr(0, words.front().size() - 1);
            if (!isIdentifier(label))
                fail(loc, "bad label name '" + label + "'");
            if (!current || current->kind == BlockKind::Instrument)
                fail(loc, "label '" + label + "' outside of a .program or .block");
            // The 0 only holds the place until layOut knows the offset. Defining the name now
            // reports a duplicate at the line where it occurs.
            symbols.define(label, SymbolKind::Label, 0, loc);
            pendingLabels.push_back(label);
            words.erase(words.begin());
        }
        if (words.empty())
            return;
        const std::string& head = words.front();
        // Comes before the test for an open block, since directives are allowed outside of one.
        if (head[0] == '.') {
            directive(words, loc, depth);
            return;
        }
        if (!current)
            fail(loc, "statement outside of a .program, .block or .instrument");
        if (current->kind == BlockKind::Instrument) {
            instrumentField(words, loc);
            return;
        }
        // Several statements may share a line; each takes its fixed number of operands.
        for (std::size_t i = 0; i < words.size();) {
            const std::string& op = words[i];
            const Mnemonic* m = findMnemonic(op);
            // The count comes from the mnemonic and not from the commas, so a surplus operand is
            // read as the next statement: in "instr 3, 4" the 4 is reported as an unknown
            // mnemonic. bytes has no fixed count and takes the rest of the line.
            std::size_t count = 0;
            if (m)
                count = m->operands.size();
            else if (op == "note")
                count = 2;
            else if (op == "bytes")
                count = words.size() - i - 1;
            else if (looksLikeNote(op) && !parseNoteName(op))
                fail(loc, "bad note name '" + op + "'");
            else if (parseNoteName(op))
                count = 1;
            else
                fail(loc, "unknown mnemonic '" + op + "'");
            if (i + 1 + count > words.size()) {
                if (parseNoteName(op))
                    fail(loc, "'" + op + "' has no duration");
                fail(loc, "'" + op + "' takes " + std::to_string(count) + " operand(s), got " +
                              std::to_string(words.size() - i - 1));
            }
            addStatement(loc, op, {words.begin() + static_cast<long>(i) + 1,
                                   words.begin() + static_cast<long>(i + 1 + count)});
            i += 1 + count;
        }
    }

    void addStatement(const Location& loc, const std::string& op, std::vector<std::string> args) {
        Statement st{loc, op, std::move(args), std::move(pendingLabels)};
        // A vector that was moved from has no guaranteed content, so it is emptied before further
        // labels are added.
        pendingLabels.clear();
        if (op == "bytes" && st.args.empty())
            fail(loc, "'bytes' needs at least one byte");
        current->body.push_back(std::move(st));
    }

    void expectWords(const std::vector<std::string>& words, std::size_t min, std::size_t max,
                     const Location& loc, const char* usage) {
        if (words.size() < min || words.size() > max)
            fail(loc, std::string("usage: ") + usage);
    }

    // Evaluates during parsing, so a name must be defined above the line that uses it. Directives
    // and instrument fields go through here; the operands of statements wait for emit.
    long evaluateNow(const std::string& text, const Location& loc) const {
        return Expression(text, symbols, loc, "symbol").evaluate();
    }

    // what names the value in the message, as in "level 64 out of range 0..63".
    long evaluateInRange(const std::string& text, const Location& loc, long lo, long hi, const char* what) const {
        const long v = evaluateNow(text, loc);
        if (v < lo || v > hi)
            fail(loc, std::string(what) + " " + std::to_string(v) + " out of range " + std::to_string(lo) +
                          ".." + std::to_string(hi));
        return v;
    }

    void directive(const std::vector<std::string>& words, const Location& loc, int depth) {
        const std::string& d = words[0];
        if (d == ".include") {
            expectWords(words, 2, 2, loc, ".include \"file\"");
            const std::string& quoted = words[1];
            if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
                fail(loc, "the file name of .include must be quoted");
            if (depth >= maxIncludeDepth)
                fail(loc, "includes nested too deeply");
            // The name is relative to the including file: "lib.adlinc" in songs/a.adls is loaded
            // as songs/lib.adlinc.
            const auto path = std::filesystem::path(loc.file).parent_path() / quoted.substr(1, quoted.size() - 2);
            std::string text;
            // Only the loading is inside the try. A failure to load is reported at the .include,
            // while errors in the included text keep their own file and line.
            try {
                text = loader(path);
            } catch (const std::exception& e) {
                fail(loc, std::string("cannot include: ") + e.what());
            }
            parseText(text, path.generic_string(), depth + 1);
            return;
        }
        if (d == ".define") {
            expectWords(words, 3, 3, loc, ".define NAME VALUE");
            if (!isIdentifier(words[1]))
                fail(loc, "bad name '" + words[1] + "'");
            symbols.define(words[1], SymbolKind::Constant, evaluateNow(words[2], loc), loc);
            return;
        }
        if (d == ".track") {
            expectWords(words, 3, 3, loc, ".track INDEX PROGRAM");
            const int index = static_cast<int>(evaluateInRange(words[1], loc, 0, trackCount - 1, "track"));
            for (const auto& t : tracks)
                if (t.index == index)
                    fail(loc, "track " + std::to_string(index) + " is already set at " + where(t.loc));
            tracks.push_back({loc, index, words[2]});
            return;
        }
        if (d == ".program" || d == ".block" || d == ".instrument") {
            // Settles the warning and the trailing labels of the previous block while current
            // still points at it.
            finishBlock();
            auto block = std::make_unique<Block>();
            block->loc = loc;
            if (words.size() < 2 || !isIdentifier(words[1]))
                fail(loc, "'" + d + "' needs a name");
            block->name = words[1];
            if (d == ".program") {
                expectWords(words, 5, 5, loc, ".program NAME NUMBER CHANNEL PRIORITY");
                block->kind = BlockKind::Program;
                block->number = static_cast<int>(evaluateInRange(words[2], loc, 0, programCount - 1, "program number"));
                block->channel = static_cast<int>(evaluateInRange(words[3], loc, 0, 9, "channel"));
                block->priority = static_cast<int>(evaluateInRange(words[4], loc, 0, 255, "priority"));
                // Numbers and names are claimed separately, since two programs with different
                // names can still clash in their number.
                claimNumber(programsByNumber, block->number, "program", *block);
                symbols.define(block->name, SymbolKind::Program, block->number, loc);
            } else if (d == ".block") {
                expectWords(words, 2, 2, loc, ".block NAME");
                block->kind = BlockKind::Block;
                // The name of a .block is a label for its first byte, so call and regseq can refer
                // to it.
                symbols.define(block->name, SymbolKind::Label, 0, loc);
            } else {
                block->kind = BlockKind::Instrument;
                // first is the index of the first record byte. Two words give only a name, 3 a
                // name and a number, 13 a name and the bytes, 14 all of them.
                std::size_t first = 2;
                if (words.size() == 3 || words.size() == 14) {
                    block->number = static_cast<int>(evaluateInRange(words[2], loc, 0, instrumentCount - 1, "instrument number"));
                    first = 3;
                } else if (words.size() != 2 && words.size() != 13) {
                    fail(loc, "usage: .instrument NAME [NUMBER] [11 bytes]");
                }
                if (block->number < 0) {
                    // Picks the lowest number free so far. A later instrument that asks for that
                    // same number is refused, so instruments with fixed numbers have to come first
                    // to keep them.
                    block->number = 0;
                    while (instrumentsByNumber.count(block->number))
                        ++block->number;
                    if (block->number >= instrumentCount)
                        fail(loc, "more than 250 instruments");
                }
                claimNumber(instrumentsByNumber, block->number, "instrument", *block);
                symbols.define(block->name, SymbolKind::Instrument, block->number, loc);
                if (words.size() > first) {
                    for (std::size_t i = 0; i < 11; ++i)
                        block->record[i] = static_cast<std::uint8_t>(evaluateInRange(words[first + i], loc, 0, 255, "byte"));
                } else {
                    // No bytes were given, so the field lines that follow make up the record. The
                    // fields are members of the compilation and would carry over from the previous
                    // instrument if they were not reset.
                    fieldsGiven = true;
                    modulator = carrier = OperatorFields{};
                    feedback = additive = 0;
                }
            }
            // current stays valid while blocks grows, because the vector moves the owning pointers
            // and not the Block objects. The pointers kept by claimNumber rely on this too.
            current = block.get();
            blocks.push_back(std::move(block));
            return;
        }
        fail(loc, "unknown directive '" + d + "'");
    }

    void claimNumber(std::map<int, const Block*>& used, int number, const char* what, const Block& block) {
        if (auto it = used.find(number); it != used.end())
            fail(block.loc, std::string(what) + " number " + std::to_string(number) + " of '" + block.name +
                                "' is already used by '" + it->second->name + "' at " + where(it->second->loc));
        used.emplace(number, &block);
    }

    void instrumentField(const std::vector<std::string>& words, const Location& loc) {
        // The bytes and the field lines exclude each other: a field line would replace the whole
        // record with one made from the fields.
        if (!fieldsGiven)
            fail(loc, "instrument '" + current->name + "' already has its 11 bytes");
        const std::string& head = words[0];
        if (head == "feedback" || head == "connection") {
            expectWords(words, 2, 2, loc, "feedback 0..7 | connection fm|additive");
            if (head == "feedback")
                feedback = static_cast<int>(evaluateInRange(words[1], loc, 0, 7, "feedback"));
            else if (words[1] == "fm" || words[1] == "additive")
                additive = words[1] == "additive";
            else
                fail(loc, "connection is 'fm' or 'additive', not '" + words[1] + "'");
            // The record is built anew after each field line, so it is up to date whatever their
            // order and needs no closing step.
            current->record = instrumentRecord();
            return;
        }
        if (head != "modulator" && head != "carrier")
            fail(loc, "unknown instrument field '" + head + "' (modulator, carrier, feedback, connection)");
        // A reference, so the values land in the members and an operator may be spread over
        // several lines. A field given twice keeps the later value.
        OperatorFields& op = head == "modulator" ? modulator : carrier;
        for (std::size_t i = 1; i < words.size(); ++i) {
            const auto eq = words[i].find('=');
            if (eq == std::string::npos)
                fail(loc, "expected field=value, got '" + words[i] + "'");
            const std::string key = words[i].substr(0, eq);
            const std::string value = words[i].substr(eq + 1);
            // max is the largest value that fits the bits which instrumentRecord reserves for the
            // field, so a value can't spill into its neighbour.
            struct Field { const char* name; int OperatorFields::*member; int max; };
            static constexpr Field fields[] = {
                {"am", &OperatorFields::am, 1},         {"vib", &OperatorFields::vib, 1},
                {"egtype", &OperatorFields::egtype, 1}, {"ksr", &OperatorFields::ksr, 1},
                {"mult", &OperatorFields::mult, 15},    {"ksl", &OperatorFields::ksl, 3},
                {"level", &OperatorFields::level, 63},  {"attack", &OperatorFields::attack, 15},
                {"decay", &OperatorFields::decay, 15},  {"sustain", &OperatorFields::sustain, 15},
                {"release", &OperatorFields::release, 15}, {"wave", &OperatorFields::wave, 3},
            };
            const Field* field = nullptr;
            for (const auto& f : fields)
                if (key == f.name)
                    field = &f;
            if (!field)
                fail(loc, "unknown operator field '" + key + "'");
            op.*(field->member) = static_cast<int>(evaluateInRange(value, loc, 0, field->max, key.c_str()));
        }
        current->record = instrumentRecord();
    }

    std::array<std::uint8_t, 11> instrumentRecord() const {
        // With am, vib, egtype and ksr all 1 and mult=2 this gives 0xF2.
        auto character = [](const OperatorFields& f) {
            return static_cast<std::uint8_t>(f.am << 7 | f.vib << 6 | f.egtype << 5 | f.ksr << 4 | f.mult);
        };
        auto level = [](const OperatorFields& f) { return static_cast<std::uint8_t>(f.ksl << 6 | f.level); };
        auto envelope1 = [](const OperatorFields& f) { return static_cast<std::uint8_t>(f.attack << 4 | f.decay); };
        auto envelope2 = [](const OperatorFields& f) { return static_cast<std::uint8_t>(f.sustain << 4 | f.release); };
        // Modulator and carrier take turns, except for the byte they share at index 2: feedback 5
        // with an additive connection gives 5 << 1 | 1 = 0x0B. In the level bytes, ksl=2 and
        // level=20 give 0x80 | 0x14 = 0x94.
        return {character(modulator), character(carrier), static_cast<std::uint8_t>(feedback << 1 | additive),
                static_cast<std::uint8_t>(modulator.wave), static_cast<std::uint8_t>(carrier.wave),
                level(modulator), level(carrier), envelope1(modulator), envelope1(carrier),
                envelope2(modulator), envelope2(carrier)};
    }

    void finishBlock() {
        // Labels without a statement behind them name the end of the block, one past its last
        // byte.
        if (current && !pendingLabels.empty()) {
            current->trailingLabels = std::move(pendingLabels);
            pendingLabels.clear();
        }
        if (current && current->kind == BlockKind::Program) {
            // Only programs are tested, and only by their last statement. A missing end is a
            // warning and doesn't stop the compilation.
            static const std::set<std::string> ends{"stop", "jump", "return"};
            if (current->body.empty() || !ends.count(current->body.back().op))
                warnings.push_back(where(current->loc) + ": program '" + current->name +
                                   "' does not end with stop, jump or return");
        }
        current = nullptr;
        fieldsGiven = false;
    }

    // --- layout and emission ---------------------------------------------------------

    static std::size_t statementBytes(const Statement& st) {
        // Must give the length that statementCode later produces, without evaluating operands
        // whose labels are still unknown. This works because the size of an operand depends on its
        // kind and not on its value.
        if (st.op == "bytes")
            return st.args.size();
        if (const Mnemonic* m = findMnemonic(st.op))
            return eventBytes(*m);
        return 2;   // a note or a rest given in a note line
    }

    void layOut() {
        // Offsets count from the start of the offset table, so the first block lies right behind
        // it.
        std::size_t offset = AdlBuilder::tableBytes;
        for (auto& block : blocks) {
            block->offset = offset;
            if (block->kind == BlockKind::Block)
                symbols.setValue(block->name, static_cast<long>(offset));
            if (block->kind == BlockKind::Instrument) {
                offset += block->record.size();
            } else {
                // Channel and priority stand before a program's code, so a label on its first
                // statement is block->offset + 2. emit adds the same 2 when it encodes.
                if (block->kind == BlockKind::Program)
                    offset += 2;
                for (const auto& st : block->body) {
                    for (const auto& label : st.labels)
                        symbols.setValue(label, static_cast<long>(offset));
                    offset += statementBytes(st);
                }
                for (const auto& label : block->trailingLabels)
                    symbols.setValue(label, static_cast<long>(offset));
            }
            // Tested after each block, so the message names the one that crosses the limit.
            if (offset > soundDataLimit)
                fail(block->loc, "sound data grows to " + std::to_string(offset) + " bytes with '" + block->name +
                                     "', over the limit of 65535");
        }
    }

    // A bare name given where a label, program or instrument belongs must be one.
    void checkSymbolKind(const std::string& text, const Location& loc, SymbolKind expected, const char* noun) const {
        // An expression such as p+1 passes without a check of its kinds, and an undefined name is
        // left to Expression, whose message says what was expected.
        if (!isIdentifier(text))
            return;
        if (const Symbol* symbol = symbols.find(text); symbol && symbol->kind != expected)
            fail(loc, "'" + text + "' is not " + noun);
    }

    long operandValue(const std::string& text, const Location& loc, Operand kind) const {
        switch (kind) {
        case Operand::Note:
            // Comes before the lookup of symbols, because a note name such as C4 is a valid
            // identifier too and would be reported as undefined.
            if (looksLikeNote(text)) {
                if (auto note = parseNoteName(text))
                    return *note;
                fail(loc, "bad note name '" + text + "'");
            }
            return Expression(text, symbols, loc, "symbol").evaluate();
        // Gives the label's offset as it is; emitOperand makes a distance of it.
        case Operand::Relative:
            checkSymbolKind(text, loc, SymbolKind::Label, "a label");
            return Expression(text, symbols, loc, "label").evaluate();
        case Operand::Address:
            checkSymbolKind(text, loc, SymbolKind::Label, "a label");
            return Expression(text, symbols, loc, "label").evaluate();
        case Operand::Program:
        case Operand::StartProgram:
            checkSymbolKind(text, loc, SymbolKind::Program, "a program");
            return Expression(text, symbols, loc, "program").evaluate();
        case Operand::Instrument:
            checkSymbolKind(text, loc, SymbolKind::Instrument, "an instrument");
            return Expression(text, symbols, loc, "instrument").evaluate();
        default:
            return Expression(text, symbols, loc, "symbol").evaluate();
        }
    }

    static void checkRange(long v, long lo, long hi, const Location& loc, const char* what) {
        if (v < lo || v > hi)
            fail(loc, std::string(what) + " " + std::to_string(v) + " out of range " + std::to_string(lo) + ".." +
                          std::to_string(hi));
    }

    void emitOperand(Bytes& out, const Statement& st, std::size_t i, Operand kind, std::size_t eventStart,
                     std::size_t eventSize) const {
        const long v = operandValue(st.args[i], st.loc, kind);
        // Keeps the low 8 bits, so negative values are stored in two's complement: -10 becomes
        // 0xF6.
        auto push = [&](long b) { out.push_back(static_cast<std::uint8_t>(b & 0xFF)); };
        switch (kind) {
        case Operand::U8: checkRange(v, 0, 255, st.loc, "operand"); push(v); break;
        case Operand::S8: checkRange(v, -128, 127, st.loc, "operand"); push(v); break;
        case Operand::Byte: checkRange(v, -128, 255, st.loc, "operand"); push(v); break;
        case Operand::Channel: checkRange(v, 0, 9, st.loc, "channel"); push(v); break;
        case Operand::Program: checkRange(v, 0, programCount - 1, st.loc, "program"); push(v); break;
        case Operand::StartProgram:
            // 255 lies beyond the program numbers, so the range check would refuse it.
            if (v != 0xFF)
                checkRange(v, 0, programCount - 1, st.loc, "program");
            push(v);
            break;
        case Operand::Instrument: checkRange(v, 0, instrumentCount - 1, st.loc, "instrument"); push(v); break;
        case Operand::Note: checkRange(v, 0, 127, st.loc, "note"); push(v); break;
        case Operand::Relative: {
            // Counts from the byte behind the event. A 3-byte jump at 1010 to a label at 1005
            // gives 1005 - 1013 = -8, stored as F8 FF. A plain number as operand is likewise taken
            // as an offset in the sound data and not as a distance.
            const long distance = v - static_cast<long>(eventStart + eventSize);
            checkRange(distance, -32768, 32767, st.loc, "jump distance");
            push(distance);
            push(distance >> 8);
            break;
        }
        case Operand::Address:
            checkRange(v, 0, 0xFFFF, st.loc, "address");
            push(v);
            push(v >> 8);
            break;
        case Operand::StepBE:
            checkRange(v, -32768, 32767, st.loc, "step");
            // High byte first, the reverse of Relative and Address: -16 is 0xFFF0 and is stored as
            // FF F0.
            push(v >> 8);
            push(v);
            break;
        case Operand::Mask16:
            checkRange(v, 0, 0xFFFF, st.loc, "mask");
            push(v >> 8);
            push(v);
            break;
        }
    }

    // offset is the place of the statement's first byte in the sound data; only relative operands
    // make use of it.
    Bytes statementCode(const Statement& st, std::size_t offset) const {
        Bytes out;
        if (st.op == "bytes") {
            for (const auto& arg : st.args) {
                const long v = operandValue(arg, st.loc, Operand::U8);
                // Negative numbers are refused here, unlike in operands of the kinds S8 and Byte.
                checkRange(v, 0, 255, st.loc, "byte");
                out.push_back(static_cast<std::uint8_t>(v));
            }
            return out;
        }
        if (const Mnemonic* m = findMnemonic(st.op)) {
            out.push_back(m->opcode);
            // Each operand is given the start and the size of the whole event, because a relative
            // one is measured from the event's end.
            for (std::size_t i = 0; i < m->operands.size(); ++i)
                emitOperand(out, st, i, m->operands[i], offset, eventBytes(*m));
            if (m->padded)
                out.push_back(0);
            return out;
        }
        // A note, by name or as "note BYTE DURATION".
        std::size_t durationArg = 0;
        if (st.op == "note") {
            emitOperand(out, st, 0, Operand::Note, offset, 2);
            durationArg = 1;
        } else {
            // Can be dereferenced without a test, because parseLine lets through only mnemonics,
            // note, bytes and words that parse as notes.
            out.push_back(*parseNoteName(st.op));
        }
        emitOperand(out, st, durationArg, Operand::U8, offset, 2);
        return out;
    }

    AdlCompiler::Result emit() {
        AdlBuilder builder;
        // The builder has to receive the blocks in the order in which layOut walked them, or they
        // end up at other offsets.
        for (const auto& block : blocks) {
            std::uint16_t at = 0;
            if (block->kind == BlockKind::Instrument) {
                at = builder.instrument(block->number, block->record);
            } else {
                Bytes code;
                // code holds no header, since the builder is given channel and priority as
                // arguments, but offset has to step over their 2 bytes for distances to come out
                // right.
                std::size_t offset = block->offset + (block->kind == BlockKind::Program ? 2 : 0);
                for (const auto& st : block->body) {
                    const Bytes bytes = statementCode(st, offset);
                    offset += bytes.size();
                    code.insert(code.end(), bytes.begin(), bytes.end());
                }
                at = block->kind == BlockKind::Program
                         ? builder.program(block->number, static_cast<std::uint8_t>(block->channel),
                                           static_cast<std::uint8_t>(block->priority), code)
                         : builder.data(code);
            }
            // Labels are already encoded with the offsets from layOut, so a block placed anywhere
            // else would leave them pointing at the wrong bytes.
            if (at != block->offset)
                fail(block->loc, "internal error: block laid out at " + std::to_string(block->offset) +
                                     " but placed at " + std::to_string(at));
        }
        for (const auto& t : tracks) {
            // A bare name must be that of a program. A number or an expression is accepted too,
            // and is then looked up among the blocks by program number.
            checkSymbolKind(t.program, t.loc, SymbolKind::Program, "a program");
            const long program = Expression(t.program, symbols, t.loc, "program").evaluate();
            checkRange(program, 0, programCount - 1, t.loc, "program");
            const Block* block = nullptr;
            for (const auto& b : blocks)
                if (b->kind == BlockKind::Program && b->number == program)
                    block = b.get();
            if (!block)
                fail(t.loc, "track " + std::to_string(t.index) + " names program " + std::to_string(program) +
                                ", which is not defined");
            // The track is still entered in the table; another channel only brings a warning.
            if (block->channel != 9)
                warnings.push_back(where(t.loc) + ": track " + std::to_string(t.index) + " starts '" + block->name +
                                   "' on channel " + std::to_string(block->channel) +
                                   "; the player rewrites its priority and its first operand when it starts it");
            builder.track(t.index, static_cast<std::uint8_t>(program));
        }
        return {builder.file(), warnings};
    }

    const AdlCompiler::SourceLoader& loader;
    SymbolTable symbols;
    std::vector<std::unique_ptr<Block>> blocks;
    std::vector<TrackEntry> tracks;
    std::vector<std::string> warnings;
    // Point into the objects that blocks owns and serve to name the earlier owner when a number is
    // used twice.
    std::map<int, const Block*> programsByNumber, instrumentsByNumber;
    // The block that statements and labels are added to; null before the first one and after
    // finishBlock.
    Block* current = nullptr;
    std::vector<std::string> pendingLabels;
    // True from an .instrument line without bytes until its block ends, and false for an
    // instrument that brought its 11 bytes.
    bool fieldsGiven = false;
    OperatorFields modulator, carrier;
    int feedback = 0, additive = 0;
};

}   // namespace

AdlCompiler::AdlCompiler(SourceLoader loader) : loader(std::move(loader)) {}

AdlCompiler::Result AdlCompiler::compileFile(const std::filesystem::path& path) const {
    // The path serves as the name in messages and as the base from which relative includes are
    // found.
    return compile(loader(path), path.generic_string());
}

AdlCompiler::Result AdlCompiler::compile(const std::string& text, const std::string& name) const {
    // A new Compilation for each call means that nothing is left over from an earlier one, so a
    // compiler can be used repeatedly.
    return Compilation(loader).run(text, name);
}

std::string AdlCompiler::readSourceFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // When this function serves as the loader of an .include, the error is caught there and
    // reported again with the including line.
    if (!in)
        throw Error("cannot open " + path.generic_string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
