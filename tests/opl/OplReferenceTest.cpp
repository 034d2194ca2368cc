// Our emulator against the chip: every native sample of the die-level model's renders of
// register scripts (tests/data/opl-reference), computed every way the chip can compute
// them, so that a mismatch names the way (and the shortcut) at fault.
#include "OplRenderWay.h"
#include "OplScript.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

const std::string referenceDir = KESTPLAY_SOURCE_DIR "/tests/data/opl-reference/";
constexpr std::size_t blockSamples = 4096;

// The chip's output: its samples themselves (NAME.s16.gz), or for the long song excerpts
// their count and a hash of each block of them (NAME.fnv).
struct Reference {
    std::size_t samples = 0;
    std::vector<std::int16_t> chip;
    std::vector<std::uint64_t> blocks;
};

std::vector<std::int16_t> loadSamples(const std::string& path) {
    const std::unique_ptr<gzFile_s, int (*)(gzFile)> in(gzopen(path.c_str(), "rb"), gzclose);
    std::vector<std::int16_t> samples;
    if (!in)
        return samples;
    std::uint8_t bytes[8192];
    int got = 0;
    while ((got = gzread(in.get(), bytes, sizeof bytes)) > 0)
        for (int i = 0; i + 1 < got; i += 2)
            samples.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
    return samples;
}

Reference loadReference(const std::string& name) {
    Reference ref;
    if (std::filesystem::exists(referenceDir + name + ".s16.gz")) {
        ref.chip = loadSamples(referenceDir + name + ".s16.gz");
        ref.samples = ref.chip.size();
        return ref;
    }
    std::ifstream in(referenceDir + name + ".fnv");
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

struct ReferenceCase {
    const char* script;
    opl_way::RenderWay way;
    friend void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << c.script << ", " << c.way.name; }
};

class OplReference : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(OplReference, EveryNativeSampleEqualsTheChips) {
    const auto& [name, way] = GetParam();
    const Reference ref = loadReference(name);
    ASSERT_GT(ref.samples, 0u) << "no reference for " << name;
    const auto writes = opl_script::load(referenceDir + name + ".txt");
    const auto ours = opl_script::renderNative(writes, ref.samples, way);
    // Native samples are mono: a value's number is its sample's.
    if (!ref.chip.empty()) {
        ASSERT_EQ(opl_way::firstDifference(ours, ref.chip), "") << "against the chip";
        return;
    }
    ASSERT_EQ(ref.blocks.size(), (ref.samples + blockSamples - 1) / blockSamples);
    for (std::size_t b = 0; b < ref.blocks.size(); ++b) {
        const std::size_t from = b * blockSamples;
        const std::size_t to = std::min(from + blockSamples, ref.samples);
        if (hashOf(ours.data() + from, to - from) == ref.blocks[b])
            continue;
        // Only the hashes are kept: another way that gives the chip's block shows its samples.
        const auto other = way.plain ? opl_way::allShortcuts() : opl_way::plainModel();
        const auto witness = opl_script::renderNative(writes, ref.samples, other);
        if (hashOf(witness.data() + from, to - from) == ref.blocks[b])
            FAIL() << opl_way::firstDifference(ours, witness, from, to) << " against the chip (as " << other.name
                   << " gives it)";
        FAIL() << "native samples " << from << "-" << to - 1 << " differ from the chip's (and so do "
               << other.name << "'s)";
    }
}

std::vector<ReferenceCase> everyScriptEveryWay() {
    std::vector<ReferenceCase> cases;
    for (const char* script : {"song2", "song6", "song16", "fb0", "cymbal", "hihat", "idle", "pitch_low", "tremolo",
                               "chunk_mod", "chunk_noise", "nts_same_sample", "nts_release"})
        for (const opl_way::RenderWay& way : opl_way::everyWay())
            cases.push_back({script, way});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Scripts, OplReference, ::testing::ValuesIn(everyScriptEveryWay()),
                         [](const ::testing::TestParamInfo<ReferenceCase>& info) {
                             return std::string(info.param.script) + "_" + info.param.way.name;
                         });

} // namespace
