#pragma once

#include "recording/Gd3Tag.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

// The file side of the VGM recorder: a VGM 1.51 sound log for one YM3812, its header, the
// register writes and the waits between them, the GD3 tag, and the final header that makes
// it complete. Without a file every step runs all the same and only nothing is written, so
// the counters and the header always describe the recording.
//
// A file whose name ends in ".vgz" is written gzip-compressed, as the recording goes: the
// header, only known at the end, stands uncompressed in a stored block of its own at the
// start of the stream and is written over there, so memory stays the same however long
// the recording; uncompressed, the file is byte for byte what a ".vgm" of it holds.
//
// The output must be able to seek (OutputFile gives a pipe a spool to write into).
//
// A VGM file addresses its parts with 32-bit offsets: it holds at most largestFileSize
// bytes. A recording that would grow past that is cut before the first command that does
// not fit, with room kept for the end command and the tag: the file ends there, complete,
// with no loop, and its tag says it was cut.
//
// Write failures (a full disk, say) do not stop the counting; the first one is remembered
// with its errno, and ok() stays false from then on.
class VGMwriter {
public:
    static constexpr std::size_t headerSize = 0x54;
    static constexpr std::uint64_t largestFileSize = 0xFFFFFFFF;
    // Kept at the end of the largest file for the end command and the tag.
    static constexpr std::uint32_t tagRoom = 1 << 16;
    using Header = std::array<std::uint8_t, headerSize>;

    VGMwriter();
    ~VGMwriter();
    VGMwriter(const VGMwriter&) = delete;
    VGMwriter& operator=(const VGMwriter&) = delete;

    // Writes into `path` as it is, created or truncated. On failure returns false, changes
    // nothing and leaves errno as open set it; on success the new file replaces any earlier one.
    bool openOutputFile(const char* path);
    // Writes into a file opened by the caller, which keeps `descriptor` (the writer uses a
    // duplicate of it); `compressed` as for a ".vgz". False, with errno set, when it cannot:
    // ESPIPE for a descriptor that cannot seek.
    bool writeInto(int descriptor, bool compressed);
    bool hasFile() const { return file != nullptr; }
    // Whether `path` names a compressed VGM file (".vgz", in any letter case).
    static bool isCompressedName(const char* path);

    // Prepares the header and writes it, once.
    void ensureWriteFileHeader();
    // The waits for delta samples, then the register write.
    void writeFileRegister(unsigned char reg, unsigned char val, unsigned int delta);
    // Only the waits for delta samples.
    void writeFileWait(unsigned int delta);
    // The commands written from here on form the loop; the latest mark counts. Without a
    // mark the recording does not loop.
    void markLoopStart();
    // Forgets the loop mark: the recording does not loop.
    void cancelLoopStart();
    // The GD3 tag written behind the sound data when the file is finished; none without.
    void setTag(const Gd3Tag& tag) { this->tag = tag; }
    // A smaller largest size, for tests (at least the header, tagRoom and a command more).
    void setLargestFileSize(std::uint64_t bytes) { largestSize = bytes; }
    // Whether the recording was cut at the largest size.
    bool wasCut() const { return cut; }
    // The bytes of the waits for delta samples.
    static std::uint32_t waitBytes(unsigned int delta);
    // The end command, the tag and the final header, then a flush.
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

    class Deflater;
    using File = std::unique_ptr<std::FILE, FileCloser>;

    void writeWaits(unsigned int delta);
    bool fits(std::uint64_t bytes);
    void emit(const std::uint8_t* bytes, std::size_t count);
    void store(const std::uint8_t* bytes, std::size_t count);
    void write(const std::uint8_t* bytes, std::size_t count);
    void putHeaderField(std::size_t offset, std::uint32_t value);
    void startFile();
    void rewriteHeader();
    void noteFailure();

    File file;                          // the output
    std::unique_ptr<Deflater> deflater; // compressed: what turns the commands into the gzip stream
    bool compressed = false;
    bool headerWritten = false;
    Header header{};
    std::uint32_t dataBytes = 0;
    std::uint32_t sampleTotal = 0;

    bool loopMarked = false;
    std::uint32_t loopDataBytes = 0;
    std::uint32_t loopSampleTotal = 0;

    std::optional<Gd3Tag> tag;
    std::vector<std::uint8_t> gd3;
    std::uint64_t largestSize = largestFileSize;
    bool cut = false;

    int errorNumber = 0;
};
