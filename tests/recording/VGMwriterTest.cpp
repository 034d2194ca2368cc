/*
 * Records register writes and waits with VGMwriter and checks the finished bytes: header fields,
 * wait commands, loop point, tag and gzip form. Most tests hand a list of writes to record(),
 * which opens the file at `path`, runs them, calls terminateFile() and then closeFile(), and reads
 * the file back. Tests may change `path` between two recordings, as its ending decides whether the
 * file is compressed. Others drive a writer by hand: without a file, on a full device, or through
 * an OutputFile with a spool, where the writer must be closed before the output is finished and
 * put in place.
 */
#include "recording/VGMwriter.h"

#include "recording/OutputFile.h"

#include "PipeReader.h"
#include "TempDir.h"
#include "VgmReader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// The file has to be at least headerSize bytes long, as a complete recording is; the result starts
// with the first command and includes the end command and any tag.
Bytes bytesAfterHeader(const Bytes& file) {
    return Bytes(file.begin() + VGMwriter::headerSize, file.end());
}

// Fixture with a folder of its own for each test. `path` is built from `dir`, so `dir` has to be
// declared first.
class VGMwriterTest : public testing::Test {
protected:
    // Runs the writes through a writer on a real file, finishes it and returns the file.
    Bytes record(const std::function<void(VGMwriter&)>& writes) {
        VGMwriter writer;
        // EXPECT rather than ASSERT, as a fatal assertion cannot stand in a function that returns
        // a value.
        EXPECT_TRUE(writer.openOutputFile(path.c_str()));
        writes(writer);
        writer.terminateFile();
        EXPECT_TRUE(writer.closeFile());
        return readFileBytes(path);
    }

    TempDir dir;
    std::string path = (dir / "out.vgm").string();
};

TEST_F(VGMwriterTest, EmptyRecordingIsHeaderAndEndCommand) {
    const Bytes file = record([](VGMwriter&) {});
    // 84 header bytes and the end command.
    ASSERT_EQ(file.size(), 85u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{'V', 'g', 'm', ' '}));
    // The length field counts from its own place at offset 4: 85 - 4 = 81, which is 0x51.
    EXPECT_EQ(readLE32(file, 0x04), 0x51u);
    // The version is written in decimal digits held as hex: 0x151 is 1.51.
    EXPECT_EQ(readLE32(file, 0x08), 0x151u);
    EXPECT_EQ(readLE32(file, 0x18), 0u);
    // Also relative to its own place: 0x34 + 0x20 = 0x54, the first byte after the header.
    EXPECT_EQ(readLE32(file, 0x34), 0x20u);
    EXPECT_EQ(readLE32(file, 0x50), 3579545u);
    EXPECT_EQ(file[0x54], 0x66);
    // No loop, no tag, no other chip.
    for (const std::size_t zeroField : {0x0C, 0x10, 0x14, 0x1C, 0x20, 0x24, 0x28, 0x2C, 0x30, 0x38, 0x3C, 0x40, 0x44, 0x48, 0x4C})
        EXPECT_EQ(readLE32(file, zeroField), 0u) << "field " << zeroField;
}

TEST_F(VGMwriterTest, DeltasBecomeWaitsBeforeTheWriteAndAddUp) {
    const Bytes file = record([](VGMwriter& w) {
        w.writeFileRegister(0xA0, 0x11, 0);
        w.writeFileRegister(0xB0, 0x22, 612);
        w.writeFileRegister(0xA1, 0x33, 613);
    });
    // The wait goes before the write it belongs to, low byte first: 612 is 0x264, so 64 02, and
    // 613 is 0x265, so 65 02. A delta of 0 adds no wait command.
    EXPECT_EQ(bytesAfterHeader(file), (Bytes{0x5A, 0xA0, 0x11,
                                             0x61, 0x64, 0x02, 0x5A, 0xB0, 0x22,
                                             0x61, 0x65, 0x02, 0x5A, 0xA1, 0x33,
                                             0x66}));
    // 0 + 612 + 613 samples.
    EXPECT_EQ(readLE32(file, 0x18), 1225u);
    EXPECT_EQ(readLE32(file, 0x04), file.size() - 4);
    EXPECT_EQ(0x34 + readLE32(file, 0x34), 0x54u);
    // Without a loop mark the recording does not loop.
    EXPECT_EQ(readLE32(file, 0x1C), 0u);
    EXPECT_EQ(readLE32(file, 0x20), 0u);
}

