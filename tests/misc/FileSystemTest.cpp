// The data directory, the per-user directory service and the file probe.
#include "misc/FileSystem.h"
#include "misc/fnkdat.h"

#include "AdlBuilder.h"
#include "TempDir.h"

#include <SDL_filesystem.h>
#include <SDL_stdinc.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Sets environment variables for one test and puts the old values back afterwards.
class ScopedEnvironment {
public:
    // Runs over the recorded names only. A variable that did not exist before is removed again
    // rather than left behind empty, which a lookup could tell apart.
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    // Only the first change of a name records its old value. When SetUp points HOME into the
    // test's folder and the test then unsets it, the second call finds HOME recorded already, and
    // the destructor still brings back the value from before SetUp.
    void set(const std::string& name, const std::optional<std::string>& value) {
        if (!saved.count(name)) {
            const char* old = std::getenv(name.c_str());
            // The value is copied at once, because the pointer from getenv may no longer hold
            // after the setenv below.
            saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }

private:
    // No entry means the name was never touched; an entry holding nullopt means it was touched and
    // had not been set before.
    std::map<std::string, std::optional<std::string>> saved;
};

// SDL hands over a string that the caller must free, or null on failure, which becomes an empty
// text here. The path ends in a separator, so names can be appended directly.
std::string basePath() {
    char* base = SDL_GetBasePath();
    std::string text = base ? base : "";
    SDL_free(base);
    return text;
}

// What one call left behind, taken together so that later calls cannot disturb it. The error is 0
// when the call did not touch errno.
struct Lookup {
    int status;
    int error;
    std::string result;
};

// The size is what fnkdat is told, not what the buffer holds, so tests can pretend that space is
// short. It must not exceed the 512 bytes really there.
Lookup lookup(const char* subPath, int mode, int size = 260) {
    char buffer[512];
    // Without a zero byte in the buffer beforehand, an empty result can only come from a
    // terminator that fnkdat wrote itself.
    std::memset(buffer, 'x', sizeof buffer);
    // A successful call need not reset errno, so an older error would otherwise show up in the
    // result.
    errno = 0;
    const int status = fnkdat(subPath, buffer, size, mode);
    // A braced list is evaluated from left to right: errno is read before the string is built,
    // whose allocation might change it.
    return {status, errno, std::string(buffer)};
}

// Gives each test user folders inside a temporary directory of its own. Neither "xdg" nor "home"
// is created here, so a test can tell from their existence whether a lookup made something.
class FnkdatTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("XDG_DATA_HOME", (dir / "xdg").string());
        env.set("HOME", (dir / "home").string());
        env.set("XDG_DATA_DIRS", std::nullopt);
        ASSERT_EQ(fnkdat(nullptr, nullptr, 0, fnkdatInit), 0);
    }
    // Runs before the members are destroyed, so the release still sees the test's environment.
    void TearDown() override { fnkdat(nullptr, nullptr, 0, fnkdatRelease); }

    TempDir dir;
    // Declared after dir and therefore destroyed first: the variables stop pointing into the
    // directory before its object goes.
    ScopedEnvironment env;
};

TEST_F(FnkdatTest, UserLookupWithCreationMakesTheApplicationDirectoryButNotTheTarget) {
    // The last part of the name counts as the target, which may be a file, so creation stops at
    // the folder before it.
    const Lookup r = lookup("data", fnkdatUserData | fnkdatCreate);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.result, (dir / "xdg").string() + "/vantor/data");
    EXPECT_TRUE(fs::is_directory(dir / "xdg" / "vantor"));
    EXPECT_FALSE(fs::exists(dir / "xdg" / "vantor" / "data"));

    // Deeper targets get all their parents; an existing directory is no error.
    EXPECT_EQ(lookup("saves/slot1/game.sav", fnkdatUserData | fnkdatCreate).status, 0);
    // Here game.sav is the target, and saves and slot1 are the parents to be made.
    EXPECT_TRUE(fs::is_directory(dir / "xdg" / "vantor" / "saves" / "slot1"));
    EXPECT_EQ(lookup("data", fnkdatUserData | fnkdatCreate).status, 0);
}

