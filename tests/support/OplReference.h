#pragma once

// The chip's reference renders (tests/data/opl-reference): what a die-level model of the
// chip outputs for each register script, at the native rate, from reset.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace opl_reference {

inline constexpr std::size_t blockSamples = 4096;

// The chip's output for a script: its samples themselves (NAME.s16.gz), or for the long
// song excerpts their count and a hash of each block of blockSamples of them (NAME.fnv).
struct Reference {
    std::size_t samples = 0;
    std::vector<std::int16_t> chip;
    std::vector<std::uint64_t> blocks;
};

Reference load(const std::string& name);
// The script of a case, NAME.txt.
std::string scriptPath(const std::string& name);

// FNV-1a, 64 bits, over the samples as little-endian 16-bit values.
std::uint64_t hashOf(const std::int16_t* samples, std::size_t count);

// Where `ours` first differs from the reference: "" when equal, or the sample (where the
// samples are kept) or the block of samples (where only hashes are).
std::string firstDifference(const std::vector<std::int16_t>& ours, const Reference& reference);

} // namespace opl_reference
