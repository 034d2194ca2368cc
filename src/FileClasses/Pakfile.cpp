/*
 * Reads a PAK archive's index into memory and hands out each entry as an SDL_RWops of its own. The
 * constructor opens the file and, unless it is opened for writing, readIndex fills the entry list
 * that lookups and streams work from. openFile gives each stream a small state with a pointer back
 * to the Pakfile, the entry's index and a position; the callbacks turn that position into one in
 * the archive file. All streams of an archive share that file and archivePosition, and nothing
 * here locks them, so they must be used from one thread at a time.
 */
#include "FileClasses/Pakfile.h"

#include "misc/FileSystem.h"
#include "misc/exceptions.h"

#include <SDL_rwops.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

// Private state of one open entry, kept in the SDL_RWops' data1. The archive pointer does not own
// the Pakfile, which must stay alive and in place while the stream is sized, sought or read.
struct PakEntryStream {
    Pakfile* archive;
    std::int32_t entryIndex;
    std::uint32_t position; // relative to the entry's first byte
};

namespace {

// What the close callback checks: only that the SDL_RWops is one of ours.
PakEntryStream* streamState(SDL_RWops* rwop) {
    if (rwop == nullptr || rwop->hidden.unknown.data1 == nullptr || rwop->type != Pakfile::entryStreamType)
        return nullptr;
    return static_cast<PakEntryStream*>(rwop->hidden.unknown.data1);
}

// What a user is told of an archive whose index breaks off: whatever the file is, it is no
// archive kestplay can read.
constexpr const char* indexEndsEarly = "not a PAK archive (its index ends early)";

// The names of real archives are short file names; a name this long is a broken index, and
// reading on would take a crafted one's whole file into memory.
constexpr std::size_t longestEntryName = 255;
constexpr const char* nameTooLong = "not a PAK archive (an entry name is longer than 255 bytes)";

} // namespace

Pakfile::Pakfile(const std::string& path, bool write) : writeMode(write), archivePath(path) {
    // Cleared so that a value left by an earlier call is not reported as the reason; an open that
    // fails without setting errno then gets the general text.
    errno = 0;
    archiveStream = write ? StreamHandle(SDL_RWFromFile(path.c_str(), "wb")) : openRegularFile(path);
    if (!archiveStream) {
        const int reason = errno;
        THROW_TELLING(std::invalid_argument, reason != 0 ? fmt::format("cannot be opened: {}", std::strerror(reason))
                                                         : std::string("cannot be opened as a file"),
                      "Pakfile::Pakfile(): Cannot open %s!", path);
    }
    // A failing readIndex leaves the constructor; archiveStream closes the file on the way.
    if (!writeMode)
        readIndex();
}

// A stream from openFile can still be closed after this, since CloseFile does not touch the
// archive, but it must not be used for anything else.
Pakfile::~Pakfile() = default;