struct WaitCase {
    unsigned delta;
    Bytes commands;
};

class VGMwriterWaitTest : public VGMwriterTest, public testing::WithParamInterface<WaitCase> {};

TEST_P(VGMwriterWaitTest, EncodesTheDelta) {
    const WaitCase& c = GetParam();
    // This writer never gets a file; it takes the same calls to show that the counters do not
    // depend on one.
    VGMwriter counted;
    const Bytes file = record([&](VGMwriter& w) {
        w.writeFileRegister(0x20, 0x01, c.delta);
        counted.writeFileRegister(0x20, 0x01, c.delta);
    });
    Bytes expected = c.commands;
    expected.insert(expected.end(), {0x5A, 0x20, 0x01, 0x66});
    EXPECT_EQ(bytesAfterHeader(file), expected);
    EXPECT_EQ(readLE32(file, 0x18), c.delta);
    // The same counts without a file.
    EXPECT_EQ(counted.getSampleTotal(), c.delta);
    // `expected` ends with the end command, which `counted` has not written as it was not
    // terminated, hence one byte less.
    EXPECT_EQ(counted.getDataBytes(), expected.size() - 1);
}

// A wait of 735 or 882 samples, a 60th or a 50th of a second at 44100 Hz, has a command of one
// byte; other waits take three bytes and hold at most 65535. Longer ones are split into full waits
// and a rest, and the rest may use the short form: 65535 + 735 gives 61 FF FF 62. An exact
// multiple leaves no empty wait behind.
INSTANTIATE_TEST_SUITE_P(Deltas, VGMwriterWaitTest, testing::Values(
    WaitCase{0, {}},
    WaitCase{1, {0x61, 0x01, 0x00}},
    WaitCase{734, {0x61, 0xDE, 0x02}},
    WaitCase{735, {0x62}},
    WaitCase{882, {0x63}},
    WaitCase{65535, {0x61, 0xFF, 0xFF}},
    WaitCase{65536, {0x61, 0xFF, 0xFF, 0x61, 0x01, 0x00}},
    WaitCase{65535 + 735, {0x61, 0xFF, 0xFF, 0x62}},
    WaitCase{65535 + 882, {0x61, 0xFF, 0xFF, 0x63}},
    WaitCase{2 * 65535, {0x61, 0xFF, 0xFF, 0x61, 0xFF, 0xFF}}),
    [](const testing::TestParamInfo<WaitCase>& info) { return "delta" + std::to_string(info.param.delta); });

TEST_F(VGMwriterTest, WithoutAFileTheHeaderAndCountersAdvanceAllTheSame) {
    VGMwriter writer;
    writer.writeFileRegister(0x40, 0x3F, 882);
    writer.writeFileWait(100);
    writer.terminateFile();
    // Closing without a file counts as success.
    EXPECT_TRUE(writer.closeFile());
    EXPECT_TRUE(writer.ok());
    EXPECT_EQ(writer.getSampleTotal(), 982u);
    // One byte for the wait of 882, three for the register write, three for the wait of 100 and
    // one for the end command.
    EXPECT_EQ(writer.getDataBytes(), 1u + 3 + 3 + 1);
    const auto& header = writer.getHeader();
    const Bytes headerBytes(header.begin(), header.end());
    // 84 + 8 bytes in all, less the 4 before the field: 88, which is 0x50 + 8.
    EXPECT_EQ(readLE32(headerBytes, 0x04), 0x50u + 8);
    EXPECT_EQ(readLE32(headerBytes, 0x18), 982u);
    EXPECT_EQ(readLE32(headerBytes, 0x50), 3579545u);
}

