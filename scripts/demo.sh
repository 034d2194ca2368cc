#!/usr/bin/env bash
# Installs what is missing, builds kestplay and its demo soundtrack, and renders the demo
# Intro (track 15) into build/demo.vgm. Pass "--listen" to also play it on the sound card.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build
cmake --build build -j "$(nproc)" --target kestplay
cd build
./kestplay list
./kestplay play -V demo.vgm 15
echo "Wrote $(pwd)/demo.vgm"
if [[ "${1:-}" == "--listen" ]]; then
    ./kestplay play 15
fi
