#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a number of executions, spread
# over parallel workers. Fails when a target reports a crash, leak, hang or sanitizer error.
#
# Usage: scripts/fuzz.sh [runs] [workers] [target...]
#   runs     executions per target (default 20000; AdlFuzz and OfflineRenderFuzz a quarter
#            of them, CommandLineFuzz a tenth), shared out among the workers
#   workers  parallel fuzzing processes per target (default: the number of cores)
#   target   PakFuzz, IniFuzz, AdlFuzz, FileManagerFuzz, OfflineRenderFuzz, CommandLineFuzz
#            (default: all, one after the other)
# With KESTPLAY_FUZZ_SECONDS set, each worker runs that long instead of a number of runs.
# The build goes to build-fuzz (or $KESTPLAY_FUZZ_BUILD). Each target's corpus grows in
# <build>/fuzz/corpus/<target>; its logs and any failing input land in <build>/fuzz/runs/<target>.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-20000}"
workers="${2:-$(nproc)}"
targets=("${@:3}")
[[ ${#targets[@]} -eq 0 ]] && targets=(PakFuzz IniFuzz AdlFuzz FileManagerFuzz OfflineRenderFuzz CommandLineFuzz)
source_dir="$(pwd)"
build="$(realpath -m "${KESTPLAY_FUZZ_BUILD:-build-fuzz}")"

bash scripts/install-deps.sh --fuzz
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKESTPLAY_BUILD_FUZZ=ON -DKESTPLAY_BUILD_TESTS=OFF -DKESTPLAY_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)" --target MakeSeeds "${targets[@]}"
seeds="$build/fuzz/seeds"
"$build/fuzz/MakeSeeds" "$seeds"
cp fuzz/corpus/ini/* "$seeds/ini/"

failed=()
for target in "${targets[@]}"; do
    # share: the runs are divided by it. A run of AdlFuzz synthesises a second of music, one
    # of OfflineRenderFuzz up to two through the whole offline path, one of CommandLineFuzz
    # runs the whole program and may render ten seconds of fade-out: fewer of them keep
    # each near the others' time.
    share=1
    case "$target" in
        PakFuzz) seed="$seeds/pak"; extra=() ;;
        IniFuzz) seed="$seeds/ini"; extra=(-dict="$source_dir/fuzz/ini.dict") ;;
        AdlFuzz) seed="$seeds/adl"; extra=(); share=4 ;;
        OfflineRenderFuzz) seed="$seeds/adl"; extra=(); share=4 ;;
        FileManagerFuzz) seed="$seeds/tree"; extra=() ;;
        CommandLineFuzz) seed="$seeds/cmdline"; extra=(-dict="$source_dir/fuzz/cmdline.dict"); share=10 ;;
        *) echo "fuzz.sh: unknown target $target" >&2; exit 2 ;;
    esac
    per_worker=$(( (runs / share + workers - 1) / workers ))
    limit=(-runs="$per_worker")
    if [[ -n "${KESTPLAY_FUZZ_SECONDS:-}" ]]; then
        per_worker="${KESTPLAY_FUZZ_SECONDS} s of"
        limit=(-max_total_time="$KESTPLAY_FUZZ_SECONDS")
    fi
    corpus="$build/fuzz/corpus/$target"
    logs="$build/fuzz/runs/$target"
    rm -rf "$logs"
    mkdir -p "$corpus" "$logs"
    echo "== $target: $workers x $per_worker runs"
    start=$SECONDS
    status=0
    # -close_fd_mask=3: the targets' own messages (syntax errors, driver warnings) would
    # swamp the logs; the fuzzer's and the sanitizers' reports still come through.
    (cd "$logs" && "$build/fuzz/$target" -jobs="$workers" -workers="$workers" "${limit[@]}" \
        -max_len=4096 -timeout=10 -rss_limit_mb=2048 -close_fd_mask=3 -print_final_stats=1 \
        -artifact_prefix="$logs/" "${extra[@]}" "$corpus" "$seed") \
        > "$logs/driver.log" 2>&1 || status=$?
    executed=$(cat "$logs"/fuzz-*.log 2>/dev/null | sed -n 's/^stat::number_of_executed_units: *//p' |
               awk '{ n += $1 } END { print n + 0 }')
    echo "   $executed executions in $((SECONDS - start)) s, corpus $(ls "$corpus" | wc -l) inputs"
    reports=$(find "$logs" -maxdepth 1 \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
    if [[ $status -ne 0 || $reports -ne 0 ]]; then
        echo "   FAILED (status $status, $reports failing inputs in $logs)"
        grep -h -A30 -E '^==[0-9]+==|ERROR: libFuzzer|runtime error|check failed' "$logs"/fuzz-*.log 2>/dev/null | head -60
        failed+=("$target")
    fi
done

# The targets' scratch directories: the fuzzer ends its workers without running their exit
# handlers. Those of processes still running (another fuzzing run) stay.
for scratch in /dev/shm/kestplay-fuzz-* "${TMPDIR:-/tmp}"/kestplay-fuzz-*; do
    if [[ -d "$scratch" ]] && ! kill -0 "${scratch##*-}" 2>/dev/null; then
        rm -rf "$scratch"
    fi
done

if [[ ${#failed[@]} -ne 0 ]]; then
    echo "fuzz.sh: reports from ${failed[*]}" >&2
    exit 1
fi
