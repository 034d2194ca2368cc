#pragma once

namespace kestplay {

// The kinds of file kestplay writes, told by the extension a name ends in (fileKindOf() in
// Files.hpp), so that a name given for one kind that is another's (a MIDI file named x.wav)
// can be refused before anything is written.
enum class FileKind { Vgm, Audio, Midi, Bank };
struct NamedFileKind {
    FileKind kind;
    const char* name;   // "VGM", "FLAC", "MIDI", ...
};

} // namespace kestplay
