// The owning stream handle closes its stream exactly once, whoever holds it last.
#include "misc/StreamHandle.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

namespace {

// Closes counted so far, shared by all counting streams; the test sets it to zero first.
int closes = 0;

// A close callback has to free the SDL_RWops itself, as SDL_RWclose() leaves that to it.
int countingClose(SDL_RWops* rw) {
    ++closes;
    SDL_FreeRW(rw);
    return 0;
}

SDL_RWops* countingStream() {
    SDL_RWops* rw = SDL_AllocRW();
    rw->close = countingClose;
    return rw;
}

TEST(StreamHandle, ClosesItsStreamOnceOnDestructionResetAndMoveAssignment) {
    // A copy would be a second owner and close the stream twice.
    static_assert(!std::is_copy_constructible_v<StreamHandle> && !std::is_copy_assignable_v<StreamHandle>);
    static_assert(std::is_nothrow_move_constructible_v<StreamHandle>);
    closes = 0;
    {
        StreamHandle a(countingStream());
        StreamHandle b(std::move(a));
        EXPECT_FALSE(a);
        EXPECT_TRUE(b);
        StreamHandle c;
        c = std::move(b);
        EXPECT_EQ(closes, 0);
        // The temporary is left empty by the move, so its own end adds no close.
        c = StreamHandle(countingStream()); // the old stream goes
        EXPECT_EQ(closes, 1);
        c.reset(countingStream());
        EXPECT_EQ(closes, 2);
    }
    EXPECT_EQ(closes, 3);

    StreamHandle d(countingStream());
    // Ownership passes to raw: the emptied handle closes nothing on reset(), and the stream must
    // be closed by hand.
    SDL_RWops* raw = d.release();
    EXPECT_FALSE(d);
    d.reset();
    EXPECT_EQ(closes, 3);
    SDL_RWclose(raw);
    EXPECT_EQ(closes, 4);
}

} // namespace