TEST_F(FnkdatTest, FindsTheFoldersFromTheEnvironment) {
    const std::string home = (dir / "home").string();
    // An empty or relative value counts as if the variable were unset. Of the shared list only the
    // first entry matters: "share:/usr/share" leads to the default /usr/local/share, not on to the
    // second entry.
    const struct {
        const char* what;
        const char* variable;
        std::optional<std::string> value;
        int mode;
        std::string expected;
    } cases[] = {
        {"user folder set", "XDG_DATA_HOME", "/srv/user data", fnkdatUserData, "/srv/user data/vantor/x"},
        {"user folder unset", "XDG_DATA_HOME", std::nullopt, fnkdatUserData, home + "/.local/share/vantor/x"},
        {"user folder empty", "XDG_DATA_HOME", "", fnkdatUserData, home + "/.local/share/vantor/x"},
        {"user folder relative", "XDG_DATA_HOME", "rel/dir", fnkdatUserData, home + "/.local/share/vantor/x"},
        {"shared folders set", "XDG_DATA_DIRS", "/opt/share:/usr/share", fnkdatSharedData, "/opt/share/vantor/x"},
        {"shared folders unset", "XDG_DATA_DIRS", std::nullopt, fnkdatSharedData, "/usr/local/share/vantor/x"},
        {"shared first relative", "XDG_DATA_DIRS", "share:/usr/share", fnkdatSharedData, "/usr/local/share/vantor/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Lies on top of the fixture's environment and ends with each round, so a case starts from
        // the fixture's values and not from those of the case before.
        ScopedEnvironment local;
        local.set(c.variable, c.value);
        const Lookup r = lookup("x", c.mode);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.result, c.expected);
    }
    EXPECT_FALSE(fs::exists(dir / "home")); // nothing is made without the create flag
}

TEST_F(FnkdatTest, AbsoluteNamesAreReturnedUnchanged) {
    // Three forms count as absolute here: a leading slash, a leading backslash and a drive letter.
    // The create flag is set to show that even then no folder is made for them.
    for (const char* name : {"/abs/path", "\\share\\x", "C:\\games\\data"}) {
        SCOPED_TRACE(name);
        const Lookup r = lookup(name, fnkdatUserData | fnkdatCreate);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.result, name);
    }
    EXPECT_FALSE(fs::exists(dir / "xdg"));
}

TEST_F(FnkdatTest, APathThatDoesNotFitFailsWithENOMEM) {
    const std::string folder = (dir / "xdg").string();
    const std::string full = folder + "/vantor/data";

    // Room for the folder and its terminator, but not for "/vantor/": the result stops at the last
    // piece that fitted whole.
    Lookup r = lookup("data", fnkdatUserData, static_cast<int>(folder.size()) + 1);
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.error, ENOMEM);
    EXPECT_EQ(r.result, folder);

    // The target cut short would be a different path: refused as well.
    r = lookup("data", fnkdatUserData, static_cast<int>(full.size()));
    // With a folder of 20 characters the full path has 32, and a size of 32 leaves room for 31 and
    // the terminator. One character is missing, so "data" is left out entirely.
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.error, ENOMEM);
    EXPECT_EQ(r.result, folder + "/vantor/");

    // One byte more, 33 in that example, and the path fits exactly.
    r = lookup("data", fnkdatUserData, static_cast<int>(full.size()) + 1);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.result, full);

    // An absolute name needs its 9 characters and a terminator. With 5 bytes nothing of it is
    // returned, not even a beginning.
    r = lookup("/abs/path", fnkdatUserData, 5);
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.error, ENOMEM);
    EXPECT_EQ(r.result, "");
}

