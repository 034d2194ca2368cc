/*
 * Writes known samples with a WAVwriter and checks the finished file byte by byte, so no WAV
 * reader's leniency can hide a wrong header. The calls go open, write as often as needed, then
 * finish, whose result tells whether the recording reached the disk. A full disk and a path
 * through missing directories cover the failures.
 */
#include "AdlBuilder.h"
#include "TempDir.h"
#include "VgmReader.h"
#include "recording/WAVwriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::uint16_t readLE16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

TEST(WAVwriter, WritesACanonicalHeaderAndTheSamplesInOrder) {
    TempDir dir;
    const auto path = dir / "out.wav";
    WAVwriter wav;
    ASSERT_TRUE(wav.open(path.c_str()));
    std::vector<std::int16_t> samples;
    // The values run from -40000 to 70963 and are cut to 16 bits, so -40000 is stored as 25536.
    for (int i = 0; i < 3000; ++i)
        samples.push_back(static_cast<std::int16_t>(i * 37 - 40000));
    wav.write(samples.data(), 1000);
    // The count is in stereo frames of two samples: the first 1000 frames take samples 0 to 1999,
    // so this write starts at 2000.
    wav.write(samples.data() + 2000, 500);
    ASSERT_TRUE(wav.finish());

    const Bytes b = readFileBytes(path);
    ASSERT_EQ(b.size(), 44u + 1500 * 4);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(readLE32(b, 4), b.size() - 8);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(readLE32(b, 16), 16u);
    EXPECT_EQ(readLE16(b, 20), 1);      // PCM
    EXPECT_EQ(readLE16(b, 22), 2);      // stereo
    EXPECT_EQ(readLE32(b, 24), 44100u);
    EXPECT_EQ(readLE32(b, 28), 44100u * 4);
    EXPECT_EQ(readLE16(b, 32), 4);
    EXPECT_EQ(readLE16(b, 34), 16);
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(readLE32(b, 40), 1500u * 4);
    // Samples 1999 and 2000 lie on either side of the seam between the two writes.
    for (int i : {0, 1, 1999, 2000, 2999}) {
        const std::size_t at = 44 + 2 * static_cast<std::size_t>(i);
        EXPECT_EQ(static_cast<std::int16_t>(readLE16(b, at)), samples[static_cast<std::size_t>(i)]) << i;
    }
}

TEST(WAVwriter, ReportsAFullDisk) {
    WAVwriter wav;
    ASSERT_TRUE(wav.open("/dev/full"));
    std::vector<std::int16_t> samples(2 * 44100, 1);
    // Opening /dev/full succeeds but writing to it fails with ENOSPC, which buffering can delay
    // until finish.
    wav.write(samples.data(), 44100);
    EXPECT_FALSE(wav.finish());
    EXPECT_EQ(wav.errorText(), std::strerror(ENOSPC));
}

TEST(WAVwriter, AFileThatCannotBeCreatedIsRefused) {
    TempDir dir;
    WAVwriter wav;
    EXPECT_FALSE(wav.open((dir / "no" / "such" / "dir.wav").c_str()));
}

} // namespace
