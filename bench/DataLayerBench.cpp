// Costs of the data layer at start-up and when a track is loaded: reading an archive entry
// the way an ADL file is read, checksumming an archive, and parsing an INI text.
#include "FileClasses/INIFile.h"
#include "FileClasses/Pakfile.h"
#include "misc/md5_file.h"

#include "PakBuilder.h"
#include "TempDir.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

Bytes pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return bytes;
}

// A 16 KiB entry among others, read to its end in chunks of the given size.
void BM_PakEntryRead(benchmark::State& state) {
    TempDir dir;
    PakBuilder builder;
    for (int i = 0; i < 20; ++i)
        builder.add("KEST" + std::to_string(i) + ".ADL", pattern(16384));
    builder.writeTo(dir / "SOUND.PAK");
    Pakfile pak((dir / "SOUND.PAK").string());
    const auto chunk = static_cast<size_t>(state.range(0));
    Bytes buffer(chunk);
    for (auto _ : state) {
        StreamHandle stream = pak.openFile("KEST19.ADL");
        while (SDL_RWread(stream.get(), buffer.data(), 1, chunk) > 0)
            benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 16384);
}
BENCHMARK(BM_PakEntryRead)->Arg(1)->Arg(256)->Arg(16384);

void BM_Md5File(benchmark::State& state) {
    TempDir dir;
    const auto size = static_cast<std::size_t>(state.range(0));
    writeFileBytes(dir / "ARCHIVE.PAK", pattern(size));
    const std::string path = (dir / "ARCHIVE.PAK").string();
    unsigned char digest[16];
    for (auto _ : state)
        benchmark::DoNotOptimize(md5_file(path.c_str(), digest));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_Md5File)->Arg(1 << 20);

void BM_IniParse(benchmark::State& state) {
    std::string text = "; settings\n";
    for (int s = 0; s < 6; ++s) {
        text += "\n[Section " + std::to_string(s) + "]\n";
        for (int k = 0; k < 10; ++k)
            text += "Key " + std::to_string(k) + " = \"value " + std::to_string(k) + "\" ; note\n";
    }
    for (auto _ : state) {
        SDL_RWops* stream = SDL_RWFromConstMem(text.data(), static_cast<int>(text.size()));
        INIFile ini(stream, true);
        benchmark::DoNotOptimize(ini.getIntValue("Section 5", "Key 9", 0));
        SDL_RWclose(stream);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_IniParse);

} // namespace
