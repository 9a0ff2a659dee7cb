#!/usr/bin/env bash
# Configures and builds the clang fuzz build of the MIDI reader, then fuzzes it briefly.
# usage: fuzz_smoke.sh SOURCE_DIR FUZZ_BUILD_DIR SECONDS
# Exit 77 (skipped) when clang is not installed; any finding of the fuzzer fails the test.
set -euo pipefail
src=$1
dir=$2
seconds=${3:-20}

if ! command -v clang >/dev/null || ! command -v clang++ >/dev/null; then
  echo "clang is not installed: fuzzing skipped"
  exit 77
fi

cmake -S "$src" -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DMELODARIA_FUZZ=ON -DMELODARIA_TESTS=OFF -DMELODARIA_BENCH=OFF >/dev/null
cmake --build "$dir" --target midi_fuzz -j 2
FUZZ_SECONDS=$seconds cmake --build "$dir" --target run-fuzz
