// The memory of a `.vgz` recording, as `play -V o.vgz` makes it: a crafted song whose nine
// channels write a thousand registers a tick (compiled with our own adlc) and never
// repeat, recorded for a minute and for an hour. The peak resident memory of the
// process stays the same for both and below 64 MB, however long the recording: the
// counters give it, with the sizes of the file and of the VGM inside it.
#include "AdlCompiler.h"
#include "PeakResident.h"
#include "BenchExport.h"
#include "TempDir.h"
#include "VgmReader.h"
#include "FileClasses/adl/AdlFile.h"
#include "ScriptedStream.h"
#include "music/MusicTracks.h"
#include "render/TrackExport.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int menuRow = 16; // KEST7.ADL track 6: the crafted song takes its place
constexpr int channels = 9;
constexpr int writesPerChannelAndTick = 111; // with nine channels, 999 a tick
// Every channel repeats after a prime number of its ticks of its own: together they
// come back to where they were only after far longer than any time limit.
constexpr int periods[channels] = {251, 241, 239, 233, 229, 227, 223, 211, 199};

std::string busySongSource() {
    std::string source = ".track 6 control\n.program control 1 9 10\n";
    for (int c = 0; c < channels; ++c)
        source += fmt::format("    start voice{}\n", c);
    source += "    stop\n.block body\n";
    for (int w = 0; w < writesPerChannelAndTick; ++w)
        source += fmt::format("    write {:#x} {:#x}\n", 0x40 + w % 21, w);
    source += "    return\n";
    for (int c = 0; c < channels; ++c)
        source += fmt::format(".program voice{0} {1} {0} 50\n    chtempo 255\ntop{0}:\n    repeat {2}\nbeat{0}:\n"
                              "    call body\n    rest 1\n    loop beat{0}\n    jump top{0}\n",
                              c, 10 + c, periods[c]);
    return source;
}

// The VGM's length as its header tells it (EOF offset + 4), read from the compressed file.
std::size_t uncompressedSize(const std::filesystem::path& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    std::uint8_t header[8] = {};
    const bool read = file != nullptr && gzread(file, header, sizeof header) == sizeof header;
    if (file != nullptr)
        gzclose(file);
    return read ? readLE32(Bytes(header, header + sizeof header), 4) + 4 : 0;
}

void BM_VgzOfABusySongInConstantMemory(benchmark::State& state) {
    const Bytes adl = AdlCompiler().compile(busySongSource(), "busy.adls").adl;
    ScriptedStream stream({adl});
    const auto music = AdlFile::load(stream.get());
    TempDir dir;
    TrackExport::Paths paths;
    paths.vgm = (dir / "o.vgz").string();
    RenderOptions options;
    options.timeLimit = static_cast<double>(state.range(0));
    std::size_t peak = 0;
    for (auto _ : state) {
        if (!resetPeakResident()) {
            state.SkipWithError("the peak of resident memory cannot be reset here");
            return;
        }
        TrackExport output(musicTracks[menuRow], music, options, paths);
        if (!exportForBenchmark(state, output))
            return;
        peak = std::max(peak, peakResident());
    }
    constexpr double megabyte = 1024.0 * 1024.0;
    state.counters["peak_resident_MB"] = static_cast<double>(peak) / megabyte;
    state.counters["vgz_MB"] = static_cast<double>(std::filesystem::file_size(dir / "o.vgz")) / megabyte;
    state.counters["vgm_MB"] = static_cast<double>(uncompressedSize(dir / "o.vgz")) / megabyte;
}

BENCHMARK(BM_VgzOfABusySongInConstantMemory)->Arg(60)->Arg(3600)->Iterations(1)->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
