// Offline rendering of one long song into each kind of output, as `play` does it: the VGM
// recording alone (no synthesis), and the audio as WAV, FLAC and Ogg Vorbis. Compare the
// times within one run: the recording alone should take a tenth of the WAV at most, and
// FLAC at most one and a half times the WAV.
#include "BenchExport.h"
#include "DemoSoundtrack.h"
#include "FileClasses/adl/AdlFile.h"
#include "music/MusicTracks.h"
#include "SoundFixtures.h"
#include "TempDir.h"
#include "render/TrackExport.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Peace 3 never repeats: ten minutes of music, the default time limit.
constexpr int longRow = 8;
constexpr double musicSeconds = 600;

void renderLongSong(benchmark::State& state, const char* vgm, const char* audio) {
    const MusicTrackEntry& row = musicTracks[longRow];
    const Bytes file = demoFile(row.filename);
    const auto stream = fixtures::memoryStream(file);
    const auto music = AdlFile::load(stream.get());
    TempDir dir;
    TrackExport::Paths paths;
    if (vgm != nullptr)
        paths.vgm = (dir / vgm).string();
    if (audio != nullptr)
        paths.audio = (dir / audio).string();
    RenderOptions options;
    options.timeLimit = musicSeconds;
    for (auto _ : state) {
        TrackExport output(row, music, options, paths);
        if (!exportForBenchmark(state, output))
            return;
    }
    state.counters["x_realtime"] =
        benchmark::Counter(musicSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RenderLongSongVgmAlone(benchmark::State& state) {
    renderLongSong(state, "song.vgm", nullptr);
}
void BM_RenderLongSongWav(benchmark::State& state) {
    renderLongSong(state, nullptr, "song.wav");
}
void BM_RenderLongSongFlac(benchmark::State& state) {
    renderLongSong(state, nullptr, "song.flac");
}
void BM_RenderLongSongOgg(benchmark::State& state) {
    renderLongSong(state, nullptr, "song.ogg");
}

BENCHMARK(BM_RenderLongSongVgmAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderLongSongWav)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderLongSongFlac)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderLongSongOgg)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
