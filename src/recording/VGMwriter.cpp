#include "recording/VGMwriter.h"

#include "misc/string_util.h"

#include <zlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Header fields by their offset in the file; every number is little-endian.
constexpr std::size_t identOffset = 0x00;
constexpr std::size_t eofOffsetField = 0x04;
constexpr std::size_t versionField = 0x08;
constexpr std::size_t gd3OffsetField = 0x14;
constexpr std::size_t totalSamplesField = 0x18;
constexpr std::size_t loopOffsetField = 0x1C;
constexpr std::size_t loopSamplesField = 0x20;
constexpr std::size_t dataOffsetField = 0x34;
constexpr std::size_t ym3812ClockField = 0x50;

constexpr std::uint8_t ident[] = {'V', 'g', 'm', ' '};
constexpr std::uint32_t version = 0x151;
constexpr std::uint32_t ym3812Clock = 3579545;

// Offsets stored in the header count from the field that holds them.
constexpr std::uint32_t relativeTo(std::size_t field, std::size_t fileOffset) {
    return static_cast<std::uint32_t>(fileOffset - field);
}

constexpr std::uint8_t cmdYM3812Write = 0x5A;
constexpr std::uint8_t cmdWait = 0x61;
constexpr std::uint8_t cmdWait735 = 0x62;
constexpr std::uint8_t cmdWait882 = 0x63;
constexpr std::uint8_t cmdEnd = 0x66;

constexpr unsigned int longestWait = 65535;

// Large enough that the stream rarely reaches the disk while a song renders.
constexpr std::size_t streamBufferSize = 1 << 16;

// VGM packs are compressed once and read many times: the best compression is worth it.
constexpr const char* gzipMode = "wb9";

} // namespace

VGMwriter::~VGMwriter() {
    closeFile();
}

bool VGMwriter::openOutputFile(const char* path) {
    std::FILE* opened = std::fopen(path, "wb");
    if (opened == nullptr)
        return false;
    std::setvbuf(opened, nullptr, _IOFBF, streamBufferSize);
    file.reset(opened);
    compressed = isCompressedName(path);
    return true;
}

bool VGMwriter::isCompressedName(const char* path) {
    return endsWithIgnoringCase(path, ".vgz");
}

void VGMwriter::ensureWriteFileHeader() {
    if (headerWritten)
        return;
    headerWritten = true;
    header.fill(0);
    std::memcpy(header.data() + identOffset, ident, sizeof ident);
    putHeaderField(versionField, version);
    putHeaderField(ym3812ClockField, ym3812Clock);
    store(header.data(), header.size());
}

void VGMwriter::writeFileRegister(unsigned char reg, unsigned char val, unsigned int delta) {
    ensureWriteFileHeader();
    writeWaits(delta);
    const std::uint8_t command[] = {cmdYM3812Write, reg, val};
    emit(command, sizeof command);
}

void VGMwriter::writeFileWait(unsigned int delta) {
    ensureWriteFileHeader();
    writeWaits(delta);
}

void VGMwriter::markLoopStart() {
    ensureWriteFileHeader();
    loopMarked = true;
    loopDataBytes = dataBytes;
    loopSampleTotal = sampleTotal;
}

void VGMwriter::cancelLoopStart() {
    loopMarked = false;
}

void VGMwriter::terminateFile() {
    ensureWriteFileHeader();
    const std::uint8_t command[] = {cmdEnd};
    emit(command, sizeof command);
    store(gd3.data(), gd3.size());

    // A recording loops only where a loop was marked; otherwise both loop fields are 0.
    putHeaderField(totalSamplesField, sampleTotal);
    putHeaderField(loopOffsetField, loopMarked ? relativeTo(loopOffsetField, headerSize + loopDataBytes) : 0);
    putHeaderField(loopSamplesField, loopMarked ? sampleTotal - loopSampleTotal : 0);
    putHeaderField(dataOffsetField, relativeTo(dataOffsetField, headerSize));
    const std::size_t gd3Start = headerSize + dataBytes;
    putHeaderField(gd3OffsetField, gd3.empty() ? 0 : relativeTo(gd3OffsetField, gd3Start));
    putHeaderField(eofOffsetField, relativeTo(eofOffsetField, gd3Start + gd3.size()));

    if (!file)
        return;
    if (compressed) {
        std::copy(header.begin(), header.end(), memory.begin());
        compressIntoFile();
    } else {
        rewriteHeader();
    }
}

void VGMwriter::rewriteHeader() {
    if (std::fseek(file.get(), 0, SEEK_SET) != 0) {
        noteFailure();
        return;
    }
    if (std::fwrite(header.data(), header.size(), 1, file.get()) != 1)
        noteFailure();
    if (std::fflush(file.get()) != 0)
        noteFailure();
}

// zlib writes through its own descriptor, a duplicate of the file's, and closes that.
void VGMwriter::compressIntoFile() {
    const int descriptor = dup(fileno(file.get()));
    gzFile gz = descriptor < 0 ? nullptr : gzdopen(descriptor, gzipMode);
    if (gz == nullptr) {
        if (descriptor >= 0)
            close(descriptor);
        noteFailure();
        return;
    }
    errno = 0;
    bool written = true;
    constexpr std::size_t piece = 1 << 20;
    for (std::size_t at = 0; at < memory.size() && written; at += piece) {
        const auto count = static_cast<unsigned>(std::min(piece, memory.size() - at));
        written = gzwrite(gz, memory.data() + at, count) == static_cast<int>(count);
    }
    if (gzclose(gz) != Z_OK || !written)
        noteFailure();
    memory = {};
}

bool VGMwriter::closeFile() {
    if (file && std::fclose(file.release()) != 0)
        noteFailure();
    return ok();
}

void VGMwriter::writeWaits(unsigned int delta) {
    while (delta > longestWait) {
        const std::uint8_t command[] = {cmdWait, 0xFF, 0xFF};
        emit(command, sizeof command);
        sampleTotal += longestWait;
        delta -= longestWait;
    }
    if (delta == 0)
        return;
    if (delta == 735) {
        emit(&cmdWait735, 1);
    } else if (delta == 882) {
        emit(&cmdWait882, 1);
    } else {
        const std::uint8_t command[] = {cmdWait, static_cast<std::uint8_t>(delta & 0xFF),
                                        static_cast<std::uint8_t>(delta >> 8)};
        emit(command, sizeof command);
    }
    sampleTotal += delta;
}

void VGMwriter::emit(const std::uint8_t* bytes, std::size_t count) {
    dataBytes += static_cast<std::uint32_t>(count);
    store(bytes, count);
}

void VGMwriter::store(const std::uint8_t* bytes, std::size_t count) {
    if (!file || count == 0)
        return;
    if (compressed)
        memory.insert(memory.end(), bytes, bytes + count);
    else if (std::fwrite(bytes, 1, count, file.get()) != count)
        noteFailure();
}

void VGMwriter::putHeaderField(std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        header[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void VGMwriter::noteFailure() {
    if (errorNumber == 0)
        errorNumber = errno != 0 ? errno : EIO;
}
