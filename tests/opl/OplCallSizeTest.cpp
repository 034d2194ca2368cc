// The chip's output is a function of its writes and the sample positions they come at:
// random write streams give the same samples whatever the sizes of the calls that render
// them (including single frames), and the same computed by the per-sample model.
#include "FileClasses/adl/CWemuopl.h"
#include "OplRenderWay.h"
#include "OplTone.h"
#include "opl/OplChip.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

struct Write {
    std::uint16_t reg;
    std::uint8_t value;
};

// Writes made together between two output frames.
struct Burst {
    std::uint32_t frame;
    std::vector<Write> writes;
};

enum class Kind { Melodic, Rhythm, LfoHeavy };

// A stream of random instruments and notes; rhythm streams strike random drums, retriggering
// some with a drum bit cleared and set again at one position, and now and then leave rhythm
// mode and come back; LFO-heavy streams turn tremolo
// and vibrato on everywhere and switch their depths. Every now and then all notes are
// released and the chip is left to fall silent before the next ones.
std::vector<Burst> randomStream(Kind kind, unsigned seed, std::uint32_t frames) {
    std::mt19937 rng(seed);
    const auto below = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
    const auto byte = [&] { return static_cast<std::uint8_t>(rng()); };
    std::vector<Burst> stream;
    std::uint8_t rhythm = kind == Kind::Rhythm ? 0x20 : 0x00;
    stream.push_back({0, {{0x01, 0x20}, {0xBD, rhythm}}});
    for (std::uint32_t frame = 1; frame < frames;) {
        Burst burst{frame, {}};
        const auto put = [&](int reg, int value) {
            burst.writes.push_back({static_cast<std::uint16_t>(reg), static_cast<std::uint8_t>(value)});
        };
        const int channel = static_cast<int>(below(9));
        const int slot = opl_tone::modulatorSlot(channel);
        switch (below(kind == Kind::Melodic ? 4 : 5)) {
        case 0: // an instrument
            for (const int op : {slot, slot + 3}) {
                put(0x20 + op, byte() | (kind == Kind::LfoHeavy ? 0xC0 : 0x00));
                put(0x40 + op, byte() & (op == slot + 3 ? 0xDF : 0xFF));
                put(0x60 + op, byte());
                put(0x80 + op, byte());
                put(0xE0 + op, byte());
            }
            put(0xC0 + channel, byte());
            break;
        case 1: // a note
            put(0xA0 + channel, byte());
            put(0xB0 + channel, 0x20 | (byte() & 0x1F));
            break;
        case 2: // a note off, or the same note off and on again
            put(0xB0 + channel, byte() & 0x1F);
            if (below(2))
                put(0xB0 + channel, 0x20 | (byte() & 0x1F));
            break;
        case 3: // everything released, then a long silence
            for (int c = 0; c < 9; ++c)
                put(0xB0 + c, 0x00);
            rhythm &= 0xE0;
            put(0xBD, rhythm);
            frame += 1000 + below(6000);
            break;
        default: // drums, or LFO depths
            if (kind == Kind::Rhythm && below(8) == 0) {
                rhythm ^= 0x20; // in or out of rhythm mode, drums and all
            } else if (kind == Kind::Rhythm) {
                const auto drums = static_cast<std::uint8_t>(byte() & 0x1F);
                put(0xBD, rhythm & ~drums);
                rhythm = static_cast<std::uint8_t>((rhythm & 0xE0) | drums);
            } else {
                rhythm = static_cast<std::uint8_t>((rhythm & 0x3F) | (byte() & 0xC0));
            }
            put(0xBD, rhythm);
            break;
        }
        stream.push_back(std::move(burst));
        frame += 1 + below(below(4) == 0 ? 40 : 3000);
    }
    return stream;
}

// How many frames the next call renders.
using CallSizes = std::function<std::uint32_t()>;

CallSizes wholeGaps() {
    return [] { return ~0u; };
}

CallSizes singleFrames() {
    return [] { return 1u; };
}

// Mostly single frames and short calls, now and then a long one.
CallSizes randomSizes(unsigned seed) {
    auto rng = std::make_shared<std::mt19937>(seed);
    return [rng]() -> std::uint32_t {
        const unsigned pick = (*rng)() % 100;
        if (pick < 40)
            return 1u;
        if (pick < 60)
            return 2u + (*rng)() % 6;
        if (pick < 85)
            return 8u + (*rng)() % 300;
        return 300u + (*rng)() % 5000;
    };
}

