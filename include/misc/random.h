#pragma once

// A non-negative pseudo-random number from a generator seeded once per process.
// Not for concurrent use.
int getRandomInt();
