#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// Builds ADL music files: the 120-byte track table, then the sound data. The sound data
// starts with an offset table of 500 little-endian entries (programs 0 to 249, instruments
// at 250 + i), all absent (0xFFFF) until set; blocks follow in the order they are added,
// so every add returns the block's final offset within the sound data.
class AdlBuilder {
public:
    static constexpr std::size_t tableEntries = 500;
    static constexpr std::size_t tableBytes = 2 * tableEntries;
    static constexpr std::size_t trackTableBytes = 120;

    AdlBuilder();

    // Program `number` runs `bytecode` on `channel` with `priority`; returns the offset of
    // its header (channel byte).
    std::uint16_t program(int number, std::uint8_t channel, std::uint8_t priority, const Bytes& bytecode);
    std::uint16_t instrument(int number, const std::array<std::uint8_t, 11>& record);
    // A block of raw bytes (register sequence values, crafted data); not referenced by the table.
    std::uint16_t data(const Bytes& bytes);
    // Sets entry `index` of the offset table to any value, for crafted tables.
    void setOffset(int index, std::uint16_t value);
    void track(int index, std::uint8_t program);

    // Offset at which the next added block will start.
    std::uint16_t nextOffset() const { return static_cast<std::uint16_t>(sound.size()); }

    const Bytes& soundData() const { return sound; }
    Bytes file() const;
    void writeTo(const std::filesystem::path& path) const;

private:
    std::uint16_t append(const Bytes& bytes);

    std::array<std::uint8_t, trackTableBytes> tracks{};
    Bytes sound;
};

// Little-endian helpers for hand-made byte code and files.
inline void putLE16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void putLE32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void writeFileBytes(const std::filesystem::path& path, const Bytes& bytes);
Bytes readFileBytes(const std::filesystem::path& path);
