#!/usr/bin/env bash
# Installs what is missing, builds kestplay and runs it on the bundled demo soundtrack.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DKESTPLAY_BUILD_TESTS=OFF -DKESTPLAY_BUILD_BENCH=OFF
cmake --build build -j "$(nproc)" --target kestplay
cd build
./kestplay list
