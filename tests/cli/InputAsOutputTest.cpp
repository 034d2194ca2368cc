// An output that is a file the run reads, through the real executable: the archive, a
// link to it, the loose music file; of every command, the instrument bank and the rip's
// index files included. Refused before anything is written, as a usage error, and the
// file stays as it was.
#include "AdlCompiler.h"
#include "PakBuilder.h"
#include "RunProcess.h"
#include "SoundFixtures.h"
#include "TempDir.h"
#include "render/SoundtrackRip.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every test here stores its song as KEST7.ADL, the music this row plays, so the row and that file
// name must change together.
constexpr int menuRow = 16; // KEST7.ADL

struct InputCase {
    // Not only a label: a text containing "loose" also makes the test put a KEST7.ADL beside the
    // archive.
    const char* what;
    // The track number is left out here and appended just before the run.
    std::vector<std::string> args;
    // Searched for as a part of the error output. Cases ending in a newline pin the whole end of
    // the line, the others only its start.
    const char* message;
};

// Each case builds its own folder holding the archive and all the links, runs one command there,
// then compares the inputs byte for byte with what they held before.
TEST(InputAsOutput, IsRefusedAndLeftAsItWas) {
    const InputCase cases[] = {
        {"the archive", {"play", "-V", "data/SOUND.PAK"},
         "The VGM file 'data/SOUND.PAK' is './data/SOUND.PAK', which this run reads its music from.\n"},
        {"the archive under another name", {"play", "-V", "data/../data/SOUND.PAK"},
         "The VGM file 'data/../data/SOUND.PAK' is './data/SOUND.PAK', which this run reads its music from.\n"},
        {"a symbolic link to the archive", {"play", "-V", "link.vgz"},
         "The VGM file 'link.vgz' is './data/SOUND.PAK'"},
        {"a hard link to the archive", {"play", "-V", "out.vgm", "-W", "hard.flac"},
         "The FLAC file 'hard.flac' is './data/SOUND.PAK'"},
        {"the loose music file, through a link", {"play", "-W", "kest7.wav"},
         "The WAV file 'kest7.wav' is './data/KEST7.ADL'"},
        {"the archive as the MIDI file", {"notes", "-o", "data/SOUND.PAK"},
         "The MIDI file 'data/SOUND.PAK' is './data/SOUND.PAK', which this run reads its music from.\n"},
        {"a symbolic link to the archive as the MIDI file", {"notes", "-o", "l.mid"},
         "The MIDI file 'l.mid' is './data/SOUND.PAK'"},
        {"a symbolic link to the archive as the bank", {"notes", "-o", "bank.mid"},
         "The instrument bank file 'bank.ibk' is './data/SOUND.PAK'"},
        {"the loose music file as the MIDI file", {"notes", "-o", "data/KEST7.ADL"},
         "The MIDI file 'data/KEST7.ADL' is './data/KEST7.ADL'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const Bytes adl = AdlCompiler().compile(fixtures::introAndLoopSong, "song.adls").adl;
        PakBuilder archive;
        archive.add("KEST7.ADL", adl);
        fs::create_directories(dir / "data");
        archive.writeTo(dir / "data" / "SOUND.PAK");
        // A relative target is resolved from the folder the link lies in, here the run's working
        // directory.
        fs::create_symlink("data/SOUND.PAK", dir / "link.vgz");
        // Must come after the archive is written, since a hard link needs an existing file. No
        // path leads from this name to the archive: only the identity of the file shows they are
        // one.
        fs::create_hard_link(dir / "data" / "SOUND.PAK", dir / "hard.flac");
        fs::create_symlink("data/SOUND.PAK", dir / "l.mid");
        // The command line names only bank.mid. The bank's name is derived from it, bank.mid
        // giving bank.ibk, so the refusal has to cover a file the user never typed.
        fs::create_symlink("data/SOUND.PAK", dir / "bank.ibk");
        const Bytes before = readFileBytes(dir / "data" / "SOUND.PAK");
        // Loose music beside the archive, when the case asks for it, is read instead.
        if (std::string(c.what).find("loose") != std::string::npos) {
            // The archive holds the same song, yet the message must name ./data/KEST7.ADL, which
            // shows that the loose file is the one being read.
            writeFileBytes(dir / "data" / "KEST7.ADL", adl);
            fs::create_symlink("data/KEST7.ADL", dir / "kest7.wav");
        }
        auto args = c.args;
        args.push_back(std::to_string(menuRow));
        const auto result = runKestplayIsolated(args, dir.path());
        EXPECT_EQ(result.exitStatus, 1) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("Now playing"), std::string::npos) << "refused before the render";
        EXPECT_EQ(readFileBytes(dir / "data" / "SOUND.PAK"), before);
        if (fs::exists(dir / "data" / "KEST7.ADL")) {
            EXPECT_EQ(readFileBytes(dir / "data" / "KEST7.ADL"), adl);
        }
        // In the hard link case out.vgm is a harmless output given before the refused FLAC file.
        // Its absence shows that no output is created until all have been checked.
        EXPECT_FALSE(fs::exists(dir / "out.vgm"));
        EXPECT_FALSE(fs::exists(dir / "bank.mid"));
    }
}

