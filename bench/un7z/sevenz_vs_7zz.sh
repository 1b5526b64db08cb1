#!/usr/bin/env bash
# A 7z archive of about 50 MB (LZMA2, solid), made by 7zz from text-like and half-random data:
# a whole batch run against `7zz x` (the batch run lists, tests and extracts: two decodings to
# its one), and the library's own test (tw-bench-un7z-test) against `7zz t`, alternating;
# prints the medians and the ratios.
#
#   bench/un7z/sevenz_vs_7zz.sh [BUILD FOLDER] [RUNS]   (defaults: build, 5)
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$work/src"

python3 - "$work/src" <<'PY'
import os, random, sys
random.seed(50)
words = [''.join(random.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(random.randint(2, 9)))
         for _ in range(4000)]
folder = sys.argv[1]
for i in range(40):
    text = ' '.join(random.choice(words) for _ in range(160000))
    with open(os.path.join(folder, f'text{i:02}.txt'), 'w') as out:
        out.write(text[:1000000])
    with open(os.path.join(folder, f'data{i:02}.bin'), 'wb') as out:
        out.write(bytes(random.getrandbits(8) & random.getrandbits(8) for _ in range(250000)))
PY
(cd "$work/src" && 7zz a -bso0 -bsp0 -m0=lzma2 -ms=on "$work/a.7z" . >/dev/null)
echo "archive: $(du -m "$work/a.7z" | cut -f1) MB packed, $(du -sm "$work/src" | cut -f1) MB unpacked"

source "$(dirname "$(realpath "$0")")/../common/timing.sh"
ours() { "$build/bin/tamblewick" --batch --dest "$work/out" "$work/a.7z" >"$work/log" 2>&1 || { cat "$work/log" >&2; return 1; }; }
reference() { 7zz x -bso0 -bsp0 -o"$work/out" "$work/a.7z" >/dev/null; }
library_test() { "$build/bench/tw-bench-un7z-test" "$work/a.7z"; }
reference_test() { 7zz t -bso0 -bsp0 "$work/a.7z" >/dev/null; }

compare() {
    local label=$1 against=$2 first=$3 second=$4 a b
    : >"$work/first.txt"; : >"$work/second.txt"
    for _ in $(seq "$runs"); do
        rm -rf "$work/out"; sync
        seconds "$first" >>"$work/first.txt"
        rm -rf "$work/out"; sync
        seconds "$second" >>"$work/second.txt"
    done
    a=$(median <"$work/first.txt"); b=$(median <"$work/second.txt")
    printf '%-20s %7.3f s   %-7s %7.3f s   ratio %.2f\n' "$label" "$a" "$against" "$b" \
        "$(echo "$a / $b" | bc -l)"
}

compare "tamblewick --batch" "7zz x" ours reference
compare "library test" "7zz t" library_test reference_test