TEST_F(FnkdatTest, ModesWithoutAFolderFailWithEINVAL) {
    for (int mode : {0, 3, 7, 0x81, 0x82}) {
        SCOPED_TRACE(mode);
        const Lookup r = lookup("data", mode);
        EXPECT_EQ(r.status, -1);
        EXPECT_EQ(r.error, EINVAL);
        // The buffer is emptied on this failure, so no stale path can be taken for a result.
        EXPECT_EQ(r.result, "");
    }

    // Called directly because lookup() always passes a buffer; errno therefore has to be cleared
    // here too.
    errno = 0;
    EXPECT_EQ(fnkdat("data", nullptr, 260, fnkdatUserData), -1);
    EXPECT_EQ(errno, EINVAL);

    // No home to derive the user's folder from: the folder is unavailable.
    env.set("XDG_DATA_HOME", std::nullopt);
    env.set("HOME", std::nullopt);
    // The create flag makes the difference: the same lookup without it falls back to the program's
    // directory, as a later test shows.
    const Lookup homeless = lookup("data", fnkdatUserData | fnkdatCreate);
    EXPECT_EQ(homeless.status, -1);
    EXPECT_EQ(homeless.error, EINVAL);
}

// The service keeps no state: release and initialisation change nothing of a lookup.
TEST_F(FnkdatTest, ReleaseAndInitialisationChangeNothing) {
    const Lookup before = lookup("data", fnkdatUserData | fnkdatCreate);
    EXPECT_EQ(fnkdat(nullptr, nullptr, 0, fnkdatRelease), 0);
    const Lookup released = lookup("data", fnkdatUserData | fnkdatCreate);
    EXPECT_EQ(released.status, 0);
    EXPECT_EQ(released.result, before.result);
    // Leaves the service initialised again, as SetUp did, before TearDown releases it.
    EXPECT_EQ(fnkdat(nullptr, nullptr, 0, fnkdatInit), 0);
    EXPECT_EQ(lookup("data", fnkdatUserData | fnkdatCreate).result, before.result);
}

TEST_F(FnkdatTest, WithoutAHomeFolderLookupsFallBackToTheProgramDirectory) {
    env.set("XDG_DATA_HOME", std::nullopt);
    env.set("HOME", std::nullopt);
    const std::string program = basePath();
    ASSERT_FALSE(program.empty());

    Lookup r = lookup("data", 1);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.result, program + "data");

    r = lookup("data", fnkdatUserData);
    EXPECT_EQ(r.status, 0);
    // Searching backwards from position 0 can match only at the start. The part between "users/"
    // and "/data" is left open.
    EXPECT_EQ(r.result.rfind(program + "users/", 0), 0u) << r.result;
    EXPECT_EQ(r.result.substr(r.result.size() - 5), "/data");
}

TEST_F(FnkdatTest, ADirectoryThatCannotBeMadeFailsWithItsError) {
    writeFileBytes(dir / "plainfile", {});
    // The wanted folder lies below a plain file, so making it must fail, and the lookup has to
    // hand on that very error.
    env.set("XDG_DATA_HOME", (dir / "plainfile" / "sub").string());
    const Lookup r = lookup("data", fnkdatUserData | fnkdatCreate);
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.error, ENOTDIR);
}

TEST(DataDirectory, IsTheBuildSettingOrTheExecutablesDirectoryEveryTime) {
    const std::string setting = KESTPLAY_DATA_DIR;
    const std::string first = getVantorDataDir();
    // These spellings all stand for the executable's directory. The setting is fixed when the test
    // is built, so a build goes through just one of the two branches.
    if (setting.empty() || setting == "." || setting == "./" || setting == ".\\") {
        EXPECT_EQ(first, basePath());
        EXPECT_EQ(first.back(), '/');
    } else {
        EXPECT_EQ(first, setting);
    }
    EXPECT_EQ(getVantorDataDir(), first);
}