// A rip's other files: its playlists, its info text, a stem.
TEST(InputAsOutput, IsRefusedAsAnyFileOfTheRip) {
    // Names come from the rip's own naming functions, so the link lies exactly where the rip would
    // write.
    const std::string stem = SoundtrackRip::stemFileStem(menuRow, 0) + ".flac";
    const struct {
        std::string name;
        std::string message;
    } cases[] = {
        {"Kest.txt", "The info file 'r/Kest.txt' is './data/SOUND.PAK', which this run reads its music from.\n"},
        {"Kest.m3u", "The playlist file 'r/Kest.m3u' is './data/SOUND.PAK'"},
        {"Kest (FLAC).m3u", "The playlist file 'r/Kest (FLAC).m3u' is './data/SOUND.PAK'"},
        {SoundtrackRip::fileStem(menuRow) + ".flac", "The FLAC file 'r/" + SoundtrackRip::fileStem(menuRow) + ".flac' is"},
        {stem, "The FLAC file 'r/" + stem + "' is './data/SOUND.PAK'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        PakBuilder archive;
        archive.add("KEST7.ADL", AdlCompiler().compile(fixtures::introAndLoopSong, "song.adls").adl);
        fs::create_directories(dir / "data");
        archive.writeTo(dir / "data" / "SOUND.PAK");
        const Bytes before = readFileBytes(dir / "data" / "SOUND.PAK");
        fs::create_directories(dir / "r");
        // The target is built from the test folder because a plain "data/SOUND.PAK" would be
        // looked up inside r, where this link lies.
        fs::create_symlink(dir / "data" / "SOUND.PAK", dir / "r" / c.name);
        // One command serves every case: the FLAC format and the stems make the rip plan all the
        // files named above.
        const auto result = runKestplayIsolated({"rip", "--format", "flac", "--stems", "r"}, dir.path());
        EXPECT_EQ(result.exitStatus, 1) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(readFileBytes(dir / "data" / "SOUND.PAK"), before);
        // The one entry is the link made above; a second would be a file written before the
        // refusal.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "r"), fs::directory_iterator()), 1) << "nothing written";
    }
}

// A MIDI file that is a link to its own bank: writing both would leave only the bank.
TEST(OutputsThatAreOneFile, AreRefusedAndLeftAsTheyWere) {
    // Without the bank, same.mid is a dangling link, so the two names must be recognised as one
    // file although nothing exists there yet.
    for (const bool bankExists : {true, false}) {
        SCOPED_TRACE(bankExists);
        TempDir dir;
        PakBuilder archive;
        archive.add("KEST7.ADL", AdlCompiler().compile(fixtures::introAndLoopSong, "song.adls").adl);
        fs::create_directories(dir / "data");
        archive.writeTo(dir / "data" / "SOUND.PAK");
        if (bankExists)
            std::ofstream(dir / "same.ibk") << "an earlier bank";
        fs::create_symlink("same.ibk", dir / "same.mid");
        const auto result = runKestplayIsolated({"notes", "-o", "same.mid", std::to_string(menuRow)}, dir.path());
        EXPECT_EQ(result.exitStatus, 1) << result.err;
        EXPECT_NE(result.err.find("The instrument bank file 'same.ibk' and the MIDI file 'same.mid' are one file.\n"),
                  std::string::npos)
            << result.err;
        // Opening same.mid for writing would create same.ibk through the link, so a bank that was
        // absent must still be absent.
        EXPECT_EQ(fs::exists(dir / "same.ibk"), bankExists);
        if (bankExists) {
            const Bytes kept = readFileBytes(dir / "same.ibk");
            EXPECT_EQ(std::string(kept.begin(), kept.end()), "an earlier bank");
        }
    }
}

} // namespace
