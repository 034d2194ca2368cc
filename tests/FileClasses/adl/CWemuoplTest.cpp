#include "FileClasses/adl/AdlibLogger.h"
#include "FileClasses/adl/CWemuopl.h"
#include "opl/OplChip.h"
#include "SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

using signal_measure::leftChannel;
using signal_measure::rmsDb;

// The chip's own rate: the adapter's output is the chip's, neither converted nor delayed.
constexpr int chipRate = static_cast<int>(opl::nativeRate);

// A held 440 Hz carrier on channel 0, written through the chip interface.
void writeNote(Copl& chip, bool keyOn = true) {
    chip.write(0x20, 0x20);
    chip.write(0x40, 0x3F);
    chip.write(0x60, 0x00);
    chip.write(0x23, 0x21);
    chip.write(0x43, 0x00);
    chip.write(0x63, 0xF0);
    chip.write(0xA0, 0x44);
    chip.write(0xB0, (keyOn ? 0x20 : 0x00) | (4 << 2) | 0x02);
}

std::vector<short> render(Copl& chip, int frames) {
    std::vector<short> out(2 * static_cast<std::size_t>(frames));
    chip.update(out.data(), frames);
    return out;
}

bool allZero(const std::vector<short>& s) {
    return std::all_of(s.begin(), s.end(), [](short v) { return v == 0; });
}

// A silent carrier still gives -1 in the negative half of its phase.
bool idle(const std::vector<short>& s) {
    return std::all_of(s.begin(), s.end(), [](short v) { return v == 0 || v == -1; });
}

double levelDb(const std::vector<short>& stereo) {
    return rmsDb(leftChannel(std::vector<std::int16_t>(stereo.begin(), stereo.end())));
}

TEST(CWemuopl, StartsSilentOnChipZeroAndPlaysWhatIsWritten) {
    std::unique_ptr<Copl> chip = std::make_unique<CWemuopl>(chipRate);
    EXPECT_EQ(chip->getchip(), 0);
    EXPECT_TRUE(allZero(render(*chip, 4410)));
    writeNote(*chip);
    EXPECT_GT(levelDb(render(*chip, 4410)), -3.0);
}

TEST(CWemuopl, UpdateWritesExactlyTwoValuesPerFrameAndNothingForZeroFrames) {
    CWemuopl chip(22050);
    writeNote(chip);
    render(chip, static_cast<int>(CWemuopl::latency(22050))); // the note reaches the output
    constexpr short guard = 0x7E7E;
    std::vector<short> buffer(2 * 512 + 8, guard);
    chip.update(buffer.data(), 0);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](short v) { return v == guard; }));
    chip.update(buffer.data(), 512);
    EXPECT_TRUE(std::all_of(buffer.begin() + 1024, buffer.end(), [](short v) { return v == guard; }));
    EXPECT_GT(std::count_if(buffer.begin(), buffer.begin() + 1024, [](short v) { return v != 0 && v != guard; }), 500);
}

TEST(CWemuopl, WritesWhileAnotherChipIsSelectedAreDropped) {
    CWemuopl chip(chipRate);
    chip.setchip(1);
    EXPECT_EQ(chip.getchip(), 1);
    writeNote(chip);
    EXPECT_TRUE(allZero(render(chip, 4410)));

    chip.setchip(2); // out of range: chip 1 stays selected
    EXPECT_EQ(chip.getchip(), 1);
    writeNote(chip);
    EXPECT_TRUE(allZero(render(chip, 4410)));

    chip.setchip(0);
    writeNote(chip);
    EXPECT_GT(levelDb(render(chip, 4410)), -3.0);
    chip.setchip(2);
    EXPECT_EQ(chip.getchip(), 0);
}

TEST(CWemuopl, WritesBetweenUpdatesAreHeardFromTheNextUpdateInOrder) {
    CWemuopl chip(chipRate);
    writeNote(chip, false);
    EXPECT_TRUE(idle(render(chip, 1000)));
    // Full level, then 24 dB down: the later write is the one heard.
    chip.write(0x43, 0x00);
    chip.write(0x43, 0x20);
    chip.write(0xB0, 0x20 | (4 << 2) | 0x02);
    EXPECT_NEAR(levelDb(render(chip, 44100)), -24.0, 0.3);
}

TEST(CWemuopl, InitKeepsTheRegisters) {
    CWemuopl chip(chipRate);
    writeNote(chip);
    render(chip, 100);
    chip.init();
    EXPECT_GT(levelDb(render(chip, 4410)), -3.0);
}

