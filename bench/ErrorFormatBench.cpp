/*
 * Times formatting one error message with its source location; DoNotOptimize keeps the unused
 * result alive.
 */
#include "misc/exceptions.h"

#include <benchmark/benchmark.h>

static void BM_FormatWithLocation(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(formatWithLocation(__FILE__, __LINE__, "Cannot find '%s'!", "KEST10.ADL"));
}
BENCHMARK(BM_FormatWithLocation);