// Each index record is a 4-byte little-endian offset followed by a zero-terminated name; an offset
// of 0 ends the list and has no name.
void Pakfile::readIndex() {
    SDL_RWops* in = archiveStream.get();
    for (;;) {
        Uint8 offsetBytes[4];
        if (SDL_RWread(in, offsetBytes, 4, 1) != 1)
            THROW_TELLING(std::runtime_error, indexEndsEarly, "Pakfile::readIndex(): SDL_RWread() failed!");
        // Assembled byte by byte, so the host's byte order does not matter: 10 02 00 00 (hex)
        // gives 0x210, or 528. The casts come before the shifts because a byte of 0x80 or more
        // shifted by 24 would not fit a signed int.
        const std::uint32_t offset = static_cast<std::uint32_t>(offsetBytes[0]) |
                                     static_cast<std::uint32_t>(offsetBytes[1]) << 8 |
                                     static_cast<std::uint32_t>(offsetBytes[2]) << 16 |
                                     static_cast<std::uint32_t>(offsetBytes[3]) << 24;
        if (offset == 0)
            break;

        std::string name;
        for (;;) {
            char c;
            if (SDL_RWread(in, &c, 1, 1) != 1)
                THROW_TELLING(std::runtime_error, indexEndsEarly, "Pakfile::readIndex(): SDL_RWread() failed!");
            if (c == '\0')
                break;
            // Tested after the terminator, so a name of exactly 255 bytes passes and a 256th byte
            // is refused.
            if (name.size() == longestEntryName)
                THROW_TELLING(std::runtime_error, nameTooLong, "Pakfile::readIndex(): Entry name too long!");
            name.push_back(c);
        }

        // The index stores only starts, so an entry's end is known once the next record is read:
        // offsets 100 and 150 make the first entry run from 100 to 149. The 0 stored below as
        // lastByte is a placeholder until then.
        if (!entries.empty())
            entries.back().lastByte = offset - 1;
        entries.push_back(PakFileEntry{offset, 0, std::move(name)});
    }

    // An index without records: the archive is simply empty.
    if (entries.empty())
        return;

    // The last entry has no successor, so the end of the file bounds it.
    const Sint64 size = SDL_RWsize(in);
    if (size < 0)
        THROW_TELLING(std::runtime_error, "its size cannot be determined", "Pakfile::readIndex(): SDL_RWsize() failed!");
    // Archives never exceed 4 GiB; a larger file is seen through its first 4 GiB.
    entries.back().lastByte = static_cast<std::uint32_t>(std::min<Sint64>(size, 0x100000000LL) - 1);
}

// lastByte is inclusive and is widened before adding 1, so 0xFFFFFFFF does not wrap to 0. Bytes
// 100 to 149 give 150 - 100 = 50. Offsets that run backwards, say 200 followed by 150, give an end
// of 150 before the start and count as an empty entry.
std::uint64_t Pakfile::entrySize(const PakFileEntry& entry) const {
    const std::uint64_t end = static_cast<std::uint64_t>(entry.lastByte) + 1;
    return end >= entry.firstByte ? end - entry.firstByte : 0;
}

bool Pakfile::exists(const std::string& filename) const {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const PakFileEntry& entry) { return entry.name == filename; });
}

StreamHandle Pakfile::openFile(const std::string& filename) {
    if (writeMode)
        THROW(std::runtime_error, "Pakfile::openFile(): Writing files is not supported!");

    // If a name occurs twice, the first record wins. The comparison is exact, including case, as
    // in exists.
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const PakFileEntry& entry) { return entry.name == filename; });
    if (found == entries.end())
        THROW(io_error, "Pakfile::openFile(): Cannot find file with name '%s' in this PAK file!", filename);

    SDL_RWops* rwop = SDL_AllocRW();
    if (rwop == nullptr)
        throw std::bad_alloc();
    // The nothrow form returns null instead of throwing, which leaves room to free rwop first;
    // nothing owns it yet.
    std::unique_ptr<PakEntryStream> state(new (std::nothrow)
        PakEntryStream{this, static_cast<std::int32_t>(found - entries.begin()), 0});
    if (!state) {
        SDL_FreeRW(rwop);
        throw std::bad_alloc();
    }

    rwop->type = entryStreamType;
    rwop->hidden.unknown.data1 = state.release(); // from now on freed by CloseFile
    rwop->hidden.unknown.data2 = nullptr;
    rwop->size = SizeFile;
    rwop->seek = SeekFile;
    rwop->read = ReadFile;
    rwop->write = WriteFile;
    rwop->close = CloseFile;
    return StreamHandle(rwop);
}

const std::string& Pakfile::getFilename(unsigned int index) const {
    if (index >= entries.size())
        THROW(std::invalid_argument, "Pakfile::getFilename(): There is no file with index %u in this PAK file!",
              index);
    return entries[index].name;
}

// Stricter check for the callbacks that go on to use the archive: the entry index must also lie
// within its list.
PakEntryStream* Pakfile::validStream(SDL_RWops* rwop) {
    PakEntryStream* state = streamState(rwop);
    if (state == nullptr || state->archive == nullptr || state->entryIndex < 0 ||
        static_cast<std::size_t>(state->entryIndex) >= state->archive->entries.size())
        return nullptr;
    return state;
}

