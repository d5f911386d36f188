#!/usr/bin/env bash
# The package's maintainer scripts reload the udev rules and trigger uinput
# where udevadm works, and never fail an install or removal where udev is
# missing or not running (containers, chroots, minimal systems).
set -uo pipefail
scripts=$(cd "$(dirname "$0")/../../packaging/debian" && pwd)
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
failures=0

# An udevadm that logs its calls and answers with the given status.
fake_udevadm() {
    rm -f "$bin/udevadm" "$bin/calls"
    [[ "$1" == absent ]] && return
    printf '#!/bin/sh\necho "$*" >>"%s/calls"\nexit %s\n' "$bin" "$1" >"$bin/udevadm"
    chmod +x "$bin/udevadm"
}

# script and argument | udevadm: absent, or its exit status | calls expected
cases=(
    "postinst configure|0|control --reload,trigger --action=change --subsystem-match=misc --sysname-match=uinput"
    "postinst configure|1|control --reload,trigger --action=change --subsystem-match=misc --sysname-match=uinput"
    "postinst configure|absent|"
    "postinst abort-upgrade|0|"
    "postrm remove|0|control --reload,trigger --action=change --subsystem-match=misc --sysname-match=uinput"
    "postrm purge|1|control --reload,trigger --action=change --subsystem-match=misc --sysname-match=uinput"
    "postrm remove|absent|"
    "postrm upgrade|0|"
)
for row in "${cases[@]}"; do
    IFS='|' read -r call udevadm expected <<<"$row"
    fake_udevadm "$udevadm"
    # Only the fake udevadm is on the PATH: the scripts need nothing else.
    if ! output=$(PATH=$bin /bin/sh "$scripts/${call% *}" "${call#* }" 2>&1); then
        echo "FAILED: $call with udevadm $udevadm failed: $output" >&2
        failures=$((failures + 1))
    fi
    calls=$(paste -sd, "$bin/calls" 2>/dev/null || true)
    if [[ "$calls" != "$expected" ]]; then
        echo "FAILED: $call with udevadm $udevadm called \"$calls\", not \"$expected\"" >&2
        failures=$((failures + 1))
    fi
done
exit $((failures > 0))
