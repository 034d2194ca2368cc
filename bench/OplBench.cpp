// Offline rendering speed of the OPL emulator: one minute of its own samples, by the fast
// renderer and (the "Plain" cases) by the per-sample model; the demo songs through the chip
// interface at 44100 Hz (its conversion included), also with every voice's part taken apart
// beside the mix, as stems are rendered. The "x_realtime" counter is how many times faster
// than real time the minute renders.

#include "FileClasses/adl/CWemuopl.h"
#include "OplScript.h"
#include "OplTone.h"
#include "opl/OplChip.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t outputRate = 44100;
constexpr std::uint32_t seconds = 60;
constexpr std::uint32_t chunkFrames = 512; // about what one audio callback asks for

void write(opl::OplChip& chip, int reg, int value) {
    chip.writeRegBuffered(static_cast<std::uint16_t>(reg), static_cast<std::uint8_t>(value));
}

// A held two-operator FM voice with feedback on every channel; some with vibrato and tremolo.
void playNineVoices(opl::OplChip& chip) {
    write(chip, 0x01, 0x20);
    write(chip, 0xBD, 0xC0);
    for (int ch = 0; ch < 9; ++ch) {
        const int mod = opl_tone::modulatorSlot(ch);
        const int car = mod + 3;
        const int lfo = (ch % 3 == 0) ? 0xC0 : 0x00;
        write(chip, 0x20 + mod, 0x21 | lfo);
        write(chip, 0x20 + car, 0x21 | lfo);
        write(chip, 0x40 + mod, 0x18);
        write(chip, 0x40 + car, 0x04);
        write(chip, 0x60 + mod, 0xF4);
        write(chip, 0x60 + car, 0xF3);
        write(chip, 0x80 + mod, 0x26);
        write(chip, 0x80 + car, 0x36);
        write(chip, 0xE0 + mod, ch % 4);
        write(chip, 0xC0 + ch, 0x0A);
        const int fnum = 0x16B + 23 * ch;
        write(chip, 0xA0 + ch, fnum & 0xFF);
        write(chip, 0xB0 + ch, 0x20 | (3 + ch % 3) << 2 | (fnum >> 8));
    }
}

// Six melodic voices and the five drums, the drums struck again every quarter second.
void setUpRhythm(opl::OplChip& chip) {
    playNineVoices(chip);
    write(chip, 0xBD, 0xE0);
    for (int op : {0x10, 0x11, 0x12, 0x13, 0x14, 0x15}) {
        write(chip, 0x60 + op, 0xF6);
        write(chip, 0x80 + op, 0x57);
        write(chip, 0x20 + op, 0x01);
    }
}

// Rhythm mode with every drum running but silent, as between strikes: the four one-operator
// drums are given as their signs (the fast renderer's sign-only drums), a loop over the
// stretch that must go side by side. Against BM_OplIdle, the same chip out of rhythm mode,
// this is the drums' own cost: it more than doubles when that loop is left scalar.
void setUpSilentDrums(opl::OplChip& chip) {
    write(chip, 0x01, 0x20);
    for (int op : {0x10, 0x11, 0x12, 0x13, 0x14, 0x15}) {
        write(chip, 0x40 + op, 0x3F);
        write(chip, 0x60 + op, 0x00);
    }
    for (int ch = 6; ch < 9; ++ch) {
        write(chip, 0xA0 + ch, 0x44 + 16 * ch);
        write(chip, 0xB0 + ch, 0x11);
    }
    write(chip, 0xBD, 0x20);
}

