#!/usr/bin/env bash
# Peak memory (resident, /usr/bin/time -v) of `tamblewick --batch` (probe, list, test, extract)
# on one ZIP of 1 file, 100,000 and 1,000,000 empty files and 100,000 files of 64 bytes, with the
# plain rows and with --json; what each entry adds; then a window run of the 100,000 files of
# 64 bytes: its peak memory and the longest pause of its user interface.
#
#   bench/batch/batch_memory.sh [BUILD_DIR] [SETS]   (defaults: build, "tiny1 empty100000
#                                                      tiny100000 empty1000000")
# The sets of a million entries take a minute to write and as long to extract; give fewer to
# skip them.
set -euo pipefail
build=$(realpath "${1:-build}")
sets=${2:-tiny1 empty100000 tiny100000 empty1000000}
program=$build/bin/tamblewick
window=$build/bench/tw-bench-window-run
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$work/old"

# shellcheck disable=SC2086
python3 "$(dirname "$0")/../common/zip_sets.py" "$work" $sets

# Runs the command into a fresh $work/out and prints its peak resident memory in KiB. The
# previous output is moved aside, and removed only after the measurement.
peak() {
    [ -d "$work/out" ] && mv "$work/out" "$work/old/$RANDOM$RANDOM"
    mkdir "$work/out"
    /usr/bin/time -v "$@" 2>"$work/verbose" >/dev/null || true
    awk -F': ' '/Maximum resident/ { print $2 }' "$work/verbose"
}
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
entries() { sed -E 's/^[a-z]+//' <<<"$1"; }

one=""
for set in $sets; do
    plain=$(peak "$program" --batch --dest "$work/out" "$work/$set.zip")
    json=$(peak "$program" --batch --json --dest "$work/out" "$work/$set.zip")
    rm -rf "$work/old"/*
    [ "$set" = tiny1 ] && one=$plain
    line=$(printf '%-13s tamblewick --batch peak RSS %7s MiB, --json %7s MiB' "$set" \
        "$(mib "$plain")" "$(mib "$json")")
    count=$(entries "$set")
    if [ -n "$one" ] && [ "$count" -gt 1 ]; then
        line+=$(awk -v p="$plain" -v o="$one" -v n="$count" \
            'BEGIN { printf "   (%.0f bytes an entry beyond the 1-file run)", (p - o) * 1024 / n }')
    fi
    echo "$line"
done

if [ -x "$window" ] && [[ " $sets " == *" tiny100000 "* ]]; then
    [ -d "$work/out" ] && mv "$work/out" "$work/old/$RANDOM$RANDOM"
    mkdir "$work/out"
    /usr/bin/time -v "$window" "$work/tiny100000.zip" "$work/out" 2>"$work/verbose" >"$work/line"
    printf 'window run of tiny100000: %s; peak RSS %s MiB\n' "$(cat "$work/line")" \
        "$(mib "$(awk -F': ' '/Maximum resident/ { print $2 }' "$work/verbose")")"
fi
