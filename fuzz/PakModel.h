#pragma once

// The PAK index as the format defines it, read straight from the bytes: what the fuzz
// targets compare the archive reader and the file manager with.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Input {
    const std::uint8_t* data;
    std::size_t size;
};

struct ExpectedEntry {
    std::uint32_t firstByte;
    std::uint64_t size;
    std::string name;
};

// Entry names are short file names: one longer than this makes the index a broken one.
inline constexpr std::size_t longestEntryName = 255;

// Nothing when the file ends inside the index or holds a name longer than that.
inline std::optional<std::vector<ExpectedEntry>> expectedIndex(Input in) {
    std::vector<ExpectedEntry> entries;
    std::size_t pos = 0;
    for (;;) {
        if (in.size - pos < 4)
            return std::nullopt;
        const std::uint32_t offset = in.data[pos] | in.data[pos + 1] << 8 | in.data[pos + 2] << 16 |
                                     static_cast<std::uint32_t>(in.data[pos + 3]) << 24;
        pos += 4;
        if (offset == 0)
            break;
        std::string name;
        for (;; ++pos) {
            if (pos == in.size)
                return std::nullopt;
            if (in.data[pos] == 0)
                break;
            if (name.size() == longestEntryName)
                return std::nullopt;
            name.push_back(static_cast<char>(in.data[pos]));
        }
        ++pos;
        entries.push_back({offset, 0, std::move(name)});
    }
    // An entry runs up to the next one's start, the last to the end of the file; one whose
    // end lies before its start is empty.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::uint64_t end = i + 1 < entries.size() ? entries[i + 1].firstByte
                                                         : std::min<std::uint64_t>(in.size, 1ull << 32);
        entries[i].size = end >= entries[i].firstByte ? end - entries[i].firstByte : 0;
    }
    return entries;
}

// Bytes of the entry that the file really holds.
inline std::uint64_t available(const ExpectedEntry& entry, Input in) {
    if (entry.firstByte >= in.size)
        return 0;
    return std::min<std::uint64_t>(entry.size, in.size - entry.firstByte);
}

// The first entry of that name: the one a lookup finds.
inline const ExpectedEntry* findEntry(const std::vector<ExpectedEntry>& index, const std::string& name) {
    const auto found = std::find_if(index.begin(), index.end(), [&](const ExpectedEntry& e) { return e.name == name; });
    return found == index.end() ? nullptr : &*found;
}
