/*
 * Turns the text of command-line arguments into values: tracks, times, counts, rates and sets of
 * voices. The parse functions print nothing and return an empty optional, or for a track a
 * TrackChoice with a problem text, when they refuse. The read functions sit on top of them: they
 * store the value in the caller's variable, or report the refusal and return the exit status, so
 * an empty result from them means that the run goes on. readSharedOption() is the entry for
 * options that several commands share and passes them on to the voice or the render reader.
 */
#include "cli/CommandLineValues.h"

#include "cli/Help.h"
#include "console/ConsoleText.h"
#include "kestplay/DacFormat.hpp"
#include "kestplay/Files.hpp"
#include "kestplay/Tracks.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <cstdlib>
#include <numeric>
#include <utility>
#include <vector>

namespace {

// Lower case, blanks around it dropped and runs of blanks inside made one space: the form in
// which names are compared.
std::string folded(std::string_view text) {
    std::string result;
    // A blank is remembered and written just before the next character, so leading and trailing
    // ones vanish: "  Peace \t 3 " becomes "peace 3".
    bool blank = false;
    for (const char c : text) {
        if (c == ' ' || c == '\t') {
            blank = true;
            continue;
        }
        if (blank && !result.empty())
            result.push_back(' ');
        blank = false;
        // std::tolower is undefined for negative values, which a plain char can hold for bytes
        // above 127, hence the cast.
        result.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return result;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A whole decimal number below the number of rows, leading zeros allowed.
std::optional<std::size_t> rowNumber(std::string_view digits) {
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isDigit))
        return std::nullopt;
    std::size_t row = 0;
    for (const char c : digits) {
        row = row * 10 + static_cast<std::size_t>(c - '0');
        // Testing after each digit keeps row small, so a long run of digits cannot overflow. With
        // 32 tracks, "031" passes through 0 and 3 to 31, while "320" is refused at 32.
        if (row >= kestplay::trackCount())
            return std::nullopt;
    }
    return row;
}

// "16 menu", "16 - menu": the number `list` shows before a name, and the rest.
std::optional<std::pair<std::size_t, std::string_view>> numberedName(std::string_view text) {
    const std::size_t digits = std::find_if_not(text.begin(), text.end(), isDigit) - text.begin();
    const std::string_view rest = text.substr(digits);
    // The longer separator must be tried first: with " " first, "16 - menu" would leave "- menu"
    // as the name. The returned view points into `text`, which has to outlive it.
    for (const std::string_view separator : {" - ", " "}) {
        if (digits == 0 || rest.substr(0, separator.size()) != separator)
            continue;
        if (const auto row = rowNumber(text.substr(0, digits)))
            return std::pair{*row, rest.substr(separator.size())};
    }
    return std::nullopt;
}

std::string notATrack(std::string_view text) {
    return fmt::format("'{}' is not a track: give 0-{} or a name from 'kestplay list'.", kestplay::printableName(text),
                       kestplay::trackCount() - 1);
}

} // namespace

TrackChoice parseTrack(std::string_view text) {
    const std::string wanted = folded(text);
    // Digits alone are a row number and are not tried as the start of a name, so "99" is refused
    // here.
    if (!wanted.empty() && std::all_of(wanted.begin(), wanted.end(), isDigit)) {
        if (const auto row = rowNumber(wanted))
            return {row, {}};
        return {std::nullopt, notATrack(text)};
    }
    // With its number, the name must be that row's; without, any row's.
    std::optional<std::size_t> number;
    // `name` views `wanted` or a part of it. When numberedName() finds no valid number, as in "99
    // menu", the whole text is compared as a name.
    std::string_view name = wanted;
    if (const auto numbered = numberedName(wanted)) {
        number = numbered->first;
        name = numbered->second;
    }
    std::vector<std::size_t> starting;
    for (std::size_t row = 0; row < kestplay::trackCount(); ++row) {
        if (number && row != *number)
            continue;
        const std::string rowName = folded(kestplay::track(row).name);
        // A full match wins at once, even if earlier rows were collected as starting with the same
        // text. An empty name matches nothing, or it would be the start of all of them.
        if (!name.empty() && rowName == name)
            return {row, {}};
        if (!name.empty() && rowName.compare(0, name.size(), name) == 0)
            starting.push_back(row);
    }
    // A start of a name is accepted when a single row has it: "men" finds the Menu, while "peace"
    // fits several and their names go into the message.
    if (starting.size() == 1)
        return {starting.front(), {}};
    if (starting.empty())
        return {std::nullopt, notATrack(text)};
    std::string names;
    for (const std::size_t row : starting)
        names += fmt::format("{}{}", names.empty() ? "" : ", ", kestplay::track(row).name);
    return {std::nullopt, fmt::format("'{}' could be any of {}: give more of the name, or its number.",
                                      kestplay::printableName(text), names)};
}

