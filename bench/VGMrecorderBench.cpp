#include "recording/VGMrecorder.h"

#include "TempDir.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Fits the default queue, so that every write of a batch is accepted.
constexpr unsigned batch = 40000;

void writeBatch(VGMrecorder& recorder) {
    for (unsigned i = 0; i < batch; ++i)
        benchmark::DoNotOptimize(recorder.writeReg(i & 0x3FF, static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 8)));
}

} // namespace

// The producer's cost per write while the queue has room, as the renderer sees it: only the
// writes are timed; the recorder's start and finish are not.
static void BM_VGMrecorderWriteReg(benchmark::State& state) {
    TempDir dir;
    const std::string path = (dir / "bench.vgm").string();
    for (auto _ : state) {
        state.PauseTiming();
        auto recorder = std::make_unique<VGMrecorder>();
        recorder->openOutputFile(path.c_str());
        state.ResumeTiming();
        writeBatch(*recorder);
        state.PauseTiming();
        recorder.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_VGMrecorderWriteReg)->Unit(benchmark::kMillisecond);

// The lossless offline path over a long run: the producer is held to the speed at which
// the recorder thread gets the commands into the file.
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