TEST_F(VGMwriterTest, LoopMarkMovesTheLoopPointAndShortensTheLoop) {
    const Bytes file = record([](VGMwriter& w) {
        w.writeFileRegister(0xBD, 0x20, 0);
        w.writeFileWait(1000);
        w.markLoopStart();
        w.writeFileRegister(0xB0, 0x31, 612);
        w.writeFileWait(70000);
    });
    const std::uint32_t loopStart = 0x1C + readLE32(file, 0x1C);
    // The loop starts after the first write and the wait of 1000, three bytes each. That wait is
    // thus already written when the mark is set, and is not played again in the loop.
    EXPECT_EQ(loopStart, 0x54u + 3 + 3);
    EXPECT_EQ(Bytes(file.begin() + loopStart, file.begin() + loopStart + 6), (Bytes{0x61, 0x64, 0x02, 0x5A, 0xB0, 0x31}));
    EXPECT_EQ(readLE32(file, 0x18), 1000u + 612 + 70000);
    // The loop length counts just the samples after the mark: 70612 of 71612.
    EXPECT_EQ(readLE32(file, 0x20), 612u + 70000);
    EXPECT_EQ(readLE32(file, 0x04), file.size() - 4);
    const VgmCommands commands = decodeVgmCommands(file);
    EXPECT_TRUE(commands.ended) << commands.error;
    // 70000 is written as two waits, 65535 and 4465, which the decoder adds up again.
    EXPECT_EQ(commands.trailingWait, 70000u);
}

TEST_F(VGMwriterTest, ACancelledLoopMarkLeavesNoLoop) {
    const Bytes file = record([](VGMwriter& w) {
        w.writeFileRegister(0xBD, 0x20, 0);
        w.markLoopStart();
        w.writeFileRegister(0xB0, 0x31, 612);
        // The mark is taken back after more was written: both loop fields return to 0 while the
        // total keeps its 612 samples.
        w.cancelLoopStart();
    });
    EXPECT_EQ(readLE32(file, 0x18), 612u);
    EXPECT_EQ(readLE32(file, 0x1C), 0u);
    EXPECT_EQ(readLE32(file, 0x20), 0u);
}

TEST_F(VGMwriterTest, TheTagFollowsTheEndCommandAndTheHeaderPointsAtIt) {
    Gd3Tag tag;
    tag.trackName = "Menu";
    tag.gameName = "Kest";
    tag.systemName = "IBM PC/AT";
    tag.ripper = "kestplay 1.2.3";
    tag.notes = "KEST7.ADL track 6; caf\xC3\xA9 \xF0\x9F\x8E\xB5";
    const Bytes file = record([&](VGMwriter& w) {
        w.writeFileRegister(0xB0, 0x31, 612);
        // The tag is set after the writes here and before them in other tests; either will do, as
        // it is written behind the end command.
        w.setTag(tag);
    });
    // 84 header bytes, 6 of commands and the end command: the tag starts at 0x5B.
    EXPECT_EQ(0x14 + readLE32(file, 0x14), 0x5Bu);
    EXPECT_EQ(file[0x5A], 0x66);
    EXPECT_EQ(readLE32(file, 0x04), file.size() - 4);
    // Eleven strings in the standard order; the note has a two-byte and a four-byte character.
    EXPECT_EQ(readGd3(file), (std::vector<std::string>{"Menu", "", "Kest", "", "IBM PC/AT", "", "", "", "",
                                                       "kestplay 1.2.3", tag.notes}));
    // "Gd3 ", version 1.00, and the length: 11 ends, 4 + 4 + 9 + 14 characters, "caf\u00E9 "
    // (5), "KEST7.ADL track 6; " (19) and a surrogate pair (2), at two bytes each.
    EXPECT_EQ(Bytes(file.begin() + 0x5B, file.begin() + 0x63), (Bytes{'G', 'd', '3', ' ', 0x00, 0x01, 0x00, 0x00}));
    // 68 units of two bytes, so 136. The last character of the note lies outside the 16-bit range
    // and takes two units, which is why characters alone would give too small a length.
    EXPECT_EQ(readLE32(file, 0x63), 2u * (11 + 4 + 4 + 9 + 14 + 19 + 5 + 2));
    // The 12 bytes are the mark, the version and the length field: 91 + 12 + 136 = 239.
    EXPECT_EQ(file.size(), 0x5Bu + 12 + readLE32(file, 0x63));
}

