#include "recording/VGMwriter.h"

#include "misc/string_util.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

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
    // Example: a loop starting at file offset 0x11C is stored in the field at 0x1C as 0x100.
    return static_cast<std::uint32_t>(fileOffset - field);
}

constexpr std::uint8_t cmdYM3812Write = 0x5A;
constexpr std::uint8_t cmdWait = 0x61;
constexpr std::uint8_t cmdWait735 = 0x62;
constexpr std::uint8_t cmdWait882 = 0x63;
constexpr std::uint8_t cmdEnd = 0x66;

// The wait command carries its length in two bytes; writeWaits() splits anything longer.
constexpr unsigned int longestWait = 65535;

// Large enough that the stream rarely reaches the disk while a song renders.
constexpr std::size_t streamBufferSize = 1 << 16;

// The gzip stream (RFC 1952) of a compressed recording: the ten bytes of its header
// (deflate, no name, no time, the best compression, Unix), then the VGM header as a stored
// block of its own (RFC 1951, 3.2.4: three bits of block header padded to a byte, the
// length and its complement), which can be written over in place once it is final.
constexpr std::uint8_t gzipHeader[] = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 2, 3};
// The zero bits of the first byte also say that this is not the last block, so the deflated sound
// data can follow it in the same stream.
constexpr std::uint8_t storedBlock[] = {0x00, VGMwriter::headerSize & 0xFF, VGMwriter::headerSize >> 8,
                                        ~VGMwriter::headerSize & 0xFF, (~VGMwriter::headerSize >> 8) & 0xFF};
// 10 + 5 = 15: where the VGM header starts in a compressed file, and where rewriteHeader() seeks
// to.
constexpr long compressedHeaderAt = sizeof gzipHeader + sizeof storedBlock;

// VGM packs are compressed once and read many times: the best compression is worth it.
constexpr int compressionLevel = 9;
constexpr int rawDeflateWindow = -15; // the framing is written here, not by zlib
constexpr int deflateMemoryLevel = 8;
constexpr std::size_t deflateChunk = 1 << 16;

} // namespace

