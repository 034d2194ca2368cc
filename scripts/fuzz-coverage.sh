#!/usr/bin/env bash
# Line coverage of src/ that the fuzz corpora reach: builds the fuzz targets once more with
# clang's source-based coverage (in build-fuzz-cov, or $KESTPLAY_FUZZ_COV_BUILD), runs each
# given target once over its corpus and seeds from scripts/fuzz.sh's build, and prints one
# report of them together. The report covers the code of every target, so that reports of
# different sets of targets compare: code that the given ones never reach counts as missed.
#
# Usage: scripts/fuzz-coverage.sh [target...]   (default: every target)
set -euo pipefail
cd "$(dirname "$0")/.."
all=(PakFuzz IniFuzz AdlFuzz FileManagerFuzz OfflineRenderFuzz CommandLineFuzz)
targets=("$@")
[[ ${#targets[@]} -eq 0 ]] && targets=("${all[@]}")
source_dir="$(pwd)"
fuzz_build="$(realpath -m "${KESTPLAY_FUZZ_BUILD:-build-fuzz}")"
build="$(realpath -m "${KESTPLAY_FUZZ_COV_BUILD:-build-fuzz-cov}")"
if [[ ! -d "$fuzz_build/fuzz/seeds" ]]; then
    echo "fuzz-coverage.sh: run scripts/fuzz.sh first, for its seeds and corpora" >&2
    exit 2
fi

bash scripts/install-deps.sh --fuzz
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKESTPLAY_BUILD_FUZZ=ON -DKESTPLAY_BUILD_TESTS=OFF -DKESTPLAY_BUILD_BENCH=OFF \
    "-DCMAKE_CXX_FLAGS=-fprofile-instr-generate -fcoverage-mapping" > /dev/null
cmake --build "$build" -j "$(nproc)" --target "${all[@]}" 2>&1 | grep -E "error|warning" || true
objects=()
for target in "${all[@]}"; do
    objects+=(-object "$build/fuzz/$target")
done

profiles="$build/profiles"
rm -rf "$profiles"
mkdir -p "$profiles"
for target in "${targets[@]}"; do
    case "$target" in
        PakFuzz) seed=pak ;;
        IniFuzz) seed=ini ;;
        AdlFuzz | OfflineRenderFuzz) seed=adl ;;
        FileManagerFuzz) seed=tree ;;
        CommandLineFuzz) seed=cmdline ;;
        *) echo "fuzz-coverage.sh: unknown target $target" >&2; exit 2 ;;
    esac
    corpus="$fuzz_build/fuzz/corpus/$target"
    mkdir -p "$corpus"
    # -runs=0: every input of the corpus once, nothing new.
    (cd "$profiles" && LLVM_PROFILE_FILE="$profiles/$target-%p.profraw" \
        "$build/fuzz/$target" -runs=0 -close_fd_mask=3 "$corpus" "$fuzz_build/fuzz/seeds/$seed" > "$target.log" 2>&1)
    echo "$target: $(ls "$corpus" | wc -l) corpus inputs"
done
llvm-profdata-14 merge -sparse "$profiles"/*.profraw -o "$profiles/merged.profdata"
llvm-cov-14 report "${objects[@]:1}" -instr-profile="$profiles/merged.profdata" "$source_dir/src" |
    sed "s|$source_dir/||"
