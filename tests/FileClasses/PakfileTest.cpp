// PAK archives: the index, entry streams and what crafted indexes may not do.
#include "FileClasses/Pakfile.h"
#include "misc/exceptions.h"

#include "PakBuilder.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

using ::testing::MatchesRegex;

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

std::string readRest(SDL_RWops* stream) {
    std::string text;
    char buffer[7]; // small, so that several reads are needed
    // With elements of one byte, the last read may be short: "runs to the end" has 15 bytes and
    // arrives as 7, 7 and 1 before a 0 ends the loop. The stream stays open and at its end.
    for (size_t n; (n = SDL_RWread(stream, buffer, 1, sizeof buffer)) > 0;)
        text.append(buffer, n);
    return text;
}

// What a location-prefixed message of Pakfile.cpp looks like, whatever the line.
std::string pakError(const std::string& escapedText) {
    // The text goes into a regular expression, so callers have to escape parentheses in it
    // themselves; only the prefix is prepared here.
    return "src/FileClasses/Pakfile\\.cpp:[0-9]+: " + escapedText;
}

class PakfileTest : public ::testing::Test {
protected:
    // The file lives in the fixture's folder, so the returned path stays valid for the whole test.
    // Writing again without a name replaces the previous TEST.PAK, which the tests that loop over
    // cases make use of.
    std::string write(const Bytes& content, const std::string& name = "TEST.PAK") {
        const auto path = dir / name;
        writeFileBytes(path, content);
        return path.string();
    }

    TempDir dir;
};

TEST_F(PakfileTest, ReadsTheIndexAndEachEntryWithinItsOwnBytes) {
    const std::string path = write(PakBuilder()
                                       .add("KEST1.ADL", bytesOf("first entry"))
                                       .add("EMPTY", {})
                                       .add("LAST", bytesOf("runs to the end"))
                                       .build());
    Pakfile pak(path);
    ASSERT_EQ(pak.getNumFiles(), 3u);
    EXPECT_EQ(pak.getFilename(0), "KEST1.ADL");
    EXPECT_EQ(pak.getFilename(1), "EMPTY");
    EXPECT_EQ(pak.getFilename(2), "LAST");
    // Index 3 is the first one past the end, the closest value that has to be refused.
    EXPECT_THROW(pak.getFilename(3), std::invalid_argument);

    const struct { const char* name; std::string content; } expected[] = {
        {"KEST1.ADL", "first entry"}, {"EMPTY", ""}, {"LAST", "runs to the end"}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        EXPECT_TRUE(pak.exists(e.name));
        StreamHandle stream = pak.openFile(e.name);
        ASSERT_TRUE(stream);
        // Sizes aren't stored but follow from the offsets: EMPTY starts where LAST does and so has
        // 0 bytes, and LAST runs up to the end of the file.
        EXPECT_EQ(SDL_RWsize(stream.get()), static_cast<Sint64>(e.content.size()));
        EXPECT_EQ(readRest(stream.get()), e.content);
        EXPECT_EQ(SDL_RWtell(stream.get()), static_cast<Sint64>(e.content.size()));
    }
}

TEST_F(PakfileTest, NamesAreComparedExactlyAndTheEarlierOfTwoEqualNamesWins) {
    Pakfile pak(write(PakBuilder()
                          .add("KEST1.ADL", bytesOf("one"))
                          .add("KEST1.ADL", bytesOf("two"))
                          .add("", bytesOf("nameless"))
                          .build()));
    EXPECT_TRUE(pak.exists("KEST1.ADL"));
    // The temporary handle lives until the end of the full expression, so the raw pointer is valid
    // while readRest uses it.
    EXPECT_EQ(readRest(pak.openFile("KEST1.ADL").get()), "one");
    EXPECT_TRUE(pak.exists(""));
    EXPECT_EQ(readRest(pak.openFile("").get()), "nameless");

    // The three names differ from the stored one in letter case, by a missing last character and
    // by an added space, so neither folding, prefix matching nor trimming may take place.
    for (const char* other : {"kest1.adl", "KEST1.AD", "KEST1.ADL "}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(pak.exists(other));
        try {
            pak.openFile(other);
            FAIL() << "no exception";
        } catch (const io_error& e) {
            EXPECT_THAT(e.what(), MatchesRegex(pakError("Pakfile::openFile\\(\\): Cannot find file with name '" +
                                                        std::string(other) + "' in this PAK file!")));
        }
    }
}

