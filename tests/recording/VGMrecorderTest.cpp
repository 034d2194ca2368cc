/*
 * Checks a recorder that takes register writes, waits and loop marks through a bounded queue and
 * has a thread of its own put them into a VGM file. A typical test pushes known writes, ends the
 * recorder with finish() or by destroying it, then decodes the file and compares. That end must
 * come before the file is read, because writes may still be queued until then. ConsumerGate holds
 * the recorder thread back so that a test can fill a small queue to an exact level.
 */
#include "recording/VGMrecorder.h"

#include "TempDir.h"
#include "VgmReader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Holds the recorder thread at its first wake-up, before it takes anything out of the
// queue, until release() is called.
class ConsumerGate {
public:
    std::function<void()> hook() {
        // get_future() may be called once per promise, so a gate serves one hook. The future is
        // shared because std::function needs a copyable callable, and it stays ready after
        // release(), so later waits pass straight through.
        auto opened = released.get_future().share();
        return [opened] { opened.wait(); };
    }
    void release() { released.set_value(); }

private:
    std::promise<void> released;
};

std::vector<VgmWrite> someWrites(std::size_t count) {
    std::vector<VgmWrite> writes;
    for (std::size_t i = 0; i < count; ++i) {
        // Four writes in five carry no wait; the others get one below 2000, such as 5 * 37 = 185
        // for i = 5. Register and value together hold the low 16 bits of i, so a lost or swapped
        // write shows up.
        const std::uint32_t delta = i % 5 == 0 ? static_cast<std::uint32_t>(i * 37 % 2000) : 0;
        writes.push_back({delta, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8)});
    }
    return writes;
}

class VGMrecorderTest : public testing::Test {
protected:
    VgmCommands recorded() {
        bytes = readFileBytes(path);
        return decodeVgmCommands(bytes);
    }

    TempDir dir;
    std::string path = (dir / "out.vgm").string();
    std::vector<std::uint8_t> bytes;
};

TEST_F(VGMrecorderTest, WritesArriveInOrderBeforeTheEndCommand) {
    const auto writes = someWrites(40000); // fits the default queue, so none may be dropped
    {
        // No finish() here: the destructor at the end of this block has to empty the queue and
        // complete the file.
        VGMrecorder recorder;
        ASSERT_TRUE(recorder.openOutputFile(path.c_str()));
        for (const auto& w : writes)
            ASSERT_TRUE(recorder.writeReg(w.delta, w.reg, w.val));
    }
    const VgmCommands commands = recorded();
    EXPECT_TRUE(commands.ended) << commands.error;
    EXPECT_EQ(commands.writes, writes);
    EXPECT_EQ(readLE32(bytes, 0x18), commands.totalSamples);
    EXPECT_EQ(readLE32(bytes, 0x04), bytes.size() - 4);
}

TEST_F(VGMrecorderTest, RecorderWithAFileButNoWritesLeavesACompleteEmptyFile) {
    { VGMrecorder recorder; ASSERT_TRUE(recorder.openOutputFile(path.c_str())); }
    // 84 header bytes (0x54) and the one-byte end command.
    EXPECT_EQ(readFileBytes(path).size(), 85u);
}

// A queue size in bytes and the writes it takes: a message needs 12 bytes, so accepted is capacity
// / 12 rounded down.
struct FullQueueCase {
    unsigned capacity;
    std::size_t accepted;
};

class VGMrecorderFullQueueTest : public VGMrecorderTest, public testing::WithParamInterface<FullQueueCase> {};

TEST_P(VGMrecorderFullQueueTest, WriteRegRefusesWithoutRoomForAWholeMessage) {
    const auto [capacity, accepted] = GetParam();
    // Two writes more than fit. While the gate is shut nothing leaves the queue, so both must be
    // refused.
    const auto writes = someWrites(accepted + 2);
    ConsumerGate gate;
    VGMrecorder recorder(capacity, gate.hook());
    ASSERT_TRUE(recorder.openOutputFile(path.c_str()));
    for (std::size_t i = 0; i < writes.size(); ++i)
        EXPECT_EQ(recorder.writeReg(writes[i].delta, writes[i].reg, writes[i].val), i < accepted) << "write " << i;
    // Must come before finish(), which cannot complete the file while the recorder thread is held.
    gate.release();
    EXPECT_TRUE(recorder.finish());

    const VgmCommands commands = recorded();
    EXPECT_TRUE(commands.ended) << commands.error;
    EXPECT_EQ(commands.writes, std::vector<VgmWrite>(writes.begin(), writes.begin() + accepted));
}

INSTANTIATE_TEST_SUITE_P(Capacities, VGMrecorderFullQueueTest, testing::Values(
    FullQueueCase{35, 2},   // 11 bytes left: too few
    FullQueueCase{36, 3},   // exactly 12 left: the third fits
    FullQueueCase{12, 1}),
    [](const testing::TestParamInfo<FullQueueCase>& info) { return "capacity" + std::to_string(info.param.capacity); });

TEST(VGMrecorder, QueueTooSmallForOneWriteIsRefused) {
    EXPECT_THROW(VGMrecorder(11), std::invalid_argument);
}