// On a refusal `row` keeps its old value and the result is the exit status from usageError().
std::optional<int> readTrack(const char* text, std::size_t& row) {
    const TrackChoice choice = parseTrack(text);
    if (!choice.row)
        return usageError((choice.problem + "\n").c_str());
    row = *choice.row;
    return std::nullopt;
}

std::vector<std::size_t> everyRow() {
    std::vector<std::size_t> rows(kestplay::trackCount());
    std::iota(rows.begin(), rows.end(), std::size_t{0});
    return rows;
}

std::optional<double> parseSeconds(const char* text, bool positive, double most) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // The comparison is negated so that NaN, which strtod accepts as text, is refused too: it
    // fails both value > 0 and value >= 0. Infinity is stopped by `most`.
    if (end == text || *end != '\0' || !(positive ? value > 0 : value >= 0) || value > most)
        return std::nullopt;
    return value;
}

std::optional<long> parseWholeNumber(const char* text, long least, long most) {
    char* end = nullptr;
    // strtol reports overflow through errno and does not clear it on success, so an older error
    // would otherwise refuse a good number.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value < least || value > most)
        return std::nullopt;
    return value;
}

std::optional<int> parseLoopCount(const char* text) {
    if (const auto loops = parseWholeNumber(text, 0, mostLoops))
        return static_cast<int>(*loops);
    return std::nullopt;
}

std::optional<double> parseTime(const char* text, bool positive, double most) {
    const std::string_view time(text);
    const auto colon = time.find(':');
    if (colon == std::string_view::npos)
        return parseSeconds(text, positive, most);
    // The part before the colon is copied because strtol needs a terminated string. Nothing before
    // the colon, as in ":30", is refused.
    const auto minutes = parseWholeNumber(std::string(time.substr(0, colon)).c_str(), 0, static_cast<long>(most / 60));
    const std::string secondsText(time.substr(colon + 1));
    // Two digits of seconds, as a clock shows them.
    const bool clockLike = secondsText.size() >= 2 && std::isdigit(static_cast<unsigned char>(secondsText[0])) &&
                           std::isdigit(static_cast<unsigned char>(secondsText[1]));
    const auto seconds = clockLike ? parseSeconds(secondsText.c_str(), false, 60) : std::nullopt;
    // "1:30.5" gives 1 * 60 + 30.5 = 90.5. "1:5" has too few digits and "1:60" too many seconds.
    // The sum is tested again because the minutes alone may fit: with a limit of 600, "10:30"
    // passes as 10 minutes but makes 630.
    if (!minutes || !seconds || *seconds >= 60 || *minutes * 60 + *seconds > most ||
        (positive && *minutes * 60 + *seconds <= 0))
        return std::nullopt;
    return *minutes * 60 + *seconds;
}

std::optional<double> parseSongTime(const char* text, double most) {
    return parseTime(text, false, most);
}

std::string refusedValue(const char* option, const char* value, const char* allowed) {
    return fmt::format("{} {}: give {}.\n", option, *value == '\0' ? "''" : value, allowed);
}

std::optional<int> parseRate(const char* text) {
    // The native rate is returned without the range test below.
    if (ConsoleText::equalsIgnoringCase(text, "native"))
        return kestplay::nativeRate;
    if (const auto rate = parseWholeNumber(text, lowestRate, highestRate))
        return static_cast<int>(*rate);
    return std::nullopt;
}

namespace {

// How the values of the render options are written, for the message that refuses one.
constexpr const char* timeForms = "as seconds (90.5) or minutes and seconds (1:30.5)";

std::optional<int> refused(const char* option, const char* value, const std::string& allowed) {
    return usageError(refusedValue(option, value, allowed.c_str()).c_str());
}

} // namespace

