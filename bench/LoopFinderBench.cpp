// The loop search on a demo song that never repeats (Peace 3, random detune): how long it
// takes and how much heap it holds while it runs, for an hour and for a day of music.
// Its memory must stay flat, whatever the bound.
#include "DemoSoundtrack.h"
#include "music/MusicTracks.h"
#include "SoundFixtures.h"
#include "music/LoopFinder.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>

namespace {

constexpr int neverRepeatingRow = 8;

std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void BM_LoopFinderNeverRepeating(benchmark::State& state) {
    const auto& row = musicTracks[neverRepeatingRow];
    const Bytes file = demoFile(row.filename);
    auto stream = fixtures::memoryStream(file);
    const auto music = AdlFile::load(stream.get());
    const auto frames = static_cast<std::uint32_t>(state.range(0) * 44100);

    std::size_t peak = 0;
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        // The search asks its cancel predicate every few hundred ticks: a steady sample.
        const auto sample = [&] {
            peak = std::max(peak, heapInUse() - std::min(heapInUse(), before));
            return false;
        };
        const SongShape shape = findSongShape(*music, row.track, 44100, frames, sample);
        if (shape.kind != SongShape::Kind::Unbounded)
            state.SkipWithError("the song was expected never to repeat");
    }
    state.counters["peak_heap_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["music_s"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_LoopFinderNeverRepeating)->Arg(3600)->Arg(86400)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
