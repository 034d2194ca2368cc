#!/usr/bin/env bash
# What a render costs against an older build, both sides measured in one run.
#
# Usage: bench/render_cost_ratios.sh [NEW_BUILD] [runs]
#   NEW_BUILD  this tree's build (default: build), with its tools
#   runs       timed batches of each side, taken in turns (default: 7); medians are compared
# Environment:
#   OLD_COMMIT  the commit to compare against (default: bb3636e, the last one whose audio
#               came from the chip's own linear interpolation)
#   OLD_TREE    its worktree, made and built when missing (default: a folder named after
#               the commit beside this tree's root; never inside it)
#   TRACKS      the demo tracks measured (default: 7 8 16 29)
#   CALLGRIND   0 to leave out the instruction counts (default: 1)
#   JOBS        build jobs for the old tree (default: 8)
#
# The CPU time is that of the whole process, every thread and child included: perf stat's
# task clock over batches of 5 runs where perf works, else the user and system time of single
# runs. The batches alternate between the two sides, and their medians are compared (and
# the fastest, which a busy machine slows least). The instructions come from callgrind
# (valgrind), steady however busy the machine is.
#
#   play -W    `play -W x.wav N` at 44.1 kHz, the whole command, new against old
#   emulator   the emulator alone: oplrender at the chip's own rate on the track's VGM
#              recording (made once, by the new build), so that both sides compute the very
#              same writes and nothing is converted; the new build with its linear output
#              (the old one's) and with the OPL2's output stage, its default
#   muted      the new build's `play -W` with voice 1 muted (--mute 1) against all voices,
#              at 44.1 kHz and at the chip's own rate
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
new_build="$(realpath -m "${1:-$root/build}")"
runs="${2:-7}"
old_commit="${OLD_COMMIT:-bb3636e}"
old_tree="$(realpath -m "${OLD_TREE:-$root/../$old_commit}")"
read -r -a tracks <<< "${TRACKS:-7 8 16 29}"
callgrind="${CALLGRIND:-1}"

die() { echo "render_cost_ratios: $*" >&2; exit 1; }
[[ -x "$new_build/kestplay" && -x "$new_build/tools/oplrender/oplrender" ]] ||
    die "no kestplay and oplrender in $new_build: build this tree first"
