// The files of one run are committed together, through the real executable with its fsync
// and rename calls made to fail (tests/support/FailingCalls.h): no file replaces an earlier
// one before every file of the run is complete on the disk; a run that fails before the
// renames keeps every earlier file as it was; a rename that fails all the same is told,
// with which files are new and which are as they were; a rip's index tells the truth of
// each file.
#include "AdlCompiler.h"
#include "FailingCalls.h"
#include "FileText.h"
#include "RunProcess.h"
#include "SoundFixtures.h"
#include "TempDir.h"
#include "VgmReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

constexpr int menuRow = 16; // KEST7.ADL

// The files of a folder with their contents, but for the test's own.
std::map<std::string, std::string> treeOf(const fs::path& folder) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != "data" && name != "bin" && name != "xdg-data" && name != "calls.log" && !entry.is_directory())
            tree[name] = readFileText(entry.path());
    }
    return tree;
}

std::set<std::string> namesOf(const std::map<std::string, std::string>& tree) {
    std::set<std::string> names;
    for (const auto& [name, content] : tree)
        names.insert(name);
    return names;
}

class CommitTogether : public ::testing::Test {
protected:
    // A soundtrack whose every track plays a short crafted song of notes and drums, so that
    // a rip is quick and has stems.
    void SetUp() override {
        std::string source = fixtures::knownNotesSong;
        for (int track = 3; track <= 8; ++track)
            source += ".track " + std::to_string(track) + " song\n";
        fixtures::writeSoundtrackOf(AdlCompiler().compile(source, "song.adls").adl, dir / "data");
    }

    ProcessResult kestplay(const std::vector<std::string>& args, const FailingCalls& calls = {}) {
        ProcessOptions options;
        options.environment = calls.environment();
        return runKestplayIsolated(args, dir.path(), options);
    }

    TempDir dir;
};

struct FailedSync {
    const char* what;
    std::vector<std::string> args;
    std::string failing;
    std::string message;
};

