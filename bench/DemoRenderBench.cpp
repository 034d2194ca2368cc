// Offline rendering speed of the bundled demo soundtrack: every row of the track table,
// one pass (to its end, or to the end of its first loop), through the real emulator.
#include "DemoSoundtrack.h"
#include "FileClasses/adl/AdlibDriver.h"
#include "FileClasses/adl/SoundAdlibPC.h"
#include "music/MusicTracks.h"
#include "SoundFixtures.h"
#include "music/LoopFinder.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace {

struct Song {
    Bytes file;
    int track;
    std::uint32_t frames;
};

std::vector<Song> demoPasses() {
    std::map<std::string, Bytes> files;
    std::vector<Song> songs;
    for (const auto& row : musicTracks) {
        auto& file = files[row.filename];
        if (file.empty())
            file = demoFile(row.filename);
        auto stream = fixtures::memoryStream(file);
        const SongShape shape = findSongShape(*AdlFile::load(stream.get()), row.track, 44100, 120 * 44100);
        const std::uint32_t frames = shape.kind == SongShape::Kind::Loops ? shape.loopEnd
                                     : shape.kind == SongShape::Kind::Ends ? shape.end
                                                                           : 120 * 44100;
        songs.push_back({file, row.track, frames});
    }
    return songs;
}

void BM_RenderDemoSoundtrack(benchmark::State& state) {
    const std::vector<Song> songs = demoPasses();
    double audioSeconds = 0;
    Uint8 buffer[256];
    for (auto _ : state) {
        for (const auto& song : songs) {
            auto stream = fixtures::memoryStream(song.file);
            SoundAdlibPC sound(stream.get(), 44100);
            sound.playTrack(static_cast<std::uint8_t>(song.track));
            while (sound.isPlaying() && sound.getDriver().sampleTime < song.frames)
                SoundAdlibPC::callback(&sound, buffer, sizeof buffer);
            audioSeconds += sound.getDriver().sampleTime / 44100.0;
        }
    }
    // Seconds of music per second of rendering: the multiple of real time.
    state.counters["x_realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
    state.counters["music_s"] = audioSeconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RenderDemoSoundtrack)->Unit(benchmark::kMillisecond);

} // namespace
