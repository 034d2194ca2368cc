/*
 * Collects named byte blocks in memory and lays them out as a PAK image, in the order they were
 * added. Building first computes where the contents will start, then emits index and contents to
 * match.
 */
#include "PakBuilder.h"

PakBuilder& PakBuilder::add(std::string name, Bytes content) {
    entries.emplace_back(std::move(name), std::move(content));
    return *this;
}

Bytes PakBuilder::rawIndex(const std::vector<std::pair<std::uint32_t, std::string>>& records) {
    Bytes out;
    for (const auto& [offset, name] : records) {
        putLE32(out, offset);
        out.insert(out.end(), name.begin(), name.end());
        out.push_back(0);
    }
    putLE32(out, 0);
    return out;
}

Bytes PakBuilder::build() const {
    // The index takes 4 bytes for its end mark, plus 4 for the offset and 1 for the terminator per
    // name. A lone "A.ADL" therefore starts at 4 + 5 + 5 = 14.
    std::uint32_t offset = 4;
    for (const auto& [name, content] : entries)
        offset += static_cast<std::uint32_t>(name.size() + 5);
    std::vector<std::pair<std::uint32_t, std::string>> records;
    for (const auto& [name, content] : entries) {
        records.emplace_back(offset, name);
        offset += static_cast<std::uint32_t>(content.size());
    }
    Bytes out = rawIndex(records);
    for (const auto& [name, content] : entries)
        out.insert(out.end(), content.begin(), content.end());
    return out;
}

void PakBuilder::writeTo(const std::filesystem::path& path) const {
    writeFileBytes(path, build());
}
