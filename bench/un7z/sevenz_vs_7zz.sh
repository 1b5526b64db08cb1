#!/usr/bin/env bash
# Two solid LZMA2 7z archives made by 7zz: "large", SCALE pairs of a 1 MB text-like and a 250 KB
# half-random file (SCALE 40: about 50 MB), and "small", 3,000 files of 1 to 7 KiB.
# For each, alternating, with medians of wall and CPU (user + system) time and their ratios:
#   - a whole batch run (probe, list, test, extract) against `7zz x`, and the same with budgets
#     of 0, so that its extraction decodes everything again (as before the test kept its data);
#   - the library's own test (tw-bench-un7z-test) against `7zz t`.
# Then liblzma's decoder alone against 7-Zip's on the same LZMA2 data: `xz -T1 -t` against
# `7zz t` of one .xz of the large archive's files. The load average stands beside each line.
#
#   bench/un7z/sevenz_vs_7zz.sh [BUILD FOLDER] [RUNS] [SCALE]   (defaults: build, 5, 40)
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-5}
scale=${3:-40}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$work/large" "$work/small"

python3 - "$work" "$scale" <<'PY'
import os, random, sys
random.seed(50)
words = [''.join(random.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(random.randint(2, 9)))
         for _ in range(4000)]
work, scale = sys.argv[1], int(sys.argv[2])
for i in range(scale):
    text = ' '.join(random.choice(words) for _ in range(160000))
    with open(os.path.join(work, 'large', f'text{i:02}.txt'), 'w') as out:
        out.write(text[:1000000])
    with open(os.path.join(work, 'large', f'data{i:02}.bin'), 'wb') as out:
        out.write(bytes(random.getrandbits(8) & random.getrandbits(8) for _ in range(250000)))
for i in range(3000):
    folder = os.path.join(work, 'small', f'd{i // 100:02}')
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f'f{i:04}.txt'), 'w') as out:
        out.write(' '.join(random.choice(words) for _ in range(random.randint(200, 1200))))
PY
for set in large small; do
    (cd "$work/$set" && 7zz a -bso0 -bsp0 -m0=lzma2 -ms=on "$work/$set.7z" . >/dev/null)
    echo "$set: $(du -m "$work/$set.7z" | cut -f1) MB packed, $(du -sm "$work/$set" | cut -f1) MB unpacked"
done
tar -C "$work/large" -cf - . | xz -T1 -6 >"$work/large.tar.xz"

source "$(dirname "$(realpath "$0")")/../common/timing.sh"
# Prints "WALL CPU" of the command, in seconds.
timed() {
    local TIMEFORMAT='%R %U %S' line
    line=$({ time "$@" >/dev/null 2>&1; } 2>&1) || { echo "failed: $*" >&2; return 1; }
    awk '{ printf "%s %.3f\n", $1, $2 + $3 }' <<<"$line"
}
load() { cut -d' ' -f1-3 /proc/loadavg; }

ours() { "$build/bin/tamblewick" --batch --dest "$work/out" "$1"; }
# The same run with no budget to keep anything: the extraction decodes everything again.
ours_twice() { UN7Z_STAGING_MEMORY=0 UN7Z_STAGING_FILES=0 ours "$1"; }
reference() { 7zz x -bso0 -bsp0 -o"$work/out" "$1"; }
library_test() { "$build/bench/tw-bench-un7z-test" "$1"; }
reference_test() { 7zz t -bso0 -bsp0 "$1"; }
xz_test() { xz -T1 -t "$1"; }

compare() {
    local label=$1 against=$2 first=$3 second=$4 archive=$5 before
    before=$(load)
    : >"$work/first.txt"; : >"$work/second.txt"
    for _ in $(seq "$runs"); do
        rm -rf "$work/out"; sync
        timed "$first" "$archive" >>"$work/first.txt"
        rm -rf "$work/out"; sync
        timed "$second" "$archive" >>"$work/second.txt"
    done
    local aw bw acpu bcpu
    aw=$(cut -d' ' -f1 "$work/first.txt" | median); bw=$(cut -d' ' -f1 "$work/second.txt" | median)
    acpu=$(cut -d' ' -f2 "$work/first.txt" | median); bcpu=$(cut -d' ' -f2 "$work/second.txt" | median)
    printf '%-30s %7.3f s (CPU %7.3f)   %-12s %7.3f s (CPU %7.3f)   ratio %.2f (CPU %.2f)   load %s -> %s\n' \
        "$label" "$aw" "$acpu" "$against" "$bw" "$bcpu" "$(echo "$aw / $bw" | bc -l)" \
        "$(echo "$acpu / $bcpu" | bc -l)" "$before" "$(load)"
}

for set in large small; do
    compare "$set: tamblewick --batch" "7zz x" ours reference "$work/$set.7z"
    compare "$set: the same, no budgets" "7zz x" ours_twice reference "$work/$set.7z"
    compare "$set: library test" "7zz t" library_test reference_test "$work/$set.7z"
done
compare "large as .tar.xz: xz -T1 -t" "7zz t" xz_test reference_test "$work/large.tar.xz"
