/*
 * Turns a chunk of raw terminal input into key presses in two steps: the bytes are first cut into
 * keys, with an escape sequence kept whole, and each piece is then looked up by its length. Pieces
 * without a meaning are dropped, and nothing is carried over to the next call.
 */
#include "realtime/Keys.h"

#include <optional>

namespace {

constexpr char escape = '\x1b';

std::optional<Key> plainKey(char c) {
    switch (c) {
    case ' ':
        return Key::PauseResume;
    case 'q':
    case 'Q':
        return Key::Quit;
    case '+':
    case '=': // the + key without shift
        return Key::VolumeUp;
    case '-':
    case '_':
        return Key::VolumeDown;
    case 'n':
    case 'N':
        return Key::Next;
    case 'b':
    case 'B':
        return Key::Previous;
    default:
        return std::nullopt;
    }
}

std::optional<Key> arrowKey(char final) {
    switch (final) {
    case 'A':
        return Key::VolumeUp;
    case 'B':
        return Key::VolumeDown;
    case 'C':
        return Key::Next;
    case 'D':
        return Key::Previous;
    default:
        return std::nullopt;
    }
}

// '[' and 'O' lie in this range too, so the introducer has to be taken before the search for the
// final byte starts.
bool isFinalByteOfSequence(char c) {
    return c >= 0x40 && c <= 0x7E;
}

} // namespace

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
            // Input that stops before the final byte loses the unfinished sequence, so its escape
            // is not taken for Quit.
            if (i + 1 == input.size())
                break;
            ++i;
        }
        // ESC [ 1 ; 2 C comes out as one key of six bytes, which decodeKeys ignores.
        keys.push_back(input.substr(start, i + 1 - start));
    }
    return keys;
}

std::vector<Key> decodeKeys(std::string_view input) {
    std::vector<Key> keys;
    for (const std::string_view key : splitKeys(input)) {
        std::optional<Key> decoded;
        if (key.size() == 1)
            decoded = key[0] == escape ? std::optional(Key::Quit) : plainKey(key[0]);
        else if (key.size() == 3)
            // Only a bare arrow: with parameters (Shift, Ctrl) it is another key.
            decoded = arrowKey(key[2]);
        if (decoded)
            keys.push_back(*decoded);
    }
    return keys;
}