case "$old_tree/" in "$root"/*) die "the old tree must lie outside this one ($old_tree)" ;; esac
[[ "$callgrind" != 1 ]] || command -v valgrind > /dev/null || die "valgrind is needed (or CALLGRIND=0)"

# The old build, made once: the program and its oplrender, no tests or benchmarks.
if [[ ! -x "$old_tree/build/kestplay" || ! -x "$old_tree/build/tools/oplrender/oplrender" ]]; then
    if [[ ! -d "$old_tree" ]]; then
        git -C "$root" worktree add --detach "$old_tree" "$old_commit" || die "cannot make the worktree $old_tree"
    fi
    launcher=()
    command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "$old_tree" -B "$old_tree/build" -DKESTPLAY_BUILD_TESTS=OFF -DKESTPLAY_BUILD_BENCH=OFF \
        "${launcher[@]}" > /dev/null || die "cannot configure $old_tree"
    cmake --build "$old_tree/build" -j "${JOBS:-8}" --target kestplay oplrender > /dev/null ||
        die "cannot build $old_tree"
fi
old_build="$old_tree/build"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# The commands measured, as arrays; the track (or the recording's name) comes last. The old
# program has no -q: it prints its archive list.
old_play=("$old_build/kestplay" play -W "$scratch/old.wav")
new_play=("$new_build/kestplay" -q play -W "$scratch/new.wav")
new_muted=("${new_play[@]}" --mute 1)
new_native=("${new_play[@]}" --rate native)
new_native_muted=("${new_play[@]}" --rate native --mute 1)
old_chip=("$old_build/tools/oplrender/oplrender" -r 49716)
new_chip=("$new_build/tools/oplrender/oplrender" -r 49716 --dac linear)
new_chip_dac=("$new_build/tools/oplrender/oplrender" -r 49716 --dac opl2)

# CPU seconds of a command: with perf, the mean of a batch of 5 runs (its task clock, the
# children's included); without, one run's user and system time.
if perf stat -x, -e task-clock true > /dev/null 2>&1; then
    cpu_of() {
        perf stat -x, -e task-clock -r 5 -- "$@" 2>&1 > /dev/null |
            awk -F, '/task-clock/ { printf "%.4f", $1 / 1000; exit }'
    }
    timing="perf stat task-clock, the mean of 5 runs a batch"
else
    cpu_of() {
        local out TIMEFORMAT="%3U %3S"
        out=$( { time "$@" > /dev/null 2>&1; } 2>&1 | tail -1)
        awk '{ printf "%.3f", $1 + $2 }' <<< "$out"
    }
    timing="user + system time of single runs"
fi
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
fastest() { sort -g | head -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a != "n/a" && b > 0) printf "%.3f", a / b; else print "n/a" }'; }
giga() { awk -v n="$1" 'BEGIN { if (n == "n/a") print n; else printf "%.3f", n / 1e9 }'; }

# Two commands (the names of arrays above) with the same last arguments, timed in turns:
# their medians and their fastest.
alternate() {
    local -n first="$1" second="$2"
    local a=() b=() i
    shift 2
    "${first[@]}" "$@" > /dev/null 2>&1
    "${second[@]}" "$@" > /dev/null 2>&1   # the files cached, the code paged in
    for ((i = 0; i < runs; ++i)); do
        a+=("$(cpu_of "${first[@]}" "$@")")
        b+=("$(cpu_of "${second[@]}" "$@")")
    done
    echo "$(printf '%s\n' "${a[@]}" | median) $(printf '%s\n' "${b[@]}" | median)" \
        "$(printf '%s\n' "${a[@]}" | fastest) $(printf '%s\n' "${b[@]}" | fastest)"
}

# Instructions of one run of a command under callgrind, its children included.
instructions() {
    [[ "$callgrind" == 1 ]] || { echo n/a; return; }
    rm -f "$scratch"/cg.*
    valgrind --tool=callgrind --trace-children=yes --callgrind-out-file="$scratch/cg.%p" "$@" > /dev/null 2>&1
    cat "$scratch"/cg.* 2>/dev/null | awk '/^summary:/ { n += $2 } END { print n + 0 }'
}

echo "render_cost_ratios: $new_build against $old_commit ($old_build)"
echo "CPU time ($timing): the medians of $runs a side, in turns; instructions: callgrind, in 10^9"
play_rows=() chip_rows=() muted_rows=()
for track in "${tracks[@]}"; do
    "$new_build/kestplay" -q play -V "$scratch/$track.vgm" "$track" || die "cannot record track $track"

    read -r old_cpu new_cpu old_min new_min < <(alternate old_play new_play "$track")
    old_i=$(instructions "${old_play[@]}" "$track")
    new_i=$(instructions "${new_play[@]}" "$track")
    play_rows+=("| $track | $old_cpu | $new_cpu | $(ratio "$new_cpu" "$old_cpu") | $(ratio "$new_min" "$old_min") | $(giga "$old_i") | $(giga "$new_i") | $(ratio "$new_i" "$old_i") |")

    recording=("$scratch/$track.vgm" "$scratch/chip.wav")
    read -r old_chip_cpu new_chip_cpu old_chip_min new_chip_min < <(alternate old_chip new_chip "${recording[@]}")
    read -r old_dac_cpu new_dac_cpu old_dac_min new_dac_min < <(alternate old_chip new_chip_dac "${recording[@]}")
    old_ci=$(instructions "${old_chip[@]}" "${recording[@]}")
    new_ci=$(instructions "${new_chip[@]}" "${recording[@]}")
    new_di=$(instructions "${new_chip_dac[@]}" "${recording[@]}")
    chip_rows+=("| $track | $old_chip_cpu | $new_chip_cpu | $(ratio "$new_chip_cpu" "$old_chip_cpu") | $(ratio "$new_chip_min" "$old_chip_min") | $(giga "$old_ci") | $(giga "$new_ci") | $(ratio "$new_ci" "$old_ci") | $(ratio "$new_dac_cpu" "$old_dac_cpu") | $(ratio "$new_dac_min" "$old_dac_min") | $(ratio "$new_di" "$old_ci") |")

    read -r all_cpu muted_cpu all_min muted_min < <(alternate new_play new_muted "$track")
    read -r all_nat muted_nat all_nat_min muted_nat_min < <(alternate new_native new_native_muted "$track")
    all_i=$new_i
    muted_i=$(instructions "${new_muted[@]}" "$track")
    nat_i=$(instructions "${new_native[@]}" "$track")
    nat_muted_i=$(instructions "${new_native_muted[@]}" "$track")
    muted_rows+=("| $track | $all_cpu | $muted_cpu | $(ratio "$muted_cpu" "$all_cpu") | $(ratio "$muted_min" "$all_min") | $(ratio "$muted_i" "$all_i") | $all_nat | $muted_nat | $(ratio "$muted_nat" "$all_nat") | $(ratio "$muted_nat_min" "$all_nat_min") | $(ratio "$nat_muted_i" "$nat_i") |")
done

echo
echo "play -W x.wav at 44.1 kHz"
echo
echo "| track | cpu old s | cpu new s | new/old | fastest new/old | instr old | instr new | new/old |"
echo "|---|---|---|---|---|---|---|---|"
printf '%s\n' "${play_rows[@]}"
echo
echo "The emulator alone (oplrender -r 49716 on the track's VGM): new linear, and new with the OPL2 stage"
echo
echo "| track | cpu old s | cpu new s | new/old | fastest new/old | instr old | instr new | new/old | dac cpu/old | dac fastest/old | dac instr/old |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
printf '%s\n' "${chip_rows[@]}"
echo
echo "The new build, voice 1 muted against all voices"
echo
echo "| track | cpu all s | cpu muted s | muted/all | fastest muted/all | instr muted/all | native: cpu all s | cpu muted s | muted/all | fastest muted/all | instr muted/all |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
printf '%s\n' "${muted_rows[@]}"
