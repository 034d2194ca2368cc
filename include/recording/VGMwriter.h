#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>

// The file side of the VGM recorder: a VGM 1.51 sound log for one YM3812, its header, the
// register writes and the waits between them, and the final header that makes it complete.
// Without a file every step runs all the same and only nothing is written, so the counters
// and the header always describe the recording.
//
// Write failures (a full disk, say) do not stop the counting; the first one is remembered
// with its errno, and ok() stays false from then on.
class VGMwriter {
public:
    static constexpr std::size_t headerSize = 0x54;
    using Header = std::array<std::uint8_t, headerSize>;

    VGMwriter() = default;
    ~VGMwriter();
    VGMwriter(const VGMwriter&) = delete;
    VGMwriter& operator=(const VGMwriter&) = delete;

    // Opens path with mode "wb". On failure returns false, changes nothing and leaves errno
    // as fopen set it; on success the new stream replaces any earlier one.
    bool openOutputFile(const char* path);
    bool hasFile() const { return file != nullptr; }

    // Prepares the header and writes it, once.
    void ensureWriteFileHeader();
    // The waits for delta samples, then the register write.
    void writeFileRegister(unsigned char reg, unsigned char val, unsigned int delta);
    // Only the waits for delta samples.
    void writeFileWait(unsigned int delta);
    // The commands written from here on form the loop; the latest mark counts. Without a
    // mark the whole song is the loop.
    void markLoopStart();
    // Forgets the loop mark: the whole song is one loop again.
    void cancelLoopStart();
    // The end command and the final header, rewritten in place, then a flush.
    void terminateFile();
    // Closes the file, if one is open. False when closing failed (or failed earlier).
    bool closeFile();

    bool ok() const { return errorNumber == 0; }
    // errno of the first failed file operation; 0 when every one succeeded.
    int getErrorNumber() const { return errorNumber; }

    const Header& getHeader() const { return header; }
    std::uint32_t getDataBytes() const { return dataBytes; }
    std::uint32_t getSampleTotal() const { return sampleTotal; }

private:
    struct FileCloser {
        void operator()(std::FILE* stream) const { std::fclose(stream); }
    };

    void writeWaits(unsigned int delta);
    void emit(const std::uint8_t* bytes, std::size_t count);
    void putHeaderField(std::size_t offset, std::uint32_t value);
    void noteFailure();

    std::unique_ptr<std::FILE, FileCloser> file;
    bool headerWritten = false;
    Header header{};
    std::uint32_t dataBytes = 0;
    std::uint32_t sampleTotal = 0;

    bool loopMarked = false;
    std::uint32_t loopDataBytes = 0;
    std::uint32_t loopSampleTotal = 0;

    int errorNumber = 0;
};
