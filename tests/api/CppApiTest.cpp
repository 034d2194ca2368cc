// The C++ API as another program uses it: the soundtrack and its archives, renders that seek
// and choose their voices, and errors that carry both their texts.
#include "kestplay/Error.hpp"
#include "kestplay/Export.hpp"
#include "kestplay/Files.hpp"
#include "kestplay/Notes.hpp"
#include "kestplay/Player.hpp"
#include "kestplay/Render.hpp"
#include "kestplay/Rip.hpp"
#include "kestplay/Soundtrack.hpp"
#include "kestplay/Tracks.hpp"

#include "ApiSupport.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Opens the demo soundtrack afresh at each call, so music loaded through one test's object is not
// held by another's.
kestplay::Soundtrack demo() {
    kestplay::Soundtrack::Options options;
    options.dataDir = apitest::buildDirectory().string();
    return kestplay::Soundtrack(options);
}

// Reads from wherever the render stands up to its end, so a render that was already read from
// gives only the rest. Each frame adds two samples.
std::vector<std::int16_t> readAll(kestplay::Render& render, std::size_t piece = 2048) {
    std::vector<std::int16_t> samples;
    std::vector<std::int16_t> block(2 * piece);
    for (std::size_t frames; (frames = render.read(block.data(), piece)) > 0;)
        samples.insert(samples.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(2 * frames));
    return samples;
}

TEST(Soundtrack, ListsItsArchivesWithTheirChecksumsAsItFindsThem) {
    std::vector<std::pair<std::string, std::string>> listed;
    kestplay::Soundtrack::Options options;
    options.dataDir = apitest::buildDirectory().string();
    // Called while the constructor below runs, so `listed` has to exist before the soundtrack
    // does.
    options.listArchive = [&](const std::string& path, const std::string& md5) { listed.emplace_back(path, md5); };
    const kestplay::Soundtrack soundtrack(options);
    const std::string pak = (apitest::buildDirectory() / "SOUND.PAK").string();
    ASSERT_THAT(soundtrack.archives(), ElementsAre(pak));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].first, pak);
    // An MD5 checksum written in hexadecimal has 32 digits.
    EXPECT_EQ(listed[0].second.size(), 32u);
    // This second soundtrack was opened without a listing callback, so its checksum cannot come
    // from one.
    EXPECT_EQ(demo().archiveChecksum(0), listed[0].second) << "the same, computed when asked";
    EXPECT_THAT(soundtrack.searchPath(), ElementsAre(apitest::buildDirectory().string()));
    EXPECT_TRUE(soundtrack.has("KEST0.ADL"));
    EXPECT_EQ(soundtrack.whereIs("KEST0.ADL"), "KEST0.ADL in " + pak);
    EXPECT_FALSE(soundtrack.has("KEST99.ADL"));
    EXPECT_THAT(soundtrack.describeSearch({"KEST99.ADL"}), HasSubstr("kestplay looked for KEST99.ADL"));
}

TEST(Soundtrack, ErrorsCarryTheUsersTextAndWhereTheyArose) {
    TempDir folder;
    apitest::writeFile(folder / "SOUND.PAK", {0x10, 0x00, 0x00, 0x00, 'A', 'B'});
    kestplay::Soundtrack::Options options;
    options.dataDir = folder.path().string();
    try {
        // The archive is read by the constructor itself, so the error arises here. If nothing is
        // thrown, FAIL ends the test.
        kestplay::Soundtrack soundtrack(options);
        FAIL() << "no error";
    } catch (const kestplay::Error& e) {
        EXPECT_THAT(e.userText(), ::testing::StartsWith((folder / "SOUND.PAK").string() + ": "));
        // The two texts are kept apart: the one for the user names no source file, and the detail
        // does.
        EXPECT_THAT(e.userText(), ::testing::Not(HasSubstr(".cpp:")));
        EXPECT_THAT(e.detail(), HasSubstr("src/FileClasses/FileManager.cpp:"));
    }

    const kestplay::Soundtrack soundtrack = demo();
    // 32 is one past the last track, and the exception comes from loading, not from opening the
    // soundtrack.
    EXPECT_THROW(soundtrack.loadMusic(32), kestplay::Error);
    kestplay::RenderOptions bad;
    bad.rate = 100;
    EXPECT_THROW(kestplay::Render(soundtrack, 15, bad), kestplay::Error);
}

