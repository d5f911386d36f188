#!/usr/bin/env bash
# fresh_machine_test.sh BUILD_DIR: installs the build into a temporary DESTDIR,
# laid out as the package lays it out under /usr, and checks what a desktop and
# a Debian system take from it: the menu entry, the AppStream metadata, the
# icons it names, the manual page and the uinput udev rule; then starts the
# installed program as a new user would, first without a display, then on a
# private Xvfb, with HOME set to an empty temporary folder.
set -uo pipefail
build=${1:?usage: fresh_machine_test.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
id=io.github.tonvarra.Tonvarra

root=$(mktemp -d)
xvfb=""
cleanup() {
    [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$root"
}
trap cleanup EXIT
if ! DESTDIR=$root cmake --install "$build" --prefix /usr >"$root.log" 2>&1; then
    cat "$root.log" >&2
    rm -f "$root.log"
    exit 1
fi
rm -f "$root.log"
usr=$root/usr

failures=0
# check WHAT COMMAND...: runs the command in this shell (so that it can start
# the program and keep its pid) and shows what it said when it fails.
check() {
    local what=$1
    shift
    if "$@" >"$root/said" 2>&1; then
        echo "ok: $what"
    else
        echo "FAILED: $what" >&2
        sed 's/^/    /' "$root/said" >&2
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

# --- The installed program ----------------------------------------------------
program=$usr/bin/tonvarra
home=$root/home
mkdir -p "$home"
pid=""
window=""
# A new user's session: an empty home, no display yet, and no JACK server to
# meet. A simple command, so that a background start's $! is the program.
as_new_user=(env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_CONFIG_HOME -u QT_QPA_PLATFORM
    HOME="$home" JACK_DEFAULT_SERVER="tonvarra-fresh-machine-$$")

# answers STATUS STDOUT STDERR_LINES [VAR=value ...] -- ARGUMENTS...: the program
# ends at once with that status, prints STDOUT (a glob) and that many lines on stderr.
answers() {
    local status=$1 stdout=$2 lines=$3 out err code
    shift 3
    local settings=()
    while [[ "$1" != "--" ]]; do
        settings+=("$1")
        shift
    done
    shift
    out=$("${as_new_user[@]}" "${settings[@]}" timeout 30 "$program" "$@" 2>"$root/stderr")
    code=$?
    err=$(cat "$root/stderr")
    if [[ $code != "$status" ]]; then
        echo "ended with $code, not $status; it said: $out $err"
        return 1
    fi
    [[ "$out" == $stdout ]] || { echo "printed \"$out\""; return 1; }
    [[ $(printf '%s' "$err" | grep -c '') == "$lines" ]] || { echo "said \"$err\""; return 1; }
}

free_display=99
while [[ -e /tmp/.X11-unix/X$free_display ]]; do free_display=$((free_display + 1)); done
check "--help prints the options without a display" answers 0 "Usage: tonvarra*--settings <dir>*" 0 -- --help
check "--version prints the version without a display" answers 0 "Tonvarra 1.3" 0 -- --version
check "an unknown option is refused in one line with status 2" answers 2 "" 1 -- --bogus
check "without a display the program says so in one line and ends with 1" answers 1 "" 1 --
check "a display that does not answer is one line and status 1, no abort" \
    answers 1 "" 1 DISPLAY=":$free_display" --
check "none of these made a settings folder" test -z "$(ls -A "$home")"

# A private X server; -displayfd picks a free display and says which.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 3>"$root/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do
    [[ -s "$root/display" ]] && break
    sleep 0.1
done
display=":$(head -n1 "$root/display")"

# The top-level window with this title, once it is there.
window_titled() {
    DISPLAY=$display xwininfo -root -tree 2>/dev/null | awk -v t="\"$1\":" 'index($0, t) { print $1; exit }'
}
# start_program ARGUMENTS...: starts the installed program on the X server.
start_program() {
    "${as_new_user[@]}" DISPLAY="$display" "$program" "$@" >"$root/program.log" 2>&1 &
    pid=$!
    for _ in $(seq 300); do
        window=$(window_titled "Tonvarra v.1.3")
        [[ -n "$window" ]] && return 0
        sleep 0.2
    done
    echo "no main window within 60 s"
    cat "$root/program.log"
    return 1
}
# stop_program: SIGTERM, as a logout or `kill` sends it; the program saves and ends with 0.
stop_program() {
    local code
    kill -TERM "$pid"
    for _ in $(seq 150); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid"
        echo "still running 30 s after SIGTERM"
        return 1
    fi
    wait "$pid"
    code=$?
    [[ $code == 0 ]] || { echo "ended with $code"; cat "$root/program.log"; return 1; }
}
mode_of() { stat -c %a "$1"; }
wm_class_is() {
    local class
    class=$(DISPLAY=$display xprop -id "$window" WM_CLASS | sed -n 's/.*", "\(.*\)"$/\1/p')
    [[ "$class" == "$1" ]] || { echo "WM_CLASS class \"$class\", not \"$1\""; return 1; }
}
starts_iconic() {
    DISPLAY=$display xprop -id "$window" WM_HINTS | grep -q "Initial state is Iconic"
}

config=$home/.config/tonvarra
if check "the installed program starts under Xvfb" start_program; then
    check "a first start creates ~/.config/tonvarra/files.cfg" test -f "$config/files.cfg"
    check "the settings folder is private (0700)" test "$(mode_of "$config")" = 700
    check "the window's WM_CLASS matches the menu entry's StartupWMClass" \
        wm_class_is "$(sed -n 's/^StartupWMClass=//p' "$desktop")"
    check "the program closes cleanly on SIGTERM" stop_program
fi

# The start that the autostart entry makes, here with a folder of its own. A bare
# X server has no tray, so the window goes to the taskbar.
portable=$root/portable
if check "--minimized --settings DIR starts" start_program --minimized --settings "$portable"; then
    check "--settings DIR is created with files.cfg" test -f "$portable/files.cfg"
    check "--minimized starts the window iconic" starts_iconic
    check "the minimized program closes cleanly on SIGTERM" stop_program
fi

exit $((failures > 0))
