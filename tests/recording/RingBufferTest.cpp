/*
 * Checks a byte ring buffer with a fixed capacity: transfers happen whole or not at all, and bytes
 * come out in the order they went in. The typed tests run on one thread against both forms of the
 * template, filling small rings with known sequences and comparing what is read, peeked or
 * discarded. The last test uses the `true` form alone, with one thread writing and another
 * reading. There both sides compute the expected bytes from their own running count, so they share
 * nothing but the ring.
 */
#include "recording/Ring_Buffer_Ex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

namespace {

// Empty on purpose: the fixture only carries the type parameter, and each test builds a ring of
// the capacity it needs.
template<typename Ring>
class RingBufferTest : public testing::Test {};

using Rings = testing::Types<Ring_Buffer_Ex<false>, Ring_Buffer_Ex<true>>;
TYPED_TEST_SUITE(RingBufferTest, Rings);

// Counts up from `first`, so sequence(7, 2) is 2 to 8. A byte misplaced by one position shows up
// as a wrong value.
std::vector<std::uint8_t> sequence(std::size_t count, std::uint8_t first = 1) {
    std::vector<std::uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

TYPED_TEST(RingBufferTest, HoldsExactlyItsCapacity) {
    TypeParam ring(7);
    EXPECT_EQ(ring.capacity(), 7u);
    EXPECT_EQ(ring.size_free(), 7u);
    EXPECT_EQ(ring.size_used(), 0u);

    // Bytes 1 to 8 for a ring of seven: 1 to 7 fill it and 8 is refused. Reading the 1 makes room
    // for the 8, which leaves 2 to 8 in the ring.
    const auto bytes = sequence(8);
    EXPECT_TRUE(ring.putbytes_(bytes.data(), 7));
    EXPECT_EQ(ring.size_used(), 7u);
    EXPECT_EQ(ring.size_free(), 0u);
    EXPECT_FALSE(ring.putbytes_(bytes.data() + 7, 1));

    std::uint8_t byte = 0;
    EXPECT_TRUE(ring.getbytes_(&byte, 1));
    EXPECT_EQ(byte, 1);
    EXPECT_TRUE(ring.putbytes_(bytes.data() + 7, 1));

    std::array<std::uint8_t, 7> out{};
    EXPECT_TRUE(ring.getbytes_(out.data(), 7));
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.end()), sequence(7, 2));
    EXPECT_EQ(ring.size_used(), 0u);
}

TYPED_TEST(RingBufferTest, CountZeroSucceedsEverywhereAndChangesNothing) {
    TypeParam ring(4);
    const std::uint8_t two[] = {9, 8};
    ASSERT_TRUE(ring.putbytes_(two, 2));

    std::uint8_t untouched = 0x55;
    // A null source is accepted when the count is zero.
    EXPECT_TRUE(ring.putbytes_(nullptr, 0));
    EXPECT_TRUE(ring.getbytes_(&untouched, 0));
    EXPECT_TRUE(ring.getbytes_ex_(&untouched, 0, true));
    EXPECT_TRUE(ring.peekbytes_(&untouched, 0));
    EXPECT_TRUE(ring.discard(0));
    EXPECT_EQ(untouched, 0x55);
    EXPECT_EQ(ring.size_used(), 2u);

    // A ring of capacity 0 is valid: it takes an empty write and refuses a single byte.
    TypeParam empty(0);
    EXPECT_EQ(empty.capacity(), 0u);
    EXPECT_TRUE(empty.putbytes_(two, 0));
    EXPECT_FALSE(empty.putbytes_(two, 1));
}

TYPED_TEST(RingBufferTest, TransfersBeyondRoomOrContentFailWithoutAnyChange) {
    TypeParam ring(7);
    const auto bytes = sequence(7);
    ASSERT_TRUE(ring.putbytes_(bytes.data(), 3));

    // Three of seven bytes are used, so four are free and five is one too many. Below, four is
    // likewise one more than the three held.
    EXPECT_FALSE(ring.putbytes_(bytes.data(), 5)); // no partial write
    EXPECT_EQ(ring.size_used(), 3u);

    std::array<std::uint8_t, 4> out{};
    // 0xEE does not occur in the sequence 1 to 7, so a copy made before the refusal would show.
    out.fill(0xEE);
    EXPECT_FALSE(ring.getbytes_(out.data(), 4));
    EXPECT_FALSE(ring.getbytes_ex_(out.data(), 4, true));
    EXPECT_FALSE(ring.peekbytes_(out.data(), 4));
    EXPECT_FALSE(ring.discard(4));
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(ring.size_used(), 3u);

    // What was held before the refused calls is still there, unchanged.
    ASSERT_TRUE(ring.putbytes_(bytes.data() + 3, 4));
    std::array<std::uint8_t, 7> all{};
    EXPECT_TRUE(ring.getbytes_(all.data(), 7));
    EXPECT_EQ(std::vector<std::uint8_t>(all.begin(), all.end()), bytes);
}

