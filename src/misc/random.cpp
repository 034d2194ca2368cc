/*
 * Gives non-negative random numbers from one generator, seeded on first use.
 */
#include "misc/random.h"

#include <random>

int getRandomInt() {
    static std::mt19937 generator{std::random_device{}()};
    return static_cast<int>(generator() & 0x7FFFFFFFu);
}
