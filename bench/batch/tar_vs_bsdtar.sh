#!/usr/bin/env bash
# A whole batch run on compressed tar archives against `bsdtar -xf` extracting the same archive,
# alternating; prints the medians and the ratios. The batch run lists, tests and extracts, as
# every run does; bsdtar only extracts. The tree: 2,000 text files of 8 KiB and one of 48 MiB.
#
#   bench/batch/tar_vs_bsdtar.sh [PATH/TO/tamblewick] [RUNS]   (defaults: build/bin/tamblewick, 3)
set -euo pipefail
program=$(realpath "${1:-build/bin/tamblewick}")
runs=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"

python3 - "$work/tree" <<'PY'
import os, random, sys
random.seed(1)
words = ["".join(random.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(random.randint(2, 9)))
         for _ in range(4000)]
def text(size):
    out, length = [], 0
    while length < size:
        w = random.choice(words)
        out.append(w)
        length += len(w) + 1
    return (" ".join(out))[:size].encode()
root = sys.argv[1]
for i in range(2000):
    folder = os.path.join(root, "small", "d%02d" % (i % 40))
    os.makedirs(folder, exist_ok=True)
    open(os.path.join(folder, "f%04d.txt" % i), "wb").write(text(8192))
block = text(1 << 20)
with open(os.path.join(root, "large.txt"), "wb") as large:
    for i in range(48):
        large.write(block[i:] + block[:i])
PY
tar -C "$work/tree" -czf "$work/t.tar.gz" .
tar -C "$work/tree" -cJf "$work/t.tar.xz" .
tar -C "$work/tree" -cf - . | zstd -q >"$work/t.tar.zst"

source "$(dirname "$(realpath "$0")")/../common/timing.sh"
ours() { "$program" --batch --dest "$work/out" "$1" >/dev/null 2>&1; }
reference() { mkdir -p "$work/out" && bsdtar -xf "$1" -C "$work/out"; }

for archive in t.tar.gz t.tar.xz t.tar.zst; do
    : >"$work/ours.txt"; : >"$work/reference.txt"
    for _ in $(seq "$runs"); do
        rm -rf "$work/out"; sync
        seconds ours "$work/$archive" >>"$work/ours.txt"
        rm -rf "$work/out"; sync
        seconds reference "$work/$archive" >>"$work/reference.txt"
    done
    a=$(median <"$work/ours.txt"); b=$(median <"$work/reference.txt")
    printf '%-10s tamblewick --batch %6.3f s   bsdtar -xf %6.3f s   ratio %.2f\n' \
        "$archive" "$a" "$b" "$(echo "$a / $b" | bc -l)"
done
