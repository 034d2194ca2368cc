/*
 * Turns the text of a register script into a list of timed writes and an end time. `parse` goes
 * through it line by line, lets the first command settle the form, and hands each line to that
 * form's parser. Both line parsers use the script's `end` as the current time: waits and jumps
 * move it on, and writes are stamped with it, so they come out in time order. The first word that
 * cannot be read ends the whole parse with an exception that names its line.
 */
#include "RegisterScript.h"

#include <cctype>
#include <sstream>
#include <stdexcept>

namespace register_script {

namespace {

[[noreturn]] void fail(int line, const std::string& what) {
    throw std::runtime_error("line " + std::to_string(line) + ": " + what);
}

// A whole number in `base` (hex may start with 0x), all of `word`, at most `limit`; a
// failure names `token`, which holds the word.
std::uint64_t number(const std::string& word, int base, std::uint64_t limit, int line, const char* what,
                     const std::string& token) {
    std::size_t used = 0;
    std::uint64_t value = 0;
    try {
        // stoull would skip blanks and take a sign, turning "-3" into a huge number, so the word
        // must begin with a digit.
        if (!word.empty() && std::isxdigit(static_cast<unsigned char>(word[0])))
            value = std::stoull(word, &used, base);
    } catch (const std::exception&) {
        // stoull throws for a number past 64 bits or a letter where a decimal digit is due; both
        // then fail below like other unreadable words.
        used = 0;
    }
    // Catches words read only in part: "3G" stops after one character, and so does "0x10" in base
    // 10.
    if (used == 0 || used != word.size())
        fail(line, "'" + token + "' is not " + what);
    if (value > limit)
        fail(line, "'" + token + "' is out of range for " + what);
    return value;
}

std::uint16_t registerNumber(const std::string& word, int line) {
    return static_cast<std::uint16_t>(number(word, 16, 0x1FF, line, "a register (hex, 0-1FF)", word));
}

std::uint8_t registerValue(const std::string& word, int line) {
    return static_cast<std::uint8_t>(number(word, 16, 0xFF, line, "a value (hex, 00-FF)", word));
}

// The samples of `token` from its `from`th character on.
std::uint64_t sampleCount(const std::string& token, std::size_t from, int line) {
    return number(token.substr(from), 10, UINT64_MAX / 4, line, "a number of samples", token);
}

std::string withoutComment(const std::string& line) {
    return line.substr(0, line.find('#'));
}

// A first command with none of these marks, such as "B0" or "wait", makes the script a log.
bool nativeToken(const std::string& token) {
    return token[0] == '@' || token[0] == '+' || token.find('=') != std::string::npos;
}

void parseNativeLine(const std::string& text, int line, Script& script) {
    std::istringstream tokens(text);
    std::string token;
    while (tokens >> token) {
        const auto equals = token.find('=');
        if (token[0] == '@') {
            const std::uint64_t at = sampleCount(token, 1, line);
            // Going to the current sample again is allowed. Only a step back is refused, as it
            // would break the time order of the writes.
            if (at < script.end)
                fail(line, "'" + token + "' goes back before sample " + std::to_string(script.end));
            script.end = at;
        } else if (token[0] == '+') {
            script.end += sampleCount(token, 1, line);
        } else if (equals != std::string::npos) {
            script.writes.push_back({script.end, registerNumber(token.substr(0, equals), line),
                                     registerValue(token.substr(equals + 1), line)});
        } else {
            fail(line, "'" + token + "' is none of @N, +N and RR=VV");
        }
    }
}

void parseLogLine(const std::string& text, int line, Script& script) {
    std::istringstream words(text);
    std::string first, second, extra;
    if (!(words >> first))
        return;
    // Exactly two words are needed, so a native token alone on a line, such as "@5", fails here.
    if (!(words >> second) || (words >> extra))
        fail(line, "expected '<reg> <value>' or 'wait <samples>'");
    if (first == "wait") {
        script.end += sampleCount(second, 0, line);
        return;
    }
    script.writes.push_back({script.end, registerNumber(first, line), registerValue(second, line)});
}

} // namespace

Script parse(const std::string& text) {
    Script script;
    bool formKnown = false;
    std::istringstream lines(text);
    std::string lineText;
    for (int line = 1; std::getline(lines, lineText); ++line) {
        const std::string command = withoutComment(lineText);
        std::istringstream first(command);
        std::string token;
        // Blank and comment lines leave the form open, but the loop still counts them, so line
        // numbers in messages match the file.
        if (!(first >> token))
            continue;
        if (!formKnown) {
            script.clock = nativeToken(token) ? Clock::native : Clock::log;
            formKnown = true;
        }
        if (script.clock == Clock::native)
            parseNativeLine(command, line, script);
        else
            parseLogLine(command, line, script);
    }
    return script;
}

Script parseNative(const std::string& text) {
    Script script = parse(text);
    // A script without commands passes, because its clock keeps the native default.
    if (script.clock != Clock::native && !script.writes.empty())
        throw std::runtime_error("not a script of native samples (@N, +N, RR=VV)");
    return script;
}

} // namespace register_script
