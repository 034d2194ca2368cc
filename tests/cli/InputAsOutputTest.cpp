// An output that is a file the run reads, through the real executable: the archive, a
// link to it, the loose music file. Refused before anything is written, as a usage error,
// and the file stays as it was.
#include "AdlCompiler.h"
#include "PakBuilder.h"
#include "RunProcess.h"
#include "SoundFixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int menuRow = 16; // KEST7.ADL

struct InputCase {
    const char* what;
    std::vector<std::string> args;
    const char* message;
};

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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const Bytes adl = AdlCompiler().compile(fixtures::introAndLoopSong, "song.adls").adl;
        PakBuilder archive;
        archive.add("KEST7.ADL", adl);
        fs::create_directories(dir / "data");
        archive.writeTo(dir / "data" / "SOUND.PAK");
        fs::create_symlink("data/SOUND.PAK", dir / "link.vgz");
        fs::create_hard_link(dir / "data" / "SOUND.PAK", dir / "hard.flac");
        const Bytes before = readFileBytes(dir / "data" / "SOUND.PAK");
        // Loose music beside the archive, when the case asks for it, is read instead.
        if (std::string(c.what).find("loose") != std::string::npos) {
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
        EXPECT_FALSE(fs::exists(dir / "out.vgm"));
    }
}

} // namespace