// The sound data after the VGM header, deflated as it comes, and the trailer: the CRC-32
// and the length of everything, the header's final bytes included.
class VGMwriter::Deflater {
public:
    explicit Deflater(VGMwriter& writer) : writer(writer) {
        pending.reserve(deflateChunk);
        ready = deflateInit2(&stream, compressionLevel, Z_DEFLATED, rawDeflateWindow, deflateMemoryLevel,
                             Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater() {
        if (ready)
            deflateEnd(&stream);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    bool isReady() const { return ready; }

    // The checksum and the length are taken before compression and leave the VGM header out, since
    // its bytes still change. Input is gathered up to 64 KiB before zlib is called.
    void add(const std::uint8_t* bytes, std::size_t count) {
        crc = crc32_z(crc, bytes, count);
        length += count;
        pending.insert(pending.end(), bytes, bytes + count);
        if (pending.size() >= deflateChunk)
            deflatePending(Z_NO_FLUSH);
    }

    // The header must be final by now, as its checksum goes into the trailer.
    void finish(const Header& header) {
        deflatePending(Z_FINISH);
        const uLong headerCrc = crc32_z(crc32_z(0, nullptr, 0), header.data(), header.size());
        // Gives the checksum of the header followed by the sound data without reading the data
        // again; the length tells zlib how far the header's part has to be shifted.
        const uLong whole = crc32_combine(headerCrc, crc, static_cast<z_off_t>(length));
        const std::uint64_t size = header.size() + length;
        std::uint8_t trailer[8];
        for (int i = 0; i < 4; ++i) {
            trailer[i] = static_cast<std::uint8_t>(whole >> (8 * i));
            trailer[4 + i] = static_cast<std::uint8_t>(size >> (8 * i)); // the length modulo 2^32
        }
        writer.write(trailer, sizeof trailer);
    }

private:
    // Without a flush, the loop ends once the output buffer is not filled, which means that zlib
    // has taken the whole input and pending may be cleared. When finishing, it goes on until zlib
    // reports the end of the stream or an error.
    void deflatePending(int flush) {
        stream.next_in = pending.data();
        stream.avail_in = static_cast<uInt>(pending.size());
        std::uint8_t out[deflateChunk];
        int result = Z_OK;
        do {
            stream.next_out = out;
            stream.avail_out = sizeof out;
            result = deflate(&stream, flush);
            writer.write(out, sizeof out - stream.avail_out);
        } while (flush == Z_FINISH ? result == Z_OK || result == Z_BUF_ERROR : stream.avail_out == 0);
        if (result == Z_STREAM_ERROR) {
            errno = EIO;
            writer.noteFailure();
        }
        pending.clear();
    }

    VGMwriter& writer;
    z_stream stream{};
    bool ready = false;
    std::vector<std::uint8_t> pending;
    uLong crc = crc32_z(0, nullptr, 0);
    // Uncompressed bytes added so far, without the VGM header.
    std::uint64_t length = 0;
};

VGMwriter::VGMwriter() = default;

VGMwriter::~VGMwriter() {
    closeFile();
}

bool VGMwriter::openOutputFile(const char* path) {
    const int descriptor = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return false;
    // writeInto() works on a duplicate of the descriptor, so this one is closed whatever the
    // outcome; errno is saved because close() may change it.
    const bool opened = writeInto(descriptor, isCompressedName(path));
    const int error = errno;
    ::close(descriptor);
    errno = error;
    return opened;
}

bool VGMwriter::writeInto(int descriptor, bool compress) {
    const int own = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    std::FILE* opened = own < 0 ? nullptr : fdopen(own, "wb");
    if (opened == nullptr) {
        if (own >= 0)
            ::close(own);
        return false;
    }
    File output(opened);
    // The header is written over at the end.
    if (lseek(own, 0, SEEK_CUR) < 0) {
        errno = ESPIPE;
        return false;
    }
    std::setvbuf(opened, nullptr, _IOFBF, streamBufferSize);
    closeFile();
    file = std::move(output);
    compressed = compress;
    return true;
}

bool VGMwriter::isCompressedName(const char* path) {
    return endsWithIgnoringCase(path, ".vgz");
}

// Runs before the first command and does its work once, so the output has to be set by then for
// the header to reach it.
void VGMwriter::ensureWriteFileHeader() {
    if (headerWritten)
        return;
    headerWritten = true;
    header.fill(0);
    std::memcpy(header.data() + identOffset, ident, sizeof ident);
    putHeaderField(versionField, version);
    putHeaderField(ym3812ClockField, ym3812Clock);
    startFile();
}

void VGMwriter::startFile() {
    if (!file)
        return;
    if (compressed) {
        deflater = std::make_unique<Deflater>(*this);
        if (!deflater->isReady()) {
            errno = ENOMEM;
            noteFailure();
        }
        // These bytes bypass the deflater, so that the header lies uncompressed at a known place.
        write(gzipHeader, sizeof gzipHeader);
        write(storedBlock, sizeof storedBlock);
    }
    write(header.data(), header.size());
}

// Whether `bytes` more of commands leave room for the end and the tag; once one does not,
// the recording is over.
bool VGMwriter::fits(std::uint64_t bytes) {
    if (!cut && headerSize + dataBytes + bytes + tagRoom <= largestSize)
        return true;
    cut = true;
    // The loop would end where the cut is, not where the song loops.
    loopMarked = false;
    return false;
}

std::uint32_t VGMwriter::waitBytes(unsigned int delta) {
    if (delta == 0)
        return 0;
    const unsigned int longest = (delta - 1) / longestWait;
    const unsigned int rest = delta - longest * longestWait;
    return 3 * longest + (rest == 735 || rest == 882 ? 1 : 3);
}

void VGMwriter::writeFileRegister(unsigned char reg, unsigned char val, unsigned int delta) {
    ensureWriteFileHeader();
    if (!fits(std::uint64_t{waitBytes(delta)} + 3))
        return;
    writeWaits(delta);
    const std::uint8_t command[] = {cmdYM3812Write, reg, val};
    emit(command, sizeof command);
}

void VGMwriter::writeFileWait(unsigned int delta) {
    ensureWriteFileHeader();
    if (!fits(waitBytes(delta)))
        return;
    writeWaits(delta);
}

void VGMwriter::markLoopStart() {
    ensureWriteFileHeader();
    if (cut)
        return;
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
    gd3.clear();
    if (tag) {
        Gd3Tag told = *tag;
        if (cut)
            told.notes += std::string(told.notes.empty() ? "" : " ") +
                          "The recording was cut short here: a VGM file holds at most 4 GiB.";
        gd3 = encodeGd3(told);
        // Past the room kept for it, the file goes without.
        if (headerSize + dataBytes + gd3.size() > largestSize)
            gd3.clear();
    }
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
    if (compressed)
        deflater->finish(header);
    rewriteHeader();
}

void VGMwriter::rewriteHeader() {
    if (std::fseek(file.get(), compressed ? compressedHeaderAt : 0, SEEK_SET) != 0) {
        noteFailure();
        return;
    }
    write(header.data(), header.size());
    if (std::fflush(file.get()) != 0)
        noteFailure();
}

bool VGMwriter::closeFile() {
    deflater.reset();
    if (file && std::fclose(file.release()) != 0)
        noteFailure();
    return ok();
}

// Example: 100000 samples become 61 FF FF for 65535 and 61 A1 86 for the remaining 34465. A delta
// of exactly 65535 skips the loop and is written as a single command.
void VGMwriter::writeWaits(unsigned int delta) {
    while (delta > longestWait) {
        const std::uint8_t command[] = {cmdWait, 0xFF, 0xFF};
        emit(command, sizeof command);
        sampleTotal += longestWait;
        delta -= longestWait;
    }
    if (delta == 0)
        return;
    // These two lengths have commands of one byte instead of three.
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

// Counts the bytes before compression and even without a file, since the header's offsets are
// computed from this number.
void VGMwriter::emit(const std::uint8_t* bytes, std::size_t count) {
    dataBytes += static_cast<std::uint32_t>(count);
    store(bytes, count);
}

void VGMwriter::store(const std::uint8_t* bytes, std::size_t count) {
    if (!file || count == 0)
        return;
    if (compressed)
        deflater->add(bytes, count);
    else
        write(bytes, count);
}

void VGMwriter::write(const std::uint8_t* bytes, std::size_t count) {
    if (count > 0 && std::fwrite(bytes, 1, count, file.get()) != count)
        noteFailure();
}

// Lowest byte first: 0x151 is stored as 51 01 00 00.
void VGMwriter::putHeaderField(std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        header[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Later failures often follow from the first, so its reason is the one kept.
void VGMwriter::noteFailure() {
    if (errorNumber == 0)
        errorNumber = errno != 0 ? errno : EIO;
}
