#include <benchmark/benchmark.h>

#include <memory>

#include "AdlBuilder.h"
#include "FileClasses/adl/AdlibDriver.h"
#include "FileClasses/adl/SilentOpl.h"
#include "RecordingOpl.h"

namespace {

// Sound data keeping all ten channels busy: nine voices playing one-overflow notes with an
// instrument, a vibrato or a pitch slide, a register sequence and random detune, looping
// forever; the control channel changes their levels every overflow.
Bytes busySoundData() {
    AdlBuilder adl;
    adl.instrument(0, {0x21, 0x21, 0x01, 0x00, 0x00, 0x10, 0x08, 0xF4, 0xF4, 0x24, 0x24});
    const auto values = adl.data({0x11, 0x22, 0x33, 0x44});
    const auto lo = static_cast<std::uint8_t>(values & 0xFF);
    const auto hi = static_cast<std::uint8_t>(values >> 8);
    for (int c = 0; c < 9; ++c) {
        const Bytes vibrato{0x95, 0x40, 0x01, 0x04, 0x00};
        const Bytes slide{0x91, 0x60, 0x00, 0x08};
        // Loop: four notes and a detune, then jump back 14 bytes to the first note.
        const Bytes loop{0x40, 0x01, 0x44, 0x01, 0xB5, 0x00, 0x1F, 0x47, 0x01, 0x4B, 0x01, 0x84, 0xF2, 0xFF};
        Bytes code{0x90, 0x00, 0x8D, 0x80, 0x03, 0x40, lo, hi};
        for (const Bytes* part : {c % 2 ? &vibrato : &slide, &loop})
            for (std::uint8_t b : *part)
                code.push_back(b);
        adl.program(c + 1, static_cast<std::uint8_t>(c), 0, code);
    }
    adl.program(10, 9, 0, {0xAD, 0x01, 0x01, 0xAD, 0x04, 0x01, 0xA0, 0x01, 0x84, 0xF5, 0xFF});
    return adl.soundData();
}

void BM_AdlibDriverTickTenChannels(benchmark::State& state) {
    Bytes data = busySoundData();
    AdlibDriver driver(44100, std::make_unique<SilentOpl>());
    driver.callback(2);
    driver.callback(4, data.data(), static_cast<int>(data.size()));
    for (int p = 1; p <= 10; ++p)
        driver.callback(6, p);
    for (int t = 0; t < 1000; ++t)
        driver.callback();
    for (int c = 0; c < 10; ++c) {
        if (!driver.callback(7, c))
            state.SkipWithError("a channel is not busy");
    }
    // The time per iteration is the time of one tick; 1 % of its 1/72 s of audio is 139 us.
    for (auto _ : state) {
        driver.callback();
        benchmark::ClobberMemory();
    }
    state.counters["ticks/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AdlibDriverTickTenChannels);

} // namespace
