/*
 * Tells a file's kind from the end of its name alone, ignoring case: first by a table of its own,
 * then by the audio writer's.
 */
#include "recording/FileKinds.h"

#include "misc/string_util.h"
#include "recording/AudioFileWriter.h"

#include <array>
#include <string>

namespace {

struct Extension {
    std::string_view extension;
    NamedFileKind kind;
};

constexpr std::array<Extension, 5> others{{
    {".vgm", {FileKind::Vgm, "VGM"}},
    {".vgz", {FileKind::Vgm, "VGM"}},
    {".mid", {FileKind::Midi, "MIDI"}},
    {".midi", {FileKind::Midi, "MIDI"}},
    {".ibk", {FileKind::Bank, "instrument bank"}},
}};

} // namespace

std::optional<NamedFileKind> fileKindOf(std::string_view path) {
    const std::string name(path);
    for (const Extension& entry : others)
        if (endsWithIgnoringCase(name, entry.extension))
            return entry.kind;
    // The audio formats by their own table; a name without an extension says nothing.
    if (extensionOf(name).empty())
        return std::nullopt;
    // formatOf() takes a name without a dot for WAV, so such names have to be turned away before
    // this.
    if (const auto format = AudioFileWriter::formatOf(name))
        return NamedFileKind{FileKind::Audio, AudioFileWriter::formatName(*format)};
    return std::nullopt;
}

std::string extensionOf(std::string_view path) {
    // Without a slash, npos + 1 wraps to 0. In "songs.old/tune" the dot at 5 lies before the base
    // at 10, so there is no extension.
    const std::size_t base = path.find_last_of('/') + 1;
    const std::size_t dot = path.find_last_of('.');
    return dot == std::string_view::npos || dot < base ? std::string() : std::string(path.substr(dot));
}