TEST_F(PakfileTest, AnIndexWithoutRecordsOpensAsEmpty) {
    // Without records the index is just its closing four-byte offset.
    Bytes content = PakBuilder::rawIndex({});
    content.push_back(0x55); // trailing bytes belong to no entry
    Pakfile pak(write(content));
    EXPECT_EQ(pak.getNumFiles(), 0u);
    EXPECT_FALSE(pak.exists(""));
    EXPECT_THROW(pak.openFile("X"), io_error);
}

TEST_F(PakfileTest, AnIndexThatEndsEarlyIsRefused) {
    // Each case stops the reader at another step. In the last two the offset 0x0A is right for a
    // complete index, 4 + 2 + 4 = 10 bytes, so the missing end is the only thing wrong with them.
    const struct { const char* what; Bytes content; } cases[] = {
        {"empty file", {}},
        {"offset cut short", {0x10, 0x00}},
        {"name without its zero byte", {0x10, 0x00, 0x00, 0x00, 'A', 'B'}},
        {"no terminating offset", {0x0A, 0x00, 0x00, 0x00, 'A', 0x00}},
        {"terminating offset cut short", {0x0A, 0x00, 0x00, 0x00, 'A', 0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            Pakfile pak(write(c.content));
            FAIL() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), MatchesRegex(pakError("Pakfile::readIndex\\(\\): SDL_RWread\\(\\) failed!")));
        }
    }
}

// A name without its zero byte would otherwise be read on through the whole file.
TEST_F(PakfileTest, ANameLongerThan255BytesIsABrokenIndex) {
    const std::string longest(255, 'A');
    // 255 characters is the longest name accepted, and the entry behind it must still be found and
    // read in full.
    Pakfile pak(write(PakBuilder().add(longest, bytesOf("kept")).build()));
    EXPECT_EQ(readRest(pak.openFile(longest).get()), "kept");

    const struct { const char* what; Bytes content; } cases[] = {
        {"a name of 256 bytes", PakBuilder().add(std::string(256, 'A'), bytesOf("x")).build()},
        {"a name that never ends", [] {
             Bytes content = {0x10, 0x00, 0x00, 0x00};
             // After the offset come 1,048,576 letters and no zero byte. The message about the
             // name's length, instead of the one about a failed read, shows that the reader
             // stopped at its limit and not at the end of the file.
             content.resize(content.size() + (1 << 20), 'A');
             return content;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            Pakfile broken(write(c.content));
            FAIL() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), MatchesRegex(pakError("Pakfile::readIndex\\(\\): Entry name too long!")));
            // The same exception also carries a reason worded for users, without the source
            // location that what() starts with.
            EXPECT_EQ(reasonOf(e), "not a PAK archive (an entry name is longer than 255 bytes)");
        }
    }
}

TEST_F(PakfileTest, AMissingArchiveIsReportedWithItsPath) {
    const std::string path = (dir / "MISSING.PAK").string();
    try {
        Pakfile pak(path);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        const std::string message = e.what();
        EXPECT_THAT(message, MatchesRegex(pakError("Pakfile::Pakfile\\(\\): Cannot open .*!")));
        // The path is looked for as plain text, because its dots and other characters would have a
        // meaning of their own in the pattern above.
        EXPECT_NE(message.find("Cannot open " + path + "!"), std::string::npos) << message;
    }
}

TEST_F(PakfileTest, AnArchiveInWriteModeOpensNoEntry) {
    // The file is empty, which read mode refuses as a broken index; in write mode no index is
    // read, so construction succeeds.
    Pakfile pak(write({}), true);
    EXPECT_EQ(pak.getNumFiles(), 0u);
    try {
        pak.openFile("X");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), MatchesRegex(pakError("Pakfile::openFile\\(\\): Writing files is not supported!")));
    }
}

