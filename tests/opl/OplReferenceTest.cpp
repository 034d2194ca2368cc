// Our emulator against the chip: every native sample of the die-level model's renders of
// register scripts (tests/data/opl-reference).
#include "OplScript.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

const std::string referenceDir = KESTPLAY_SOURCE_DIR "/tests/data/opl-reference/";
constexpr std::size_t blockSamples = 4096;

// The chip's output, as the number of native samples and a hash of each block of them.
struct Reference {
    std::size_t samples = 0;
    std::vector<std::uint64_t> blocks;
};

Reference loadReference(const std::string& name) {
    std::ifstream in(referenceDir + name + ".fnv");
    Reference ref;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("# ", 0) == 0)
            ref.samples = std::stoull(line.substr(2));
        else if (!line.empty())
            ref.blocks.push_back(std::stoull(line, nullptr, 16));
    }
    return ref;
}

// FNV-1a, 64 bits, over the samples as little-endian 16-bit values.
std::uint64_t hashOf(const std::int16_t* samples, std::size_t count) {
    std::uint64_t h = 0xcbf29ce484222325u;
    for (std::size_t i = 0; i < count; ++i) {
        const auto v = static_cast<std::uint16_t>(samples[i]);
        for (const unsigned byte : {v & 0xFFu, static_cast<unsigned>(v >> 8)}) {
            h ^= byte;
            h *= 0x100000001b3u;
        }
    }
    return h;
}

class OplReference : public ::testing::TestWithParam<const char*> {};

TEST_P(OplReference, EveryNativeSampleEqualsTheChips) {
    const std::string name = GetParam();
    const Reference ref = loadReference(name);
    ASSERT_GT(ref.samples, 0u) << "no reference for " << name;
    ASSERT_EQ(ref.blocks.size(), (ref.samples + blockSamples - 1) / blockSamples);
    const auto ours = opl_script::renderNative(opl_script::load(referenceDir + name + ".txt"), ref.samples);
    for (std::size_t b = 0; b < ref.blocks.size(); ++b) {
        const std::size_t from = b * blockSamples;
        const std::size_t count = std::min(blockSamples, ref.samples - from);
        ASSERT_EQ(hashOf(ours.data() + from, count), ref.blocks[b])
            << name << ": native samples " << from << "-" << from + count - 1 << " differ from the chip's";
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, OplReference,
                         ::testing::Values("song2", "song6", "song16", "fb0", "cymbal", "hihat", "idle",
                                           "pitch_low", "tremolo", "chunk_mod", "chunk_noise"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
