// The C API as another program uses it: open the demo soundtrack, render its tracks into
// memory, and get the frames that `kestplay play -W` writes.
#include "kestplay/kestplay.h"

#include "AdlCompiler.h"
#include "ApiSupport.h"
#include "TempDir.h"
#include "PakBuilder.h"
#include "RunProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// As the deleters of the handles below, these two close what a test opened even where an ASSERT
// leaves the test early. A render handle declared after its soundtrack's is closed before it.
struct SoundtrackCloser {
    void operator()(kestplay_soundtrack* soundtrack) const { kestplay_close(soundtrack); }
};
struct RenderCloser {
    void operator()(kestplay_render* render) const { kestplay_render_close(render); }
};
using SoundtrackHandle = std::unique_ptr<kestplay_soundtrack, SoundtrackCloser>;
using RenderHandle = std::unique_ptr<kestplay_render, RenderCloser>;

// The error buffer starts with a text of its own, so the check for an empty string shows that a
// successful open clears it rather than leaving it alone.
SoundtrackHandle openDemo() {
    char error[256] = "untouched";
    SoundtrackHandle soundtrack(kestplay_open(apitest::buildDirectory().c_str(), error, sizeof error));
    EXPECT_NE(soundtrack, nullptr) << error;
    EXPECT_STREQ(error, "");
    return soundtrack;
}

// Every frame of the render, read in pieces of `piece` frames.
std::vector<std::int16_t> renderAll(kestplay_soundtrack* soundtrack, int track, const kestplay_options& options,
                                    std::size_t piece = 1000) {
    char error[256];
    RenderHandle render(kestplay_render_open(soundtrack, track, &options, error, sizeof error));
    if (render == nullptr) {
        ADD_FAILURE() << error;
        return {};
    }
    std::vector<std::int16_t> samples;
    std::vector<std::int16_t> block(2 * piece);
    // A read returns frames while the block holds samples, two to a frame. The last read may be
    // short: 300 frames out of a piece of 1000 add 600 samples, and the rest of the block, left
    // from the read before, is not taken.
    for (std::size_t frames; (frames = kestplay_render_read(render.get(), block.data(), piece)) > 0;)
        samples.insert(samples.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(2 * frames));
    EXPECT_EQ(kestplay_render_read(render.get(), block.data(), piece), 0u) << "the end stays the end";
    EXPECT_EQ(kestplay_render_error(render.get()), nullptr) << "an end is no failure";
    return samples;
}

// One render told twice: `options` for the library and `playOptions` for the program must ask for
// the same thing, or the comparison fails for no fault of the renderer. `rate` is kept apart
// because options.rate may be 0 or -1, which stand for a rate without being one.
struct RenderCase {
    const char* name;
    int track;
    kestplay_options options;
    std::vector<std::string> playOptions;   // the same, as `play` takes them
    int rate;
};

// GoogleTest finds this by the argument's type and names the case in its messages, where it would
// otherwise dump the struct's bytes.
void PrintTo(const RenderCase& c, std::ostream* out) {
    *out << c.name;
}

class CApiRender : public ::testing::TestWithParam<RenderCase> {};

// Renders the track through the library, then has the program write the same track to a WAV file
// in a temporary folder, and compares rate, length and samples.
TEST_P(CApiRender, GivesTheFramesOfPlayW) {
    const RenderCase& c = GetParam();
    const SoundtrackHandle soundtrack = openDemo();
    ASSERT_NE(soundtrack, nullptr);
    // 777 frames a read is a size of no special meaning to the renderer, so the result also shows
    // that the samples do not hang on how the caller slices them.
    const std::vector<std::int16_t> frames = renderAll(soundtrack.get(), c.track, c.options, 777);

    TempDir folder;
    std::vector<std::string> args{"-q", "play", "-W", "out.wav"};
    args.insert(args.end(), c.playOptions.begin(), c.playOptions.end());
    args.push_back(std::to_string(c.track));
    const ProcessResult run = runKestplay(args, folder.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const apitest::WavSamples wav = apitest::readWav(folder / "out.wav");
    EXPECT_EQ(wav.rate, c.rate);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.size(), wav.samples.size());
    // Compared inside EXPECT_TRUE so that a mismatch gives this one message and not elements of
    // both long vectors.
    EXPECT_TRUE(frames == wav.samples) << "the samples differ";
}

// The values are given by position, so their order must follow the fields of kestplay_options. In
// the cases below a rate of 0 comes out as 44100 and -1 as 49716. In `heard` each voice is a bit:
// 1u << 2 is what `--solo 3` asks for, and 0x1FF keeps bits 0 to 8, which matches muting the five
// drums.
kestplay_options withOptions(int rate, int loops, double fade, double limit, double start, unsigned heard,
                             int dac = KESTPLAY_DAC_OPL2) {
    return kestplay_options{rate, loops, fade, limit, start, heard, dac};
}

