#!/bin/sh
# Runs the MIDI fuzzer for a bounded time from the MIDI test fixtures.
# usage: run-fuzz.sh FUZZER WORK_DIR FIXTURES_DIR DICTIONARY DEFAULT_SECONDS
# FUZZ_SECONDS in the environment overrides the time (FUZZ_SECONDS=600 make fuzz).
set -eu
fuzzer=$1
work=$2
fixtures=$3
dict=$4
seconds=${FUZZ_SECONDS:-$5}

mkdir -p "$work/corpus" "$work/seeds" "$work/artifacts"
cp "$fixtures"/*.mid "$work/seeds/"
echo "fuzzing the MIDI reader for $seconds s (corpus $work/corpus, findings in $work/artifacts)"
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
  -dict="$dict" -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
  "$work/corpus" "$work/seeds"
