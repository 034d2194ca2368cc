// The files a run writes: one file known under another name, and only its own removed.
#include "recording/OutputFiles.h"

#include "TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

void touch(const fs::path& path, const std::string& content = "") {
    std::ofstream(path) << content;
}

// The names are compared by the file they lead to: a hard link, a symbolic link and a path through
// "." all match out.vgm, while a different file and a missing one do not.
TEST(OutputFiles, KnowsAFileOpenedUnderAnotherName) {
    TempDir dir;
    touch(dir / "out.vgm");
    fs::create_hard_link(dir / "out.vgm", dir / "hard.wav");
    fs::create_symlink(dir / "out.vgm", dir / "soft.wav");
    touch(dir / "other.wav");
    OutputFiles files;
    files.opened(dir / "out.vgm");
    EXPECT_TRUE(files.isOpened(dir / "out.vgm"));
    EXPECT_TRUE(files.isOpened(dir / "hard.wav"));
    EXPECT_TRUE(files.isOpened(dir / "soft.wav"));
    EXPECT_TRUE(files.isOpened((dir / "." / "out.vgm").string()));
    EXPECT_FALSE(files.isOpened(dir / "other.wav"));
    EXPECT_FALSE(files.isOpened(dir / "missing.wav"));
    // Without this the destructor would remove out.vgm, as the next test shows.
    files.keep();
}

TEST(OutputFiles, RemovesOnlyTheRegularFilesItOpenedWhileTheyAreStillThem) {
    TempDir dir;
    touch(dir / "made.vgm");
    touch(dir / "target.wav");
    fs::create_symlink(dir / "target.wav", dir / "link.wav");
    // A pipe is opened like the others but is not a regular file, so it has to survive the
    // cleanup.
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    touch(dir / "replaced.vgm");
    {
        // No keep() is called in this block, so its end stands for a failed run and the destructor
        // removes what was opened.
        OutputFiles files;
        files.opened(dir / "made.vgm");
        files.opened(dir / "link.wav");
        files.opened(dir / "pipe");
        files.opened(dir / "replaced.vgm");
        // Something else puts another file in its place before the run fails.
        fs::remove(dir / "replaced.vgm");
        // The name is the same but the file is another one, so a path alone is not enough to
        // decide on removal.
        touch(dir / "replaced.vgm", "someone else's");
    }
    EXPECT_FALSE(fs::exists(dir / "made.vgm"));
    EXPECT_FALSE(fs::exists(dir / "target.wav")) << "the file behind the link is what was written";
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
    EXPECT_TRUE(fs::exists(dir / "replaced.vgm"));

    touch(dir / "kept.vgm");
    {
        // After keep() the destructor leaves the file, as after a run that succeeded.
        OutputFiles files;
        files.opened(dir / "kept.vgm");
        files.keep();
    }
    EXPECT_TRUE(fs::exists(dir / "kept.vgm"));
}

} // namespace
