#!/usr/bin/env bash
# fresh_machine_test.sh BUILD_DIR: installs the build into a temporary DESTDIR,
# laid out as the package lays it out under /usr, and checks what a desktop and
# a Debian system take from it: the menu entry, the AppStream metadata, the
# icons it names, the manual page and the uinput udev rule.
set -uo pipefail
build=${1:?usage: fresh_machine_test.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
id=io.github.tonvarra.Tonvarra

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
if ! DESTDIR=$root cmake --install "$build" --prefix /usr >"$root.log" 2>&1; then
    cat "$root.log" >&2
    rm -f "$root.log"
    exit 1
fi
rm -f "$root.log"
usr=$root/usr

failures=0
# check WHAT COMMAND...: runs the command quietly and shows its output when it fails.
check() {
    local what=$1 output
    shift
    if output=$("$@" 2>&1); then
        echo "ok: $what"
    else
        echo "FAILED: $what" >&2
        [[ -n "$output" ]] && sed 's/^/    /' <<<"$output" >&2
        failures=$((failures + 1))
    fi
}

# A PNG's width and height sit big-endian at bytes 16 to 23, after its signature.
png_size() {
    [[ "$(od -An -tx1 -N8 "$1" | tr -d ' \n')" == 89504e470d0a1a0a ]] || return 1
    od -An -tu1 -j16 -N8 "$1" |
        awk '{ printf "%dx%d", (($1 * 256 + $2) * 256 + $3) * 256 + $4, (($5 * 256 + $6) * 256 + $7) * 256 + $8 }'
}
png_is() {
    [[ "$(png_size "$1")" == "$2" ]] || { echo "$1 is $(png_size "$1" || echo "no PNG"), not $2"; return 1; }
}
man_warnings() {
    local warnings
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$1" 2>&1 >/dev/null)
    [[ -z "$warnings" ]] || { echo "$warnings"; return 1; }
}

desktop=$usr/share/applications/$id.desktop
check "the menu entry passes desktop-file-validate" desktop-file-validate "$desktop"
# validate-tree also finds the menu entry that the metadata's launchable names.
check "the AppStream metadata passes appstreamcli validate-tree --no-net" \
    appstreamcli validate-tree --no-net "$root"

exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
check "the menu entry starts the installed program ($exec_name)" test -x "$usr/bin/$exec_name"
icon=$(sed -n 's/^Icon=//p' "$desktop")
for size in 48x48 256x256; do
    check "the menu entry's icon $icon is there at $size" png_is "$usr/share/icons/hicolor/$size/apps/$icon.png" "$size"
done
check "the menu entry's icon $icon is there as SVG" grep -q '<svg ' "$usr/share/icons/hicolor/scalable/apps/$icon.svg"

check "the manual page formats without warnings" man_warnings "$usr/share/man/man1/tonvarra.1.gz"

rules=$usr/lib/udev/rules.d/70-tonvarra-uinput.rules
if udevadm verify --help >/dev/null 2>&1; then
    check "the udev rule passes udevadm verify" udevadm verify --resolve-names=never "$rules"
else
    check "the udev rule passes the parse check (this udevadm has no verify)" "$here/check_udev_rules.sh" "$rules"
fi

exit $((failures > 0))