// The function at the end names each test after its case. GoogleTest wants these names unique and
// made of letters, digits and underscores, so a new case's name must keep to that.
INSTANTIATE_TEST_SUITE_P(
    DemoTracks, CApiRender,
    ::testing::Values(
        // The Intro ends by itself: its tail is found by listening to the chip.
        RenderCase{"IntroAsTheDefaultsSay", 15, withOptions(0, 2, 10, 600, 0, KESTPLAY_ALL_VOICES), {}, 44100},
        // The Menu loops: its passes and the fade, at the chip's own rate.
        RenderCase{"MenuLoopingAtTheNativeRate", 16, withOptions(-1, 1, 2.5, 600, 0, KESTPLAY_ALL_VOICES),
                   {"--rate", "native", "--loops", "1", "--fade", "2.5"}, 49716},
        // From a later start, cut by the time limit, at another rate.
        RenderCase{"PeaceFromLaterCutByTheLimit", 8, withOptions(48000, 2, 3, 7, 4.5, KESTPLAY_ALL_VOICES),
                   {"--rate", "48000", "--start", "4.5", "-t", "7", "--fade", "3"}, 48000},
        // Voices left out: a voice alone, and the drums muted.
        RenderCase{"TheThirdVoiceAlone", 15, withOptions(0, 2, 10, 600, 0, 1u << 2), {"--solo", "3"}, 44100},
        RenderCase{"TheMenuWithoutItsDrums", 16, withOptions(22050, 1, 1, 20, 0, 0x1FFu),
                   {"--rate", "22050", "--loops", "1", "--fade", "1", "-t", "20", "--mute", "bd,sd,tt,cy,hh"},
                   22050},
        // The chip's linear sum, without the OPL2's output stage.
        RenderCase{"TheLinearSum", 16, withOptions(0, 1, 5, 600, 0, KESTPLAY_ALL_VOICES, KESTPLAY_DAC_LINEAR),
                   {"--loops", "1", "--fade", "5", "--dac", "linear"}, 44100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CApiRender, TheDefaultsAreTheProgramsAndNullStandsForThem) {
    kestplay_options options;
    // Every byte is set first, so a field that the call below failed to fill would keep a value no
    // check here accepts.
    std::memset(&options, 0xFF, sizeof options);
    kestplay_options_default(&options);
    EXPECT_EQ(options.rate, 0);
    EXPECT_EQ(options.loops, 2);
    EXPECT_EQ(options.fade, 10.0);
    EXPECT_EQ(options.limit, 600.0);
    EXPECT_EQ(options.start, 0.0);
    EXPECT_EQ(options.heard, KESTPLAY_ALL_VOICES);
    EXPECT_EQ(options.dac, KESTPLAY_DAC_OPL2);

    const SoundtrackHandle soundtrack = openDemo();
    char error[256];
    RenderHandle byDefault(kestplay_render_open(soundtrack.get(), 15, nullptr, error, sizeof error));
    ASSERT_NE(byDefault, nullptr) << error;
    EXPECT_EQ(kestplay_render_rate(byDefault.get()), 44100);
    std::vector<std::int16_t> samples;
    std::int16_t block[2 * 512];
    for (std::size_t frames; (frames = kestplay_render_read(byDefault.get(), block, 512)) > 0;)
        samples.insert(samples.end(), block, block + 2 * frames);
    // Null options must give the same samples as the defaults passed explicitly. The two are also
    // read in different pieces, 512 frames against 1000.
    EXPECT_EQ(samples, renderAll(soundtrack.get(), 15, options));
}

// Renders of one soundtrack at once on several threads give what each gives alone.
TEST(CApiRender, RendersOfOneSoundtrackRunAtOnceOnThreads) {
    const SoundtrackHandle soundtrack = openDemo();
    // Tracks 15 and 16 stand here twice, so that two threads may ask for the same music at the
    // same time.
    const int tracks[] = {15, 16, 15, 8, 16, 21};
    kestplay_options options;
    kestplay_options_default(&options);
    options.limit = 12;
    std::vector<std::vector<std::int16_t>> alone;
    for (const int track : tracks)
        alone.push_back(renderAll(soundtrack.get(), track, options, 4096));

    // A fresh soundtrack, so that the music is loaded by the threads themselves.
    const SoundtrackHandle shared = openDemo();
    // Sized before the threads start: each thread assigns only its own element, and the vector
    // never grows while they run.
    std::vector<std::vector<std::int16_t>> together(std::size(tracks));
    std::vector<std::thread> threads;
    // `i` is captured by value because the loop goes on changing it while the threads run. The
    // pieces differ from thread to thread, from 100 frames for the first to 1600 for the sixth,
    // while the renders made alone all used 4096.
    for (std::size_t i = 0; i < std::size(tracks); ++i)
        threads.emplace_back([&, i] { together[i] = renderAll(shared.get(), tracks[i], options, 100 + 300 * i); });
    // The results may be read only after each thread has ended, and `shared` has to stay open
    // until then.
    for (auto& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < std::size(tracks); ++i) {
        EXPECT_FALSE(together[i].empty());
        EXPECT_TRUE(together[i] == alone[i]) << "track " << tracks[i];
    }
}

TEST(CApiTracks, AreTheListsTracksWithoutTheirNumbers) {
    TempDir folder;
    const ProcessResult list = runKestplay({"-q", "list"}, folder.path());
    ASSERT_EQ(list.exitStatus, 0);
    std::string expected;
    // The count and the names are asked for without a soundtrack. The count is asserted before the
    // loop because it bounds the loop.
    ASSERT_EQ(kestplay_track_count(nullptr), 32);
    for (int track = 0; track < kestplay_track_count(nullptr); ++track)
        expected += std::to_string(track) + " - " + kestplay_track_name(nullptr, track) + "\n";
    EXPECT_EQ(list.out, expected);
    // The numbers just outside 0 to 31 give null, which a caller has to check before using the
    // name as a string.
    EXPECT_EQ(kestplay_track_name(nullptr, -1), nullptr);
    EXPECT_EQ(kestplay_track_name(nullptr, 32), nullptr);
}

TEST(CApiVersion, IsTheProgramsVersion) {
    TempDir folder;
    const ProcessResult run = runKestplay({"--version"}, folder.path());
    EXPECT_EQ(run.out, std::string("kestplay ") + kestplay_version() + "\n");
    // The number is written out here, so a change of version needs this line changed with it.
    EXPECT_STREQ(kestplay_version(), "0.1.0");
}

// The one line the program would print after "kestplay: ", and where it arose.
TEST(CApiErrors, AnArchiveThatCannotBeReadIsTheProgramsMessage) {
    TempDir folder;
    // Six bytes are too few to make a readable archive, so the library and the program both have
    // to refuse the folder.
    apitest::writeFile(folder / "SOUND.PAK", {0x10, 0x00, 0x00, 0x00, 'A', 'B'});
    char error[512] = "untouched";
    char detail[1024] = "untouched";
    EXPECT_EQ(kestplay_open_detailed(folder.path().c_str(), error, sizeof error, detail, sizeof detail), nullptr);
    ProcessOptions dataInFolder;
    // Points the program at the same folder, so that its message and the library's come from the
    // same file and can be compared word for word.
    dataInFolder.environment["KESTPLAY_DATA_DIR"] = folder.path();
    const ProcessResult run = runKestplay({"list"}, folder.path(), dataInFolder);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_THAT(run.err, HasSubstr("kestplay: " + std::string(error) + "\n"));
    EXPECT_THAT(error, StartsWith((folder / "SOUND.PAK").string() + ": "));
    EXPECT_THAT(detail, HasSubstr("src/FileClasses/"));

    // Cut to fit, and always ended.
    char small[12];
    // Filled without a zero anywhere, so that the end of the string can only come from the call.
    // Of the 12 bytes, 11 hold the start of the message and the last holds the zero, which is why
    // the full message is cut to sizeof small - 1.
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(kestplay_open(folder.path().c_str(), small, sizeof small), nullptr);
    EXPECT_EQ(std::string(small), std::string(error).substr(0, sizeof small - 1));
    // With no buffer at all the failure is still told, by the null that is returned.
    EXPECT_EQ(kestplay_open(folder.path().c_str(), nullptr, 0), nullptr);
}

TEST(CApiErrors, WhatCannotBeRenderedIsSaid) {
    TempDir empty;
    char error[256];
    // A folder without any archive opens without an error. Only the render fails, when it needs
    // the music file of track 15.
    SoundtrackHandle nothing(kestplay_open(empty.path().c_str(), error, sizeof error));
    ASSERT_NE(nothing, nullptr) << error;
    EXPECT_EQ(kestplay_render_open(nothing.get(), 15, nullptr, error, sizeof error), nullptr);
    EXPECT_STREQ(error, "Cannot find 'KEST0.ADL'!");

    const SoundtrackHandle soundtrack = openDemo();
    // Each case departs in a single value from a set that is otherwise accepted, so the message
    // can only be about that value. A new case should change one value too, since two wrong ones
    // would make the test depend on the order of the checks.
    const struct {
        int track;
        kestplay_options options;
        const char* error;
    } cases[] = {
        {32, withOptions(0, 2, 10, 600, 0, KESTPLAY_ALL_VOICES), "There is no track 32: the tracks are 0 to 31."},
        {-1, withOptions(0, 2, 10, 600, 0, KESTPLAY_ALL_VOICES), "There is no track -1: the tracks are 0 to 31."},
        {15, withOptions(7999, 2, 10, 600, 0, KESTPLAY_ALL_VOICES), "Invalid sample rate."},
        {15, withOptions(-2, 2, 10, 600, 0, KESTPLAY_ALL_VOICES), "Invalid sample rate."},
        {15, withOptions(0, -1, 10, 600, 0, KESTPLAY_ALL_VOICES), "Invalid loop count."},
        {15, withOptions(0, 2, -1, 600, 0, KESTPLAY_ALL_VOICES), "Invalid fade length."},
        {15, withOptions(0, 2, 10, 0, 0, KESTPLAY_ALL_VOICES), "Invalid time limit."},
        {15, withOptions(0, 2, 10, 600, -1, KESTPLAY_ALL_VOICES), "Invalid start time."},
        {15, withOptions(0, 2, 10, 600, 0, 0), "No voice is left to hear."},
        {15, withOptions(0, 2, 10, 600, 0, 0x4000u), "Unknown voice in the mask of voices heard."},
        {15, withOptions(0, 2, 10, 600, 0, KESTPLAY_ALL_VOICES, 2), "Unknown DAC format."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(kestplay_render_open(soundtrack.get(), c.track, &c.options, error, sizeof error), nullptr);
        EXPECT_STREQ(error, c.error);
    }
    // Null handles are accepted throughout: opening a render on one fails, reading gives no
    // frames, asking for the error gives null, and closing does nothing. A caller can therefore
    // clean up without asking first what was opened.
    EXPECT_EQ(kestplay_render_open(nullptr, 15, nullptr, error, sizeof error), nullptr);
    EXPECT_EQ(kestplay_render_read(nullptr, nullptr, 10), 0u);
    EXPECT_EQ(kestplay_render_error(nullptr), nullptr);
    kestplay_render_close(nullptr);
    kestplay_close(nullptr);
}

struct Heard {
    std::vector<std::pair<int, std::string>> messages;
};

// `user` is the pointer given when the callback was set, here the test's `heard`, which must
// outlive the renders that report to it. The text is copied into a string, so nothing depends on
// how long the library keeps it.
void collect(void* user, int kind, const char* text) {
    static_cast<Heard*>(user)->messages.emplace_back(kind, text);
}

// The driver's warnings come to the callback, once each, with how often they recurred.
TEST(CApiMessages, TheDriversWarningsReachTheCallback) {
    TempDir folder;
    // The same unknown trigger comes twice, 20 apart, so the warning has cause to recur within one
    // render. The file is named KEST0.ADL below because that is where track 15 looks for its
    // music.
    const AdlCompiler::Result song =
        AdlCompiler().compile(".track 2 song\n.program song 1 9 10\ntrigger 6\nrest 20\ntrigger 6\nrest 20\n", "song.adls");
    apitest::writeFile(folder / "KEST0.ADL", song.adl);
    char error[256];
    SoundtrackHandle soundtrack(kestplay_open(folder.path().c_str(), error, sizeof error));
    ASSERT_NE(soundtrack, nullptr) << error;
    Heard heard;
    kestplay_set_message_callback(soundtrack.get(), collect, &heard);
    kestplay_options options;
    kestplay_options_default(&options);
    {
        // The render lives in a block of its own and is closed before the messages are looked at,
        // so the list holds whatever was told up to and including the closing.
        RenderHandle render(kestplay_render_open(soundtrack.get(), 15, &options, error, sizeof error));
        ASSERT_NE(render, nullptr) << error;
        std::int16_t block[2 * 4096];
        while (kestplay_render_read(render.get(), block, 4096) > 0) {
        }
    }
    ASSERT_FALSE(heard.messages.empty());
    // Only the first message is compared, so the test does not fix the wording of any that follow
    // it.
    EXPECT_EQ(heard.messages.front(), (std::pair<int, std::string>{KESTPLAY_WARNING, "Unknown sound trigger 6"}));

    // Without a callback, nothing is told.
    kestplay_set_message_callback(soundtrack.get(), nullptr, nullptr);
    // The count is taken after the callback is removed and `heard` is kept from the first render,
    // so a single message more would show.
    const std::size_t before = heard.messages.size();
    RenderHandle again(kestplay_render_open(soundtrack.get(), 15, &options, error, sizeof error));
    std::int16_t block[2 * 4096];
    while (kestplay_render_read(again.get(), block, 4096) > 0) {
    }
    EXPECT_EQ(heard.messages.size(), before);
}

} // namespace
