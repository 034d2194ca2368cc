// The rip in-process, on a soundtrack of our own whose tracks differ in length: the order
// in which the tracks are rendered, and a failed write calling the rest off.
#include "AdlCompiler.h"
#include "SoundFixtures.h"
#include "TempDir.h"
#include "music/MusicTracks.h"
#include "render/RipIndex.h"
#include "render/SoundtrackRip.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The number of KESTk.ADL.
int fileNumber(const std::string& filename) {
    return std::stoi(filename.substr(4));
}

// Every track of KESTk.ADL loops: an intro of 10 ticks, then a loop of 4 x restOf(k) ticks.
// The lengths are all different and follow neither the table's order nor the files'.
int restOf(int file) {
    return 3 + (5 * file) % 21;
}

std::string songOfFile(int file) {
    std::string source = fixtures::introAndLoopSongWith(restOf(file), restOf(file));
    for (int track = 3; track <= 8; ++track)
        source += ".track " + std::to_string(track) + " song\n";
    return source;
}

SoundtrackRip::Music musicOf(const std::string& filename) {
    const Bytes adl = AdlCompiler().compile(songOfFile(fileNumber(filename)), filename).adl;
    const auto stream = fixtures::memoryStream(adl);
    return {AdlFile::load(stream.get()), {}};
}

// The rows from the longest song to the shortest; rows of one length in table order.
std::vector<std::size_t> longestFirst() {
    std::vector<std::size_t> rows(musicTracks.size());
    for (std::size_t row = 0; row < rows.size(); ++row)
        rows[row] = row;
    std::stable_sort(rows.begin(), rows.end(), [](std::size_t a, std::size_t b) {
        return restOf(fileNumber(musicTracks[a].filename)) > restOf(fileNumber(musicTracks[b].filename));
    });
    return rows;
}

class SoundtrackRipTest : public ::testing::Test {
protected:

    SoundtrackRip::Options options(unsigned jobs) const {
        SoundtrackRip::Options o;
        o.directory = dir.path();
        o.jobs = jobs;
        return o;
    }

    TempDir dir;
};

TEST_F(SoundtrackRipTest, RendersTheLongestTracksFirst) {
    SoundtrackRip rip(options(3));
    rip.load(musicOf);
    rip.run([] { return false; });
    EXPECT_EQ(rip.getRenderOrder(), longestFirst());
    for (const auto& track : rip.getTracks())
        EXPECT_TRUE(track.written) << track.row;
}

TEST_F(SoundtrackRipTest, AFailedWriteStopsTheRip) {
    // The first track's recording goes to a full disk; one worker, so nothing else is in
    // flight when it fails.
    const std::size_t first = longestFirst().front();
    const std::string failing = SoundtrackRip::fileStem(first) + ".vgz";
    fs::create_symlink("/dev/full", dir / failing);

    SoundtrackRip rip(options(1));
    rip.load(musicOf);
    rip.run([] { return false; });
    for (const auto& track : rip.getTracks()) {
        SCOPED_TRACE(track.row);
        EXPECT_FALSE(track.written);
        if (track.row == first) {
            EXPECT_FALSE(track.stopped);
            EXPECT_THAT(track.errors, ::testing::Contains(::testing::HasSubstr("No space left on device")));
        } else {
            EXPECT_TRUE(track.stopped);
            EXPECT_TRUE(track.stoppedByFailure);
            EXPECT_FALSE(fs::exists(dir / track.vgmFile));
        }
    }
    const std::string info = RipIndex::infoText(rip, {});
    // Given up because of the failure: not "stopped", which reads as if the user stopped it.
    EXPECT_THAT(info, ::testing::HasSubstr(" 0  Attack 1    not ripped: the rip was given up when another track "
                                           "could not be written\n"));
    EXPECT_EQ(RipIndex::playlist(rip), "#EXTM3U\n");
}

// A track whose file has become a link to a file the run reads (after the rip checked its
// names): that track is refused with the file and the reason, is no "earlier rip", and the
// rest goes on.
TEST_F(SoundtrackRipTest, ATrackWhoseFileIsAnInputSaysWhichAndWhy) {
    writeFileBytes(dir / "SOUND.PAK", Bytes{'P', 'A', 'K'});
    const std::size_t row = 5;
    const fs::path link = dir / (SoundtrackRip::fileStem(row) + ".vgz");
    fs::create_symlink(dir / "SOUND.PAK", link);

    SoundtrackRip rip(options(2));
    rip.load(musicOf);
    rip.setInputs({(dir / "SOUND.PAK").string()});
    rip.run([] { return false; });
    const std::string refusal = "The VGM file '" + link.string() + "' is '" + (dir / "SOUND.PAK").string() +
                                "', which this run reads its music from.";
    for (const auto& track : rip.getTracks()) {
        SCOPED_TRACE(track.row);
        EXPECT_EQ(track.written, track.row != row);
        if (track.row == row) {
            EXPECT_EQ(track.errors, std::vector<std::string>{refusal});
            EXPECT_FALSE(track.keptFromBefore);
            EXPECT_FALSE(track.stoppedByFailure);
        }
    }
    EXPECT_EQ(readFileBytes(dir / "SOUND.PAK"), (Bytes{'P', 'A', 'K'}));
    EXPECT_THAT(RipIndex::infoText(rip, {}), ::testing::HasSubstr(" 5  Attack 6    not ripped: " + refusal + "\n"));
    EXPECT_THAT(RipIndex::playlist(rip), ::testing::Not(::testing::HasSubstr(link.filename().string())));
}

} // namespace