TYPED_TEST(RingBufferTest, PeekingAndNonAdvancingReadsLeaveTheBytes) {
    TypeParam ring(8);
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(ring.putbytes_(bytes, 5));

    std::array<std::uint8_t, 3> first{}, second{}, third{};
    EXPECT_TRUE(ring.peekbytes_(first.data(), 3));
    EXPECT_TRUE(ring.peekbytes_(second.data(), 3));
    // The last argument says whether the read position moves; with false the call acts like a
    // peek.
    EXPECT_TRUE(ring.getbytes_ex_(third.data(), 3, false));
    EXPECT_EQ(first, (std::array<std::uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(second, first);
    EXPECT_EQ(third, first);
    EXPECT_EQ(ring.size_used(), 5u);

    // A null destination drops the bytes, like discard.
    EXPECT_TRUE(ring.getbytes_(nullptr, 2));
    EXPECT_TRUE(ring.peekbytes_(first.data(), 3));
    EXPECT_EQ(first, (std::array<std::uint8_t, 3>{3, 4, 5}));
    EXPECT_TRUE(ring.discard(1));
    EXPECT_TRUE(ring.getbytes_ex_(first.data(), 2, true));
    EXPECT_EQ(first[0], 4);
    EXPECT_EQ(first[1], 5);
    EXPECT_EQ(ring.size_used(), 0u);
}

// Chunks of every size, so that writes and reads cross the end of the storage at every
// possible point.
TYPED_TEST(RingBufferTest, BytesComeBackInOrderAcrossTheEndOfTheStorage) {
    constexpr unsigned capacity = 7;
    TypeParam ring(capacity);
    // `next` is the value to write and `expected` the value to read. Seven rounds put 1 + 2 + ...
    // + 7 = 28 bytes, so 50 rounds put 7 * 28 + 1 = 197, and no value repeats.
    std::uint8_t next = 0, expected = 0;
    for (unsigned round = 0; round < 50; ++round) {
        const unsigned putCount = 1 + round % capacity;
        std::array<std::uint8_t, capacity> chunk{};
        for (unsigned i = 0; i < putCount; ++i)
            chunk[i] = next++;
        ASSERT_TRUE(ring.putbytes_(chunk.data(), putCount));

        std::vector<std::uint8_t> out(putCount);
        ASSERT_TRUE(ring.getbytes_(out.data(), putCount));
        for (const auto b : out)
            ASSERT_EQ(b, expected++) << "round " << round;
        ASSERT_EQ(ring.size_used(), 0u);
        // Leave the positions away from 0 by a different amount each time.
        ASSERT_TRUE(ring.putbytes_(&next, 1));
        // The extra byte is dropped unread and `next` is not advanced, so both counters still
        // agree in the next round.
        ASSERT_TRUE(ring.discard(1));
    }
}

TEST(RingBufferThreads, OneProducerAndOneConsumerPassEveryByteInOrder) {
    // The capacity must exceed the largest chunk, 13 bytes. A chunk that could never fit would be
    // refused forever and the loops would not end.
    Ring_Buffer_Ex<true> ring(61);
    constexpr std::uint32_t total = 1 << 18;

    std::thread producer([&] {
        std::uint32_t sent = 0;
        while (sent < total) {
            std::uint8_t chunk[13];
            // The size follows from the position: 1, 2, 4, 8, then 1 + 15 % 13 = 3. The minimum
            // trims the last chunk so that exactly `total` bytes are sent.
            const unsigned count = std::min<std::uint32_t>(1 + sent % 13, total - sent);
            for (unsigned i = 0; i < count; ++i)
                chunk[i] = static_cast<std::uint8_t>((sent + i) * 7);
            // `sent` moves only on success, so a refused chunk is built again with the same size
            // and bytes.
            if (ring.putbytes_(chunk, count))
                sent += count;
            else
                std::this_thread::yield(); // the two threads may share one core
        }
    });

    std::uint32_t received = 0;
    // Gathers the result instead of asserting in the loop: leaving the test before join() would
    // destroy a running std::thread, which terminates the process.
    bool inOrder = true;
    while (received < total) {
        std::uint8_t chunk[5];
        const unsigned count = std::min<std::uint32_t>(1 + received % 5, total - received);
        if (!ring.getbytes_(chunk, count)) {
            std::this_thread::yield();
            continue;
        }
        for (unsigned i = 0; i < count; ++i)
            inOrder &= chunk[i] == static_cast<std::uint8_t>((received + i) * 7);
        received += count;
    }
    // Joined before the final checks, so the producer no longer touches the ring or the locals it
    // captured by reference.
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(ring.size_used(), 0u);
}

} // namespace
