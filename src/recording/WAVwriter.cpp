/*
 * Writes 16-bit samples to a PCM WAV file. open() puts down a header for zero frames, write()
 * appends samples and counts frames, and finish() goes back to write the header again with the
 * real sizes. Failures are noted on the way and reported by finish().
 */
#include "recording/WAVwriter.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace {

void put16(std::uint8_t* out, std::uint16_t v) {
    out[0] = static_cast<std::uint8_t>(v);
    out[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace

WAVwriter::~WAVwriter() {
    // Without this the header would still claim zero frames.
    if (file != nullptr)
        finish();
}

bool WAVwriter::open(const char* path) {
    std::FILE* opened = std::fopen(path, "wb");
    if (opened == nullptr)
        return false;
    file = opened;
    frames = 0;
    errorNumber = 0;
    writeHeader();
    return true;
}

// Keeps the first failure's reason; later ones do not replace it.
void WAVwriter::check(bool succeeded) {
    if (!succeeded && errorNumber == 0)
        errorNumber = errno != 0 ? errno : EIO;
}

void WAVwriter::writeHeader() {
    constexpr std::uint32_t blockAlign = channels * bitsPerSample / 8;
    const std::uint32_t dataBytes = frames * blockAlign;
    std::array<std::uint8_t, headerSize> h{};
    std::memcpy(&h[0], "RIFF", 4);
    // The RIFF size leaves out the first 8 of the 44 header bytes. With frames of 4 bytes, 1000
    // frames give 4000 data bytes and 4036 here.
    put32(&h[4], 36 + dataBytes);
    std::memcpy(&h[8], "WAVE", 4);
    std::memcpy(&h[12], "fmt ", 4);
    put32(&h[16], 16);
    put16(&h[20], 1); // PCM
    put16(&h[22], channels);
    put32(&h[24], sampleRate);
    put32(&h[28], sampleRate * blockAlign);
    put16(&h[32], static_cast<std::uint16_t>(blockAlign));
    put16(&h[34], bitsPerSample);
    std::memcpy(&h[36], "data", 4);
    put32(&h[40], dataBytes);
    check(std::fwrite(h.data(), 1, h.size(), file) == h.size());
}

// The count is in frames of two samples. They are converted to little-endian in pieces of up to
// 1024 frames, so 2500 frames go out as 1024, 1024 and 452.
void WAVwriter::write(const std::int16_t* samples, std::uint32_t count) {
    if (file == nullptr || count == 0)
        return;
    std::array<std::uint8_t, 4096> bytes;
    std::uint32_t done = 0;
    while (done < count) {
        const std::uint32_t n = std::min<std::uint32_t>(count - done, bytes.size() / 4);
        for (std::uint32_t i = 0; i < 2 * n; ++i)
            put16(&bytes[2 * i], static_cast<std::uint16_t>(samples[2 * done + i]));
        check(std::fwrite(bytes.data(), 4, n, file) == n);
        done += n;
    }
    frames += count;
}

bool WAVwriter::finish() {
    // A repeated call returns the same result without touching the file.
    if (file == nullptr)
        return errorNumber == 0;
    check(std::fseek(file, 0, SEEK_SET) == 0);
    writeHeader();
    check(std::fflush(file) == 0);
    check(std::fclose(file) == 0);
    file = nullptr;
    return errorNumber == 0;
}

std::string WAVwriter::errorText() const {
    return errorNumber != 0 ? std::strerror(errorNumber) : std::string();
}
