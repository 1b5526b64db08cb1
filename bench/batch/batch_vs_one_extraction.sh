#!/usr/bin/env bash
# A whole batch run of a ZIP archive (probe, list, test, extract) against one plain extraction by
# `bsdtar -xf` and by `unzip -q`, alternating A B A B, on 10,000 files of 4 KiB and on two large
# files; prints per reference the medians of the CPU time (user + sys, to the microsecond) and
# the wall time, the median of the pairs' ratios, and the load average before the runs (a loaded
# machine stretches the wall time far more than the CPU time). Then the peak memory of a batch
# run of 100,000 files (/usr/bin/time -v).
#
#   bench/batch/batch_vs_one_extraction.sh [PATH/TO/tamblewick] [RUNS]   (defaults: build/bin/tamblewick, 7)
set -euo pipefail
program=$(realpath "${1:-build/bin/tamblewick}")
runs=${2:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$work/old"

python3 "$(dirname "$0")/../common/zip_sets.py" "$work" small large tiny100000
source "$(dirname "$(realpath "$0")")/../common/timing.sh"

# Runs the command into a fresh $work/out and appends "CPU WALL" seconds to the file $1. The
# previous output is moved aside, not removed, so that no deletion runs beside the next command.
timed() {
    local into=$1
    shift
    [ -d "$work/out" ] && mv "$work/out" "$work/old/$RANDOM$RANDOM"
    mkdir "$work/out"
    # Dirty pages of the runs before would be written back on this run's account.
    sync
    cpu_and_wall "$@" >>"$into"
}

column() { awk -v c="$1" '{ print $c }' "$2" | median; }
pair_ratio() { paste "$1" "$2" | awk -v c="$3" '{ print $c / $(c + 2) }' | median; }

for archive in small large; do
    for reference in bsdtar unzip; do
        load=$(cut -d' ' -f1-3 /proc/loadavg)
        : >"$work/a"; : >"$work/b"
        for _ in $(seq "$runs"); do
            timed "$work/a" "$program" --batch --dest "$work/out" "$work/$archive.zip"
            if [ "$reference" = bsdtar ]; then
                timed "$work/b" bsdtar -xf "$work/$archive.zip" -C "$work/out"
            else
                timed "$work/b" unzip -q -o "$work/$archive.zip" -d "$work/out"
            fi
            rm -rf "$work/old"/*
        done
        printf '%-5s tamblewick --batch vs %-11s cpu %.4f / %.4f s = %.2f   wall %.4f / %.4f s = %.2f   (load %s)\n' \
            "$archive" "$reference" "$(column 1 "$work/a")" "$(column 1 "$work/b")" \
            "$(pair_ratio "$work/a" "$work/b" 1)" "$(column 2 "$work/a")" "$(column 2 "$work/b")" \
            "$(pair_ratio "$work/a" "$work/b" 2)" "$load"
    done
done

rm -rf "$work/out"; mkdir "$work/out"
/usr/bin/time -v "$program" --batch --dest "$work/out" "$work/tiny100000.zip" 2>"$work/verbose" >/dev/null
printf 'peak memory of a batch run of 100,000 files: %s KiB\n' \
    "$(awk -F': ' '/Maximum resident/ { print $2 }' "$work/verbose")"
