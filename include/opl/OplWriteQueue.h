#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace opl {

// Register writes waiting for the native sample they are due before, in the order they
// were made. Fixed room: it never allocates.
class WriteQueue {
public:
    struct Write {
        std::uint64_t due; // the native sample the write is applied just before
        std::uint16_t reg;
        std::uint8_t value;
    };

    static constexpr std::size_t capacity = 1024;

    bool empty() const { return count == 0; }
    bool full() const { return count == capacity; }
    const Write& front() const { return writes[head]; }
    // The time of the latest write queued (meaningless when empty).
    std::uint64_t lastDue() const { return writes[(head + count - 1) % capacity].due; }

    void push(const Write& w) {
        writes[(head + count) % capacity] = w;
        ++count;
    }
    void pop() {
        head = (head + 1) % capacity;
        --count;
    }
    void clear() { head = count = 0; }

private:
    std::array<Write, capacity> writes{};
    std::size_t head = 0;
    std::size_t count = 0;
};

} // namespace opl
