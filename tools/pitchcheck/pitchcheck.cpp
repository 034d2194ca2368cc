// pitchcheck [track...]: how well the notes name the pitch that sounds.
//
// For each track (default: all 32 of the demo soundtrack), the notes as `kestplay notes`
// finds them, and each melodic voice rendered alone (`play -W --solo V --rate native`, the
// chip's own samples). Every melodic note of at least 0.2 s is measured over its stretch
// of the solo render from 50 ms after its key-on to its key-off: the fundamental is the
// lowest spectral peak within 30 dB of the strongest. A note names it when its key lies
// within half a semitone of it (a note that bends: of the pitches from its key through its
// bends). Prints a row per track: the notes measured, how many name
// their fundamental, the share, and the largest miss; with -v, each note that misses.
#include "DemoSoundtrack.h"
#include "Fundamental.h"
#include "SoundFixtures.h"
#include "WavReader.h"
#include "render/TrackNotes.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr double nativeRate = 3579545.0 / 72.0;
constexpr std::uint32_t shortestTicks = 15;                 // 0.2 s at 72 ticks a second, rounded up
constexpr double settleSeconds = 0.05;

struct Miss {
    int voice = 0;
    NoteSheet::Note note;
    double measured = 0; // MIDI pitch; 0: nothing measured
    std::vector<fundamental::Peak> peaks;
};

