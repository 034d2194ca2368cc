// Fuzz target of the PAK archive reader: the input is an archive file. Opens it, checks the
// index against an independent reading of the bytes, and reads and seeks every entry in
// varied chunk sizes, comparing what comes out with the archive's bytes.
#include "FileClasses/Pakfile.h"
#include "FuzzCheck.h"
#include "PakModel.h"
#include "ScratchDirectory.h"

#include <SDL_rwops.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Pakfile opens archives by path.
const std::string& archivePath() {
    static const std::string path = (scratchDirectory() / "archive.pak").string();
    return path;
}

void writeArchive(Input in) {
    std::FILE* file = std::fopen(archivePath().c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(std::fwrite(in.data, 1, in.size, file) == in.size);
    FUZZ_CHECK(std::fclose(file) == 0);
}

bool sameBytes(const std::uint8_t* read, Input in, std::uint64_t from, std::size_t count) {
    return count == 0 || (from + count <= in.size && std::equal(read, read + count, in.data + from));
}

// Reads the whole entry in chunks of `chunk` bytes: every chunk that lies inside the file
// comes out whole and right, the first one that does not reads nothing.
void readInChunks(SDL_RWops* stream, const ExpectedEntry& entry, Input in, std::size_t chunk) {
    std::vector<std::uint8_t> buffer(chunk);
    std::uint64_t position = 0;
    for (;;) {
        const std::size_t got = SDL_RWread(stream, buffer.data(), 1, chunk);
        const std::uint64_t wanted = std::min<std::uint64_t>(chunk, entry.size - position);
        if (got == 0) {
            FUZZ_CHECK(wanted == 0 || position + wanted > available(entry, in));
            break;
        }
        FUZZ_CHECK(got == wanted);
        FUZZ_CHECK(sameBytes(buffer.data(), in, entry.firstByte + position, got));
        position += got;
        FUZZ_CHECK(SDL_RWtell(stream) == static_cast<Sint64>(position));
    }
    FUZZ_CHECK(SDL_RWtell(stream) == static_cast<Sint64>(position));
}

void checkSeeks(SDL_RWops* stream, const ExpectedEntry& entry) {
    const auto size = static_cast<Sint64>(entry.size);
    FUZZ_CHECK(SDL_RWsize(stream) == size);
    FUZZ_CHECK(SDL_RWseek(stream, 0, RW_SEEK_END) == size);
    FUZZ_CHECK(SDL_RWseek(stream, 1, RW_SEEK_CUR) == -1);
    FUZZ_CHECK(SDL_RWseek(stream, size + 1, RW_SEEK_SET) == -1);
    FUZZ_CHECK(SDL_RWseek(stream, -1, RW_SEEK_SET) == -1);
    FUZZ_CHECK(SDL_RWseek(stream, -size - 1, RW_SEEK_END) == -1);
    FUZZ_CHECK(SDL_RWseek(stream, 0, 3) == -1);
    FUZZ_CHECK(SDL_RWtell(stream) == size); // failed seeks leave the position alone
    FUZZ_CHECK(SDL_RWseek(stream, -size / 2, RW_SEEK_CUR) == size - size / 2);
    FUZZ_CHECK(SDL_RWseek(stream, 0, RW_SEEK_SET) == 0);
}

// Whole elements only: a read of 4-byte elements never delivers part of one.
void readElements(SDL_RWops* stream, const ExpectedEntry& entry, Input in) {
    std::uint8_t buffer[4 * 5];
    const Sint64 start = SDL_RWtell(stream);
    const std::size_t got = SDL_RWread(stream, buffer, 4, 5);
    FUZZ_CHECK(got <= 5);
    FUZZ_CHECK(SDL_RWtell(stream) == start + static_cast<Sint64>(4 * got));
    FUZZ_CHECK(4 * got <= entry.size - static_cast<std::uint64_t>(start));
    FUZZ_CHECK(sameBytes(buffer, in, entry.firstByte + static_cast<std::uint64_t>(start), 4 * got));
    FUZZ_CHECK(SDL_RWread(stream, buffer, 0, 5) == 0);
    FUZZ_CHECK(SDL_RWread(stream, nullptr, 1, 5) == 0);
    FUZZ_CHECK(SDL_RWwrite(stream, buffer, 1, 1) == 0);
}

// Two streams of one archive share its file; reading them in turns must not mix them up.
void readAlternately(Pakfile& archive, const std::vector<ExpectedEntry>& index, std::size_t a, std::size_t b,
                     Input in) {
    StreamHandle first = archive.openFile(index[a].name);
    StreamHandle second = archive.openFile(index[b].name);
    std::uint8_t buffer[3];
    for (int round = 0; round < 4; ++round) {
        for (auto [stream, entry] : {std::pair{first.get(), &index[a]}, std::pair{second.get(), &index[b]}}) {
            const Sint64 start = SDL_RWtell(stream);
            const std::size_t got = SDL_RWread(stream, buffer, 1, sizeof buffer);
            FUZZ_CHECK(sameBytes(buffer, in, entry->firstByte + static_cast<std::uint64_t>(start), got));
        }
    }
}

constexpr std::size_t chunkSizes[] = {1, 3, 7, 64, 509, 4096, 8192};
// Entries read through in chunks, and entries sampled by reads at all; the others are only
// sized and sought. Every read costs a seek and a read of the archive file, so this keeps
// inputs with hundreds of tiny records fast.
constexpr std::size_t entriesReadWhole = 16;
constexpr std::size_t entriesRead = 48;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Input in{data, size};
    writeArchive(in);
    const auto expected = expectedIndex(in);

    std::optional<Pakfile> archive;
    try {
        archive.emplace(archivePath());
    } catch (const std::runtime_error&) {
        FUZZ_CHECK(!expected);
        return 0;
    }
    FUZZ_CHECK(expected);
    const std::vector<ExpectedEntry>& index = *expected;

    FUZZ_CHECK(archive->getNumFiles() == index.size());
    for (std::size_t i = 0; i < index.size(); ++i)
        FUZZ_CHECK(archive->getFilename(static_cast<unsigned>(i)) == index[i].name);
    try {
        archive->getFilename(static_cast<unsigned>(index.size()));
        FUZZ_CHECK(false);
    } catch (const std::invalid_argument&) {
    }

    std::size_t opened = 0;
    for (std::size_t i = 0; i < index.size(); ++i) {
        const ExpectedEntry& entry = index[i];
        FUZZ_CHECK(archive->exists(entry.name));
        // Of two entries with one name the earlier wins; the later cannot be opened.
        const auto first = std::find_if(index.begin(), index.end(),
                                        [&](const ExpectedEntry& e) { return e.name == entry.name; });
        if (first != index.begin() + static_cast<std::ptrdiff_t>(i))
            continue;

        StreamHandle stream = archive->openFile(entry.name);
        FUZZ_CHECK(stream);
        checkSeeks(stream.get(), entry);
        if (opened < entriesReadWhole) {
            std::size_t chunk = chunkSizes[(i + size) % std::size(chunkSizes)];
            if (available(entry, in) > 2048)
                chunk = std::max<std::size_t>(chunk, 64);
            readInChunks(stream.get(), entry, in, chunk);
            FUZZ_CHECK(SDL_RWseek(stream.get(), 0, RW_SEEK_SET) == 0);
        }
        if (opened < entriesRead) {
            readElements(stream.get(), entry, in);
            FUZZ_CHECK(SDL_RWseek(stream.get(), static_cast<Sint64>(entry.size), RW_SEEK_SET) ==
                       static_cast<Sint64>(entry.size));
            readElements(stream.get(), entry, in);
        }
        ++opened;
        FUZZ_CHECK(SDL_RWclose(stream.release()) == 0);
    }
    if (!index.empty()) {
        const auto last = std::find_if(index.begin(), index.end(),
                                       [&](const ExpectedEntry& e) { return e.name == index.back().name; });
        readAlternately(*archive, index, 0, static_cast<std::size_t>(last - index.begin()), in);
    }

    // A name that differs from a stored one is not found.
    const std::string other = index.empty() ? std::string("KEST1.ADL") : index[size % index.size()].name + "x";
    const bool stored = std::any_of(index.begin(), index.end(), [&](const ExpectedEntry& e) { return e.name == other; });
    FUZZ_CHECK(archive->exists(other) == stored);
    if (!stored) {
        try {
            archive->openFile(other);
            FUZZ_CHECK(false);
        } catch (const std::runtime_error&) {
        }
    }
    return 0;
}