TEST(CWemuopl, ValuesAreCutToEightBits) {
    CWemuopl chip(chipRate);
    writeNote(chip, false);
    chip.write(0x43, 0x100 | 0x20); // bit 8 dropped: level 0x20
    chip.write(0xB0, 0x20 | (4 << 2) | 0x02);
    EXPECT_NEAR(levelDb(render(chip, 44100)), -24.0, 0.3);
}

// The note of writeNote as register writes, for the chip model itself.
constexpr std::pair<int, int> noteWrites[] = {{0x20, 0x20}, {0x40, 0x3F}, {0x60, 0x00}, {0x23, 0x21},
                                              {0x43, 0x00}, {0x63, 0xF0}, {0xA0, 0x44}, {0xB0, 0x32}};

// In a stereo buffer (`channels` 2) or a mono one (1).
std::size_t firstAudibleFrame(const std::vector<short>& samples, std::size_t channels = 2) {
    for (std::size_t i = 0; i < samples.size(); i += channels)
        if (samples[i] > 0)
            return i / channels;
    return samples.size() / channels;
}

TEST(CWemuopl, WritesAtOnePositionAreAppliedOneNativeSampleApart) {
    // The chip model applies all eight writes before native sample 0; the note it keys on
    // is heard from sample 1.
    opl::OplChip model;
    for (const auto& [reg, value] : noteWrites)
        model.writeRegBuffered(static_cast<std::uint16_t>(reg), static_cast<std::uint8_t>(value));
    std::vector<short> direct(64);
    model.generate(direct.data(), 64);
    EXPECT_EQ(firstAudibleFrame(direct, 1), 1u);

    // Through the chip interface the key-on, the eighth write, comes before sample 7.
    CWemuopl chip(chipRate);
    writeNote(chip);
    EXPECT_EQ(firstAudibleFrame(render(chip, 64)), 8u);
}

// Collects the chip's own samples.
struct NativeSamples : NativeSink {
    std::vector<short> samples;
    void take(const NativeBlock& block) override {
        samples.insert(samples.end(), block.output, block.output + block.count);
    }
};

// The frames up to frame n take the chip to native sample ceil((n - 1) x 49716 / rate) + 1,
// whatever the calls: a write at frame n is applied just before it, or just after the write
// before it.
TEST(CWemuopl, AWriteAtAFrameComesBeforeTheFirstNativeSampleThatFrameNeeds) {
    const auto nativeSampleOf = [](std::uint64_t frame, std::uint64_t rate) {
        return frame == 0 ? 0 : ((frame - 1) * opl::nativeRate + rate - 1) / rate + 1;
    };
    for (const int rate : {8000, 22050, 44100, 48000, chipRate, 96000}) {
        SCOPED_TRACE(rate);
        NativeSamples native;
        CWemuopl chip(rate, native);
        std::uint64_t frames = 0;
        for (const int call : {1, 2, 3, 613, 700, 1, 7, 641, 5}) {
            chip.update(nullptr, call);
            frames += static_cast<std::uint64_t>(call);
            EXPECT_EQ(native.samples.size(), nativeSampleOf(frames, rate)) << frames << " frames";
        }
        // The eight writes at a frame each from here, as the driver places them, and a native
        // sample each at least: the key-on, the eighth, is heard from the sample after its own.
        std::uint32_t frame = static_cast<std::uint32_t>(frames);
        for (const auto& [reg, value] : noteWrites)
            chip.writeAt(frame++, reg, value);
        chip.update(nullptr, 100);
        std::uint64_t due = 0;
        for (std::uint64_t write = 0; write < 8; ++write)
            due = std::max(nativeSampleOf(frames + write, rate), write == 0 ? 0 : due + 1);
        EXPECT_EQ(firstAudibleFrame(native.samples, 1), due + 1);
    }
}

