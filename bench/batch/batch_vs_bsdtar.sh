#!/usr/bin/env bash
# A whole batch run against bsdtar doing the same work (list, test, extract), alternating, on
# 10,000 small files and on two large ones; prints the medians and the ratios.
#
#   bench/batch/batch_vs_bsdtar.sh [PATH/TO/tamblewick] [RUNS]   (defaults: build/bin/tamblewick, 5)
set -euo pipefail
program=$(realpath "${1:-build/bin/tamblewick}")
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"

python3 "$(dirname "$0")/../common/zip_sets.py" "$work" small large

source "$(dirname "$(realpath "$0")")/../common/timing.sh"
ours() { "$program" --batch --dest "$work/out" "$1" >/dev/null 2>&1; }
reference() {
    mkdir -p "$work/out"
    bsdtar -tf "$1" >/dev/null && bsdtar -xOf "$1" >/dev/null && bsdtar -xf "$1" -C "$work/out"
}

for archive in small large; do
    : >"$work/ours.txt"; : >"$work/reference.txt"
    for _ in $(seq "$runs"); do
        rm -rf "$work/out"; sync
        seconds ours "$work/$archive.zip" >>"$work/ours.txt"
        rm -rf "$work/out"; sync
        seconds reference "$work/$archive.zip" >>"$work/reference.txt"
    done
    a=$(median <"$work/ours.txt"); b=$(median <"$work/reference.txt")
    printf '%-6s tamblewick --batch %6.3f s   bsdtar (list+test+extract) %6.3f s   ratio %.2f\n' \
        "$archive" "$a" "$b" "$(echo "$a / $b" | bc -l)"
done