TEST_F(VGMrecorderTest, FinishWaitsForRoomInsteadOfDroppingTheEnd) {
    ConsumerGate gate;
    VGMrecorder recorder(36, gate.hook());
    ASSERT_TRUE(recorder.openOutputFile(path.c_str()));
    // Three messages of 12 bytes fill the 36 exactly, leaving no room for the end that finish()
    // has to queue.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(recorder.writeReg(0, 0x20, static_cast<unsigned char>(i)));
    // finish() blocks this thread, so another one opens the gate. The sleep makes it likely that
    // finish() meets the full queue first; the expected file is the same either way.
    std::thread opener([&] {
        std::this_thread::sleep_for(20ms);
        gate.release();
    });
    EXPECT_TRUE(recorder.finish());
    opener.join();
    const VgmCommands commands = recorded();
    EXPECT_TRUE(commands.ended) << commands.error;
    EXPECT_EQ(commands.writes.size(), 3u);
}

TEST_F(VGMrecorderTest, WaitingProducerLosesNothingThroughATinyQueue) {
    const auto writes = someWrites(2000);
    {
        VGMrecorder recorder(60);
        ASSERT_TRUE(recorder.openOutputFile(path.c_str()));
        for (const auto& w : writes)
            recorder.writeRegWaiting(w.delta, w.reg, w.val);
        EXPECT_TRUE(recorder.finish());
    }
    const VgmCommands commands = recorded();
    EXPECT_TRUE(commands.ended) << commands.error;
    EXPECT_EQ(commands.writes, writes);
}

TEST_F(VGMrecorderTest, WaitsAndLoopMarkTravelInOrderWithTheWrites) {
    {
        VGMrecorder recorder(16); // smaller than two messages: every call waits for the last
        ASSERT_TRUE(recorder.openOutputFile(path.c_str()));
        recorder.writeRegWaiting(0, 0xBD, 0x20);
        recorder.writeWait(1000);
        recorder.markLoopStart();
        recorder.writeRegWaiting(612, 0xB0, 0x31);
        recorder.writeWait(70000);
        recorder.writeRegWaiting(735, 0xB0, 0x11);
        EXPECT_TRUE(recorder.finish());
    }
    const VgmCommands commands = recorded();
    EXPECT_TRUE(commands.ended) << commands.error;
    // The decoder adds up the waits since the previous write: 1000 + 612 and 70000 + 735.
    EXPECT_EQ(commands.writes, (std::vector<VgmWrite>{{0, 0xBD, 0x20}, {1612, 0xB0, 0x31}, {70735, 0xB0, 0x11}}));
    const std::uint32_t loopStart = 0x1C + readLE32(bytes, 0x1C);
    EXPECT_EQ(loopStart, 0x54u + 3 + 3); // the write, then the 1000-sample wait
    // The loop begins with the 612-sample wait: the delta of a write made after the mark belongs
    // to the loop.
    EXPECT_EQ(bytes[loopStart], 0x61);
    EXPECT_EQ(readLE32(bytes, 0x18), 1000u + 612 + 70000 + 735);
    EXPECT_EQ(readLE32(bytes, 0x20), 612u + 70000 + 735);
}

TEST_F(VGMrecorderTest, ACancelledLoopMarkLeavesNoLoop) {
    {
        VGMrecorder recorder;
        ASSERT_TRUE(recorder.openOutputFile(path.c_str()));
        recorder.writeRegWaiting(0, 0xBD, 0x20);
        recorder.markLoopStart();
        recorder.writeRegWaiting(612, 0xB0, 0x31);
        recorder.cancelLoopStart();
        recorder.writeWait(100);
        EXPECT_TRUE(recorder.finish());
    }
    recorded();
    EXPECT_EQ(readLE32(bytes, 0x1C), 0u);
    EXPECT_EQ(readLE32(bytes, 0x20), 0u);
    // Cancelling drops the mark but no time: 612 + 100.
    EXPECT_EQ(readLE32(bytes, 0x18), 712u);
}

TEST_F(VGMrecorderTest, WithoutAFileNothingIsWrittenAndTheThreadStillEnds) {
    VGMrecorder recorder;
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(recorder.writeReg(612, 0x40, 0));
    EXPECT_TRUE(recorder.finish());
    EXPECT_EQ(recorder.errorText(), "");
    EXPECT_FALSE(recorder.writeReg(0, 0x40, 0)); // finished: nothing more is recorded
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(VGMrecorderTest, FileThatCannotBeOpenedLeavesErrnoAndRecordsNothing) {
    VGMrecorder recorder;
    errno = 0;
    EXPECT_FALSE(recorder.openOutputFile((dir / "missing" / "out.vgm").c_str()));
    EXPECT_EQ(errno, ENOENT);
    // A failed open leaves the recorder usable: the call returns, and finish() does not count the
    // open as a write error.
    recorder.writeRegWaiting(0, 0x40, 0);
    EXPECT_TRUE(recorder.finish());
}

TEST_F(VGMrecorderTest, WriteErrorsOnAFullDiskAreReported) {
    VGMrecorder recorder;
    // /dev/full opens normally but fails each write with ENOSPC.
    ASSERT_TRUE(recorder.openOutputFile("/dev/full"));
    for (int i = 0; i < 30000; ++i)
        recorder.writeRegWaiting(612, 0xA0, static_cast<unsigned char>(i));
    EXPECT_EQ(recorder.errorText(), ""); // not known before the end
    EXPECT_FALSE(recorder.finish());
    EXPECT_FALSE(recorder.finish());
    EXPECT_EQ(recorder.errorText(), std::strerror(ENOSPC));
}

} // namespace
