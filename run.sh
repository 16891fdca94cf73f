#!/usr/bin/env bash
# Builds the game and starts it. Only the game and its assets are built, in the same build/ tree
# ./test.sh uses, so a later ./test.sh builds just the rest.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target kestrow_up
exec ./build/kestrow_up
