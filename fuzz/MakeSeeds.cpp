// Writes the seed corpora of the fuzz targets: MakeSeeds <directory> fills
// <directory>/adl with the demo soundtrack's ADL files and small songs of our own builder,
// <directory>/pak with the demo archive and archives of our own builder, crafted ones
// included, <directory>/ini with INI text holding bytes that a text file in the source
// tree should not (the other INI seeds are plain text kept with the sources), and
// <directory>/tree with data trees for the file manager, and <directory>/cmdline with
// command lines.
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

// Inputs of the file manager target: records of a kind, a 16-bit length and a payload.
class TreeSeed {
public:
    // Places: bit 0 the per-user directory (else ./data), bit 1 a lower-case name.
    static constexpr std::uint8_t dotData = 0, user = 1, lowerCase = 2;
    // Numbers of some needed archives in their sorted list.
    static constexpr std::uint8_t english = 0, kest = 5, sound = 11, voc = 15;
    static constexpr std::uint8_t fifo = 0, directory = 1, device = 2;

    TreeSeed& folder(const std::string& path) { return record(0, bytesOf(path)); }
    TreeSeed& archive(std::uint8_t place, std::uint8_t needed, const Bytes& bytes) {
        Bytes payload{place, needed};
        payload.insert(payload.end(), bytes.begin(), bytes.end());
        return record(1, payload);
    }
    TreeSeed& file(std::uint8_t place, const std::string& name, const Bytes& content) {
        Bytes payload{place};
        payload.insert(payload.end(), name.begin(), name.end());
        payload.push_back(0);
        payload.insert(payload.end(), content.begin(), content.end());
        return record(2, payload);
    }
    TreeSeed& lookup(const std::string& name) { return record(3, bytesOf(name)); }
    TreeSeed& odd(std::uint8_t place, std::uint8_t needed, std::uint8_t what) { return record(4, {place, needed, what}); }

    const Bytes& bytes() const { return data; }

private:
    TreeSeed& record(std::uint8_t kind, const Bytes& payload) {
        data.push_back(kind);
        data.push_back(static_cast<std::uint8_t>(payload.size()));
        data.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
        data.insert(data.end(), payload.begin(), payload.end());
        return *this;
    }

    Bytes data;
};

void writeTreeSeeds(const fs::path& dir) {
    using T = TreeSeed;
    const Bytes songs = PakBuilder().add("KEST0.ADL", busySong()).add("KEST1.ADL", fixtures::tickingSongs(2).file()).build();
    write(dir / "songs", T().archive(T::dotData, T::sound, songs).lookup("KEST0.ADL").lookup("KEST2.ADL").bytes());
    // The per-user directory before ./data, the first archive before later ones, loose files
    // before entries, and letter case.
    write(dir / "shadowing", T()
                                 .archive(T::user, T::kest, PakBuilder().add("A", bytesOf("user kest")).build())
                                 .archive(T::dotData, T::kest, PakBuilder().add("A", bytesOf("hidden")).build())
                                 .archive(T::dotData | T::lowerCase, T::english,
                                          PakBuilder().add("A", bytesOf("english")).add("B", bytesOf("b")).build())
                                 .file(T::dotData, "b", bytesOf("loose b"))
                                 .file(T::user, "Loose.adl", bytesOf("loose"))
                                 .lookup("LOOSE.ADL")
                                 .lookup("")
                                 .bytes());
    write(dir / "longfolder", T()
                                  .folder(std::string(150, 'l') + "/" + std::string(150, 'm'))
                                  .archive(T::user, T::voc, PakBuilder().add("V", bytesOf("voc")).build())
                                  .bytes());
    write(dir / "odd", T()
                           .odd(T::dotData, T::sound, T::fifo)
                           .archive(T::dotData | T::lowerCase, T::sound, PakBuilder().add("S", bytesOf("s")).build())
                           .odd(T::user, T::kest, T::directory)
                           .odd(T::dotData, T::voc, T::device)
                           .bytes());
    Bytes cut = PakBuilder().add("CUT", bytesOf("abc")).build();
    cut.resize(6);
    write(dir / "corrupt", T()
                               .archive(T::dotData, T::english, PakBuilder().add("E", bytesOf("e")).build())
                               .archive(T::user, T::kest, cut)
                               .archive(T::dotData, T::voc, PakBuilder().add("V", bytesOf("v")).build())
                               .bytes());
}

// Command lines of the command-line target: arguments separated by zero bytes.
void writeCommandLineSeeds(const fs::path& dir) {
    const auto commandLine = [](std::initializer_list<std::string> arguments) {
        Bytes bytes;
        for (const std::string& argument : arguments) {
            if (!bytes.empty())
                bytes.push_back(0);
            bytes.insert(bytes.end(), argument.begin(), argument.end());
        }
        return bytes;
    };
    write(dir / "list", commandLine({"list"}));
    write(dir / "help", commandLine({"--help"}));
    write(dir / "vgm", commandLine({"play", "-V", "intro.vgm", "15"}));
    write(dir / "both", commandLine({"play", "-t", "0.5", "-V", "menu.vgz", "-W", "menu.wav", "16"}));
    write(dir / "same", commandLine({"play", "-V", "x", "-W", "./x", "3"}));
    write(dir / "missing", commandLine({"play", "-V", "gone.vgm", "12"}));
    write(dir / "cut", commandLine({"play", "-W", "cut.wav", "4"}));
    write(dir / "realtime", commandLine({"play", "7"}));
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
        fs::create_directories(dir / "tree");
        writeTreeSeeds(dir / "tree");
        fs::create_directories(dir / "cmdline");
        writeCommandLineSeeds(dir / "cmdline");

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
