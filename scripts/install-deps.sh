#!/usr/bin/env bash
# Installs what building, testing and benchmarking kestplay needs on a Debian machine
# (groff-base: the test that renders the manual page; flac: the tests that decode a streamed
# FLAC with the format's own tool; libfftw3-dev: the tests' spectra; libfluidsynth-dev and
# timgm6mb-soundfont: a General MIDI synthesiser and its sounds, to play the MIDI files
# kestplay writes; gcc and pkg-config: the test that builds the C example against the
# installed library).
# Does nothing when everything is already there. Pass --fuzz to add clang for the fuzz targets
# and the LLVM tools that report their coverage.
set -euo pipefail

packages=(cmake gcc g++ make pkg-config libsdl2-dev libsdl2-mixer-dev libfmt-dev libmbedtls-dev zlib1g-dev
          libsndfile1-dev libogg-dev libsoxr-dev libgtest-dev libgmock-dev libbenchmark-dev libsmf-dev groff-base flac
          libfftw3-dev libfluidsynth-dev timgm6mb-soundfont)
if [[ "${1:-}" == "--fuzz" ]]; then
    packages+=(clang libclang-rt-14-dev llvm-14)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
