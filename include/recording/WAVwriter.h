#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Writes 16-bit stereo PCM at 44100 Hz into a RIFF WAVE file. The header is written when
// the file is opened and completed with the sizes when it is finished. Every file
// operation is checked; the first failure is kept for errorText().
class WAVwriter {
public:
    static constexpr std::uint32_t sampleRate = 44100;
    static constexpr std::uint16_t channels = 2;
    static constexpr std::uint16_t bitsPerSample = 16;
    static constexpr std::uint32_t headerSize = 44;

    WAVwriter() = default;
    ~WAVwriter();
    WAVwriter(const WAVwriter&) = delete;
    WAVwriter& operator=(const WAVwriter&) = delete;

    // False, with errno as fopen left it, when the file cannot be created.
    bool open(const char* path);
    // Appends `frames` interleaved stereo frames.
    void write(const std::int16_t* samples, std::uint32_t frames);
    // Completes the header and closes the file; true when every operation succeeded.
    bool finish();
    std::string errorText() const;

    std::uint32_t framesWritten() const { return frames; }

private:
    void writeHeader();
    void check(bool succeeded);

    std::FILE* file = nullptr;
    std::uint32_t frames = 0;
    int errorNumber = 0;
};
