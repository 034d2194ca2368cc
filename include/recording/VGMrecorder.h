#pragma once

#include "recording/Ring_Buffer_Ex.h"
#include "recording/Semaphore.h"
#include "recording/VGMwriter.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

// Records OPL register writes into a VGM file without slowing down the thread that renders
// the music. That thread, the only producer, appends small messages to a lock-free queue
// and signals a semaphore; the recorder's own thread takes them out in order and does all
// file output through its VGMwriter.
//
// Finishing (finish(), or the destructor when finish() was not called) sends an end message
// behind everything queued, so every message queued before it reaches the file.
class VGMrecorder {
public:
    static constexpr unsigned defaultQueueCapacity = 0x80000;

    // queueCapacity and onWake exist for tests: the capacity must hold one register write
    // (12 bytes; std::invalid_argument otherwise); onWake runs on the recorder thread each
    // time it wakes, before it drains the queue, and may hold it there.
    explicit VGMrecorder(unsigned queueCapacity = defaultQueueCapacity, std::function<void()> onWake = {});
    ~VGMrecorder();
    VGMrecorder(const VGMrecorder&) = delete;
    VGMrecorder& operator=(const VGMrecorder&) = delete;

    // Call before the first message is queued. False, with errno as open left it, when the
    // file cannot be opened; the recorder then writes nothing.
    bool openOutputFile(const char* path);
    // The same for a file the caller opened and keeps (see VGMwriter::writeInto).
    bool writeInto(int descriptor, bool compressed);

    // Queues one register write, delta frames after the previous one. False, and nothing
    // queued, when the queue lacks room; nothing waits. Made for real-time rendering, where
    // the producer must never block.
    bool writeReg(unsigned int delta, unsigned char reg, unsigned char val);
    // Like writeReg, but waits for room in steps of 1 ms instead of dropping the write: for
    // offline rendering, where nothing may be lost.
    void writeRegWaiting(unsigned int delta, unsigned char reg, unsigned char val);
    // Delta frames pass without a register write. Waits for room like writeRegWaiting.
    void writeWait(unsigned int delta);
    // The loop of the recorded song starts here: at the first command queued after this
    // mark. Give the silence before the loop to writeWait first, so that it is not part of
    // the loop. Waits for room like writeRegWaiting.
    void markLoopStart();
    // The marked loop was not recorded to its end after all: the recording does not loop,
    // as without a mark. Waits for room like writeRegWaiting.
    void cancelLoopStart();
    // The GD3 tag the file gets when it is finished. Call from the producer before finish().
    void setTag(const Gd3Tag& tag);

    // Queues the end message, lets the thread write everything and the final header, joins
    // it and closes the file. Returns whether every file operation succeeded. Later calls
    // return the same; after it nothing more is recorded.
    bool finish();
    // Why a file operation failed, once finish() has returned false; empty otherwise.
    std::string errorText() const;

    // Whether the recording was cut at the largest size a VGM file can have (VGMwriter):
    // readable from the producer while the recording goes on, which may stop there.
    bool sizeLimitReached() const { return cut.load(std::memory_order_acquire); }
    // The samples the file holds, once finished.
    std::uint32_t recordedSamples() const { return finished ? writer.getSampleTotal() : 0; }
    // For tests: see VGMwriter::setLargestFileSize. Call before the first message.
    void setLargestFileSize(std::uint64_t bytes) { writer.setLargestFileSize(bytes); }

private:
    void queueWaiting(const void* message, unsigned size);
    void threadRun();
    bool drainQueue();

    std::thread thread;
    Ring_Buffer_Ex<true> queue;
    Semaphore semaphore;
    VGMwriter writer;
    std::function<void()> onWake;
    bool finished = false;
    std::atomic<bool> cut{false};
};
