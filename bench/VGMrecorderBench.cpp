#include "recording/VGMrecorder.h"

#include "TempDir.h"

#include <benchmark/benchmark.h>

// writeReg as the real-time renderer calls it: the queue may fill, and then writes drop.
static void BM_VGMrecorderWriteReg(benchmark::State& state) {
    TempDir dir;
    VGMrecorder recorder;
    recorder.openOutputFile((dir / "bench.vgm").c_str());
    std::int64_t dropped = 0;
    unsigned i = 0;
    for (auto _ : state) {
        ++i;
        dropped += !recorder.writeReg(i & 0x3FF, static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 8));
    }
    recorder.finish();
    state.SetItemsProcessed(state.iterations());
    state.counters["dropped"] = benchmark::Counter(static_cast<double>(dropped), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_VGMrecorderWriteReg);

// The lossless offline path: the producer is held to the speed of the file output.
static void BM_VGMrecorderWriteRegWaiting(benchmark::State& state) {
    TempDir dir;
    VGMrecorder recorder;
    recorder.openOutputFile((dir / "bench.vgm").c_str());
    unsigned i = 0;
    for (auto _ : state) {
        ++i;
        recorder.writeRegWaiting(i & 0x3FF, static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 8));
    }
    recorder.finish();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VGMrecorderWriteRegWaiting);
