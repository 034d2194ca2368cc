/*
 * Turns the bytes a terminal sends into keys, and words the help that tells of them. splitKeys()
 * cuts the input into one piece per key press, and decodeKeys() looks the pieces up in two tables,
 * one for single characters and one for escape sequences. Pieces found in neither table are
 * dropped, among them the digits and voice letters that the help lists. The help comes from a
 * third table, which has to be kept in step with the other two by hand.
 */
#include "console/Keys.h"

#include "console/ConsoleText.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <optional>

namespace {

constexpr char escape = '\x1b';

struct PlainKey {
    char c;
    Key key;
};

constexpr PlainKey plainKeys[] = {
    {' ', Key::PauseResume},
    {'q', Key::Quit},
    {'Q', Key::Quit},
    {'+', Key::VolumeUp},
    {'=', Key::VolumeUp}, // the + key without shift
    {'-', Key::VolumeDown},
    {'_', Key::VolumeDown},
    {'n', Key::Next},
    {'N', Key::Next},
    {'b', Key::Previous},
    {'B', Key::Previous},
    {'.', Key::SeekForward},
    {',', Key::SeekBack},
    {':', Key::SeekFarForward},
    {';', Key::SeekFarBack},
    {'h', Key::ListKeys},
    {'H', Key::ListKeys},
    {'?', Key::ListKeys},
};

// The keys that send an escape sequence: what follows its "Esc [" or "Esc O", parameters
// and final byte.
struct SequenceKey {
    std::string_view sequence;
    Key key;
};

constexpr SequenceKey sequenceKeys[] = {
    {"C", Key::SeekForward},    // right
    {"D", Key::SeekBack},       // left
    {"A", Key::SeekFarForward}, // up
    {"B", Key::SeekFarBack},    // down
};

// How the keys are named to the listener, in the order of the list, and the words of the
// hint (none: not in the hint).
struct KeyDescription {
    // The keys and action make a line of the full list; the hint is the short form for a single
    // row. An entry marked changesTracks is left out where tracks cannot be changed.
    const char* keys;
    const char* action;
    std::string_view hint;
    bool changesTracks = false;
};

constexpr KeyDescription descriptions[] = {
    {"space", "pause and resume", "space pause"},
    {"q, Esc", "quit", "q quit"},
    {"+ and -", "volume up and down", "+/- volume"},
    {"right, left", "10 seconds forward and back (also . and ,)", {}},
    {"up, down", "a minute forward and back (also : and ;)", {}},
    {"n and b", "next and previous track", "n/b next/previous", true},
    {"1 to 9, 0", "mute and unmute voice 1 to 9; 0 unmutes all", {}},
    {"k r t c x", "mute and unmute a drum: bass drum (kick), snare, tom-tom, cymbal, hi-hat", {}},
    {"s, a voice", "solo the voice (the same again: unmute all)", {}},
    {"v", "show and hide the live view of the voices", "v voices"},
    {"h, ?", "the list of keys", "h keys"},
};

std::optional<Key> plainKey(char c) {
    const auto found = std::find_if(std::begin(plainKeys), std::end(plainKeys), [c](const PlainKey& k) { return k.c == c; });
    return found != std::end(plainKeys) ? std::optional(found->key) : std::nullopt;
}

std::optional<Key> sequenceKey(std::string_view sequence) {
    const auto found = std::find_if(std::begin(sequenceKeys), std::end(sequenceKeys),
                                    [sequence](const SequenceKey& k) { return k.sequence == sequence; });
    return found != std::end(sequenceKeys) ? std::optional(found->key) : std::nullopt;
}

// Digits and the semicolon lie below 0x40, so they are passed over as parameters.
bool isFinalByteOfSequence(char c) {
    return c >= 0x40 && c <= 0x7E;
}

bool listed(const KeyDescription& description, bool changesTracks) {
    return changesTracks || !description.changesTracks;
}

} // namespace

// The pieces are views into the input and last no longer than its storage. "q" followed by Esc [ C
// gives two pieces, of one and three bytes. An Esc with nothing after it is a piece of its own,
// while Esc with another character makes a piece of two.
std::vector<std::string_view> splitKeys(std::string_view input) {
    std::vector<std::string_view> keys;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const std::size_t start = i;
        if (input[i] != escape || i + 1 == input.size()) {
            keys.push_back(input.substr(i, 1));
            continue;
        }
        const char introducer = input[++i];
        if (introducer == '[' || introducer == 'O') {
            // Parameters, then the final byte that names the key.
            while (i + 1 < input.size() && !isFinalByteOfSequence(input[i + 1]))
                ++i;
            // The input ended before the final byte: the unfinished sequence is dropped, not taken
            // for an Esc that would quit.
            if (i + 1 == input.size())
                break;
            ++i;
        }
        keys.push_back(input.substr(start, i + 1 - start));
    }
    return keys;
}

// A lone Esc quits. For a longer piece the first two bytes are stripped before the lookup, so Esc
// [ C and Esc O C both match "C". Parameters stay in the text: Esc [ 1;5C is looked up as "1;5C",
// which the table lacks, and is ignored.
std::vector<Key> decodeKeys(std::string_view input) {
    std::vector<Key> keys;
    for (const std::string_view key : splitKeys(input)) {
        std::optional<Key> decoded;
        if (key.size() == 1)
            decoded = key[0] == escape ? std::optional(Key::Quit) : plainKey(key[0]);
        else if (key[1] == '[' || key[1] == 'O')
            decoded = sequenceKey(key.substr(2));
        // Otherwise Alt with a key.
        if (decoded)
            keys.push_back(*decoded);
    }
    return keys;
}

// The sign gives the direction, and a key that does not seek gives 0. The distances are also
// written out in the descriptions table, so a change here needs one there.
double seekSeconds(Key key) {
    // As the list of keys tells them.
    constexpr double shortWay = 10;
    constexpr double longWay = 60;
    switch (key) {
    case Key::SeekForward:
        return shortWay;
    case Key::SeekBack:
        return -shortWay;
    case Key::SeekFarForward:
        return longWay;
    case Key::SeekFarBack:
        return -longWay;
    default:
        return 0;
    }
}

namespace KeyHelp {

std::vector<Entry> entries(bool changesTracks) {
    std::vector<Entry> listing;
    for (const KeyDescription& description : descriptions) {
        if (listed(description, changesTracks))
            listing.push_back({description.keys, description.action});
    }
    return listing;
}

std::string list(bool changesTracks) {
    std::string lines;
    for (const Entry& entry : entries(changesTracks))
        lines += fmt::format("  {:<13} {}\n", entry.keys, entry.action);
    return lines;
}

// Fits the hint into the columns by dropping whole entries from the end, sparing the last. Without
// the track keys the full hint is 53 columns wide; for 45, "v voices" goes and 42 remain.
std::string hint(bool changesTracks, std::size_t columns) {
    std::vector<std::string_view> words;
    for (const KeyDescription& description : descriptions) {
        if (!description.hint.empty() && listed(description, changesTracks))
            words.push_back(description.hint);
    }
    const std::string separator = fmt::format(" {} ", ConsoleText::signs().dot);
    const auto joined = [&] {
        std::string text;
        for (const std::string_view word : words)
            text += (text.empty() ? "" : separator) + std::string(word);
        return text;
    };
    // The last one, the pointer to the list, stays.
    while (words.size() > 1 && ConsoleText::width(joined()) > columns)
        words.erase(words.end() - 2);
    return ConsoleText::cut(joined(), columns);
}

} // namespace KeyHelp
