#!/usr/bin/env bash
# Checks of the whole program against bad surroundings: a missing asset folder, a corrupt
# preferences file, a screenshot, script errors. Usage: program-checks.sh CHECK PROGRAM ASSETS SOURCE_ASSETS WORK
set -u
check=$1 program=$2 assets=$3 source_assets=$4 work=$5/$1
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
run() { "$program" --headless --prefs "$work/preferences.json" --assets "$assets" --assets "$source_assets" "$@"; }
fail() { echo "FAILED: $*"; exit 1; }

case $check in
  missing-assets)
    "$program" --headless --assets "$work/nowhere" 2>err.txt; status=$?
    [ $status -eq 2 ] || fail "exit status $status, expected 2"
    grep -q "asset folder .*nowhere.* does not exist" err.txt || fail "no clear message: $(cat err.txt)"
    ;;
  corrupt-prefs)
    printf '{"Language": "id", ' > preferences.json
    run --frames 5 2>err.txt; status=$?
    [ $status -eq 0 ] || fail "exit status $status"
    ls preferences.json.broken-* >/dev/null 2>&1 || fail "the broken file was not set aside"
    [ "$(cat preferences.json.broken-*)" = '{"Language": "id", ' ] || fail "the broken file changed"
    grep -qi "warning" err.txt || fail "no warning"
    ;;
  screenshot)
    run --frames 10 --screenshot home.png || fail "run failed"
    [ "$(head -c 8 home.png | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "not a PNG"
    [ "$(stat -c %s home.png)" -gt 10000 ] || fail "the screenshot looks empty"
    ;;
  script-errors)
    printf 'wait 0.1\nfly away\n' > bad.script
    run --script bad.script 2>err.txt; status=$?
    [ $status -eq 2 ] || fail "unknown command: status $status, expected 2"
    grep -q 'bad.script:2: unknown command "fly"' err.txt || fail "message: $(cat err.txt)"
    printf 'expect-scene Nowhere\nexpect-active "No Such/Thing" true\n' > failing.script
    run --script failing.script 2>err.txt; status=$?
    [ $status -eq 1 ] || fail "failed expectations: status $status, expected 1"
    [ "$(grep -c '^FAILED' err.txt)" -eq 2 ] || fail "each failure printed: $(cat err.txt)"
    run --script "$work/none.script" 2>/dev/null; status=$?
    [ $status -eq 2 ] || fail "missing script: status $status, expected 2"
    ;;
  audio-out)
    # Offline mixing is deterministic: the same script gives the same sound, byte for byte.
    script=$(dirname "$0")/navigation.script
    run --script "$script" --audio-out a.wav 2>/dev/null || fail "first run failed"
    rm -f preferences.json
    run --script "$script" --audio-out b.wav 2>/dev/null || fail "second run failed"
    [ "$(head -c 4 a.wav)" = "RIFF" ] || fail "not a WAV file"
    [ "$(stat -c %s a.wav)" -gt 20000 ] || fail "the sound is missing"
    [ "$(tail -c +45 a.wav | tr -d '\0' | wc -c)" -gt 1000 ] || fail "the sound is silent"
    cmp -s a.wav b.wav || fail "two runs mixed different sound"
    ;;
  *) fail "unknown check $check" ;;
esac
echo "$check: ok"