// A value is stored after it has been parsed, so a refused one leaves `options` as it was. Any
// option not named in the chain is read as the time limit, so callers must sort out others first,
// as readSharedOption() does.
std::optional<int> readRenderOption(int option, const char* value, kestplay::RenderOptions& options) {
    if (option == rateOption) {
        const auto rate = parseRate(value);
        if (!rate)
            return refused("--rate", value, fmt::format("{} to {}, or native", lowestRate, highestRate));
        options.rate = *rate;
    } else if (option == dacOption) {
        const auto dac = kestplay::dacFormatNamed(value);
        if (!dac)
            return refused("--dac", value, "opl2 or linear");
        options.dac = *dac;
    } else if (option == startOption) {
        const auto start = parseSongTime(value, longestTimeLimit);
        if (!start)
            return refused("--start", value,
                           fmt::format("a time from 0 to {} seconds into the song, {}", longestTimeLimit, timeForms));
        options.start = *start;
    } else if (option == loopsOption) {
        const auto loops = parseLoopCount(value);
        if (!loops)
            return refused("--loops", value, fmt::format("a whole number of passes from 0 to {}", mostLoops));
        options.loops = *loops;
    } else if (option == fadeOption) {
        const auto seconds = parseTime(value, false, longestFade);
        if (!seconds)
            return refused("--fade", value, fmt::format("0 to {} seconds, {}", longestFade, timeForms));
        options.fadeSeconds = *seconds;
    } else {
        const auto seconds = parseTime(value, true, longestTimeLimit);
        if (!seconds)
            return refused("-t", value, fmt::format("a time above 0 and at most {} seconds, {}", longestTimeLimit, timeForms));
        options.timeLimit = *seconds;
    }
    return std::nullopt;
}

std::optional<kestplay::VoiceSet> parseVoices(const char* text) {
    kestplay::VoiceSet voices;
    std::string_view rest = text;
    // "bd,sd" looks up "bd", drops three characters, then looks up "sd" and returns. One unknown
    // name refuses the whole list.
    for (;;) {
        const std::size_t comma = rest.find(',');
        const auto voice = kestplay::voice::byName(rest.substr(0, comma));
        if (!voice)
            return std::nullopt;
        voices.add(*voice);
        if (comma == std::string_view::npos)
            return voices;
        rest.remove_prefix(comma + 1);
    }
}

kestplay::VoiceSet VoiceChoice::heard() const {
    const kestplay::VoiceSet chosen = solo.value_or(kestplay::VoiceSet::all());
    // Mute wins over solo: with voices 3 and 4 solo and 4 muted, 3 is heard. Without --solo the
    // choice starts from all voices.
    return kestplay::VoiceSet::ofMask(chosen.mask() & mute.complement().mask());
}

std::optional<int> readVoiceOption(int option, const char* value, VoiceChoice& choice) {
    // --view has no value, so it must be answered before parseVoices() reads one.
    if (option == viewOption) {
        choice.view = true;
        return std::nullopt;
    }
    const auto voices = parseVoices(value);
    if (!voices) {
        std::fprintf(stderr, "Unknown voice in '%s' (voices: 1 to 9, bass drum, snare, tom-tom, cymbal, hi-hat).\n",
                     kestplay::printableName(value).c_str());
        return usageError();
    }
    // Repeated options add up: --solo 1 --solo 3 keeps both. A first --solo starts from a default
    // set and not from all voices as in heard(), where a missing solo means no restriction.
    if (option == soloOption)
        choice.solo = kestplay::VoiceSet::ofMask(choice.solo.value_or(kestplay::VoiceSet()).mask() | voices->mask());
    else
        choice.mute = kestplay::VoiceSet::ofMask(choice.mute.mask() | voices->mask());
    return std::nullopt;
}

std::optional<int> readSharedOption(int option, const char* value, kestplay::RenderOptions& render, VoiceChoice* voices) {
    switch (option) {
    case soloOption:
    case muteOption:
    case viewOption:
        // A command without voice options passes null, and these options then end in a usage
        // error.
        if (voices != nullptr)
            return readVoiceOption(option, value, *voices);
        break;
    case loopsOption:
    case fadeOption:
    case timeLimitOption:
    case rateOption:
    case dacOption:
    case startOption:
        return readRenderOption(option, value, render);
    }
    return usageError();
}
