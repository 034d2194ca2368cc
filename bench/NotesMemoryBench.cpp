// The memory of a song's notes, as `notes` and `notes -o x.mid` make them: a crafted song
// whose nine voices strike a note every other tick and slide all the while (a bend every
// tick), compiled with our own adlc, never repeating, taken for a minute, an hour and a
// day. The peak resident memory stays the same for all three and below 64 MB, however long
// the song: the notes go to temporary files as they come. The counters give it, with the
// notes, the bends and the size of what was written.
#include "AdlCompiler.h"
#include "PeakResident.h"
#include "ScriptedStream.h"
#include "TempDir.h"
#include "FileClasses/adl/AdlFile.h"
#include "music/MusicTracks.h"
#include "recording/MidiFile.h"
#include "recording/NoteListing.h"
#include "render/TrackNotes.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int menuRow = 16; // KEST7.ADL track 6: the crafted song takes its place
constexpr int channels = 9;
// Every voice repeats after a prime number of its notes: together they come back to where
// they were only after far longer than any time limit.
constexpr int periods[channels] = {251, 241, 239, 233, 229, 227, 223, 211, 199};

std::string denseSongSource() {
    std::string source = R"(
.instrument Lead 0
    modulator mult=1 level=20 attack=15 decay=2 sustain=3 release=6
    carrier   mult=1 level=0 attack=15 decay=2 sustain=2 release=6
.track 6 control
.program control 1 9 10
)";
    for (int c = 0; c < channels; ++c)
        source += fmt::format("    start voice{}\n", c);
    source += "    stop\n";
    for (int c = 0; c < channels; ++c)
        source += fmt::format(".program voice{0} {1} {0} 50\n    chtempo 255\n    instr Lead\n    slide 255 3\n"
                              "top{0}:\n    repeat {2}\nbeat{0}:\n    C4 2  E4 2  G3 2\n    loop beat{0}\n"
                              "    C5 2\n    jump top{0}\n",
                              c, 10 + c, periods[c]);
    return source;
}

// Counts what goes by: the notes and the bends.
class Counting final : public NoteSink {
public:
    explicit Counting(NoteSink& next) : next(next) {}
    void noteOn(int voice, const NoteSheet::Note& note) override {
        ++notes;
        next.noteOn(voice, note);
    }
    void bend(int voice, const NoteSheet::Bend& bend) override {
        ++bends;
        next.bend(voice, bend);
    }
    void noteOff(int voice, std::uint32_t tick) override { next.noteOff(voice, tick); }
    void tickEnded(std::uint32_t tick, int tempo) override { next.tickEnded(tick, tempo); }

    std::uint64_t notes = 0;
    std::uint64_t bends = 0;

private:
    NoteSink& next;
};

// Argument 0: seconds; argument 1: 0 the listing, 1 the MIDI file.
void BM_NotesOfADenseSongInConstantMemory(benchmark::State& state) {
    const Bytes adl = AdlCompiler().compile(denseSongSource(), "dense.adls").adl;
    ScriptedStream stream({adl});
    const auto music = AdlFile::load(stream.get());
    RenderOptions options;
    options.timeLimit = static_cast<double>(state.range(0));
    const bool midi = state.range(1) != 0;
    TempDir dir;
    const std::filesystem::path path = dir / (midi ? "dense.mid" : "dense.txt");
    std::size_t peak = 0;
    std::uint64_t notes = 0;
    std::uint64_t bends = 0;
    for (auto _ : state) {
        if (!resetPeakResident()) {
            state.SkipWithError("the peak of resident memory cannot be reset here");
            return;
        }
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr) {
            state.SkipWithError("cannot open the output file");
            return;
        }
        MidiFileWriter midiWriter;
        NoteListingWriter listingWriter;
        Counting counting(midi ? static_cast<NoteSink&>(midiWriter) : listingWriter);
        const TrackNotes track = streamTrackNotes(musicTracks[menuRow], *music, options, counting);
        const InstrumentBank bank(track.instruments);
        const bool written =
            midi ? midiWriter.finish("Dense", bank, track.sheet.loop, track.sheet.length,
                                     [&](const std::uint8_t* data, std::size_t size) {
                                         return std::fwrite(data, 1, size, out) == size;
                                     })
                 : listingWriter.finish([&](int number) { return bank.programOf(number); },
                                        [&](std::string_view text) {
                                            return std::fwrite(text.data(), 1, text.size(), out) == text.size();
                                        });
        const bool closed = std::fclose(out) == 0;
        if (!written || !closed) {
            state.SkipWithError("cannot write the notes");
            return;
        }
        peak = std::max(peak, peakResident());
        notes = counting.notes;
        bends = counting.bends;
    }
    constexpr double megabyte = 1024.0 * 1024.0;
    state.counters["peak_resident_MB"] = static_cast<double>(peak) / megabyte;
    state.counters["written_MB"] = static_cast<double>(std::filesystem::file_size(path)) / megabyte;
    state.counters["notes"] = static_cast<double>(notes);
    state.counters["bends"] = static_cast<double>(bends);
}

BENCHMARK(BM_NotesOfADenseSongInConstantMemory)
    ->ArgNames({"seconds", "midi"})
    ->ArgsProduct({{60, 3600, 86400}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
