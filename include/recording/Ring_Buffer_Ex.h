#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <type_traits>

// Fixed-capacity byte FIFO. With threadSafe true it is shared without a lock by exactly one
// producer thread and one consumer thread; with false it is for use on one thread only.
//
// One byte of storage always stays empty so that equal positions mean "empty"; a buffer
// built for capacity C therefore holds C bytes, not C + 1.
//
// Each side loads the other side's position, checks room or content, moves the bytes and
// only then publishes its own position (a sequentially consistent store), so the consumer
// never sees bytes that are not copied in yet and the producer never overwrites bytes that
// are not copied out yet. A check against a stale position is conservative: meanwhile the
// other side can only have added data or freed room.
template<bool threadSafe>
class Ring_Buffer_Ex {
public:
    explicit Ring_Buffer_Ex(unsigned capacity)
        : bufferSize(checkedBufferSize(capacity)),
          readPos(0),
          writePos(0),
          storage(std::make_unique_for_overwrite<std::uint8_t[]>(bufferSize)) {}

    Ring_Buffer_Ex(const Ring_Buffer_Ex&) = delete;
    Ring_Buffer_Ex& operator=(const Ring_Buffer_Ex&) = delete;

    unsigned capacity() const { return bufferSize - 1; }

    unsigned size_used() const { return usedBetween(load(readPos), load(writePos)); }

    unsigned size_free() const { return capacity() - size_used(); }

    // All or nothing: false, and no change, when count exceeds the free room.
    bool putbytes_(const void* source, unsigned count) {
        const std::uint32_t read = load(readPos);
        const std::uint32_t write = load(writePos);
        if (count > capacity() - usedBetween(read, write))
            return false;
        copyIn(write, static_cast<const std::uint8_t*>(source), count);
        store(writePos, advanced(write, count));
        return true;
    }

    // A null destination only drops the bytes.
    bool getbytes_(void* destination, unsigned count) { return getbytes_ex_(destination, count, true); }

    bool getbytes_ex_(void* destination, unsigned count, bool advance) {
        const std::uint32_t read = load(readPos);
        if (!copyOut(read, static_cast<std::uint8_t*>(destination), count))
            return false;
        if (advance)
            store(readPos, advanced(read, count));
        return true;
    }

    bool peekbytes_(void* destination, unsigned count) const {
        return copyOut(load(readPos), static_cast<std::uint8_t*>(destination), count);
    }

    bool discard(unsigned count) { return getbytes_ex_(nullptr, count, true); }

private:
    using Position = std::conditional_t<threadSafe, std::atomic<std::uint32_t>, std::uint32_t>;

    static std::uint32_t checkedBufferSize(unsigned capacity) {
        if (capacity >= std::numeric_limits<std::uint32_t>::max())
            throw std::invalid_argument("Ring_Buffer_Ex: capacity too large");
        return static_cast<std::uint32_t>(capacity) + 1;
    }

    static std::uint32_t load(const Position& position) {
        if constexpr (threadSafe)
            return position.load();
        else
            return position;
    }

    static void store(Position& position, std::uint32_t value) {
        if constexpr (threadSafe)
            position.store(value, std::memory_order_seq_cst);
        else
            position = value;
    }

    unsigned usedBetween(std::uint32_t read, std::uint32_t write) const {
        return write >= read ? write - read : write - read + bufferSize;
    }

    // count never exceeds the room or content just checked, so one subtraction suffices.
    std::uint32_t advanced(std::uint32_t position, unsigned count) const {
        const std::uint64_t sum = std::uint64_t{position} + count;
        return static_cast<std::uint32_t>(sum >= bufferSize ? sum - bufferSize : sum);
    }

    void copyIn(std::uint32_t position, const std::uint8_t* source, unsigned count) {
        if (count == 0)
            return;
        const unsigned first = std::min<unsigned>(count, bufferSize - position);
        std::memcpy(storage.get() + position, source, first);
        if (count > first)
            std::memcpy(storage.get(), source + first, count - first);
    }

    bool copyOut(std::uint32_t read, std::uint8_t* destination, unsigned count) const {
        if (count > usedBetween(read, load(writePos)))
            return false;
        if (destination == nullptr || count == 0)
            return true;
        const unsigned first = std::min<unsigned>(count, bufferSize - read);
        std::memcpy(destination, storage.get() + read, first);
        if (count > first)
            std::memcpy(destination + first, storage.get(), count - first);
        return true;
    }

    const std::uint32_t bufferSize;
    Position readPos;
    Position writePos;
    std::unique_ptr<std::uint8_t[]> storage;
};
