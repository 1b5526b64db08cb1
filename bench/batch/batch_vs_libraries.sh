#!/usr/bin/env bash
# A whole batch run of RAR and ACE archives against the library alone making the same calls
# through its header (tw-bench-rar-alone: list, test, extract; tw-bench-ace-alone: the probe's
# test, list, test, extract), alternating; prints the medians, the ratios and the load average
# before the runs. The archives: 10,000 files of 4 KiB and two large files, written with the
# tests' writers (stored), and the real compressed archives of ../shared/fixtures when they are
# there, each kind in one run of several archives. First of all, a whole batch run of 108 MiB
# compressed by the RAR 2.9 method against one plain extraction of it by `bsdtar -xf`.
#
# ONLY=lz runs that first comparison alone, ONLY=ace the ACE ones alone.
#
#   bench/batch/batch_vs_libraries.sh [BUILD FOLDER] [RUNS]   (defaults: build, 9)
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-9}
program=$build/bin/tamblewick
fixtures=$(dirname "$(realpath "$0")")/../../../shared/fixtures
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
# Each archive in a folder named after it, so that several archives' names never collide.
"$build/bin/tamblewick-reg" add 'HKLM\Software\Tamblewick' /v "Name Folder" /t REG_DWORD /d 1 /f >/dev/null
"$build/bench/tw-bench-write-archives" "$work"

source "$(dirname "$(realpath "$0")")/../common/timing.sh"
# A run that reports errors measures nothing: the script stops with its output.
ours() { "$program" --batch --dest "$work/out" "$@" >"$work/log" 2>&1 || { cat "$work/log" >&2; return 1; }; }
# Every archive into a folder of its own, as the batch run does with "Name Folder".
alone() {
    local reference=$1 archive i=0
    shift
    for archive in "$@"; do
        i=$((i + 1))
        mkdir -p "$work/out/$i"
        "$build/bench/$reference" "$archive" "$work/out/$i" || return 1
    done
}

compare() {
    local label=$1 reference=$2 a b load
    shift 2
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    : >"$work/ours.txt"; : >"$work/alone.txt"
    for _ in $(seq "$runs"); do
        rm -rf "$work/out"; sync
        seconds ours "$@" >>"$work/ours.txt"
        rm -rf "$work/out"; sync
        seconds alone "$reference" "$@" >>"$work/alone.txt"
    done
    a=$(median <"$work/ours.txt"); b=$(median <"$work/alone.txt")
    printf '%-24s tamblewick --batch %6.3f s   library alone %6.3f s   ratio %.2f   (load %s)\n' \
        "$label" "$a" "$b" "$(echo "$a / $b" | bc -l)" "$load"
}

# The whole run against extracting once, which neither lists nor tests: the medians of the CPU
# time (user + sys) and of the wall time, and of the pairs' ratios (a loaded machine stretches
# the wall time far more than the CPU time).
timed() {
    local into=$1
    shift
    rm -rf "$work/out"; mkdir -p "$work/out"; sync
    /usr/bin/time -f '%U %S %e' -o "$work/time" "$@" >/dev/null 2>&1
    awk '{ printf "%.3f %.3f\n", $1 + $2, $3 }' "$work/time" >>"$into"
}
column() { awk -v c="$1" '{ print $c }' "$2" | median; }
pair_ratio() { paste "$1" "$2" | awk -v c="$3" '{ print $c / $(c + 2) }' | median; }
against_one_extraction() {
    local label=$1 archive=$2 load
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    : >"$work/ours.txt"; : >"$work/bsdtar.txt"
    for _ in $(seq "$runs"); do
        timed "$work/ours.txt" "$program" --batch --dest "$work/out" "$archive"
        timed "$work/bsdtar.txt" bsdtar -xf "$archive" -C "$work/out"
    done
    printf '%-20s tamblewick --batch vs bsdtar -xf   cpu %.3f / %.3f s = %.2f   wall %.3f / %.3f s = %.2f   (load %s)\n' \
        "$label" "$(column 1 "$work/ours.txt")" "$(column 1 "$work/bsdtar.txt")" \
        "$(pair_ratio "$work/ours.txt" "$work/bsdtar.txt" 1)" "$(column 2 "$work/ours.txt")" \
        "$(column 2 "$work/bsdtar.txt")" "$(pair_ratio "$work/ours.txt" "$work/bsdtar.txt" 2)" "$load"
}

rar=yes
case "${ONLY:-}" in ace) rar=no ;; esac
if [ "$rar" = yes ]; then
    against_one_extraction "RAR 2.9 LZ 108 MiB" "$work/large-lz.rar"
    [ "${ONLY:-}" = lz ] && exit 0
    compare "RAR 10,000 x 4 KiB" tw-bench-rar-alone "$work/small.rar"
    compare "RAR 100 MiB + 9 MiB" tw-bench-rar-alone "$work/large.rar"
    if [ -d "$fixtures/rar" ]; then
        compare "RAR real (shared)" tw-bench-rar-alone \
            "$fixtures/rar/read_format_rar5_multiarchive.part01.rar" \
            "$fixtures/rar/testfile.rar5.solid.rar" "$fixtures/rar/testfile.rar3.solid.rar" \
            "$fixtures/rar/read_format_rar5_multiple_files.rar" "$fixtures/rar/testfile.rar3.rar"
    else
        echo "RAR real archives: ../shared/fixtures/rar is not present, skipped"
    fi
fi
if [ "${ONLY:-}" != lz ]; then
    compare "ACE 10,000 x 4 KiB" tw-bench-ace-alone "$work/small.ace"
    compare "ACE 100 MiB + 9 MiB" tw-bench-ace-alone "$work/large.ace"
    if [ -d "$fixtures/ace" ]; then
        compare "ACE real (shared)" tw-bench-ace-alone \
            "$fixtures/ace/onefile.ace" "$fixtures/ace/multivolume.ace" "$fixtures/ace/ALCHT.ACE" \
            "$fixtures/ace/dir2.ace" "$fixtures/ace/zdir.ace"
    else
        echo "ACE real archives: ../shared/fixtures/ace is not present, skipped"
    fi
fi