// Renders the stream through `write` and `render`, calls never running past a burst: frames
// of `channels` values each.
template <class WriteFn, class RenderFn>
std::vector<std::int16_t> render(const std::vector<Burst>& stream, std::uint32_t frames, std::size_t channels,
                                 CallSizes sizes, WriteFn write, RenderFn renderFrames) {
    std::vector<std::int16_t> out(channels * frames);
    std::size_t next = 0;
    std::uint32_t done = 0;
    while (done < frames) {
        for (; next < stream.size() && stream[next].frame <= done; ++next)
            for (const Write& w : stream[next].writes)
                write(w);
        const std::uint32_t until = next < stream.size() ? std::min(stream[next].frame, frames) : frames;
        const std::uint32_t n = std::min(until - done, sizes());
        renderFrames(out.data() + channels * done, n);
        done += n;
    }
    return out;
}

// The chip's own samples; `frames` of them.
std::vector<std::int16_t> renderChip(const std::vector<Burst>& stream, std::uint32_t frames, CallSizes sizes,
                                     const opl_way::RenderWay& way = opl_way::allShortcuts()) {
    opl::OplChip chip;
    way.applyTo(chip);
    return render(
        stream, frames, 1, std::move(sizes), [&](const Write& w) { chip.writeRegBuffered(w.reg, w.value); },
        [&](std::int16_t* out, std::uint32_t n) { chip.generate(out, n); });
}

std::vector<std::int16_t> renderAdapter(const std::vector<Burst>& stream, std::uint32_t rate, std::uint32_t frames,
                                        CallSizes sizes) {
    CWemuopl chip(static_cast<int>(rate));
    return render(
        stream, frames, 2, std::move(sizes), [&](const Write& w) { chip.write(w.reg, w.value); },
        [&](std::int16_t* out, std::uint32_t n) { chip.update(out, static_cast<int>(n)); });
}

// A kind of stream, and the rate its check through the chip interface runs at.
struct StreamCase {
    Kind kind;
    const char* name;
    std::uint32_t rate;
    friend void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }
};

class OplCallSize : public ::testing::TestWithParam<StreamCase> {};

TEST_P(OplCallSize, RandomStreamsSoundTheSameInCallsOfAnySizeAndEveryWay) {
    const StreamCase c = GetParam();
    constexpr std::uint32_t frames = 80000;
    for (const unsigned seed : {1u, 2u}) {
        const auto stream = randomStream(c.kind, seed, frames);
        const auto whole = renderChip(stream, frames, wholeGaps());
        EXPECT_NE(whole, std::vector<std::int16_t>(whole.size(), 0));
        EXPECT_EQ(opl_way::firstDifference(renderChip(stream, frames, randomSizes(seed)), whole), "")
            << "seed " << seed;
        const std::vector<std::int16_t> firstHalf(whole.begin(), whole.begin() + frames / 2);
        for (const opl_way::RenderWay& way : opl_way::everyWay())
            EXPECT_EQ(opl_way::firstDifference(renderChip(stream, frames / 2, randomSizes(seed + 10), way),
                                               firstHalf),
                      "")
                << way.name << ", seed " << seed;
        EXPECT_EQ(opl_way::firstDifference(renderChip(stream, frames / 4, singleFrames()),
                                           std::vector<std::int16_t>(whole.begin(), whole.begin() + frames / 4)),
                  "")
            << "seed " << seed;
        // The chip interface spreads writes over native samples: that too is independent of
        // the calls.
        EXPECT_EQ(opl_way::firstDifference(renderAdapter(stream, c.rate, frames, randomSizes(seed)),
                                           renderAdapter(stream, c.rate, frames, wholeGaps())),
                  "")
            << "seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, OplCallSize,
                         ::testing::Values(StreamCase{Kind::Melodic, "Melodic", 44100},
                                           StreamCase{Kind::Rhythm, "Rhythm", 44100},
                                           StreamCase{Kind::LfoHeavy, "LfoHeavyAt96000", 96000}),
                         [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

} // namespace
