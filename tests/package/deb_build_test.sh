#!/usr/bin/env bash
# `make deb` configures a build of its own holding only what the package holds: no test and no
# benchmark is built for it.
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

configure=$(make -s -n -C "$source" deb DEB_DIR="$work/deb" | grep -E '^cmake .* -B ' | head -n 1)
[ -n "$configure" ] || fail "make deb configures no build folder of its own"
(cd "$source" && eval "$configure") >"$work/configure.log" 2>&1 \
    || { cat "$work/configure.log" >&2; fail "configure"; }
targets=$(ninja -C "$work/deb" -t targets all)
grep -q '^bin/tamblewick:' <<<"$targets" || fail "the program is not built"
grep -q '^bin/libunzip32.so:' <<<"$targets" || fail "the libraries are not built"
if grep -qE '^(tests|bench)/' <<<"$targets"; then
    grep -E '^(tests|bench)/' <<<"$targets" | head -n 5 >&2
    fail "tests or benchmarks are built for the package"
fi
echo "deb build ok"
