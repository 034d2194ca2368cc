// What `play -W` costs per second of audio: a song whose nine voices all sound for a
// minute, and the Menu of the demo (its intro, two passes of its loop and the fade), each
// rendered into a WAV file as the command does it. "ms_per_audio_s" is the CPU time of the
// whole process, the file writer's thread included, that a second of audio takes. Compare
// builds side by side, one after the other on a quiet machine.
#include "AdlCompiler.h"
#include "DemoSoundtrack.h"
#include "FileClasses/adl/AdlFile.h"
#include "SoundFixtures.h"
#include "TempDir.h"
#include "music/MusicTracks.h"
#include "render/TrackExport.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <string>

namespace {

constexpr int menuRow = 16;

// Nine voices on nine channels, each with its own line of quarter notes, on two
// instruments, looping from the first note.
std::string nineVoiceSong() {
    std::string source = R"(
.instrument Keys
    modulator mult=1 ksr=1 ksl=1 level=30 attack=15 decay=3 sustain=6 release=5
    carrier   mult=1 ksr=1 level=0 attack=15 decay=2 sustain=7 release=5
    feedback 3
.instrument Pad
    modulator mult=1 egtype=1 vib=1 level=30 attack=6 decay=1 sustain=2 release=4
    carrier   mult=1 egtype=1 vib=1 level=4 attack=5 decay=1 sustain=2 release=5
    feedback 5
.track 2 song
.program song 1 9 10
)";
    for (int voice = 0; voice < 9; ++voice)
        source += "    start v" + std::to_string(voice) + "\n";
    source += "    stop\n";
    const char* notes[] = {"C", "E", "G", "B", "D", "F", "A", "C", "E"};
    for (int voice = 0; voice < 9; ++voice) {
        const std::string name = "v" + std::to_string(voice);
        const std::string octave = std::to_string(2 + voice / 3);
        source += ".program " + name + " " + std::to_string(10 + voice) + " " + std::to_string(voice) + " 50\n";
        source += "    chtempo 128  instr " + std::string(voice % 2 == 0 ? "Keys" : "Pad") + "\n";
        source += name + "_top:\n";
        source += "    " + std::string(notes[voice]) + octave + " 24  " + notes[(voice + 2) % 9] + octave + " 24  " +
                  notes[(voice + 4) % 9] + octave + " 48\n";
        source += "    jump " + name + "_top\n";
    }
    return source;
}

std::shared_ptr<const AdlFile> loadBytes(const Bytes& bytes) {
    const auto stream = fixtures::memoryStream(bytes);
    return AdlFile::load(stream.get());
}

void playToWav(benchmark::State& state, const MusicTrackEntry& row, std::shared_ptr<const AdlFile> music,
               const RenderOptions& options) {
    TempDir dir;
    TrackExport::Paths paths;
    paths.audio = (dir / "song.wav").string();
    double audioSeconds = 0;
    const std::clock_t started = std::clock();
    for (auto _ : state) {
        TrackExport output(row, music, options, paths);
        if (!output.open()) {
            state.SkipWithError("cannot open the WAV file");
            return;
        }
        audioSeconds += static_cast<double>(output.render().audioFrames) / 44100;
        if (!output.finish()) {
            state.SkipWithError("cannot write the WAV file");
            return;
        }
    }
    const double cpuSeconds = static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC;
    state.counters["ms_per_audio_s"] = 1000 * cpuSeconds / audioSeconds;
}

void BM_PlayWavNineVoices(benchmark::State& state) {
    const MusicTrackEntry row{MUSIC_INTRO, "NINE.ADL", 2, "Nine voices"};
    RenderOptions options;
    options.loops = 1000; // the time limit cuts it, fading out over its last ten seconds
    options.timeLimit = 60;
    playToWav(state, row, loadBytes(AdlCompiler().compile(nineVoiceSong(), "nine.adls").adl), options);
}

void BM_PlayWavMenu(benchmark::State& state) {
    const MusicTrackEntry& row = musicTracks[menuRow];
    const auto music = loadBytes(demoFile(row.filename));
    // The intro, two passes of the loop and the fade.
    playToWav(state, row, music, RenderOptions{});
}

BENCHMARK(BM_PlayWavNineVoices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayWavMenu)->Unit(benchmark::kMillisecond);

} // namespace
