#!/usr/bin/env bash
# The same ZIP of 10,000 small files through a window run (the real main window, offscreen:
# Extract All until the window has handled the run's end) and through `tamblewick --batch`
# (the whole command), alternating; prints the medians and the ratio. Then the peak memory of
# both kinds of run on 10,000 and 100,000 tiny files, next to what the window holding only such
# a run's history rows takes.
#
#   bench/window/window_vs_batch.sh [BUILD_DIR] [RUNS]   (defaults: build, 5)
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-5}
program=$build/bin/tamblewick
window=$build/bench/tw-bench-window-run
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"

python3 "$(dirname "$0")/../common/zip_sets.py" "$work" small tiny1 tiny10000 tiny100000

source "$(dirname "$(realpath "$0")")/../common/timing.sh"

# Prints the wall time in seconds, the peak resident memory in KiB and the command's output.
measure() {
    rm -rf "$work/out"; sync
    python3 - "$@" <<'PY'
import resource, subprocess, sys, time
start = time.monotonic()
out = subprocess.run(sys.argv[1:], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
seconds = time.monotonic() - start
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
lines = out.stdout.splitlines()
print(f"{seconds:.3f} {peak} {lines[-1] if lines else ''}")
PY
}
batch() { measure "$program" --batch --dest "$work/out" "$1"; }
in_window() { measure "$window" "$1" "$work/out"; }
rows_alone() { measure "$window" --rows "$1" "$work/out"; }
mib() { awk '{ printf "%.1f", $1 / 1024 }'; }

# The window's time is its own figure, from the click to the run's end; the batch run's is the
# whole command, start and exit of the program included.
: >"$work/window.txt"; : >"$work/batch.txt"
for _ in $(seq "$runs"); do
    in_window "$work/small.zip" | awk '{ print $3 }' >>"$work/window.txt"
    batch "$work/small.zip" | awk '{ print $1 }' >>"$work/batch.txt"
done
a=$(median <"$work/window.txt"); b=$(median <"$work/batch.txt")
printf '10,000 files of 4 KiB: window run %.3f s   tamblewick --batch %.3f s   ratio %.2f\n' \
    "$a" "$b" "$(awk -v a="$a" -v b="$b" 'BEGIN { print a / b }')"

# What a history row takes: the window holding 100,000 entries' rows against the empty window.
peaks() { for _ in $(seq "$runs"); do "$@" | awk '{ print $2 }'; done | median; }
empty=$(peaks rows_alone 0)
rows_alone 100000 >"$work/rows.txt"
rowCount=$(awk '{ print $5 }' "$work/rows.txt")
full=$(peaks rows_alone 100000)
perRow=$(awk -v f="$full" -v e="$empty" -v n="$rowCount" \
    'BEGIN { printf "%d", (f - e) * 1024 / n }')
printf 'a history row: %d bytes (the window: %s MiB empty, %s MiB with %d rows)\n' \
    "$perRow" "$(mib <<<"$empty")" "$(mib <<<"$full")" "$rowCount"

# Peak memory of each kind of run and its growth per entry. For the window, also how much of
# it is neither the run's rows (101 rows per 100 entries) nor what the run of one file takes;
# batch mode keeps no rows: what grows with the entries is what the ZIP library holds of the
# archive it has open, in both kinds of run.
for kind in batch in_window; do
    one=$(peaks "$kind" "$work/tiny1.zip")
    line=$(printf '%-9s peak RSS: 1 file %s MiB' "${kind#in_}" "$(mib <<<"$one")")
    for count in 10000 100000; do
        peak=$(peaks "$kind" "$work/tiny$count.zip")
        growth=$(awk -v p="$peak" -v o="$one" -v n="$count" \
            'BEGIN { printf "%d", (p - o) * 1024 / n }')
        line+=$(printf ', %d files %s MiB (%d bytes an entry' "$count" "$(mib <<<"$peak")" \
            "$growth")
        if [ "$kind" = in_window ]; then
            line+=$(awk -v p="$peak" -v o="$one" -v n="$count" -v r="$perRow" \
                'BEGIN { printf ", beyond the rows %.1f MiB", (p - o - n * 1.01 * r / 1024) / 1024 }')
        fi
        line+=")"
    done
    echo "$line"
done