TEST(CaseInsensitiveFilename, FindsTheFileInAnyLetterCase) {
    TempDir dir;
    fs::create_directory(dir / "Data");
    writeFileBytes(dir / "Data" / "SOUND.PAK", {});
    writeFileBytes(dir / "Data" / "kest.pak", {});
    writeFileBytes(dir / "Data" / "Voc.Pak", {});
    fs::create_directory(dir / "Data" / "intro.pak");
    // The link's target is relative to the link's own directory, not to the current one.
    fs::create_symlink("SOUND.PAK", dir / "Data" / "LINK.PAK");
    fs::create_symlink("/dev/zero", dir / "Data" / "ZERO.PAK");
    const std::string base = (dir / "Data").string() + "/";

    // Only the file name is matched regardless of case: "data" for the directory "Data" is not
    // found. The name must match in full, so KEST.PA does not find kest.pak. When nothing is
    // found, the path has to stay as it was asked.
    const struct { std::string asked; bool found; std::string result; } cases[] = {
        {base + "SOUND.PAK", true, base + "SOUND.PAK"},
        {base + "KEST.PAK", true, base + "kest.pak"},
        {base + "VOC.PAK", true, base + "Voc.Pak"},
        {base + "MERC.PAK", false, base + "MERC.PAK"},
        {base + "KEST.PA", false, base + "KEST.PA"},
        {(dir / "data").string() + "/SOUND.PAK", false, (dir / "data").string() + "/SOUND.PAK"},
        {base, false, base},
        {base + "INTRO.PAK", false, base + "INTRO.PAK"}, // a directory is no file
        {base + "intro.pak", false, base + "intro.pak"},
        {base + "LINK.PAK", true, base + "LINK.PAK"}, // a link counts as what it leads to
        {base + "ZERO.PAK", false, base + "ZERO.PAK"}, // a device, which would never end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        // A copy, since the function writes the spelling it found into its argument.
        std::string path = c.asked;
        EXPECT_EQ(getCaseInsensitiveFilename(path), c.found);
        EXPECT_EQ(path, c.result);
    }
}

TEST(CaseInsensitiveFilename, OfSeveralSpellingsTakesTheFirstInSortedOrderWhateverTheDirectorysOrder) {
    TempDir dir;
    // Spellings of SOUND.PAK, none of them exact, made in sorted order.
    std::vector<std::string> spellings{"SOUND.Pak", "SOUND.pak", "SoUnD.pAk", "Sound.Pak",
                                       "sOUND.PAK", "souND.pak", "sound.PAK", "sound.pak"};
    for (const auto& name : spellings)
        writeFileBytes(dir / name, Bytes(name.begin(), name.end()));
    // Reads the directory anew at each call, since removing a file may change the order. It needs
    // at least one entry, which the loop below keeps by stopping at a single spelling.
    const auto listedFirst = [&] {
        std::vector<std::string> listed;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            listed.push_back(entry.path().filename().string());
        return listed.at(0);
    };
    // Whatever order the file system lists them in, leave a set whose first listed
    // spelling is not the first in sorted order.
    while (spellings.size() > 1 && listedFirst() == spellings.front()) {
        // File and list entry go together, so the front of the list remains the first in sorted
        // order of the files still there. If SOUND.Pak is listed first, it goes and SOUND.pak
        // becomes the expected answer.
        fs::remove(dir / spellings.front());
        spellings.erase(spellings.begin());
    }
    // With one spelling left, the right choice could not be told from simply taking the first one
    // listed.
    ASSERT_GT(spellings.size(), 1u) << "the directory lists these names sorted";

    std::string path = dir.path().string() + "/SOUND.PAK";
    EXPECT_TRUE(getCaseInsensitiveFilename(path));
    EXPECT_EQ(path, (dir / spellings.front()).string()) << "listed first: " << listedFirst();
}

TEST(RegularFile, OpensOnlyRegularFiles) {
    TempDir dir;
    writeFileBytes(dir / "song.adl", {1, 2, 3});
    fs::create_symlink("song.adl", dir / "link.adl");
    fs::create_directory(dir / "folder.adl");

    for (const auto& name : {"song.adl", "link.adl"}) {
        SCOPED_TRACE(name);
        StreamHandle stream = openRegularFile((dir / name).string());
        ASSERT_TRUE(stream);
        std::uint8_t bytes[4] = {};
        // Four bytes are asked for and three come back, so the stream ends where the file does.
        EXPECT_EQ(SDL_RWread(stream.get(), bytes, 1, sizeof bytes), 3u);
        EXPECT_EQ(bytes[2], 3);
    }
    // FIFOs are tried through the executable, where a regression times out instead of
    // hanging the test run.
    for (const std::string& path : {(dir / "folder.adl").string(), std::string("/dev/null"),
                                   (dir / "missing.adl").string()}) {
        // A directory, a device and a missing file are all answered with an empty handle rather
        // than an exception.
        SCOPED_TRACE(path);
        EXPECT_FALSE(openRegularFile(path));
    }
}

} // namespace
