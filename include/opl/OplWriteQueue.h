#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace opl {

// Register writes waiting for the native sample they are due before, in the order they
// were made. It has room for 1024 writes from the start and doubles its room when that is
// not enough, so that no write is ever applied early or lost: the output stays a function
// of the writes and their samples alone. (The chip interface's writes wait at most for one
// driver tick's burst, which holds the next tick back; the driver's events per tick are
// bounded.)
class WriteQueue {
public:
    struct Write {
        std::uint64_t due; // the native sample the write is applied just before
        std::uint16_t reg;
        std::uint8_t value;
    };

    WriteQueue() : writes(1024) {}

    bool empty() const { return count == 0; }
    std::size_t size() const { return count; }
    const Write& front() const { return writes[head]; }
    // The time of the latest write queued (meaningless when empty).
    std::uint64_t lastDue() const { return writes[(head + count - 1) % writes.size()].due; }

    void push(const Write& w) {
        if (count == writes.size())
            grow();
        writes[(head + count) % writes.size()] = w;
        ++count;
    }
    void pop() {
        head = (head + 1) % writes.size();
        --count;
    }
    void clear() { head = count = 0; }

private:
    void grow() {
        std::vector<Write> larger(2 * writes.size());
        for (std::size_t i = 0; i < count; ++i)
            larger[i] = writes[(head + i) % writes.size()];
        writes.swap(larger);
        head = 0;
    }

    std::vector<Write> writes;
    std::size_t head = 0;
    std::size_t count = 0;
};

} // namespace opl