TEST_F(PakfileTest, ReadsDeliverWholeElementsOnly) {
    Pakfile pak(write(PakBuilder().add("SIX", bytesOf("abcdef")).add("NEXT", bytesOf("xyz")).build()));
    StreamHandle stream = pak.openFile("SIX");
    char buffer[64] = {};

    // Ten elements are asked for, but six bytes hold only one whole element of four. The position
    // moves by the four bytes delivered, not by all six.
    EXPECT_EQ(SDL_RWread(stream.get(), buffer, 4, 10), 1u);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(SDL_RWtell(stream.get()), 4);

    EXPECT_EQ(SDL_RWread(stream.get(), buffer, 4, 1), 0u); // 2 bytes left: no whole element
    EXPECT_EQ(SDL_RWtell(stream.get()), 4);
    EXPECT_EQ(SDL_RWread(stream.get(), buffer, 0, 5), 0u);
    EXPECT_EQ(SDL_RWread(stream.get(), buffer, 1, 0), 0u);
    // ReadFile is called directly here, so the null buffer meets the archive's own check with
    // nothing of SDL in between.
    EXPECT_EQ(Pakfile::ReadFile(stream.get(), nullptr, 1, 1), 0u);

    EXPECT_EQ(SDL_RWread(stream.get(), buffer, 1, 2), 2u);
    EXPECT_EQ(std::string(buffer, 2), "ef");
    EXPECT_EQ(SDL_RWread(stream.get(), buffer, 1, 1), 0u); // at the end; "xyz" is not ours
    EXPECT_EQ(SDL_RWtell(stream.get()), 6);

    // A count whose byte total overflows is cut to what the entry holds.
    ASSERT_EQ(SDL_RWseek(stream.get(), 0, RW_SEEK_SET), 0);
    // Twice the largest size_t doesn't fit into a size_t, so the count has to be limited before
    // multiplying: 6 bytes hold 6 / 2 = 3 elements.
    EXPECT_EQ(SDL_RWread(stream.get(), buffer, 2, std::numeric_limits<size_t>::max()), 3u);
    EXPECT_EQ(std::string(buffer, 6), "abcdef");
}

TEST_F(PakfileTest, SeeksStayWithinTheEntry) {
    Pakfile pak(write(PakBuilder().add("TEN", bytesOf("0123456789")).build()));
    StreamHandle stream = pak.openFile("TEN");
    SDL_RWops* s = stream.get();
    constexpr Sint64 maxOffset = std::numeric_limits<Sint64>::max();
    constexpr Sint64 minOffset = std::numeric_limits<Sint64>::min();

    // The steps build on each other. After the fourth the position is 8, so +3 would reach 11 and
    // -9 would reach -1, both outside 0 to 10. Adding the largest offset to 8 would overflow a
    // signed 64-bit value and must be refused before that happens. Position 10, right behind the
    // last byte, is allowed.
    const struct { Sint64 offset; int whence; Sint64 result; } steps[] = {
        {0, RW_SEEK_END, 10}, {3, RW_SEEK_SET, 3},   {4, RW_SEEK_CUR, 7},  {-2, RW_SEEK_END, 8},
        {11, RW_SEEK_SET, -1}, {-1, RW_SEEK_SET, -1}, {3, RW_SEEK_CUR, -1}, {-9, RW_SEEK_CUR, -1},
        {1, RW_SEEK_END, -1},  {0, 7, -1},            {maxOffset, RW_SEEK_CUR, -1},
        {minOffset, RW_SEEK_END, -1}, {-8, RW_SEEK_CUR, 0}, {10, RW_SEEK_SET, 10},
    };
    Sint64 position = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << step.offset << " whence " << step.whence);
        EXPECT_EQ(SDL_RWseek(s, step.offset, step.whence), step.result);
        if (step.result >= 0)
            position = step.result;
        EXPECT_EQ(SDL_RWtell(s), position); // a refused seek keeps the position
    }
    ASSERT_EQ(SDL_RWseek(s, 8, RW_SEEK_SET), 8);
    EXPECT_EQ(readRest(s), "89");
}

TEST_F(PakfileTest, StreamsOfOneArchiveCanBeReadAlternately) {
    Pakfile pak(write(PakBuilder().add("A", bytesOf("aaaa1111")).add("B", bytesOf("bbbb2222")).build()));
    StreamHandle a = pak.openFile("A");
    StreamHandle b = pak.openFile("B");
    char buffer[4];
    std::string sequence;
    for (int i = 0; i < 2; ++i) {
        // The streams share one archive, so each has to keep its own position. If they didn't, the
        // second read of A would go on from wherever B had stopped.
        for (SDL_RWops* s : {a.get(), b.get()}) {
            ASSERT_EQ(SDL_RWread(s, buffer, 4, 1), 1u);
            sequence.append(buffer, 4);
        }
    }
    EXPECT_EQ(sequence, "aaaabbbb11112222");
}

