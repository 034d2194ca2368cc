// Our emulator against the chip: every native sample of the die-level model's renders of
// register scripts (tests/data/opl-reference), computed every way the chip can compute
// them, so that a mismatch names the way (and the shortcut) at fault.
#include "OplReference.h"
#include "OplRenderWay.h"
#include "OplScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using opl_reference::blockSamples;
using opl_reference::hashOf;

struct ReferenceCase {
    const char* script;
    opl_way::RenderWay way;
    friend void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << c.script << ", " << c.way.name; }
};

class OplReference : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(OplReference, EveryNativeSampleEqualsTheChips) {
    const auto& [name, way] = GetParam();
    const opl_reference::Reference ref = opl_reference::load(name);
    ASSERT_GT(ref.samples, 0u) << "no reference for " << name;
    const auto writes = opl_script::load(opl_reference::scriptPath(name));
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
