// The outputs of one run as one set: none may be a file the run reads or another output,
// under any name; they replace what was there together, at the commit, or not at all.
// (Failing fsync and rename calls: tests/cli/CommitTogetherTest.cpp.)
#include "recording/OutputSet.h"

#include "FileText.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

void put(const OutputFile* file, const std::string& text) {
    // create() answers null for an output it refuses or cannot open; the assertion leaves this
    // helper before the pointer is used.
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(::write(file->descriptor(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

TEST(OutputSet, AFileTheRunReadsIsRefusedUnderAnyName) {
    TempDir dir;
    writeFileText(dir / "SOUND.PAK", "archive");
    fs::create_directory(dir / "sub");
    fs::create_symlink("SOUND.PAK", dir / "link.mid");
    fs::create_hard_link(dir / "SOUND.PAK", dir / "hard.vgz");
    const std::string input = (dir / "SOUND.PAK").string();
    // One file under four names: its own, a path through "..", a symbolic link and a hard link.
    // The first three can be found by resolving the path, the last needs a look at the file
    // itself.
    for (const fs::path& name : {dir / "SOUND.PAK", dir / "sub" / ".." / "SOUND.PAK", dir / "link.mid",
                                 dir / "hard.vgz"}) {
        SCOPED_TRACE(name);
        // A new set for each name, so that refused() holds the text of this one refusal.
        OutputSet set({input});
        EXPECT_EQ(set.create("MIDI", name.string()), nullptr);
        EXPECT_EQ(set.refused(), "The MIDI file '" + name.string() + "' is '" + input +
                                     "', which this run reads its music from.\n");
        // Asking with refusal() gives the same words as the failed create() recorded, so a caller
        // may use either.
        EXPECT_EQ(set.refusal("MIDI", name.string()), set.refused());
        // A refusal is kept apart from errors(), which is for files that could not be made.
        EXPECT_TRUE(set.errors().empty());
    }
    EXPECT_EQ(readFileText(dir / "SOUND.PAK"), "archive");
    EXPECT_EQ(fileNamesIn(dir.path()), (std::set<std::string>{"SOUND.PAK", "sub", "link.mid", "hard.vgz"}));
}

// Two outputs that end up as one file would write over each other: the second is refused,
// whether the link exists before (hard or symbolic) or points where the first is made.
TEST(OutputSet, TwoOutputsThatAreOneFileAreRefused) {
    TempDir dir;
    writeFileText(dir / "same.ibk", "bank");
    fs::create_symlink("same.ibk", dir / "same.mid");
    fs::create_hard_link(dir / "same.ibk", dir / "hard.mid");
    fs::create_symlink("later.ibk", dir / "ahead.mid");
    // Both orders of link and target are tried, then a hard link, then a link to a file that does
    // not exist yet. In the last case the second name is known as the same file although later.ibk
    // has not been put in place.
    const struct {
        const char* first;
        const char* second;
    } cases[] = {{"same.mid", "same.ibk"}, {"same.ibk", "same.mid"}, {"hard.mid", "same.ibk"},
                 {"ahead.mid", "later.ibk"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        OutputSet set;
        // The set is never committed, so its end drops this output and the next case finds the
        // folder unchanged.
        ASSERT_NE(set.create("MIDI", (dir / c.first).string()), nullptr);
        EXPECT_EQ(set.create("instrument bank", (dir / c.second).string()), nullptr);
        // The message names the refused output first and the one it collides with second, each by
        // the name it was given.
        EXPECT_EQ(set.refused(), "The instrument bank file '" + (dir / c.second).string() + "' and the MIDI file '" +
                                     (dir / c.first).string() + "' are one file.\n");
    }
    EXPECT_EQ(readFileText(dir / "same.ibk"), "bank");
    // later.ibk is missing from the list: a refused set leaves nothing where the link points.
    EXPECT_EQ(fileNamesIn(dir.path()), (std::set<std::string>{"same.ibk", "same.mid", "hard.mid", "ahead.mid"}));
}

TEST(OutputSet, ItsFilesReplaceWhatWasThereTogetherAtTheCommitOrNotAtAll) {
    TempDir dir;
    for (const char* name : {"a.vgz", "a.flac", "a.mid"})
        writeFileText(dir / name, "old");
    {
        // The set goes out of scope with two complete outputs and no commit, which must leave the
        // old files.
        OutputSet dropped;
        put(dropped.create("VGM", (dir / "a.vgz").string()), "new");
        put(dropped.create("FLAC", (dir / "a.flac").string()), "new");
    }
    for (const char* name : {"a.vgz", "a.flac"})
        EXPECT_EQ(readFileText(dir / name), "old") << name;

    OutputSet set;
    put(set.create("VGM", (dir / "a.vgz").string()), "new");
    put(set.create("FLAC", (dir / "a.flac").string()), "new");
    // The set owns the output; the pointer is kept just to name it to drop() and is not used after
    // that.
    OutputFile* unwanted = set.create("MIDI", (dir / "a.mid").string());
    put(unwanted, "new");
    put(set.create("FLAC", (dir / "b.flac").string()), "new");
    set.drop(unwanted);
    // Four outputs were made and one dropped, so three are left for the commit.
    EXPECT_EQ(set.outputs().size(), 3u);
    // Nothing is replaced before the commit, not even after another output was dropped.
    for (const char* name : {"a.vgz", "a.flac"})
        EXPECT_EQ(readFileText(dir / name), "old") << name;
    ASSERT_TRUE(set.commit());
    for (const char* name : {"a.vgz", "a.flac", "b.flac"})
        EXPECT_EQ(readFileText(dir / name), "new") << name;
    // The dropped output had been written in full, yet its old file stays.
    EXPECT_EQ(readFileText(dir / "a.mid"), "old");
    EXPECT_EQ(fileNamesIn(dir.path()), (std::set<std::string>{"a.vgz", "a.flac", "a.mid", "b.flac"}));
}

TEST(OutputSet, AFileThatCannotBeMadeSaysWhichAndWhy) {
    TempDir dir;
    OutputSet set;
    // The name holds an escape sequence that would clear a terminal. The message has to show the
    // escape byte as the four characters \x1B, so that printing the error does not act on the
    // screen.
    EXPECT_EQ(set.create("VGM", (dir / "no" / "x\x1b[2J.vgm").string()), nullptr);
    ASSERT_EQ(set.errors().size(), 1u);
    EXPECT_EQ(set.errors().front(),
              "Cannot open VGM file '" + (dir / "no").string() + "/x\\x1B[2J.vgm': No such file or directory");
    // A file that cannot be opened is an error and not a refusal.
    EXPECT_TRUE(set.refused().empty());
}

} // namespace
