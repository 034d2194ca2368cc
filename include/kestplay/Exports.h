#pragma once

/* What libkestplay exports: every function and class of its API is marked with
   KESTPLAY_API, everything else in the library stays hidden. */
#if defined(__GNUC__) || defined(__clang__)
#define KESTPLAY_API __attribute__((visibility("default")))
#else
#define KESTPLAY_API
#endif