TEST_F(VGMwriterTest, MalformedUtf8InATagBecomesTheReplacementCharacter) {
    // A lead byte without its continuation, an encoded surrogate, an overlong '/'.
    Gd3Tag tag;
    // The literal is split before the "c" because a hex escape takes all hex digits that follow,
    // and "c" is one.
    tag.notes = "a\xC3(b\xED\xA0\x80" "c\xC0\xAF";
    const Bytes file = record([&](VGMwriter& w) { w.setTag(tag); });
    const std::string replacement = "\xEF\xBF\xBD";
    // Each broken sequence gives one replacement, whether it had one, two or three bytes, and the
    // valid characters around it are kept: the "(" after the lone lead byte is not swallowed.
    EXPECT_EQ(readGd3(file).back(), "a" + replacement + "(b" + replacement + "c" + replacement);
}

TEST_F(VGMwriterTest, AVgzFileIsTheVgmGzipped) {
    // The same writes go into both files, so the unpacked one can be compared byte for byte.
    const auto writes = [](VGMwriter& w) {
        for (unsigned i = 0; i < 5000; ++i)
            w.writeFileRegister(static_cast<unsigned char>(0xA0 + i % 9), static_cast<unsigned char>(i), i % 3 ? 0 : 612);
        w.markLoopStart();
        w.writeFileWait(882);
        Gd3Tag tag;
        tag.trackName = "Intro";
        w.setTag(tag);
    };
    const Bytes plain = record(writes);
    // The ending in capitals must select compression too.
    path = (dir / "out.VGZ").string();
    const Bytes packed = record(writes);
    ASSERT_GE(packed.size(), 2u);
    // 1F 8B opens each gzip stream.
    EXPECT_EQ(packed[0], 0x1F);
    EXPECT_EQ(packed[1], 0x8B);
    EXPECT_EQ(gunzip(packed), plain);
}

// The gzip stream holds the header uncompressed up front, written over at the end: its
// trailer's checksum and length must cover the final header, which gunzip checks.
TEST_F(VGMwriterTest, AVgzLongerThanTheCompressorsBuffersIsStillTheVgmGzipped) {
    // The values change from write to write and a fifth of the writes carry a delta of 1 to 700,
    // so there is a lot of data that does not shrink to almost nothing.
    const auto writes = [](VGMwriter& w) {
        for (unsigned i = 0; i < 400000; ++i)
            w.writeFileRegister(static_cast<unsigned char>(i * 7), static_cast<unsigned char>(i * 13 + i / 97),
                                i % 5 ? 0 : 1 + i % 700);
    };
    const Bytes plain = record(writes);
    path = (dir / "long.vgz").string();
    const Bytes packed = record(writes);
    EXPECT_EQ(gunzip(packed), plain);
    EXPECT_LT(packed.size(), plain.size());
}

