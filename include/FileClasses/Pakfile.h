#pragma once

#include "misc/StreamHandle.h"

#include <SDL_rwops.h>

#include <cstdint>
#include <string>
#include <vector>

// The state of one open entry stream; owned by the stream and freed by its close callback.
struct PakEntryStream;

// One PAK archive: an index of (offset, zero-terminated name) records ended by a zero
// offset, followed by the entries' bytes. The index is read once by the constructor; entries
// are opened as SDL streams that read only their own window of the archive file.
//
// Crafted archives are harmless: an archive whose index has no record opens as empty; an
// entry whose end lies before its start (offsets running backwards) is empty; an entry that
// claims bytes beyond the end of the file keeps its size, but every read touching the
// missing bytes returns 0. No stream ever reads outside its entry. An entry name longer than
// 255 bytes (the file names of real archives are short) makes the index broken at once.
class Pakfile {
public:
    struct PakFileEntry {
        std::uint32_t firstByte; // absolute offset of the entry's first byte
        std::uint32_t lastByte;  // absolute offset of its last byte, inclusive
        std::string name;        // raw bytes, compared exactly
    };

    // Marks a stream made by openFile(); every callback checks it.
    static constexpr Uint32 entryStreamType = 0x9A5F17EC;

    // Opens the archive at `path`; in read mode (write == false, the only mode used) reads
    // the index. Throws std::invalid_argument when the file cannot be opened (in read mode
    // also when it is no regular file: a FIFO, a device) and
    // std::runtime_error when the index or the size cannot be read.
    Pakfile(const std::string& path, bool write = false);
    ~Pakfile();

    Pakfile(const Pakfile&) = delete;
    Pakfile& operator=(const Pakfile&) = delete;

    // True when an entry's name equals `filename` byte for byte.
    bool exists(const std::string& filename) const;

    // A new stream over the first entry named `filename`, positioned at its first byte.
    // Throws io_error when there is no such entry. The archive must outlive the stream.
    StreamHandle openFile(const std::string& filename);

    // Name of entry `index`; throws std::invalid_argument beyond the last entry.
    const std::string& getFilename(unsigned int index) const;
    unsigned int getNumFiles() const { return static_cast<unsigned int>(entries.size()); }
    const std::string& getPath() const { return archivePath; }

    // SDL stream callbacks of the entry streams; reached through SDL_RWsize, SDL_RWseek,
    // SDL_RWread, SDL_RWwrite and SDL_RWclose.
    static Sint64 SizeFile(SDL_RWops* rwop);
    static Sint64 SeekFile(SDL_RWops* rwop, Sint64 offset, int whence);
    static size_t ReadFile(SDL_RWops* rwop, void* ptr, size_t size, size_t maxnum);
    static size_t WriteFile(SDL_RWops* rwop, const void* ptr, size_t size, size_t num);
    static int CloseFile(SDL_RWops* rwop);

private:
    void readIndex();
    // The stream's state when every link from the SDL_RWops to its entry holds, else null.
    static PakEntryStream* validStream(SDL_RWops* rwop);
    // Bytes of the entry: 0 when its end lies before its start.
    std::uint64_t entrySize(const PakFileEntry& entry) const;

    bool writeMode;
    StreamHandle archiveStream;
    std::string archivePath;
    std::vector<PakFileEntry> entries;
    // Where archiveStream stands after the last entry read; -1 when unknown.
    Sint64 archivePosition = -1;
};