Sint64 Pakfile::SizeFile(SDL_RWops* rwop) {
    const PakEntryStream* state = validStream(rwop);
    if (state == nullptr)
        return -1;
    const Pakfile& archive = *state->archive;
    return static_cast<Sint64>(archive.entrySize(archive.entries[state->entryIndex]));
}

Sint64 Pakfile::SeekFile(SDL_RWops* rwop, Sint64 offset, int whence) {
    PakEntryStream* state = validStream(rwop);
    if (state == nullptr)
        return -1;
    const Pakfile& archive = *state->archive;
    const Sint64 size = static_cast<Sint64>(archive.entrySize(archive.entries[state->entryIndex]));

    // The end itself is a valid position. In a 50-byte entry at position 20, RW_SEEK_CUR accepts
    // offsets from -20 to 30; a refused seek leaves the position as it was.
    Sint64 base;
    switch (whence) {
    case RW_SEEK_SET: base = 0; break;
    case RW_SEEK_CUR: base = state->position; break;
    case RW_SEEK_END: base = size; break;
    default: return -1;
    }
    // Compared before adding, so that no offset can overflow the sum.
    if (offset < -base || offset > size - base)
        return -1;
    // Fits 32 bits: offset 0 ends the index, so an entry starts at byte 1 or later and is always
    // shorter than 4 GiB.
    state->position = static_cast<std::uint32_t>(base + offset);
    return state->position;
}

// Delivers whole elements only. With 10 bytes left, a request for five elements of 4 bytes yields
// min(5, 10 / 4) = 2, and the last 2 bytes stay unread.
size_t Pakfile::ReadFile(SDL_RWops* rwop, void* ptr, size_t size, size_t maxnum) {
    PakEntryStream* state = validStream(rwop);
    if (ptr == nullptr || state == nullptr)
        return 0;
    Pakfile& archive = *state->archive;
    const PakFileEntry& entry = archive.entries[state->entryIndex];

    const std::uint64_t entryBytes = archive.entrySize(entry);
    if (state->position >= entryBytes)
        return 0;
    const std::uint64_t left = entryBytes - state->position;
    // Must come before the division by size below.
    if (size == 0 || maxnum == 0)
        return 0;
    const std::uint64_t elements = std::min<std::uint64_t>(maxnum, left / size);
    if (elements == 0)
        return 0;
    // Cannot overflow: elements is at most left / size, so the product is at most left.
    const std::uint64_t wanted = elements * size;

    // Streams of one archive share its file; the seek is skipped only when the file is known
    // to stand where this read begins, which keeps small sequential reads cheap.
    const Sint64 absolute = static_cast<Sint64>(entry.firstByte) + state->position;
    if (archive.archivePosition != absolute) {
        // Marked unknown before seeking, so that after a failed seek the next read seeks again.
        archive.archivePosition = -1;
        if (SDL_RWseek(archive.archiveStream.get(), absolute, RW_SEEK_SET) < 0)
            return 0;
    }
    // Requested as one block, so it succeeds completely or counts as failed. On failure the
    // stream's own position does not move, and the file's is no longer known.
    if (SDL_RWread(archive.archiveStream.get(), ptr, static_cast<size_t>(wanted), 1) != 1) {
        archive.archivePosition = -1;
        return 0;
    }
    archive.archivePosition = absolute + static_cast<Sint64>(wanted);
    state->position += static_cast<std::uint32_t>(wanted);
    return static_cast<size_t>(elements);
}

size_t Pakfile::WriteFile(SDL_RWops*, const void*, size_t, size_t) {
    return 0;
}

// Frees the state and the SDL_RWops but leaves the archive file open, as it belongs to the Pakfile
// and may serve other streams.
int Pakfile::CloseFile(SDL_RWops* rwop) {
    PakEntryStream* state = streamState(rwop);
    if (state == nullptr)
        return -1;
    std::unique_ptr<PakEntryStream>{state}.reset();
    rwop->hidden.unknown.data1 = nullptr;
    SDL_FreeRW(rwop);
    return 0;
}