TEST(CWemuopl, AKeyOffAndOnAtOnePositionRetriggersTheNoteWhereTheChipModelNeverSawTheKeyOff) {
    // A note decaying at 437 dB/s (decay rate 8 at this pitch, sustain level 15): 44 dB
    // down after a tenth of a second, when its key bit is cleared and set again by two
    // writes at one position.
    const auto decaying = [](auto&& write, auto&& renderFrames, bool pair) {
        for (const auto& [reg, value] : noteWrites)
            write(reg, reg == 0x63 ? 0xF8 : value);
        write(0x83, 0xF0);
        renderFrames(4410);
        if (pair) {
            write(0xB0, 0x12);
            write(0xB0, 0x32);
        }
        return renderFrames(4410);
    };
    const auto throughModel = [&](bool pair) {
        opl::OplChip model;
        const auto write = [&](int reg, int value) {
            model.writeRegBuffered(static_cast<std::uint16_t>(reg), static_cast<std::uint8_t>(value));
        };
        return decaying(write,
                        [&](int frames) {
                            std::vector<short> out(static_cast<std::size_t>(frames));
                            model.generate(out.data(), static_cast<std::uint32_t>(frames));
                            return out;
                        },
                        pair);
    };
    const auto throughAdapter = [&](bool pair) {
        CWemuopl chip(chipRate);
        return decaying([&](int reg, int value) { chip.write(reg, value); },
                        [&](int frames) { return render(chip, frames); }, pair);
    };
    // The model samples the key once per native sample: the key-off never happened.
    EXPECT_EQ(throughModel(true), throughModel(false));
    // The interface gives each write its own sample: the note starts again at full level.
    const double decayed = levelDb(throughAdapter(false));
    EXPECT_LT(decayed, -40.0);
    EXPECT_GT(levelDb(throughAdapter(true)), -15.0);
}

// A part first asked for late: silent before (its frames up to the output's delay after the
// call), then the very frames of the output, in step. The note is channel 0's alone: the
// whole mix and voice 1 are the output itself.
struct LatePartCase {
    int rate;
    bool whole; // the whole mix, else voice 1
    friend void PrintTo(const LatePartCase& c, std::ostream* os) {
        *os << c.rate << " Hz, " << (c.whole ? "whole" : "voice 1");
    }
};

class CWemuoplLatePart : public ::testing::TestWithParam<LatePartCase> {};

TEST_P(CWemuoplLatePart, IsInStepWithTheOutputFromThenOn) {
    const auto [rate, whole] = GetParam();
    CWemuopl chip(rate);
    writeNote(chip);
    render(chip, 10000);
    constexpr int frames = 20000;
    std::vector<short> out(2 * frames), part(2 * frames, 0x7E7E);
    Copl::Parts parts;
    (whole ? parts.whole : parts.voices[0]) = part.data();
    chip.updateParts(out.data(), frames, parts);
    // The conversion's filter reaches a little way to either side of where the part begins.
    const std::size_t delay = CWemuopl::latency(rate);
    const std::size_t reach = delay == 0 ? 0 : 1300;
    for (std::size_t i = 0; i + reach < delay; ++i)
        ASSERT_EQ(part[2 * i], 0) << "frame " << i << " of the part, before its note";
    for (std::size_t i = delay + reach; i < frames; ++i) {
        ASSERT_EQ(part[2 * i], out[2 * i]) << "frame " << i << " of the part, in the note";
        ASSERT_EQ(part[2 * i + 1], out[2 * i + 1]) << "frame " << i << " of the part, in the note";
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, CWemuoplLatePart, ::testing::Values(
    LatePartCase{44100, true}, LatePartCase{44100, false}, LatePartCase{48000, false}, LatePartCase{22050, true},
    LatePartCase{chipRate, false}),
    [](const ::testing::TestParamInfo<LatePartCase>& info) {
        return std::to_string(info.param.rate) + (info.param.whole ? "Whole" : "Voice1");
    });

struct RecordingLogger : AdlibLogger {
    std::vector<unsigned> seen;
    void logOPL(unsigned int time, unsigned char reg, unsigned char val) override {
        seen.push_back(time << 16 | reg << 8 | val);
    }
};

TEST(AdlibLogger, LoggersAreCalledThroughTheInterfaceAndTheNullLoggerIgnoresEverything) {
    RecordingLogger recording;
    AdlibLogger* logger = &recording;
    logger->logOPL(7, 0xB0, 0x31);
    logger->logOPL(0, 0xFF, 0xFF);
    EXPECT_EQ(recording.seen, (std::vector<unsigned>{7u << 16 | 0xB031, 0xFFFF}));

    // One shared instance, usable by any number of drivers at once.
    AdlibLogger& shared = nullAdlibLogger;
    for (unsigned t = 0; t < 1000; ++t)
        shared.logOPL(t, static_cast<unsigned char>(t), static_cast<unsigned char>(t >> 2));
    static_assert(std::is_base_of_v<AdlibLogger, NullAdlibLogger>);
    static_assert(std::is_abstract_v<AdlibLogger>);
    static_assert(std::has_virtual_destructor_v<AdlibLogger>);
}

} // namespace