// A seek lands where a render from the start stands at that frame, forward and back.
TEST(Render, SeeksToWhereARenderFromTheStartStands) {
    const kestplay::Soundtrack soundtrack = demo();
    kestplay::RenderOptions options = kestplay::defaultRenderOptions();
    // Twenty seconds at 48000 keep the reference to about 960,000 frames while leaving room for
    // the furthest seek, ten seconds in.
    options.timeLimit = 20;
    options.rate = 48000;
    kestplay::Render whole(soundtrack, 16, options);
    const std::vector<std::int16_t> all = readAll(whole);
    ASSERT_TRUE(whole.finished());

    kestplay::Render render(soundtrack, 16, options);
    std::vector<std::int16_t> block(2 * 1000);
    // Moves the render off its start, so that even the first seek leaves a state already in use.
    ASSERT_EQ(render.read(block.data(), 1000), 1000u);
    // Seeks are counted in frames of 44100 a second whatever the output rate, so these lie at 10,
    // 1 and 3 seconds: forward, back, and forward again.
    for (const std::uint32_t frame : {441000u, 44100u, 3u * 44100u}) {
        SCOPED_TRACE(frame);
        render.seek(frame);
        EXPECT_EQ(render.position(), frame);
        ASSERT_EQ(render.read(block.data(), 1000), 1000u);
        // The reference is at 48000, so the frame is converted before it is looked up, and doubled
        // because a frame is two samples: 44100 stands for one second and so for frame 48000,
        // sample 96000.
        const std::size_t from = 2 * kestplay::audioFrameAt(frame, 48000);
        EXPECT_TRUE(std::equal(block.begin(), block.end(), all.begin() + static_cast<std::ptrdiff_t>(from)));
    }
}

TEST(Render, TheVoicesHeardChangeFromTheNextRead) {
    const kestplay::Soundtrack soundtrack = demo();
    kestplay::RenderOptions alone = kestplay::defaultRenderOptions();
    alone.heard = kestplay::VoiceSet::of(2);
    kestplay::Render solo(soundtrack, 15, alone);
    const std::vector<std::int16_t> expected = readAll(solo);

    kestplay::Render render(soundtrack, 15, kestplay::defaultRenderOptions());
    // Set before the first read, so not one frame may carry the other voices. Voices count from 0
    // here, so 2 is the third.
    render.setHeardVoices(kestplay::VoiceSet::of(2));
    // The comparison covers the length too: the render has to end at the same frame whichever way
    // the voice was chosen.
    EXPECT_TRUE(readAll(render) == expected);
}

// An export's plan, render and commit come after a successful open: before, each says so
// rather than reaching into an export that is not there.
TEST(Export, IsOpenedBeforeItIsRenderedCommittedOrAskedForItsPlan) {
    const kestplay::Soundtrack soundtrack = demo();
    TempDir folder;
    kestplay::RenderOptions options = kestplay::defaultRenderOptions();
    options.timeLimit = 2;
    kestplay::Export output(soundtrack, 15, options, {std::nullopt, (folder / "a.wav").string()});
    EXPECT_THROW(output.plan(), kestplay::Error);
    EXPECT_THROW(output.render(), kestplay::Error);
    EXPECT_THROW(output.commit(), kestplay::Error);
    // A call made too early throws and is not added to the export's own list of errors. The export
    // stays usable, as the open below shows.
    EXPECT_TRUE(output.errors().empty());

    ASSERT_TRUE(output.open());
    // A render of the same track with the same options supplies the plan that the export's has to
    // match.
    const kestplay::RenderPlan rendered = kestplay::Render(soundtrack, 15, options).plan();
    EXPECT_EQ(output.plan().ending, rendered.ending);
    EXPECT_EQ(output.plan().audioEnd, rendered.audioEnd);
    EXPECT_GT(output.render().audioFrames, 0u);
    EXPECT_TRUE(output.commit());
    EXPECT_TRUE(std::filesystem::exists(folder / "a.wav"));
}

TEST(Export, TellsAFileThatCannotBeWrittenAsAnError) {
    const kestplay::Soundtrack soundtrack = demo();
    kestplay::RenderOptions options = kestplay::defaultRenderOptions();
    options.timeLimit = 2;
    // On Linux /dev/full can be opened but refuses every write with "No space left on device",
    // which gives a write failure without filling a disk.
    kestplay::Export output(soundtrack, 15, options, {std::nullopt, std::string("/dev/full")});
    // Its header cannot be written.
    EXPECT_FALSE(output.open());
    // A failed write is reported through errors(), and refusal() stays empty. A file that must not
    // be overwritten is told the other way round.
    EXPECT_TRUE(output.refusal().empty());
    const std::vector<kestplay::Error> errors = output.errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].userText(), "Cannot write WAV file '/dev/full': No space left on device");
}

// A file that cannot be written is told once, as a whole line, however often it is written to.
TEST(FileSet, TellsAFailedWriteOnceAsAWholeLine) {
    const kestplay::Soundtrack soundtrack = demo();
    kestplay::FileSet files(soundtrack);
    const auto file = files.create("MIDI", "/dev/full");
    // Creating succeeds because the device opens normally, so the failure belongs to the writes
    // that follow.
    ASSERT_TRUE(file.has_value());
    // 65,536 bytes, a lot for one write, so that the failure shows at once and does not wait in a
    // small buffer.
    const std::vector<std::uint8_t> bytes(1 << 16, 0x55);
    EXPECT_FALSE(files.write(*file, bytes));
    EXPECT_FALSE(files.write(*file, bytes));
    const std::vector<kestplay::Error> errors = files.errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].userText(), "Cannot write MIDI file '/dev/full': No space left on device");
    // A number that create() did not hand out is a misuse and throws, where a write that fails
    // returns false.
    EXPECT_THROW(files.write(*file + 1, bytes), kestplay::Error);
}

