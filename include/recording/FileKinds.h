#pragma once

#include <optional>
#include <string>
#include <string_view>

// The kinds of file kestplay writes, told by the extension a name ends in, so that a name
// given for one kind that is another's (a MIDI file named x.wav) is refused before anything
// is written.
enum class FileKind { Vgm, Audio, Midi, Bank };

struct NamedKind {
    FileKind kind;
    const char* name; // "VGM", "FLAC", "MIDI", ...
};

// The kind the name's extension (in any letter case) says, if it is one of those kestplay
// writes; none for a name without an extension or with another one.
std::optional<NamedKind> fileKindOf(std::string_view path);

// The extension of the name's last part, its dot included (".FLAC"); empty for none.
std::string extensionOf(std::string_view path);