void render(benchmark::State& state, void (*setUp)(opl::OplChip&), bool strikeDrums, bool plain = false) {
    opl::OplChip chip;
    if (plain)
        chip.usePlainModel();
    std::vector<std::int16_t> buffer(chunkFrames);
    const std::uint32_t totalFrames = opl::nativeRate * seconds;
    for (auto _ : state) {
        chip.reset();
        setUp(chip);
        std::uint32_t nextStrike = 0;
        for (std::uint32_t done = 0; done < totalFrames; done += chunkFrames) {
            if (strikeDrums && done >= nextStrike) {
                write(chip, 0xBD, 0xE0);
                write(chip, 0xBD, 0xFF);
                nextStrike += opl::nativeRate / 4;
            }
            chip.generate(buffer.data(), chunkFrames);
            benchmark::DoNotOptimize(buffer.data());
        }
        benchmark::ClobberMemory();
    }
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(seconds) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_OplNineVoices(benchmark::State& state) { render(state, playNineVoices, false); }
void BM_OplRhythm(benchmark::State& state) { render(state, setUpRhythm, true); }
void BM_OplIdle(benchmark::State& state) {
    render(state, [](opl::OplChip&) {}, false);
}
void BM_OplSilentDrums(benchmark::State& state) { render(state, setUpSilentDrums, false); }
void BM_OplNineVoicesPlain(benchmark::State& state) { render(state, playNineVoices, false, true); }
void BM_OplRhythmPlain(benchmark::State& state) { render(state, setUpRhythm, true, true); }

// The demo-song excerpts of the chip's reference renders (10 s each), replayed as the
// player plays them: the writes of one driver tick arrive together, the chip interface
// renders 64 frames a call and the calls stop at the ticks.
struct TickWrites {
    std::uint32_t frame;
    std::vector<opl_script::TimedWrite> writes;
};

std::vector<TickWrites> demoSongTicks(const char* name) {
    const auto writes = opl_script::load(std::string(KESTPLAY_SOURCE_DIR "/tests/data/opl-reference/") + name + ".txt");
    std::vector<TickWrites> ticks;
    std::uint64_t last = 0;
    for (const auto& w : writes) {
        // The reference spreads a tick's writes over consecutive native samples.
        if (ticks.empty() || w.sample > last + 1)
            ticks.push_back({static_cast<std::uint32_t>(w.sample * outputRate / opl::nativeRate), {}});
        ticks.back().writes.push_back(w);
        last = w.sample;
    }
    return ticks;
}

// `apart`: with every voice's part beside the mix, as stems are rendered.
void renderDemoSongs(benchmark::State& state, bool apart) {
    const std::vector<std::vector<TickWrites>> songs = {demoSongTicks("song2"), demoSongTicks("song6"),
                                                        demoSongTicks("song16")};
    constexpr std::uint32_t songFrames = 10 * outputRate;
    std::vector<short> buffer(2 * 64);
    std::vector<std::vector<short>> voices(oplvoice::count, std::vector<short>(2 * 64));
    Copl::Parts parts;
    for (int v = 0; v < oplvoice::count; ++v)
        parts.voices[v] = voices[v].data();
    for (auto _ : state) {
        for (const auto& ticks : songs) {
            CWemuopl chip(static_cast<int>(outputRate));
            std::size_t next = 0;
            for (std::uint32_t done = 0; done < songFrames;) {
                for (; next < ticks.size() && ticks[next].frame <= done; ++next)
                    for (const auto& w : ticks[next].writes)
                        chip.write(w.reg, w.value);
                const std::uint32_t until = next < ticks.size() ? std::min(ticks[next].frame, songFrames) : songFrames;
                const auto n = std::min<std::uint32_t>(64, until - done);
                if (apart)
                    chip.updateParts(buffer.data(), static_cast<int>(n), parts);
                else
                    chip.update(buffer.data(), static_cast<int>(n));
                benchmark::DoNotOptimize(buffer.data());
                done += n;
            }
        }
        benchmark::ClobberMemory();
    }
    state.counters["x_realtime"] = benchmark::Counter(30.0 * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

void BM_OplDemoSongs(benchmark::State& state) { renderDemoSongs(state, false); }
void BM_OplDemoSongsVoicesApart(benchmark::State& state) { renderDemoSongs(state, true); }

} // namespace

BENCHMARK(BM_OplDemoSongs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OplDemoSongsVoicesApart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OplNineVoices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OplRhythm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OplIdle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OplSilentDrums)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OplNineVoicesPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OplRhythmPlain)->Unit(benchmark::kMillisecond);
