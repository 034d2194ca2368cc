#pragma once

#include "AdlBuilder.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// Builds PAK archives: an index of (offset, zero-terminated name) records ended by a zero
// offset, then the entries' bytes back to back.
class PakBuilder {
public:
    PakBuilder& add(std::string name, Bytes content);

    Bytes build() const;
    void writeTo(const std::filesystem::path& path) const;

    // An index with the given raw offsets and names, ended by the zero offset; for crafted
    // archives whose offsets need not match any layout.
    static Bytes rawIndex(const std::vector<std::pair<std::uint32_t, std::string>>& records);

private:
    std::vector<std::pair<std::string, Bytes>> entries;
};
