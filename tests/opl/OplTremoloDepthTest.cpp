// The tremolo's depth bit (0xBD bit 7) toggled while a tremolo note is held: the chip
// latches the bit a sample ahead, so each change is heard from the sample after the one it
// was written before.
#include "OplScript.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The held carrier of the reference case "tremolo" (deep tremolo on a level that holds:
// AM on, attack 15, decay and release 0, modulator silent, additive), depth bit as given.
std::string heldTremoloNote(bool deep) {
    return std::string("01=20 08=00 BD=") + (deep ? "80" : "00") +
           " 20=01 40=3F 23=81 43=00 63=F0 83=00 C0=01 A0=41 B0=32\n";
}

constexpr std::size_t samples = 3 * 210 * 64; // three tremolo cycles

// Where the depth bit changes: some samples apart, a single sample alone (a shallow pulse
// of one sample at 9000, a deep one at 24001), and on and around the tremolo's steps, which
// come every 64 samples.
struct Toggle {
    std::uint64_t sample;
    bool deep;
};
const std::vector<Toggle> toggles{
    {3000, false}, {4100, true}, {9000, false}, {9001, true}, {12799, false}, {12800, true}, {12801, false},
    {16447, true}, {20000, false}, {24001, true}, {24002, false}, {30721, true}, {33333, false}, {37000, true},
};

std::string toggledScript() {
    std::string script = heldTremoloNote(true);
    for (const Toggle& t : toggles)
        script += "@" + std::to_string(t.sample) + " BD=" + (t.deep ? "80" : "00") + "\n";
    return script;
}

// The bit as it stands once the writes due before sample n are applied.
bool deepBitAt(std::uint64_t n) {
    bool deep = true;
    for (const Toggle& t : toggles)
        if (t.sample <= n)
            deep = t.deep;
    return deep;
}

// The depth only scales the tremolo added to the carrier's attenuation: the envelope and
// the phase run as they do at either depth. So every sample of the toggled render is the
// sample of the render held at one depth throughout: the deep one where the bit stood set
// a sample before, the shallow one elsewhere.
std::vector<std::int16_t> latchedOneSampleLate(const std::vector<std::int16_t>& deep,
                                               const std::vector<std::int16_t>& shallow) {
    std::vector<std::int16_t> expected(deep);
    for (std::size_t n = 1; n < expected.size(); ++n)
        if (!deepBitAt(n - 1))
            expected[n] = shallow[n];
    return expected;
}

TEST(OplTremoloDepth, TakesEffectOnTheSampleAfterItsWrite) {
    const auto deep = opl_script::renderNative(opl_script::parse(heldTremoloNote(true)), samples);
    const auto shallow = opl_script::renderNative(opl_script::parse(heldTremoloNote(false)), samples);
    // Each change would show if it came a sample early: the two depths give different
    // samples where it is written.
    for (const Toggle& t : toggles)
        EXPECT_NE(deep[t.sample], shallow[t.sample]) << t.sample;
    const auto expected = latchedOneSampleLate(deep, shallow);
    const auto writes = opl_script::parse(toggledScript());
    for (const opl_way::RenderWay& way : {opl_way::plainModel(), opl_way::allShortcuts()}) {
        for (const std::uint32_t call : {4096u, 1u, 37u}) {
            SCOPED_TRACE(testing::Message() << way.name << ", calls of " << call);
            const auto ours = opl_script::renderNative(writes, samples, way, call);
            ASSERT_EQ(ours.size(), expected.size());
            for (std::size_t n = 0; n < samples; ++n)
                ASSERT_EQ(ours[n], expected[n]) << "native sample " << n;
        }
    }
}

} // namespace
