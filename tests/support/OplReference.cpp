/*
 * Loads the expected output of a case and finds where a render departs from it. load fills either
 * `chip` with the samples or `blocks` with hashes, and firstDifference picks its comparison by
 * whether `chip` is empty. Hashes tell only which block differs, samples tell the exact place.
 */
#include "OplReference.h"

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

namespace opl_reference {

namespace {

const std::string directory = KESTPLAY_SOURCE_DIR "/tests/data/opl-reference/";

std::vector<std::int16_t> loadSamples(const std::string& path) {
    // unique_ptr does not call gzclose on the null of a failed open.
    const std::unique_ptr<gzFile_s, int (*)(gzFile)> in(gzopen(path.c_str(), "rb"), gzclose);
    std::vector<std::int16_t> samples;
    if (!in)
        return samples;
    std::uint8_t bytes[8192];
    int got = 0;
    // The buffer's size is even and gzread fills it except at the end of the data, so no sample is
    // split between two reads.
    while ((got = gzread(in.get(), bytes, sizeof bytes)) > 0)
        for (int i = 0; i + 1 < got; i += 2)
            samples.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
    return samples;
}

} // namespace

Reference load(const std::string& name) {
    Reference ref;
    // Kept samples take precedence over hashes.
    if (std::filesystem::exists(directory + name + ".s16.gz")) {
        ref.chip = loadSamples(directory + name + ".s16.gz");
        ref.samples = ref.chip.size();
        return ref;
    }
    std::ifstream in(directory + name + ".fnv");
    std::string line;
    while (std::getline(in, line)) {
        // A line such as "# 5000" gives the sample count; other lines that are not empty are one
        // hash each, in hexadecimal.
        if (line.rfind("# ", 0) == 0)
            ref.samples = std::stoull(line.substr(2));
        else if (!line.empty())
            ref.blocks.push_back(std::stoull(line, nullptr, 16));
    }
    return ref;
}

std::string scriptPath(const std::string& name) {
    return directory + name + ".txt";
}

std::uint64_t hashOf(const std::int16_t* samples, std::size_t count) {
    std::uint64_t h = 0xcbf29ce484222325u;
    for (std::size_t i = 0; i < count; ++i) {
        // Made unsigned first, so that the shift brings in no sign bits: -2 is 0xFFFE, hashed as
        // FE, then FF.
        const auto v = static_cast<std::uint16_t>(samples[i]);
        for (const unsigned byte : {v & 0xFFu, static_cast<unsigned>(v >> 8)}) {
            h ^= byte;
            h *= 0x100000001b3u;
        }
    }
    return h;
}

std::string firstDifference(const std::vector<std::int16_t>& ours, const Reference& reference) {
    // Equal sizes are settled first, since the comparisons below index both sides by the same
    // positions.
    if (ours.size() != reference.samples)
        return std::to_string(ours.size()) + " samples, not " + std::to_string(reference.samples);
    if (!reference.chip.empty()) {
        const auto [at, _] = std::mismatch(ours.begin(), ours.end(), reference.chip.begin());
        if (at == ours.end())
            return "";
        const auto i = static_cast<std::size_t>(at - ours.begin());
        return "sample " + std::to_string(i) + " is " + std::to_string(ours[i]) + ", not " +
               std::to_string(reference.chip[i]);
    }
    // Rounded up for a short last block: 5000 samples need (5000 + 4095) / 4096 = 2 hashes.
    if (reference.blocks.size() != (reference.samples + blockSamples - 1) / blockSamples)
        return "the reference's hashes are not one a block";
    for (std::size_t b = 0; b < reference.blocks.size(); ++b) {
        const std::size_t from = b * blockSamples;
        // Cuts the last block at the end: of 5000 samples, the second covers 4096 to 4999.
        const std::size_t to = std::min(from + blockSamples, reference.samples);
        if (hashOf(ours.data() + from, to - from) != reference.blocks[b])
            return "samples " + std::to_string(from) + "-" + std::to_string(to - 1) + " differ";
    }
    return "";
}

} // namespace opl_reference
