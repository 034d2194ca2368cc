#pragma once

#include "kestplay/Error.hpp"
#include "kestplay/Exports.h"
#include "kestplay/Options.hpp"
#include "kestplay/Plan.hpp"
#include "kestplay/Soundtrack.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestplay {

// The audio files kestplay writes: 16-bit PCM WAV (RF64 where too long for a WAV), FLAC,
// Ogg Vorbis.
enum class AudioFormat { Wav, Flac, Ogg };

// The format a file name asks for, by its extension in any letter case; WAV for a name
// without an extension; nothing for any other extension.
KESTPLAY_API std::optional<AudioFormat> audioFormatOf(const std::string& fileName);
// The format named by its extension without the dot, in lower case: "wav", "flac", "ogg".
KESTPLAY_API std::optional<AudioFormat> audioFormatNamed(std::string_view word);
// "WAV", "FLAC", "Ogg Vorbis"; ".wav", ".flac", ".ogg"; ".wav, .flac, .ogg".
KESTPLAY_API const char* audioFormatName(AudioFormat format);
KESTPLAY_API const char* audioExtension(AudioFormat format);
KESTPLAY_API const char* acceptedAudioExtensions();

// How long work is watched and called off. Both are called on the thread that does the
// work, between its steps; either may be empty.
struct WorkControl {
    StopFunction stop;                                    // asked before every step: true calls the work off
    std::function<void(std::uint32_t frames)> progress;   // music time rendered so far, after every step
};

// One track rendered offline, as fast as the machine allows, into its files: a VGM
// recording (a name ending in ".vgz": compressed), an audio file in the format its name
// asks for, or both, as `kestplay play -V/-W` writes them. The files are made under
// temporary names and put in place together once all are complete: a run that fails
// leaves the files it would have replaced as they were. No output may be a file the
// soundtrack reads, nor both outputs one file. "-" is standard output.
//
// In order: open(), render(), commit(). What fails on the way is reported, not thrown:
// open() and commit() return false, with a refusal() or the errors(). Error is thrown for
// what stops the export before it has files (its music cannot be loaded, options out of
// range) and for a call out of order. One thread at a time; exports of one soundtrack may
// work at once on different threads. The export keeps what it needs of the soundtrack.
class KESTPLAY_API Export {
public:
    struct Paths {
        std::optional<std::string> vgm;
        std::optional<std::string> audio;   // its format one that audioFormatOf() knows
    };

    Export(const Soundtrack& soundtrack, std::size_t row, const RenderOptions& options, Paths paths,
           WorkControl control = {});
    ~Export();
    Export(const Export&) = delete;
    Export& operator=(const Export&) = delete;

    // Loads the music (throws Error when it cannot be, or when the options are out of
    // range), creates the files and plans the render: the loop search runs here, and
    // `control.stop` may cut it short (the song is then cut at the time limit). False when
    // an output is refused before anything was touched (refusal()) or a file cannot be
    // opened (errors()).
    bool open();
    // Renders the track into the open files, until the plan's end or until `control.stop`
    // calls it off (outcome().interrupted). Throws Error unless open() returned true.
    const RenderOutcome& render();
    // Completes the files and puts them in place. False when writing failed (errors());
    // the files are then dropped, as they are when `keepInterrupted` is false and the
    // render was called off. Throws Error unless open() returned true.
    bool commit(bool keepInterrupted = true);

    // Why an output was refused: both name one file, or one is a file the run reads.
    // Whole lines; empty when none was.
    std::string refusal() const;
    // What failed, in order: each a whole line for the user, without a program's prefix,
    // and its detail.
    std::vector<Error> errors() const;
    // What else the user should hear of the files (a recording cut at the format's largest
    // size, say), one line each.
    std::vector<std::string> notices() const;
    // What render() made; before, a default outcome.
    const RenderOutcome& outcome() const;
    // The plan open() made. Throws Error unless open() returned true.
    const RenderPlan& plan() const;

    // Whether two paths name one file: the same name, existing or not, or one existing
    // file under two names. Writing both would garble it.
    static bool sameFile(const std::string& a, const std::string& b);
    // The refusal of a VGM file and an audio file of `audio`'s format that name one file, a
    // whole line.
    static std::string sameFileMessage(AudioFormat audio);

private:
    struct Impl;
    std::unique_ptr<Impl> self;
};

} // namespace kestplay