// A pipe cannot go back to the header: it is refused, and an OutputFile gives it a spool,
// from which it gets the file whole once the file is put in place, and not before.
TEST_F(VGMwriterTest, APipeGetsTheFileAsAFileHoldsItFromASpool) {
    const auto writes = [](VGMwriter& w) {
        for (unsigned i = 0; i < 20000; ++i)
            w.writeFileRegister(static_cast<unsigned char>(0xA0 + i % 9), static_cast<unsigned char>(i), i % 3 ? 0 : 612);
        w.markLoopStart();
        w.writeFileWait(882);
    };
    const Bytes plain = record(writes);
    for (const bool compressed : {false, true}) {
        const Bytes received = readThroughPipe([&](int descriptor) {
            VGMwriter refusing;
            // errno is cleared first, so that ESPIPE is known to come from this call.
            errno = 0;
            EXPECT_FALSE(refusing.writeInto(descriptor, compressed));
            EXPECT_EQ(errno, ESPIPE);

            OutputFile pipe;
            // The path names the pipe by its descriptor, and true asks for the spool. Because of
            // it canSeek() holds and descriptor() is a file the header can be written back into.
            ASSERT_TRUE(pipe.create("/proc/self/fd/" + std::to_string(descriptor), {{}, true})) << pipe.errorText();
            EXPECT_TRUE(pipe.canSeek());
            EXPECT_FALSE(pipe.spoolPlace().empty());
            VGMwriter writer;
            ASSERT_TRUE(writer.writeInto(pipe.descriptor(), compressed));
            writes(writer);
            writer.terminateFile();
            // The order counts: the writer completes the header and closes, finish() completes the
            // spool, and putInPlace() sends it through the pipe.
            EXPECT_TRUE(writer.closeFile());
            EXPECT_TRUE(pipe.finish());
            EXPECT_TRUE(pipe.putInPlace()) << pipe.errorText();
        });
        EXPECT_EQ(compressed ? gunzip(received) : received, plain) << compressed;
    }
}

TEST_F(VGMwriterTest, AVgzOnAFullDiskIsReported) {
    const auto full = dir / "full.vgz";
    // The link's name selects compression while its target refuses each byte.
    std::filesystem::create_symlink("/dev/full", full);
    VGMwriter writer;
    // Opening succeeds on a full device, so the failure can show only once bytes are written.
    ASSERT_TRUE(writer.openOutputFile(full.c_str()));
    writer.writeFileRegister(0xA0, 0x11, 612);
    writer.terminateFile();
    // So little data may sit in a buffer for long; terminateFile() must have pushed it out for the
    // error to be known here, before the close.
    EXPECT_FALSE(writer.ok());
    EXPECT_FALSE(writer.closeFile());
    EXPECT_EQ(writer.getErrorNumber(), ENOSPC);
}

TEST_F(VGMwriterTest, FailedOpenChangesNothingAndKeepsErrno) {
    VGMwriter writer;
    ASSERT_TRUE(writer.openOutputFile(path.c_str()));
    errno = 0;
    // The second open fails while the first file is open, and the writer has to keep that one: it
    // is completed below as an empty recording of 85 bytes.
    EXPECT_FALSE(writer.openOutputFile((dir / "missing" / "x.vgm").c_str()));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(writer.hasFile());
    writer.terminateFile();
    EXPECT_TRUE(writer.closeFile());
    EXPECT_EQ(readFileBytes(path).size(), 85u);
}

TEST_F(VGMwriterTest, FullDiskIsReported) {
    VGMwriter writer;
    ASSERT_TRUE(writer.openOutputFile("/dev/full"));
    // The writes themselves report nothing; the error is kept and shows in ok(), closeFile() and
    // getErrorNumber() afterwards.
    for (int i = 0; i < 1000; ++i)
        writer.writeFileRegister(0xA0, static_cast<unsigned char>(i), 612);
    writer.terminateFile();
    EXPECT_FALSE(writer.ok());
    EXPECT_FALSE(writer.closeFile());
    EXPECT_EQ(writer.getErrorNumber(), ENOSPC);
}

