#!/usr/bin/env bash
# `make deb` configures a build of its own holding only what the package holds: no test, no
# benchmark and no update check is built for it.
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Its commands with their continued lines joined.
configure=$(make -s -n -C "$source" deb DEB_DIR="$work/deb" | sed -e ':a' -e '/\\$/N; s/\\\n//; ta' \
    | grep -E '^cmake .* -B ' | head -n 1)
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
# Nor the update check: the package's program goes on no network.
if grep -q 'update_check' <<<"$targets"; then fail "the update check is built for the package"; fi
echo "deb build ok"
