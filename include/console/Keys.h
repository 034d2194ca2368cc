#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// What a key pressed during real-time playback asks for.
enum class Key {
    PauseResume,
    Quit,
    VolumeUp,
    VolumeDown,
    Next,
    Previous,
    SeekForward,       // a short way
    SeekBack,
    SeekFarForward,    // a long way
    SeekFarBack,
    ListKeys,
};

// The keys in what a terminal sent: space, q or Esc, + and -, n and b, h or ?, the arrow
// keys (right and left a short way forward and back, up and down a long way), and . and ,
// : and ; for them. Anything else, escape sequences of other keys and Alt combinations
// included, means nothing. An Esc is a key of its own only at the end of the input: terminals send the
// escape sequence of a key in one piece.
std::vector<Key> decodeKeys(std::string_view input);

// What a terminal sent, key by key: a plain character, an escape sequence whole (Alt with
// a key, or an introducer, parameters and final byte), or an Esc of its own at the end.
// A sequence cut short at the end is left out.
std::vector<std::string_view> splitKeys(std::string_view input);

// How far a seeking key jumps, in seconds: back is below 0; 0 for the other keys.
double seekSeconds(Key key);

// What the keys do, as the listener is told: the whole list, and a hint of one line.
namespace KeyHelp {

// A key, or keys, and what it does: "space", "pause and resume".
struct Entry {
    const char* keys;
    const char* action;
};

// In the order the list shows them. `changesTracks`: the keys for the next and the
// previous track count.
std::vector<Entry> entries(bool changesTracks);

// A line for each, indented.
std::string list(bool changesTracks);
// "space pause · q quit · +/- volume · n/b next/previous · h keys", shortened to fit into
// `columns` from its end (the pointer to the list stays).
std::string hint(bool changesTracks, std::size_t columns);

} // namespace KeyHelp
