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

bool isFinalByteOfSequence(char c) {
    return c >= 0x40 && c <= 0x7E;
}

} // namespace

std::vector<Key> decodeKeys(std::string_view input) {
    std::vector<Key> keys;
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (input[i] != escape) {
            if (const auto key = plainKey(input[i]))
                keys.push_back(*key);
            continue;
        }
        if (i + 1 == input.size()) {
            keys.push_back(Key::Quit);
            break;
        }
        const char introducer = input[++i];
        if (introducer != '[' && introducer != 'O')
            continue; // Alt with a key
        // Parameters, then the final byte that names the key.
        while (i + 1 < input.size() && !isFinalByteOfSequence(input[i + 1]))
            ++i;
        if (i + 1 == input.size())
            break;
        const char final = input[++i];
        // Only a bare arrow: with parameters (Shift, Ctrl) it is another key.
        if (input[i - 1] == introducer) {
            if (const auto key = arrowKey(final))
                keys.push_back(*key);
        }
    }
    return keys;
}
