// The chip's output stage: the linear sum as the OPL2 hands it to its DAC, a 10-bit
// mantissa and a 3-bit exponent, so that a loud sample loses its lowest bits.
#include "OplScript.h"
#include "opl/OplDac.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>

namespace {

struct DacCase {
    std::int32_t sample;
    std::int16_t out;
};

TEST(OplDac, KeepsTheBitsTheMantissaHoldsAtEveryEdgeOfTheExponent) {
    const DacCase cases[] = {
        // Below 2^10 every sample fits.
        {0, 0}, {1, 1}, {511, 511}, {512, 512}, {1023, 1023},
        {-1, -1}, {-512, -512}, {-513, -513}, {-1023, -1023}, {-1024, -1024},
        // 2^10 up: one bit lost; 2^11 up: two; a negative sample's size is -v - 1.
        {1024, 1024}, {1025, 1024}, {2047, 2046}, {2048, 2048}, {2049, 2048}, {2051, 2048}, {2052, 2052},
        {-1025, -1026}, {-1026, -1026}, {-2048, -2048}, {-2049, -2052}, {-2050, -2052},
        {4095, 4092}, {4096, 4096}, {4103, 4096}, {4104, 4104}, {-4097, -4104},
        {8191, 8184}, {8192, 8192}, {8207, 8192}, {-8193, -8208},
        // The top two exponents: 4 and 5 bits lost.
        {16383, 16368}, {16384, 16384}, {16415, 16384}, {16416, 16416},
        {-16384, -16384}, {-16385, -16416}, {-16416, -16416}, {-16417, -16448},
        {32767, 32736}, {32736, 32736}, {32735, 32704}, {-32768, -32768}, {-32767, -32768}, {-32737, -32768},
        {-32736, -32736},
        // Beyond 16 bits the sample saturates first.
        {32768, 32736}, {40000, 32736}, {1 << 20, 32736}, {-32769, -32768}, {-40000, -32768}, {-(1 << 20), -32768},
    };
    for (const DacCase& c : cases) {
        EXPECT_EQ(opl::throughOpl2Dac(c.sample), c.out) << c.sample;
        EXPECT_EQ(opl::throughStage(opl::OutputStage::opl2Dac, c.sample), c.out) << c.sample;
    }
}

TEST(OplDac, EverySampleFallsToTheStepOfItsExponentAndStaysThere) {
    for (std::int32_t v = -32768; v <= 32767; ++v) {
        const std::int32_t out = opl::throughOpl2Dac(v);
        const auto size = static_cast<std::uint32_t>(v < 0 ? -v - 1 : v);
        const int lost = std::max(0, static_cast<int>(std::bit_width(size)) - 10);
        const std::int32_t step = std::int32_t{1} << lost;
        ASSERT_LE(out, v) << v;
        ASSERT_GT(out, v - step) << v;
        ASSERT_EQ(out % step, 0) << v;
        // Once through, a sample is in the DAC's format: a second pass changes nothing.
        ASSERT_EQ(opl::throughOpl2Dac(out), out) << v;
        // And a louder sample never comes out quieter.
        if (v > -32768) {
            ASSERT_GE(out, opl::throughOpl2Dac(v - 1)) << v;
        }
    }
}

TEST(OplDac, TheLinearStageOnlySaturates) {
    for (const std::int32_t v : {0, -1, 1025, -1025, 32767, -32768})
        EXPECT_EQ(opl::throughStage(opl::OutputStage::linear, v), v);
    EXPECT_EQ(opl::throughStage(opl::OutputStage::linear, 40000), 32767);
    EXPECT_EQ(opl::throughStage(opl::OutputStage::linear, -40000), -32768);
}

// The chip itself: linear unless asked, and asked, every sample of its linear output
// through the stage, every way it computes them.
TEST(OplDac, TheChipAskedForTheStagePutsOutItsLinearSumThroughIt) {
    const auto writes = opl_script::load(KESTPLAY_SOURCE_DIR "/tests/data/opl-reference/song16.txt");
    constexpr std::size_t samples = 3 * opl::nativeRate;
    const auto linear = opl_script::renderNative(writes, samples, opl_way::plainModel());
    std::size_t changed = 0;
    for (const std::int16_t s : linear)
        changed += opl::throughOpl2Dac(s) != s;
    ASSERT_GT(changed, samples / 20) << "the excerpt should be loud enough to lose bits";
    for (const opl_way::RenderWay& way : {opl_way::plainModel(), opl_way::allShortcuts()}) {
        const auto dac = opl_script::renderNative(writes, samples, way, 777, opl::OutputStage::opl2Dac);
        ASSERT_EQ(dac.size(), linear.size());
        for (std::size_t i = 0; i < samples; ++i)
            ASSERT_EQ(dac[i], opl::throughOpl2Dac(linear[i])) << way.name << ", sample " << i;
    }
}

} // namespace
