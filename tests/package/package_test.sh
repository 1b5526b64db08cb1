#!/usr/bin/env bash
# Builds the Debian package from the build folder given, unpacks it without installing it, and
# checks what a user of the installed package meets.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data HOME=$work/home TMPDIR=$work
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$HOME"
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$work"/out/tamblewick_*.deb)
root=$work/root
dpkg-deb -x "$deb" "$root"

depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libqt6widgets6* && $depends == *libarchive* && $depends == *libc6* ]] \
    || fail "Depends not computed from the libraries: $depends"
[[ $(dpkg-deb -f "$deb" Recommends) == *qt6-wayland* ]] || fail "Wayland support not recommended"

lib=usr/lib/tamblewick
for file in $lib/tamblewick $lib/tamblewick-reg $lib/libtamblewick-window.so $lib/libunzip32.so $lib/libunrar.so \
    $lib/libunacev2.so $lib/libun7z.so $lib/libunpack.so $lib/help/help.htm $lib/testarchive.zip $lib/twfileicon.svg \
    $lib/twfileicon.ico usr/share/applications/net.tamblewick.tamblewick.desktop \
    usr/share/metainfo/net.tamblewick.tamblewick.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/tamblewick.svg \
    usr/share/man/man1/tamblewick.1.gz usr/share/man/man1/tamblewick-reg.1.gz \
    usr/share/doc/tamblewick/copyright usr/share/doc/tamblewick/changelog.Debian.gz; do
    [ -f "$root/$file" ] || fail "missing $file"
done
for size in 16 22 24 32 48 64 128 256; do
    png=$root/usr/share/icons/hicolor/${size}x${size}/apps/tamblewick.png
    file "$png" | grep -q "PNG image data, $size x $size" || fail "icon $size: $(file "$png")"
done
for command in tamblewick tamblewick-reg; do
    [ "$(readlink "$root/usr/bin/$command")" = "../lib/tamblewick/$command" ] \
        || fail "usr/bin/$command is not the link into the program's folder"
done
# Only the program's own folder holds the libraries, so nothing clashes with system packages.
[ -z "$(find "$root" -name '*.so*' -not -path "$root/$lib/*")" ] || fail "libraries outside $lib"

metainfo=$root/usr/share/metainfo/net.tamblewick.tamblewick.metainfo.xml
desktop-file-validate "$root/usr/share/applications/net.tamblewick.tamblewick.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 \
    || { cat "$work/appstream.log" >&2; fail "metainfo"; }
# Stores find the menu entry by the launchable and take the window's app id for the same name.
launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
[ "$launchable" = "$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$metainfo").desktop" ] \
    || fail "the launchable $launchable is not named after the application id"
[ -f "$root/usr/share/applications/$launchable" ] || fail "the launchable $launchable is not installed"
# The screenshots the metainfo names, shipped for the distribution to host, each also at scale 1.
shots=$(grep -o 'https://[^<]*/screenshots/[^<]*\.png' "$metainfo")
[ "$(wc -l <<<"$shots")" -ge 2 ] || fail "fewer than two screenshots: $shots"
for url in $shots; do
    for png in "$(basename "$url")" "$(basename "$url" @2x.png).png"; do
        file "$root/usr/share/tamblewick/screenshots/$png" | grep -q "PNG image data" \
            || fail "screenshot $png: $(file "$root/usr/share/tamblewick/screenshots/$png")"
    done
done

for page in tamblewick tamblewick-reg; do
    text=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>"$work/man.log")
    [ ! -s "$work/man.log" ] || { cat "$work/man.log" >&2; fail "man $page warns"; }
    grep -q "^NAME" <<<"$text" || fail "man $page has no NAME section"
done
grep -q -- "--batch" <(man -l "$root/usr/share/man/man1/tamblewick.1.gz") || fail "batch mode"

# The unpacked program at work: through the /usr/bin link it finds its libraries.
cd "$work"
"$root/usr/bin/tamblewick" --batch --dest "$work/dest" "$root/$lib/testarchive.zip" \
    >"$work/batch.log" 2>&1 || { cat "$work/batch.log" >&2; fail "batch run"; }
[ -f "$work/dest/readme.txt" ] || fail "nothing extracted"
# Every start but batch mode goes through the window's module; "/remreg" needs no display.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/tamblewick" /remreg \
    >"$work/remreg.log" 2>&1 || { cat "$work/remreg.log" >&2; fail "the window's module"; }
"$root/usr/bin/tamblewick-reg" add 'HKLM\Software\Tamblewick' /v Overwrite /t REG_DWORD /d 1 /f \
    >/dev/null || fail "tamblewick-reg"
echo "package ok: $(basename "$deb")"
