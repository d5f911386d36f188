#!/usr/bin/env bash
# The udev parse check passes the shipped rule and every well-formed variant
# below, and refuses each fault that would make udev skip a rule at boot.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
check=$here/check_udev_rules.sh
rules=$(mktemp)
trap 'rm -f "$rules"' EXIT
failures=0

good=(
    "$(cat "$here/../../packaging/70-tonvarra-uinput.rules")"
    '# a comment, then an empty line'$'\n'
    'SUBSYSTEMS=="usb", ATTRS{idVendor}=="1234", MODE="0660", GROUP:="audio"'
    'ACTION!="remove", ENV{ID_INPUT}=="1", RUN+="/bin/true \"quoted\""'
)
# Each bad line with the words its report must contain.
bad=(
    'KERNEL="uinput", TAG+="uaccess"|KERNEL can only be compared'
    'KERNAL=="uinput"|unknown key KERNAL'
    'KERNEL=="uinput", MODE=="0660"|MODE can only be given a value'
    'KERNEL=="uinput", OPTIONS+="static_node=uinput|cannot read'
    'KERNEL=="uinput", OPTIONS+="staticnode=uinput"|unknown OPTIONS word "staticnode=uinput"'
    'KERNEL=="uinput" TAG+="uaccess"|cannot read'
)

for rule in "${good[@]}"; do
    printf '%s\n' "$rule" >"$rules"
    if ! report=$("$check" "$rules" 2>&1); then
        echo "FAILED: refused a good rule: $rule"$'\n'"    $report" >&2
        failures=$((failures + 1))
    fi
done
for row in "${bad[@]}"; do
    rule=${row%|*} expected=${row##*|}
    printf '%s\n' "$rule" >"$rules"
    if report=$("$check" "$rules" 2>&1); then
        echo "FAILED: passed a faulty rule: $rule" >&2
        failures=$((failures + 1))
    elif [[ "$report" != *"$expected"* ]]; then
        echo "FAILED: $rule"$'\n'"    said \"$report\", not \"$expected\"" >&2
        failures=$((failures + 1))
    fi
done
exit $((failures > 0))