// An fsync fails before any file was renamed: every earlier file stays, none of the run's
// is left, whichever file it was.
TEST_F(CommitTogether, AFileThatCannotReachTheDiskKeepsEveryEarlierFile) {
    const FailedSync cases[] = {
        {"the recording, first", {"play", "-V", "x.vgz", "-W", "x.flac"}, "x.vgz",
         "kestplay: Cannot write VGM file 'x.vgz': Input/output error\n"},
        {"the audio, second", {"play", "-V", "x.vgz", "-W", "x.flac"}, "x.flac",
         "kestplay: Cannot write FLAC file 'x.flac': Input/output error\n"},
        {"the bank beside the MIDI file", {"notes", "-o", "x.mid"}, "x.ibk",
         "kestplay: Cannot write instrument bank file 'x.ibk': Input/output error\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"x.vgz", "x.flac", "x.mid", "x.ibk"})
            writeFileText(dir / name, std::string("earlier ") + name);
        const auto before = treeOf(dir.path());
        FailingCalls calls;
        calls.fsyncOf = c.failing;
        auto args = c.args;
        args.push_back(std::to_string(menuRow));
        const auto result = kestplay(args, calls);
        EXPECT_EQ(result.exitStatus, 2) << result.err;
        EXPECT_THAT(result.err, HasSubstr(c.message));
        EXPECT_EQ(treeOf(dir.path()), before) << "no file replaced, no temporary file left";
    }
}

struct FailedRename {
    const char* what;
    std::vector<std::string> args;
    std::string failing;
    std::vector<std::string> lines;
    std::string renewed;  // the file put in place before the rename that failed
    std::string kept;
};

TEST_F(CommitTogether, ARenameThatFailsAllTheSameSaysWhichFilesAreNew) {
    const FailedRename cases[] = {
        {"the audio after the recording", {"play", "-V", "x.vgz", "-W", "x.flac"}, "x.flac",
         {"kestplay: Cannot write FLAC file 'x.flac': Input/output error\n",
          "kestplay: Of the run's files, new: 'x.vgz'; as they were before: 'x.flac'.\n"},
         "x.vgz", "x.flac"},
        {"the bank after the MIDI file", {"notes", "-o", "x.mid"}, "x.ibk",
         {"kestplay: Cannot write instrument bank file 'x.ibk': Input/output error\n",
          "kestplay: Of the run's files, new: 'x.mid'; as they were before: 'x.ibk'.\n"},
         "x.mid", "x.ibk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [name, content] : treeOf(dir.path()))
            fs::remove(dir / name);
        writeFileText(dir / c.renewed, "earlier");
        writeFileText(dir / c.kept, "earlier");
        FailingCalls calls;
        calls.renameTo = c.failing;
        auto args = c.args;
        args.push_back(std::to_string(menuRow));
        const auto result = kestplay(args, calls);
        EXPECT_EQ(result.exitStatus, 2) << result.err;
        for (const auto& line : c.lines)
            EXPECT_THAT(result.err, HasSubstr(line));
        EXPECT_NE(readFileText(dir / c.renewed), "earlier");
        EXPECT_EQ(readFileText(dir / c.kept), "earlier");
        EXPECT_EQ(namesOf(treeOf(dir.path())), (std::set<std::string>{c.renewed, c.kept}));
    }
}

// Every fsync of the run's files comes before the first rename that puts one in place.
TEST_F(CommitTogether, EveryFileReachesTheDiskBeforeTheFirstReplacesAnything) {
    const std::vector<std::string> runs[] = {
        {"play", "-V", "x.vgz", "-W", "x.flac", std::to_string(menuRow)},
        {"notes", "-o", "x.mid", std::to_string(menuRow)},
    };
    for (const auto& args : runs) {
        SCOPED_TRACE(args.front());
        FailingCalls calls;
        calls.log = dir / "calls.log";
        fs::remove(calls.log);
        ASSERT_EQ(kestplay(args, calls).exitStatus, 0);
        const auto log = loggedCalls(calls.log);
        const auto firstRename = std::find_if(log.begin(), log.end(), [](const std::string& line) {
            return line.starts_with("rename ");
        });
        ASSERT_NE(firstRename, log.end());
        const auto synced = std::count_if(log.begin(), firstRename, [](const std::string& line) {
            return line.starts_with("fsync ") && line.find(".kestplay-") != std::string::npos;
        });
        const auto renamed = std::count_if(log.begin(), log.end(), [](const std::string& line) {
            return line.starts_with("rename ");
        });
        EXPECT_EQ(renamed, 2) << ::testing::PrintToString(log);
        EXPECT_EQ(synced, 2) << ::testing::PrintToString(log);
    }
}

// Each file reaches the disk under its temporary name before the rename puts it in place,
// and its folder after, so that the new name itself survives a power cut: in folders of
// their own, for every kind of output.
TEST_F(CommitTogether, EachFileIsSyncedBeforeItsRenameAndItsFolderAfterIt) {
    fs::create_directories(dir / "sub");
    const std::vector<std::string> runs[] = {
        {"play", "-V", "x.vgz", std::to_string(menuRow)},
        {"play", "-V", "x.vgz", "-W", "sub/x.flac", std::to_string(menuRow)},
        {"notes", "-o", "sub/y.mid", std::to_string(menuRow)},
        {"rip", "--format", "wav", "-j", "1", "out"},
    };
    for (const auto& args : runs) {
        SCOPED_TRACE(commandLineText(args));
        FailingCalls calls;
        calls.log = dir / "calls.log";
        fs::remove(calls.log);
        ASSERT_EQ(kestplay(args, calls).exitStatus, 0);
        const auto log = loggedCalls(calls.log);
        std::size_t renames = 0;
        for (auto call = log.begin(); call != log.end(); ++call) {
            if (!call->starts_with("rename "))
                continue;
            ++renames;
            // Both names are whole paths in one folder, and may hold spaces.
            const std::string names = call->substr(7);
            std::string temporary;
            fs::path final;
            for (std::size_t space = names.find(" /"); space != std::string::npos; space = names.find(" /", space + 1))
                if (fs::path(names.substr(0, space)).parent_path() == fs::path(names.substr(space + 1)).parent_path()) {
                    temporary = names.substr(0, space);
                    final = names.substr(space + 1);
                }
            ASSERT_FALSE(temporary.empty()) << *call;
            EXPECT_NE(std::find(log.begin(), call, "fsync " + temporary), call)
                << final << " was renamed before its data was synced: " << ::testing::PrintToString(log);
            EXPECT_NE(std::find(call + 1, log.end(), "fsync " + final.parent_path().string()), log.end())
                << "the folder of " << final << " was not synced after the rename: " << ::testing::PrintToString(log);
        }
        EXPECT_GE(renames, args.front() == "rip" ? 10u : 1u) << ::testing::PrintToString(log);
    }
}

class RipCommit : public CommitTogether {
protected:
    // An earlier rip with stems, each of its files marked so that it can be told apart.
    void ripEarlier() {
        ASSERT_EQ(kestplay({"rip", "--format", "flac", "--stems", "out"}).exitStatus, 0);
        for (const auto& entry : fs::directory_iterator(dir / "out"))
            if (!entry.path().filename().string().starts_with("Kest"))
                writeFileText(entry.path(), "earlier");
    }
    std::string peace(const std::string& ending) const { return "08 Peace 3" + ending; }
    // The ending of a stem the earlier rip made of the track.
    std::string aStem() const {
        for (const auto& entry : fs::directory_iterator(dir / "out"))
            if (const std::string name = entry.path().filename().string(); name.starts_with(peace(" - ")))
                return name.substr(peace("").size());
        return {};
    }
};

// A stem that cannot be written: the track's recording and audio, written before it, do
// not replace the earlier rip's either, and the index says the track is the earlier one.
TEST_F(RipCommit, AStemThatCannotBeWrittenKeepsTheTracksEarlierFiles) {
    ripEarlier();
    const std::string stem = aStem();
    ASSERT_FALSE(stem.empty());
    FailingCalls calls;
    calls.fsyncOf = peace(stem);
    const auto result = kestplay({"rip", "--format", "flac", "--stems", "-j", "1", "out"}, calls);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_THAT(result.err, HasSubstr("Cannot write FLAC file '" + (fs::path("out") / peace(stem)).string() +
                                      "': Input/output error"));
    for (const std::string& ending : {std::string(".vgz"), std::string(".flac"), stem})
        EXPECT_EQ(readFileText(dir / "out" / peace(ending)), "earlier") << ending;
    EXPECT_THAT(readFileText(dir / "out" / "Kest.txt"),
                HasSubstr("\n 8  Peace 3     08 Peace 3.vgz      08 Peace 3.flac     kept from an earlier rip\n"));
    for (const auto& entry : fs::directory_iterator(dir / "out"))
        EXPECT_EQ(entry.path().filename().string().find(".kestplay-"), std::string::npos) << entry.path();
}

// A rename that fails after the track's recording was put in place: the index tells that
// the recording is new and the audio the earlier rip's; the playlists list each as it is.
TEST_F(RipCommit, ARenameThatFailsPartWayIsToldFileByFile) {
    ripEarlier();
    FailingCalls calls;
    calls.renameTo = peace(".flac");
    const auto result = kestplay({"rip", "--format", "flac", "-j", "1", "out"}, calls);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(readFileText(dir / "out" / peace(".vgz")), "earlier");
    EXPECT_EQ(readFileText(dir / "out" / peace(".flac")), "earlier");
    EXPECT_THAT(result.err, HasSubstr("Of the run's files, new: 'out/08 Peace 3.vgz'; as they were before: "
                                      "'out/08 Peace 3.flac'.\n"));
    const std::string info = readFileText(dir / "out" / "Kest.txt");
    EXPECT_THAT(info, HasSubstr("\n 8  Peace 3     not ripped: Cannot write FLAC file 'out/08 Peace 3.flac': "
                                "Input/output error; new: 08 Peace 3.vgz; from an earlier rip: 08 Peace 3.flac\n"));
    const std::string vgzList = readFileText(dir / "out" / "Kest.m3u");
    const std::string flacList = readFileText(dir / "out" / "Kest (FLAC).m3u");
    EXPECT_THAT(flacList, HasSubstr("#EXTINF:-1,Peace 3\n08 Peace 3.flac\n"));
    EXPECT_THAT(vgzList, HasSubstr(",Peace 3\n08 Peace 3.vgz\n"));
    EXPECT_THAT(vgzList, ::testing::Not(HasSubstr("#EXTINF:-1,Peace 3\n")));
}

} // namespace
