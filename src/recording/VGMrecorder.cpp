#include "recording/VGMrecorder.h"

#include "misc/exceptions.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <utility>

// Messages in the queue. They never leave the process, so they are in the machine's own
// byte order. Each begins with its 32-bit type; a message enters the queue in one
// all-or-nothing transfer, so a visible type means the whole message is there.
//
//   type  message     bytes  layout after the type
//   0     end           4    -
//   1     register     12    delta (u32), register (u8), value (u8), 2 filler bytes
//   2     wait          8    delta (u32)
//   3     loop start    4    -
//   4     no loop       4    -
namespace {

enum MessageType : std::uint32_t {
    endMessage = 0,
    registerMessage = 1,
    waitMessage = 2,
    loopStartMessage = 3,
    cancelLoopMessage = 4,
};

struct RegisterMessage {
    std::uint32_t type;
    std::uint32_t delta;
    std::uint8_t reg;
    std::uint8_t val;
    std::uint8_t filler[2];
};
static_assert(sizeof(RegisterMessage) == 12);

struct WaitMessage {
    std::uint32_t type;
    std::uint32_t delta;
};
static_assert(sizeof(WaitMessage) == 8);

constexpr auto roomPollInterval = std::chrono::milliseconds(1);

} // namespace

VGMrecorder::VGMrecorder(unsigned queueCapacity, std::function<void()> onWake)
    : queue(queueCapacity), onWake(std::move(onWake)) {
    // A smaller queue could never take a register write, and the waiting calls would wait
    // for ever.
    if (queueCapacity < sizeof(RegisterMessage))
        THROW(std::invalid_argument, "The recorder's queue needs at least %u bytes!", unsigned{sizeof(RegisterMessage)});
    thread = std::thread(&VGMrecorder::threadRun, this);
}

VGMrecorder::~VGMrecorder() {
    finish();
}

bool VGMrecorder::openOutputFile(const char* path) {
    return writer.openOutputFile(path);
}

bool VGMrecorder::writeInto(int descriptor, bool compressed) {
    return writer.writeInto(descriptor, compressed);
}

bool VGMrecorder::writeReg(unsigned int delta, unsigned char reg, unsigned char val) {
    if (finished)
        return false;
    const RegisterMessage message{registerMessage, delta, reg, val, {0, 0}};
    if (!queue.putbytes_(&message, sizeof message))
        return false;
    semaphore.post();
    return true;
}

void VGMrecorder::writeRegWaiting(unsigned int delta, unsigned char reg, unsigned char val) {
    const RegisterMessage message{registerMessage, delta, reg, val, {0, 0}};
    queueWaiting(&message, sizeof message);
}

void VGMrecorder::writeWait(unsigned int delta) {
    const WaitMessage message{waitMessage, delta};
    queueWaiting(&message, sizeof message);
}

void VGMrecorder::markLoopStart() {
    const std::uint32_t type = loopStartMessage;
    queueWaiting(&type, sizeof type);
}

void VGMrecorder::cancelLoopStart() {
    const std::uint32_t type = cancelLoopMessage;
    queueWaiting(&type, sizeof type);
}

// The writer reads the tag only when it handles the end message, which is queued after
// this; the queue's release of the message publishes the tag with it.
void VGMrecorder::setTag(const Gd3Tag& tag) {
    if (!finished)
        writer.setTag(tag);
}

bool VGMrecorder::finish() {
    if (!finished) {
        const std::uint32_t type = endMessage;
        queueWaiting(&type, sizeof type);
        finished = true;
        thread.join();
        writer.closeFile();
    }
    return writer.ok();
}

std::string VGMrecorder::errorText() const {
    if (!finished || writer.ok())
        return {};
    return std::strerror(writer.getErrorNumber());
}

// The consumer always drains the queue, so room appears without our help; only the end
// message's absence could stop it, and that is queued last.
void VGMrecorder::queueWaiting(const void* message, unsigned size) {
    if (finished)
        return;
    while (!queue.putbytes_(message, size))
        std::this_thread::sleep_for(roomPollInterval);
    semaphore.post();
}

// One signal may be followed by several messages and a later signal may find the queue
// empty; both are normal.
void VGMrecorder::threadRun() {
    for (;;) {
        semaphore.wait();
        if (onWake)
            onWake();
        if (drainQueue())
            return;
    }
}

// Handles every queued message in order; true once the end message was handled.
bool VGMrecorder::drainQueue() {
    std::uint32_t type;
    while (queue.peekbytes_(&type, sizeof type)) {
        switch (type) {
        case registerMessage: {
            RegisterMessage message;
            queue.getbytes_(&message, sizeof message);
            writer.writeFileRegister(message.reg, message.val, message.delta);
            break;
        }
        case waitMessage: {
            WaitMessage message;
            queue.getbytes_(&message, sizeof message);
            writer.writeFileWait(message.delta);
            break;
        }
        case loopStartMessage:
            queue.discard(sizeof type);
            writer.markLoopStart();
            break;
        case cancelLoopMessage:
            queue.discard(sizeof type);
            writer.cancelLoopStart();
            break;
        case endMessage:
            queue.discard(sizeof type);
            writer.terminateFile();
            return true;
        default:
            // Only this file queues messages, so this cannot happen.
            std::terminate();
        }
        if (writer.wasCut())
            cut.store(true, std::memory_order_release);
    }
    return false;
}