// The waits the writer counts are the waits it writes: the size limit is kept by them.
TEST_F(VGMwriterTest, TheBytesOfAWaitAreThoseItWrites) {
    // The values lie on and beside the borders where the encoding changes: 131070 is two full
    // waits, 6 bytes, and 131071 needs a third, 9 bytes. The largest takes 61036 full waits and a
    // rest of 5740, so 183111 bytes.
    for (const unsigned delta : {0u, 1u, 734u, 735u, 736u, 882u, 65535u, 65536u, 65535u + 735u, 131070u, 131071u,
                                 4000000000u}) {
        VGMwriter writer;
        writer.writeFileWait(delta);
        EXPECT_EQ(writer.getDataBytes(), VGMwriter::waitBytes(delta)) << delta;
    }
}

// A recording that would grow past the largest size a VGM file can have ends before the
// first command that does not fit, as a complete file: its header agrees with its commands,
// it does not loop, and its tag says it was cut.
TEST_F(VGMwriterTest, ARecordingIsCutBeforeItOutgrowsTheLargestFile) {
    // Each step: a wait of 100 samples (3 bytes) and a register write (3 bytes).
    constexpr std::uint64_t room = VGMwriter::headerSize + VGMwriter::tagRoom;
    // `commandBytes` leaves out the end command, which fits into the reserved room along with the
    // tag. In the last case 500 steps fill 3000 bytes and 5 are left: the wait of the next step
    // would fit alone, but its register write would not, so neither is written and the samples
    // stop at 500 * 100.
    const struct {
        std::uint64_t largest;
        std::uint32_t commandBytes;
        std::uint32_t samples;
        bool cut;
    } cases[] = {
        {room + 6000 + 3, 6000 + 3, 100100, false}, // all 1000 steps and the last wait, exactly
        {room + 6000 + 2, 6000, 100000, true},      // the last wait does not fit
        {room + 6000 - 1, 6000 - 6, 99900, true},   // nor the last step
        {room + 3000 + 5, 3000, 50000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.largest);
        const Bytes file = record([&](VGMwriter& w) {
            // The limit has to be in force before the first write, as each command is measured
            // against it when it comes.
            w.setLargestFileSize(c.largest);
            Gd3Tag tag;
            tag.trackName = "Busy";
            tag.notes = "Made to be long.";
            w.setTag(tag);
            // The mark is set at the very start, so an uncut file does loop and a missing loop can
            // be put down to the cut.
            w.markLoopStart();
            for (unsigned i = 0; i < 1000; ++i)
                w.writeFileRegister(0xA0, static_cast<unsigned char>(i), 100);
            w.writeFileWait(100);
            EXPECT_EQ(w.wasCut(), c.cut);
        });
        EXPECT_LE(file.size(), c.largest);
        EXPECT_EQ(readLE32(file, 0x04), file.size() - 4);
        // The decoder gets the file up to the tag, whose place is read from the header, so that it
        // does not take tag bytes for commands.
        const VgmCommands commands = decodeVgmCommands(Bytes(file.begin(), file.begin() + 0x14 + readLE32(file, 0x14)));
        EXPECT_TRUE(commands.ended) << commands.error;
        // The tag begins right behind the end command, so this pins down how many command bytes
        // were kept.
        EXPECT_EQ(readLE32(file, 0x14) + 0x14, VGMwriter::headerSize + c.commandBytes + 1);
        EXPECT_EQ(readLE32(file, 0x18), commands.totalSamples);
        EXPECT_EQ(commands.totalSamples, c.samples);
        EXPECT_EQ(readLE32(file, 0x1C) == 0, c.cut) << "a cut recording does not loop";
        const auto tag = readGd3(file);
        ASSERT_EQ(tag.size(), 11u);
        // The notice is added to the user's note, the last of the eleven strings, and does not
        // replace it.
        EXPECT_EQ(tag[10], c.cut ? "Made to be long. The recording was cut short here: a VGM file holds at most 4 GiB."
                                 : "Made to be long.");
    }
}

} // namespace
