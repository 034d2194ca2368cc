#pragma once

#include "kestplay/Export.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Writes rendered music, 16-bit stereo at the rate it was rendered at, into an audio file through libsndfile, in
// the format its name asks for:
//
//   .wav   16-bit PCM; RF64 where the planned length would overflow a RIFF file's 32-bit
//          sizes, so that no size ever wraps
//   .flac  FLAC, lossless: it decodes to exactly the samples the WAV holds
//   .ogg   Ogg Vorbis
//
// Encoding and file output run on a thread of the writer's own, so that the render waits
// for neither; the samples reach it in blocks through a small bounded queue. Every file
// operation is checked; the first failure is kept with its reason for errorText(), and
// from then on nothing more is written.
//
// An output that cannot seek (a pipe) gets a stream: Ogg and FLAC as they come (a FLAC's
// header then leaves its length and checksum open, as streamed FLAC does), a WAV with the
// length it will have in its header, given beforehand in the setup.
class AudioFileWriter {
public:
    // The public API's (kestplay/Export.hpp).
    using Format = kestplay::AudioFormat;
    static constexpr int channels = 2;

    // A loop of the music, in frames from the start: it runs from `start` up to, not
    // including, `end`. WAV files carry it as the sampler loop of their `smpl` chunk.
    struct Loop {
        std::uint32_t start;
        std::uint32_t end;
    };
    // Empty ones are left out.
    struct Tags {
        std::string title;
        std::string album;
        std::string trackNumber;   // "7/32": the track and the album's number of tracks
        std::string software;
        std::string genre;
        std::string date;
        std::string comment;
    };
    struct Setup {
        int sampleRate = 0;              // frames per second, as the music was rendered
        std::uint64_t maxFrames = 0;     // the most the render will write (decides RF64)
        // The length exactly, where it is known before the render: a WAV on an output that
        // cannot seek needs it; a render stopped early makes such a stream end short.
        std::optional<std::uint64_t> frames;
        // Carried only by a file that holds it to its end (a WAV's sampler loop).
        std::optional<Loop> loop;
        Tags tags;
    };

    // The format a file name asks for, by its extension in any letter case; WAV for a name
    // without an extension; nothing for any other extension.
    static std::optional<Format> formatOf(const std::string& path);
    // The format named by its extension without the dot, as written: "wav", "flac", "ogg".
    static std::optional<Format> formatNamed(std::string_view word);
    // The extensions accepted, for messages: ".wav, .flac, .ogg".
    static const char* acceptedExtensions();
    // "WAV", "FLAC", "Ogg Vorbis".
    static const char* formatName(Format format);
    // ".wav", ".flac", ".ogg".
    static const char* extensionOf(Format format);
    // Whether `frames` of 16-bit stereo, with room for the header chunks, overflow RIFF.
    static bool needsRf64(std::uint64_t frames);

    AudioFileWriter();
    // Finishes the file when that was not done.
    ~AudioFileWriter();
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    // Creates (or truncates) `path` for a file in `format`. False, with the reason in
    // errorText(), when it cannot be opened.
    bool open(const std::string& path, Format format);
    // Writes into a file opened by the caller, which keeps `descriptor` (the writer uses a
    // duplicate of it).
    bool open(int descriptor, Format format);
    // Writes the file's header, once what the file must carry is known. False, with the
    // reason in errorText(), when it cannot be written.
    bool start(const Setup& setup);
    // Appends `frames` interleaved stereo frames.
    void write(const std::int16_t* samples, std::uint32_t frames);
    // Writes what is queued, completes the file and closes it; true when every operation
    // succeeded. Later calls return the same.
    bool finish();
    std::string errorText() const;
    // Whether writing has failed already, before finish() tells: a render can stop at
    // once instead of making music that can no longer be kept.
    bool hasFailed() const;

    std::uint64_t framesWritten() const { return frames; }

private:
    class Encoder;
    std::unique_ptr<Encoder> encoder;
    Format format = Format::Wav;
    std::uint64_t frames = 0;
    std::string openError;
};