TEST_F(PakfileTest, WritesAreRefusedAndForeignStreamsAreNotClosed) {
    Pakfile pak(write(PakBuilder().add("A", bytesOf("abc")).build()));
    StreamHandle stream = pak.openFile("A");
    EXPECT_EQ(SDL_RWwrite(stream.get(), "xyz", 1, 3), 0u);
    // Reading the full text from the start shows that the refused write changed neither the
    // contents nor the position.
    EXPECT_EQ(readRest(stream.get()), "abc");
    // release() gives up ownership first; otherwise the handle would close the stream a second
    // time when it goes out of scope.
    EXPECT_EQ(SDL_RWclose(stream.release()), 0);

    int marker = 0;
    SDL_RWops* foreign = SDL_AllocRW();
    ASSERT_NE(foreign, nullptr);
    // A stream of another type stands for one that Pakfile didn't create. The marker's address
    // makes it visible whether the calls below touch its private data.
    foreign->type = SDL_RWOPS_UNKNOWN;
    foreign->hidden.unknown.data1 = &marker;
    EXPECT_EQ(Pakfile::CloseFile(foreign), -1);
    EXPECT_EQ(Pakfile::SizeFile(foreign), -1);
    EXPECT_EQ(Pakfile::SeekFile(foreign, 0, RW_SEEK_SET), -1);
    EXPECT_EQ(foreign->hidden.unknown.data1, &marker); // untouched, still ours to free
    // CloseFile refused the stream without freeing it, so it has to be released here.
    SDL_FreeRW(foreign);
    EXPECT_EQ(Pakfile::CloseFile(nullptr), -1);
}

// Offsets are taken as stored; the index below has no data behind it for all entries.
TEST_F(PakfileTest, CraftedOffsetsNeverReadOutsideTheEntryOrTheArchive) {
    // A record is four bytes of offset, one of name and a zero byte, so the index takes 4 + 3 * 6
    // = 22 bytes. A, B and C start at 26, 22 and 1022 in a file of 30 bytes.
    const std::uint32_t indexSize = 4 + 3 * (1 + 5);
    Bytes content = PakBuilder::rawIndex({
        {indexSize + 4, "A"},  // runs backwards: B starts before A
        {indexSize, "B"},      // claims 1000 bytes, the file holds 8
        {indexSize + 1000, "C"}, // starts beyond the file's end
    });
    const std::string data = "01234567";
    content.insert(content.end(), data.begin(), data.end());
    Pakfile pak(write(content));
    char buffer[32];

    StreamHandle a = pak.openFile("A");
    EXPECT_EQ(SDL_RWsize(a.get()), 0);
    EXPECT_EQ(SDL_RWread(a.get(), buffer, 1, sizeof buffer), 0u);
    // A's end minus its start is 22 - 26, which wraps to 0xFFFFFFFC in unsigned 32-bit arithmetic.
    // This position lies just below that, so it would be accepted if the size had wrapped instead
    // of being taken as 0.
    EXPECT_EQ(SDL_RWseek(a.get(), 0xFFFFFFF0LL, RW_SEEK_SET), -1);
    EXPECT_EQ(SDL_RWseek(a.get(), -1, RW_SEEK_END), -1);

    StreamHandle b = pak.openFile("B");
    EXPECT_EQ(SDL_RWsize(b.get()), 1000);
    EXPECT_EQ(SDL_RWread(b.get(), buffer, 1, 8), 8u);
    EXPECT_EQ(std::string(buffer, 8), data);
    ASSERT_EQ(SDL_RWseek(b.get(), 4, RW_SEEK_SET), 4);
    // From position 4 the request reaches 12, but only 8 bytes are stored. It fails as a whole and
    // the position stays, so the four bytes that do exist can still be read next.
    EXPECT_EQ(SDL_RWread(b.get(), buffer, 1, 8), 0u); // touches missing bytes
    EXPECT_EQ(SDL_RWtell(b.get()), 4);
    EXPECT_EQ(SDL_RWread(b.get(), buffer, 1, 4), 4u); // a failed read leaves nothing behind
    EXPECT_EQ(std::string(buffer, 4), "4567");
    // Seeks are checked against the claimed size, not against the file, so the end at 1000 can be
    // reached although nothing is there to read.
    ASSERT_EQ(SDL_RWseek(b.get(), 0, RW_SEEK_END), 1000);
    EXPECT_EQ(SDL_RWread(b.get(), buffer, 1, 1), 0u);

    StreamHandle c = pak.openFile("C");
    // As the last entry, C ends with the file at byte 30, before its own start at 1022, and so
    // counts as empty.
    EXPECT_EQ(SDL_RWsize(c.get()), 0);
    EXPECT_EQ(SDL_RWread(c.get(), buffer, 1, 1), 0u);
}

} // namespace
