// When the driver's writes happen: each a frame of its own from its tick's frame on, the
// chip interface applying it there, a burst longer than its tick holding the next tick
// back, and the sound of a storm of writes independent of the sizes of the calls.
#include "AdlCompiler.h"
#include "DemoSoundtrack.h"
#include "FileClasses/adl/CWemuopl.h"
#include "FileClasses/adl/SoundAdlibPC.h"
#include "OplTone.h"
#include "RecordingLogger.h"
#include "SoundFixtures.h"
#include "music/MusicTracks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int rate = 44100;

// Nine channels each holding a note and writing its carrier's total level a thousand
// times a tick (loud and soft by turns): some 9,000 writes a tick against a tick's 612
// frames.
std::string stormSong() {
    std::string source = ".track 2 song\n.program song 1 9 10\n";
    for (int c = 0; c < 9; ++c)
        source += "    start c" + std::to_string(c) + "\n";
    source += "    stop\n";
    for (int c = 0; c < 9; ++c) {
        const int mod = opl_tone::modulatorSlot(c);
        const int car = mod + 3;
        const auto write = [&](int reg, int value) {
            source += "    write " + std::to_string(reg) + " " + std::to_string(value) + "\n";
        };
        source += ".program c" + std::to_string(c) + " " + std::to_string(10 + c) + " " + std::to_string(c) + " 50\n";
        source += "    chtempo 255\n";
        write(0x20 + mod, 0x01);
        write(0x40 + mod, 0x3F);
        write(0x20 + car, 0x21);
        write(0x60 + car, 0xF0);
        write(0xA0 + c, 0x44 + 8 * c);
        write(0xB0 + c, 0x31);
        source += "top" + std::to_string(c) + ":\n";
        for (int i = 0; i < 1000; ++i)
            write(0x40 + car, (i + c) % 2 == 0 ? 0x00 : 0x30);
        source += "    wait 1\n    jump top" + std::to_string(c) + "\n";
    }
    return source;
}

Bytes compiled(const std::string& source) {
    return AdlCompiler().compile(source, "song.adls").adl;
}

// The track's writes, rendered in calls of `callFrames` frames for `frames` frames.
RecordingLogger logWrites(const Bytes& file, int track, std::uint32_t frames, std::uint32_t callFrames = 1024) {
    const auto stream = fixtures::memoryStream(file);
    SoundAdlibPC sound(stream.get(), rate);
    RecordingLogger logger;
    sound.setLogger(&logger);
    sound.playTrack(static_cast<std::uint8_t>(track));
    std::vector<std::int16_t> buffer(2 * std::size_t{callFrames});
    for (std::uint32_t done = 0; done < frames; done += callFrames)
        SoundAdlibPC::callback(&sound, reinterpret_cast<Uint8*>(buffer.data()), static_cast<int>(4 * callFrames));
    return logger;
}

std::vector<std::int16_t> renderInCalls(const Bytes& file, int track, std::uint32_t frames, std::uint32_t callFrames) {
    const auto stream = fixtures::memoryStream(file);
    SoundAdlibPC sound(stream.get(), rate);
    sound.setVolume(MIX_MAX_VOLUME);
    sound.playTrack(static_cast<std::uint8_t>(track));
    std::vector<std::int16_t> samples(2 * std::size_t{frames});
    for (std::uint32_t done = 0; done < frames; done += callFrames) {
        const std::uint32_t n = std::min(callFrames, frames - done);
        SoundAdlibPC::callback(&sound, reinterpret_cast<Uint8*>(samples.data() + 2 * std::size_t{done}),
                               static_cast<int>(4 * n));
    }
    return samples;
}

// Every write one frame after the one before it or at its own tick's frame, whichever is
// later; `ticksStartFree`: every tick's first write at the tick's frame.
void expectOnTheTimeline(const RecordingLogger& logger, bool ticksStartFree) {
    ASSERT_FALSE(logger.writes.empty());
    for (std::size_t i = 1; i < logger.writes.size(); ++i) {
        const std::uint32_t time = logger.writes[i].time;
        ASSERT_EQ(logger.frames[i], std::max(time, logger.frames[i - 1] + 1)) << "write " << i;
        if (ticksStartFree && time != logger.writes[i - 1].time) {
            ASSERT_EQ(logger.frames[i], time) << "write " << i << " begins a tick";
        }
    }
}

TEST(WriteTimeline, EachWriteOfATickTakesAFrameOfItsOwnFromTheTicksFrameOn) {
    // The Menu: rhythm mode, drums struck again by a key bit cleared and set in one tick.
    const MusicTrackEntry& menu = musicTracks[16];
    const RecordingLogger logger = logWrites(demoFile(menu.filename), menu.track, 10 * rate);
    ASSERT_GT(logger.writes.size(), 1000u);
    expectOnTheTimeline(logger, true);
}

TEST(WriteTimeline, ABurstLongerThanItsTickHoldsTheNextTickBack) {
    const RecordingLogger logger = logWrites(compiled(stormSong()), 2, 5 * rate);
    expectOnTheTimeline(logger, true);
    std::vector<std::uint32_t> tickFrames;
    for (std::size_t i = 0; i < logger.writes.size(); ++i)
        if (i == 0 || logger.writes[i].time != logger.writes[i - 1].time)
            tickFrames.push_back(logger.writes[i].time);
    ASSERT_GT(tickFrames.size(), 10u);
    // Nine thousand writes a tick: the ticks come no more often than that.
    for (std::size_t k = 2; k < tickFrames.size(); ++k)
        EXPECT_GE(tickFrames[k] - tickFrames[k - 1], 9000u) << "tick " << k;
}

TEST(WriteTimeline, AStormOfWritesSoundsTheSameInCallsOf1And613And4096Frames) {
    const Bytes file = compiled(stormSong());
    constexpr std::uint32_t frames = 3 * rate;
    const auto whole = renderInCalls(file, 2, frames, 4096);
    EXPECT_NE(whole, std::vector<std::int16_t>(whole.size(), 0));
    EXPECT_EQ(renderInCalls(file, 2, frames, 613), whole);
    EXPECT_EQ(renderInCalls(file, 2, frames, 1), whole);
}

// Writes given their frame ahead sound as the same writes made once that many frames are
// out: a write made without a frame is made at the frames rendered so far, each write still
// before a native sample of its own.
TEST(WriteTimeline, TheChipInterfaceAppliesAWriteAtItsFrame) {
    constexpr std::pair<int, int> note[] = {{0x23, 0x21}, {0x63, 0xF0}, {0xA0, 0x44}, {0xB0, 0x32}};
    for (const int outputRate : {22050, 44100, 48000, 96000, 49716}) {
        SCOPED_TRACE(outputRate);
        // The output comes the conversion's latency late: long enough to hear the note.
        const int frames = 2000 + static_cast<int>(CWemuopl::latency(outputRate));
        std::vector<short> ahead(2 * static_cast<std::size_t>(frames));
        CWemuopl early(outputRate);
        for (const auto& [reg, value] : note)
            early.writeAt(1000, reg, value);
        early.update(ahead.data(), frames);

        std::vector<short> inTime(2 * static_cast<std::size_t>(frames));
        CWemuopl late(outputRate);
        late.update(inTime.data(), 1000);
        for (const auto& [reg, value] : note)
            late.write(reg, value);
        late.update(inTime.data() + 2 * 1000, frames - 1000);

        EXPECT_EQ(ahead, inTime);
        EXPECT_NE(std::vector<short>(ahead.end() - 2 * 1000, ahead.end()), std::vector<short>(2 * 1000, 0));
    }
}

} // namespace
