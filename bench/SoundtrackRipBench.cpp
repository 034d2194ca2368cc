// The rip of the 32 demo tracks on as many workers as the machine has processors, next to
// the same 32 tracks rendered one after the other, as single `play` runs would: compare
// the two within one run. The goal: the whole rip with FLAC audio takes at most
// 1 / (0.6 x processors) of the sum of the single renders.
//
// The argument is the time limit. With the default of 600 s, the three demo songs that
// never repeat are nearly half of all the work, and the rip cannot end before the longest
// of them has; at 120 s the tracks are of more even length.
#include "BenchExport.h"
#include "DemoSoundtrack.h"
#include "FileClasses/adl/AdlFile.h"
#include "music/MusicTracks.h"
#include "SoundFixtures.h"
#include "render/SoundtrackRip.h"
#include "TempDir.h"
#include "render/TrackExport.h"

#include <benchmark/benchmark.h>

#include <map>
#include <thread>

namespace {

// The demo's music files, loaded once for every run.
const std::map<std::string, std::shared_ptr<const AdlFile>>& demoMusic() {
    static const auto music = [] {
        std::map<std::string, std::shared_ptr<const AdlFile>> files;
        for (const auto& row : musicTracks) {
            if (files.count(row.filename) != 0)
                continue;
            const Bytes bytes = demoFile(row.filename);
            const auto stream = fixtures::memoryStream(bytes);
            files[row.filename] = AdlFile::load(stream.get());
        }
        return files;
    }();
    return music;
}

unsigned processors() {
    return std::max(1u, std::thread::hardware_concurrency());
}

RenderOptions renderOptions(const benchmark::State& state) {
    RenderOptions options;
    options.timeLimit = static_cast<double>(state.range(0));
    return options;
}

void ripDemoSoundtrack(benchmark::State& state, std::optional<AudioFileWriter::Format> audio) {
    TempDir dir;
    for (auto _ : state) {
        SoundtrackRip::Options options;
        options.directory = dir.path();
        options.audio = audio;
        options.render = renderOptions(state);
        options.jobs = processors();
        SoundtrackRip rip(options);
        rip.load([](const std::string& name) { return SoundtrackRip::Music{demoMusic().at(name), {}}; });
        rip.run([] { return false; });
        for (const auto& track : rip.getTracks())
            if (!track.written)
                state.SkipWithError("a track was not written");
    }
    state.counters["processors"] = processors();
}

// The 32 renders one after the other, each into its own files as `play` writes them.
void renderEachTrack(benchmark::State& state, const char* audioExtension) {
    TempDir dir;
    for (auto _ : state) {
        for (std::size_t row = 0; row < musicTracks.size(); ++row) {
            const MusicTrackEntry& entry = musicTracks[row];
            TrackExport::Paths paths;
            paths.vgm = (dir / (SoundtrackRip::fileStem(row) + ".vgz")).string();
            if (audioExtension != nullptr)
                paths.audio = (dir / (SoundtrackRip::fileStem(row) + audioExtension)).string();
            TrackExport output(entry, demoMusic().at(entry.filename), renderOptions(state), paths);
            if (!exportForBenchmark(state, output))
                return;
        }
    }
}

void BM_RipDemoSoundtrackVgz(benchmark::State& state) {
    ripDemoSoundtrack(state, std::nullopt);
}
void BM_RenderEachDemoTrackVgz(benchmark::State& state) {
    renderEachTrack(state, nullptr);
}
void BM_RipDemoSoundtrackFlac(benchmark::State& state) {
    ripDemoSoundtrack(state, AudioFileWriter::Format::Flac);
}
void BM_RenderEachDemoTrackFlac(benchmark::State& state) {
    renderEachTrack(state, ".flac");
}

BENCHMARK(BM_RipDemoSoundtrackVgz)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderEachDemoTrackVgz)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RipDemoSoundtrackFlac)->Arg(600)->Arg(120)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderEachDemoTrackFlac)->Arg(600)->Arg(120)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
