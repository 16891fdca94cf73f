#!/usr/bin/env bash
# Builds the game and starts it. Only the game and its assets are built, in the same build/ tree
# ./test.sh uses, so a later ./test.sh builds just the rest; only the packages the game needs are
# installed, so the tests and benchmarks are left out of the build.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKU_TESTS=OFF -DKU_BENCH=OFF
cmake --build build --target kestrow_up
exec ./build/kestrow_up