TEST(FileSet, RefusesAFileTheSoundtrackReads) {
    const kestplay::Soundtrack soundtrack = demo();
    // Loading first makes SOUND.PAK a file this soundtrack has really read its music from.
    soundtrack.loadMusic(15);
    kestplay::FileSet files(soundtrack);
    EXPECT_FALSE(files.create("MIDI", (apitest::buildDirectory() / "SOUND.PAK").string()).has_value());
    EXPECT_THAT(files.refusal(), HasSubstr("which this run reads its music from"));
    EXPECT_TRUE(files.errors().empty());
}

// Each form has the writer of its own, written once.
TEST(Notes, AreWrittenOnceInTheirForm) {
    const kestplay::Soundtrack soundtrack = demo();
    const kestplay::RenderOptions options = kestplay::defaultRenderOptions();
    kestplay::NoteTable table(soundtrack, 15, options);
    std::string text;
    // The text arrives in pieces that the function must join itself. It returns true for each
    // piece it has taken.
    EXPECT_TRUE(table.write([&](std::string_view piece) {
        text += piece;
        return true;
    }));
    EXPECT_THAT(text, HasSubstr("voice 1: "));
    // The second write throws although its function would take everything: an object writes once,
    // and another copy needs a new object.
    EXPECT_THROW(table.write([](std::string_view) { return true; }), kestplay::Error);
    EXPECT_TRUE(table.errors().empty());

    kestplay::MidiNotes midi(soundtrack, 15, options);
    // Both are made from the same track and options, so the form they are written in must not
    // change the summary.
    EXPECT_EQ(midi.summary(), table.summary());
    std::vector<std::uint8_t> file;
    EXPECT_TRUE(midi.write([&](const std::uint8_t* data, std::size_t size) {
        file.insert(file.end(), data, data + size);
        return true;
    }));
    // Stops the test before the next check would step past the end of a shorter file. "MThd" is
    // the name of the header chunk that opens a standard MIDI file.
    ASSERT_GE(file.size(), 4u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "MThd");
    EXPECT_FALSE(midi.bankFile().empty());
    EXPECT_THROW(midi.write([](const std::uint8_t*, std::size_t) { return true; }), kestplay::Error);
}

// Whatever takes render options refuses them out of range, in the program's words, before
// it does any work.
TEST(RenderOptions, OutOfRangeAreRefusedByEverythingThatTakesThem) {
    const kestplay::Soundtrack soundtrack = demo();
    kestplay::RenderOptions bad = kestplay::defaultRenderOptions();
    bad.rate = 100;
    // Runs the given construction and expects exactly this text. It is passed as a function so
    // that the exception arises inside the try block. An exception of another type is not caught
    // here and fails the test.
    const auto refuses = [](auto&& make) {
        try {
            make();
            ADD_FAILURE() << "taken";
        } catch (const kestplay::Error& e) {
            EXPECT_EQ(e.userText(), "Invalid sample rate.");
        }
    };
    TempDir folder;
    refuses([&] { kestplay::Render(soundtrack, 15, bad); });
    // The call to open() is included, so the refusal may come from it or from the constructor.
    // Either way no file may be left behind, which the last line of the test checks.
    refuses([&] { kestplay::Export(soundtrack, 15, bad, {std::nullopt, (folder / "a.wav").string()}).open(); });
    refuses([&] { kestplay::NoteTable(soundtrack, 15, bad); });
    refuses([&] { kestplay::MidiNotes(soundtrack, 15, bad); });
    refuses([&] { kestplay::Rip(soundtrack, {folder.path().string(), std::nullopt, false, bad, 1}); });
    // Made outside the lambda and with a valid rate, so the refusal below has to come from the
    // player's options.
    kestplay::AudioDevice device(kestplay::RenderOptions::defaultRate);
    refuses([&] { kestplay::Player(soundtrack, device, {15}, bad); });
    EXPECT_FALSE(std::filesystem::exists(folder / "a.wav"));
}

TEST(Tracks, AreKnownWithoutAnyData) {
    ASSERT_EQ(kestplay::trackCount(), 32u);
    EXPECT_STREQ(kestplay::track(16).name, "Menu");
    EXPECT_STREQ(kestplay::track(16).musicFile, "KEST7.ADL");
    EXPECT_EQ(kestplay::trackTitle(16), "16 Menu");
    // Here the standard exception is expected, where loading the music of track 32 from a
    // soundtrack throws kestplay::Error.
    EXPECT_THROW(kestplay::track(32), std::out_of_range);
}

} // namespace
