// The logger that turns the driver's writes into the recorder's: its clock, the loop mark and
// the recording's end.
#include "recording/MyAdlibLogger.h"
#include "VgmReader.h"
#include "TempDir.h"
#include "recording/VGMrecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(MyAdlibLogger, TurnsFrameTimesIntoDistancesBetweenWrites) {
    struct Case {
        std::vector<std::uint32_t> times;
        std::vector<std::uint32_t> deltas;
    };
    const Case cases[] = {
        {{0, 0, 612, 1225}, {0, 0, 612, 613}},
        {{5000, 5000, 5612}, {0, 0, 612}},                 // the first write counts from itself
        {{0xFFFFFFF0u, 16}, {0, 32}},                      // the frame counter wraps
    };
    for (const auto& c : cases) {
        MyAdlibLogger logger;
        std::vector<std::uint32_t> deltas;
        for (auto t : c.times)
            deltas.push_back(logger.takeDelta(t));
        EXPECT_EQ(deltas, c.deltas);
    }
}

TEST(MyAdlibLogger, WithoutARecorderOnlyKeepsItsClock) {
    MyAdlibLogger logger;
    logger.logOPL(1000, 0xB0, 0x20);
    logger.logOPL(1612, 0xA0, 0x10);
    EXPECT_EQ(logger.takeDelta(2225), 613u);
}

// The commands of a recording made through the logger: which registers were written, and
// which command and sample the header's loop points at.
struct LoggedRecording {
    std::vector<std::uint8_t> registers;
    std::uint8_t loopCommand = 0;
    std::uint8_t loopRegister = 0;
    std::uint32_t loopSample = 0;
    std::uint32_t total = 0;
};

// A write made by the tick at frame `time`, placed at `frame`.
struct PlacedWrite {
    std::uint32_t time;
    std::uint32_t frame;
    std::uint8_t reg;
};

LoggedRecording recordPlacedThroughLogger(const std::vector<PlacedWrite>& writes, std::uint32_t loopStart,
                                          std::uint32_t recordingEnd, std::uint32_t finish) {
    TempDir dir;
    const auto path = dir / "log.vgm";
    {
        VGMrecorder recorder;
        EXPECT_TRUE(recorder.openOutputFile(path.c_str()));
        MyAdlibLogger logger(&recorder, true);
        logger.setLoopStart(loopStart);
        logger.setRecordingEnd(recordingEnd);
        for (const auto& [time, frame, reg] : writes)
            logger.logPlacedOPL(time, frame, reg, 0);
        logger.finishAt(finish);
        EXPECT_TRUE(recorder.finish());
    }
    const Bytes vgm = readFileBytes(path);
    LoggedRecording result;
    for (const VgmWrite& w : decodeVgmCommands(vgm).writes)
        result.registers.push_back(w.reg);
    result.total = readLE32(vgm, 0x18);
    const std::size_t loopAt = 0x1C + readLE32(vgm, 0x1C);
    result.loopCommand = vgm.at(loopAt);
    result.loopSample = result.total - readLE32(vgm, 0x20);
    if (result.loopCommand == 0x5A)
        result.loopRegister = vgm.at(loopAt + 1);
    return result;
}

// Writes each at its tick's frame.
LoggedRecording recordThroughLogger(const std::vector<std::pair<std::uint32_t, std::uint8_t>>& writes,
                                    std::uint32_t loopStart, std::uint32_t recordingEnd, std::uint32_t finish) {
    std::vector<PlacedWrite> placed;
    for (const auto& [time, reg] : writes)
        placed.push_back({time, time, reg});
    return recordPlacedThroughLogger(placed, loopStart, recordingEnd, finish);
}

TEST(MyAdlibLogger, TheLoopMarkPrecedesTheWriteAtTheLoopFrame) {
    // Loop from frame 1000: writes at 999, 1000 and 1001 (after the first, at 0, that the
    // recording's clock starts from).
    const auto recording =
        recordThroughLogger({{0, 0x01}, {999, 0xA0}, {1000, 0xB0}, {1001, 0xA1}}, 1000, MyAdlibLogger::never, 2000);
    EXPECT_EQ(recording.registers, (std::vector<std::uint8_t>{0x01, 0xA0, 0xB0, 0xA1}));
    EXPECT_EQ(recording.loopCommand, 0x5A);
    EXPECT_EQ(recording.loopRegister, 0xB0) << "the write at the loop frame belongs to the loop";
    EXPECT_EQ(recording.loopSample, 1000u);
    EXPECT_EQ(recording.total, 2000u);

    // No write at the loop frame: the loop starts with the wait up to the next one.
    const auto later = recordThroughLogger({{0, 0x01}, {999, 0xA0}, {1001, 0xA1}}, 1000, MyAdlibLogger::never, 2000);
    EXPECT_EQ(later.loopCommand, 0x61);
    EXPECT_EQ(later.loopSample, 1000u);
}

TEST(MyAdlibLogger, WritesAtTheRecordingsEndAreNotRecorded) {
    // The recording ends at frame 1500: writes at 1499, 1500 and 1501.
    const auto recording =
        recordThroughLogger({{0, 0x01}, {1000, 0xA0}, {1499, 0xB0}, {1500, 0xA1}, {1501, 0xB1}}, 1000, 1500, 1500);
    EXPECT_EQ(recording.registers, (std::vector<std::uint8_t>{0x01, 0xA0, 0xB0}));
    EXPECT_EQ(recording.total, 1500u);
    EXPECT_EQ(recording.loopSample, 1000u);
}

TEST(MyAdlibLogger, EachWriteIsRecordedAtItsFrameAndNoneThatTheRecordingsEndCutsOff) {
    // A tick at frame 1000 places four writes at 1000 to 1003; the next tick's write at 1612.
    const std::vector<PlacedWrite> writes{
        {0, 0, 0x01}, {1000, 1000, 0xA0}, {1000, 1001, 0xB0}, {1000, 1002, 0xA1}, {1000, 1003, 0xB1}, {1612, 1612, 0xA2}};
    const auto whole = recordPlacedThroughLogger(writes, 1001, MyAdlibLogger::never, 2000);
    EXPECT_EQ(whole.registers, (std::vector<std::uint8_t>{0x01, 0xA0, 0xB0, 0xA1, 0xB1, 0xA2}));
    EXPECT_EQ(whole.loopRegister, 0xB0) << "the loop starts at the write placed at its frame";
    EXPECT_EQ(whole.loopSample, 1001u);
    // A recording that ends at frame 1002 (the render stopped there, within the burst)
    // holds the writes the chip applied before it.
    const std::vector<PlacedWrite> cut(writes.begin(), writes.begin() + 5);
    const auto shortened = recordPlacedThroughLogger(cut, MyAdlibLogger::never, MyAdlibLogger::never, 1002);
    EXPECT_EQ(shortened.registers, (std::vector<std::uint8_t>{0x01, 0xA0, 0xB0}));
    EXPECT_EQ(shortened.total, 1002u);
}

} // namespace
