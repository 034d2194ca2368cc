#pragma once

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

// The names of the DAC formats (--dac): "opl2", "linear".
KESTPLAY_API const char* dacFormatName(DacFormat format);
KESTPLAY_API std::optional<DacFormat> dacFormatNamed(std::string_view name);

// How long work is watched and called off; both are called on the thread that works.
struct WorkControl {
    StopFunction stopRequested;                            // asked before every step
    std::function<void(std::uint32_t frames)> progress;    // music time rendered so far, after every step
};

// One track rendered offline, as fast as the machine allows, into its files: a VGM
// recording (a name ending in ".vgz": compressed), an audio file in the format its name
// asks for, or both, as `kestplay play -V/-W` writes them. The files are made under
// temporary names and put in place together once all are complete: a run that fails
// leaves the files it would have replaced as they were. No output may be a file the
// soundtrack reads, nor both outputs one file. "-" is standard output.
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

    // Loads the music (throws Error when it cannot be), creates the files and plans the
    // render (the loop search runs here). False when a file cannot be opened (errors()),
    // or when an output is refused before anything was touched (refusal()).
    bool open();
    // Renders the track into the open files.
    const RenderOutcome& render();
    // Completes the files and puts them in place. False when writing failed (errors());
    // the files are then dropped, as they are when `keepInterrupted` is false and the
    // render was stopped early.
    bool finish(bool keepInterrupted = true);

    // Why an output was refused: both name one file, or one is a file the run reads.
    // Whole lines; empty when none was.
    const std::string& refusal() const;
    // What failed, one line each, without a program's prefix.
    const std::vector<std::string>& errors() const;
    // What else the user should hear of the files (a recording cut at the format's largest
    // size, say), one line each.
    const std::vector<std::string>& notices() const;
    const RenderOutcome& outcome() const;
    // The plan, once open() has made it; null before.
    const RenderPlan* plan() const;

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
