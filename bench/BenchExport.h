#pragma once

#include "render/TrackExport.h"

#include <benchmark/benchmark.h>

// Renders `output` into its files as `play` does; a file that cannot be opened or written
// ends the benchmark with the reason, and false.
inline bool exportForBenchmark(benchmark::State& state, TrackExport& output) {
    if (!output.open()) {
        state.SkipWithError("cannot open the output files");
        return false;
    }
    output.render();
    if (!output.finish()) {
        state.SkipWithError("cannot write the output files");
        return false;
    }
    return true;
}
