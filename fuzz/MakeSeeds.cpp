// Writes the seed corpora of the fuzz targets: MakeSeeds <directory> fills
// <directory>/adl with the demo soundtrack's ADL files and small songs of our own builder,
// <directory>/pak with the demo archive and archives of our own builder, crafted ones
// included, and <directory>/ini with INI text holding bytes that a text file in the source
// tree should not. The other INI seeds are plain text kept with the sources.
#include "AdlBuilder.h"
#include "DemoSoundtrack.h"
#include "FileClasses/Pakfile.h"
#include "PakBuilder.h"
#include "SoundFixtures.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// A song that reaches most of the byte code: instruments, effects, the rhythm section,
// loops, subroutines and programs started by programs.
Bytes busySong() {
    AdlBuilder adl;
    adl.instrument(0, {0x01, 0x01, 0x00, 0x00, 0x00, 0x10, 0x00, 0xF0, 0xF0, 0x44, 0x44});
    adl.instrument(1, {0x21, 0x21, 0x0B, 0x01, 0x00, 0x18, 0x04, 0xC2, 0xB3, 0x22, 0x33});
    adl.instrument(2, {0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0xF8, 0xF6, 0x05, 0x07});
    const std::uint16_t sequence = adl.data({0x10, 0x20, 0x30, 0x3F});
    const Bytes voice = {
        0xA9, 0x40,                         // channel tempo
        0x90, 0x00,                         // instrument 0
        0x9E, 0x04, 0xAB, 0x02,             // levels
        0x91, 0x40, 0x00, 0x04,             // pitch slide
        0x40, 0x08, 0x47, 0x08,             // notes
        0x92,                               // slide off
        0x95, 0x80, 0x02, 0x03, 0x01,       // vibrato
        0x8D, 0x40, 0x03, 0x40,             // register sequence on 0x40 ...
        static_cast<std::uint8_t>(sequence & 0xFF), static_cast<std::uint8_t>(sequence >> 8),
        0x80, 0x03,                         // repeat three times:
        0x4A, 0x06, 0xB9, 0x10, 0x4C, 0x06, //   note, pitch bend, note
        0x81, 0xF8, 0xFF,                   //   back
        0xA7, 0xB6,                         // effects off
        0xBC, 0x03, 0x45, 0x10,             // random durations
        0x88, 0x00,
    };
    adl.program(1, 0, 0x20, voice);
    adl.program(2, 1, 0x20, {0x90, 0x01, 0x85, 0x03, 0x00, 0x88, 0x00, 0x50, 0x10, 0x86, 0x00});
    adl.program(3, 6, 0x20, {0xC1, 0x02, 0x02, 0x02, 0x0A, 0x57, 0x09, 0x57, 0x0A, 0x57,
                             0xC2, 0x1F, 0xC4, 0x1F, 0x04, 0x89, 0x10, 0xC2, 0x11, 0x89, 0x10, 0xC3, 0x88, 0x00});
    adl.program(4, 9, 0x30, {0xA6, 0x90, 0x82, 0x01, 0x82, 0x02, 0x82, 0x03, 0x9C, 0x04, 0x9D, 0x01,
                             0x8F, 0x01, 0xC7, 0x02, 0xAE, 0x01, 0xAF, 0x01, 0x88, 0x00});
    adl.track(0, 4);
    adl.track(1, 1);
    adl.track(2, 3);
    return adl.file();
}

// Offsets of every kind that point where they should not.
Bytes badOffsetSong() {
    AdlBuilder adl;
    adl.setOffset(1, 0xFFF0);                                 // past the end
    adl.program(2, 0, 0, {0x84, 0x00, 0x80});                 // jump far before the data
    adl.program(3, 12, 0, {0x40, 0x10});                      // channel beyond the ten
    adl.setOffset(251, 0xFFFE);                               // instrument past the end
    adl.program(4, 9, 0, {0x82, 0x02, 0x82, 0x03, 0x90, 0x01, 0x85, 0xF0, 0x7F});
    adl.track(0, 4);
    adl.track(1, 1);
    Bytes file = adl.file();
    file.insert(file.end(), {0x01, 0x00, 0x8D, 0x10});       // a program cut short at the end
    return file;
}

void write(const fs::path& path, const Bytes& bytes) {
    writeFileBytes(path, bytes);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: MakeSeeds <directory>\n", stderr);
        return 1;
    }
    try {
        const fs::path dir = argv[1];
        fs::create_directories(dir / "adl");
        fs::create_directories(dir / "pak");
        fs::create_directories(dir / "ini");

        Pakfile demo(demoArchivePath());
        for (unsigned i = 0; i < demo.getNumFiles(); ++i)
            write(dir / "adl" / demo.getFilename(i), demoFile(demo.getFilename(i)));
        write(dir / "adl" / "ticking.adl", fixtures::tickingSongs(6).file());
        write(dir / "adl" / "busy.adl", busySong());
        write(dir / "adl" / "badoffsets.adl", badOffsetSong());
        write(dir / "adl" / "tracktable.adl", Bytes(120, 0xFF));

        write(dir / "pak" / "SOUND.PAK", readFileBytes(demoArchivePath()));
        write(dir / "pak" / "three.pak", PakBuilder()
                                             .add("KEST1.ADL", bytesOf("first entry"))
                                             .add("", {})
                                             .add("LAST", bytesOf("runs to the end"))
                                             .build());
        write(dir / "pak" / "duplicates.pak",
              PakBuilder().add("A", bytesOf("one")).add("a", bytesOf("two")).add("A", bytesOf("three")).build());
        write(dir / "pak" / "empty.pak", PakBuilder::rawIndex({}));
        Bytes crafted = PakBuilder::rawIndex({{30, "BACK"}, {20, "SHORT"}, {2000, "BEYOND"}, {0xFFFFFF00u, "END"}});
        crafted.insert(crafted.end(), 16, 0x5A);
        write(dir / "pak" / "crafted.pak", crafted);
        const char binary[] = "[A]\nk = v\0hidden\n\n\n[B]\x01\nk=\x7f\x80\xff\r\n[C\0]\nq = \"a\0\"\n";
        write(dir / "ini" / "binary.ini", Bytes(binary, binary + sizeof binary - 1));
        Bytes cut = PakBuilder().add("CUT", bytesOf("abc")).build();
        cut.resize(6);
        write(dir / "pak" / "cut.pak", cut);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "MakeSeeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