struct TrackFigures {
    std::size_t row = 0;
    int measured = 0;
    int named = 0;
    int multiplied = 0; // measured notes whose pitch the multipliers moved
    int registerNamed = 0; // notes whose F-number and block alone would have named it
    double worst = 0;   // semitones
    std::vector<Miss> misses;
    std::string error;
};

Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs this build's kestplay with `args`, its output and messages to /dev/null: its status.
int runKestplay(const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(KESTPLAY_EXE)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execv(KESTPLAY_EXE, argv.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The voice's solo render at the chip's rate, mono, as doubles.
std::vector<double> soloRender(std::size_t row, int voice, double seconds, const std::filesystem::path& folder,
                               std::string& error) {
    const std::filesystem::path wav = folder / fmt::format("solo{}.wav", voice);
    const int status =
        runKestplay({"-q", "play", "-W", wav.string(), "--rate", "native", "--solo", std::string(oplvoice::name(voice)),
                     "-t", fmt::format("{:.2f}", seconds), "--fade", "0", std::to_string(row)});
    if (status != 0) {
        error = fmt::format("voice {}: kestplay ended with status {}", oplvoice::name(voice), status);
        return {};
    }
    const Bytes bytes = readFile(wav);
    const WavInfo info = readWavInfo(bytes);
    if (!info.error.empty() || info.bitsPerSample != 16) {
        error = fmt::format("voice {}: {}", oplvoice::name(voice), info.error);
        return {};
    }
    std::vector<double> samples(info.frames());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::int16_t left = 0;
        std::memcpy(&left, bytes.data() + info.dataOffset + i * info.channels * 2, 2);
        samples[i] = left;
    }
    return samples;
}

TrackNotes notesOf(std::size_t row) {
    const MusicTrackEntry& entry = musicTracks[row];
    const Bytes adl = demoFile(entry.filename); // the stream reads it in place
    const auto stream = fixtures::memoryStream(adl);
    const auto music = AdlFile::load(stream.get());
    return collectTrackNotes(entry, *music, RenderOptions{});
}

TrackFigures check(std::size_t row, const TrackNotes& notes, const std::filesystem::path& scratch) {
    TrackFigures figures;
    figures.row = row;
    const double seconds = notes.sheet.length / double(NoteSheet::ticksPerSecond) + 1;
    const std::filesystem::path folder = scratch / fmt::format("track{}", row);
    std::filesystem::create_directories(folder);

    for (int voice = 0; voice < oplvoice::melodicCount; ++voice) {
        const auto& voiceNotes = notes.sheet.voices[voice];
        if (std::none_of(voiceNotes.begin(), voiceNotes.end(), [](const auto& n) { return n.length >= shortestTicks; }))
            continue;
        const std::vector<double> solo = soloRender(row, voice, seconds, folder, figures.error);
        if (solo.empty())
            return figures;
        for (const NoteSheet::Note& note : voiceNotes) {
            if (note.length < shortestTicks)
                continue;
            const auto begin = static_cast<std::size_t>((note.start / 72.0 + settleSeconds) * nativeRate);
            const auto end = std::min(solo.size(), static_cast<std::size_t>(note.end() / 72.0 * nativeRate));
            ++figures.measured;
            if (note.halves != 2)
                ++figures.multiplied;
            const std::vector<double> stretch(solo.begin() + static_cast<std::ptrdiff_t>(std::min(begin, end)),
                                              solo.begin() + static_cast<std::ptrdiff_t>(end));
            const auto hz = fundamental::fundamentalHz(stretch, nativeRate);
            const double measured = hz ? fundamental::midiPitchOf(*hz) : 0;
            // A note that slides or bends names each pitch from its key through its bends.
            double lowest = note.key;
            double highest = note.key;
            for (const NoteSheet::Bend& bend : note.bends) {
                lowest = std::min(lowest, note.pitch + bend.semitones);
                highest = std::max(highest, note.pitch + bend.semitones);
            }
            const double miss = !hz ? 99 : measured < lowest ? lowest - measured : std::max(0.0, measured - highest);
            const double registerKey = note.pitch - 12 * std::log2(note.halves / 2.0);
            if (hz && std::abs(measured - (registerKey + (note.key - note.pitch))) <= 0.5 + (highest - lowest))
                ++figures.registerNamed;
            if (miss <= 0.5)
                ++figures.named;
            else
                figures.misses.push_back({voice, note, measured, fundamental::spectralPeaks(stretch, nativeRate)});
            figures.worst = std::max(figures.worst, miss);
        }
    }
    std::filesystem::remove_all(folder);
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    bool verbose = false;
    std::vector<std::size_t> rows;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-v") == 0)
            verbose = true;
        else
            rows.push_back(static_cast<std::size_t>(std::stoul(argv[i])));
    }
    if (rows.empty())
        for (std::size_t row = 0; row < musicTracks.size(); ++row)
            rows.push_back(row);

    const std::filesystem::path scratch = std::filesystem::temp_directory_path() / fmt::format("pitchcheck-{}", ::getpid());
    // The notes one track after the other; the renders, in processes of their own, side by side.
    std::vector<TrackNotes> notes;
    for (const std::size_t row : rows)
        notes.push_back(notesOf(row));
    std::vector<TrackFigures> results(rows.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < std::min(8u, std::max(1u, std::thread::hardware_concurrency() / 2)); ++w)
        workers.emplace_back([&] {
            for (std::size_t i; (i = next++) < rows.size();)
                results[i] = check(rows[i], notes[i], scratch);
        });
    for (std::thread& worker : workers)
        worker.join();
    std::filesystem::remove_all(scratch);

    std::printf("%-4s %-12s %6s %6s %7s %10s %5s %9s\n", "row", "track", "notes", "named", "share", "worst (st)", "x!=1",
                "F-number");
    bool allGood = true;
    for (const TrackFigures& f : results) {
        if (!f.error.empty()) {
            std::printf("%-4zu %-12s error: %s\n", f.row, musicTracks[f.row].name, f.error.c_str());
            allGood = false;
            continue;
        }
        const double share = f.measured ? 100.0 * f.named / f.measured : 100.0;
        allGood = allGood && share >= 95;
        const double registerShare = f.measured ? 100.0 * f.registerNamed / f.measured : 100.0;
        std::printf("%-4zu %-12s %6d %6d %6.1f%% %10.2f %5d %8.1f%%\n", f.row, musicTracks[f.row].name, f.measured, f.named,
                    share, f.worst, f.multiplied, registerShare);
        if (!verbose)
            continue;
        for (const Miss& m : f.misses) {
            std::printf("     voice %s tick %u length %u key %d (x%d/2, bends %zu) measured %.2f\n",
                        std::string(oplvoice::name(m.voice)).c_str(), m.note.start, m.note.length, m.note.key,
                        m.note.halves, m.note.bends.size(), m.measured);
            for (std::size_t p = 0; p < std::min<std::size_t>(m.peaks.size(), 6); ++p)
                std::printf("       peak %.1f Hz (%.2f) %.1f dB\n", m.peaks[p].hz,
                            fundamental::midiPitchOf(m.peaks[p].hz), m.peaks[p].decibels);
        }
    }
    return allGood ? 0 : 1;
}
