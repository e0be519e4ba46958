#!/usr/bin/env bash
# Sets up and builds everything.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)"
echo "Built: build/filter/pwgfilter and build/printconf/qvprintconf"
