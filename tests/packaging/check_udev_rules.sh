#!/usr/bin/env bash
# check_udev_rules.sh FILE: a syntax check of a udev rules file for systems
# whose udevadm has no "verify" (systemd before 254). It catches what udev
# would log and then skip at boot: unknown keys, a match key given a value (=)
# or an assignment key compared (==), a missing quote, an unknown OPTIONS word.
set -uo pipefail
file=${1:?usage: check_udev_rules.sh FILE}

declare -A kind=(
    [ACTION]=match [DEVPATH]=match [KERNEL]=match [KERNELS]=match
    [SUBSYSTEM]=match [SUBSYSTEMS]=match [DRIVER]=match [DRIVERS]=match
    [ATTRS]=match [TAGS]=match [TEST]=match [PROGRAM]=match [RESULT]=match
    [CONST]=match
    [NAME]=both [SYMLINK]=both [ATTR]=both [SYSCTL]=both [ENV]=both [TAG]=both
    [OWNER]=assign [GROUP]=assign [MODE]=assign [SECLABEL]=assign [RUN]=assign
    [LABEL]=assign [GOTO]=assign [IMPORT]=assign [OPTIONS]=assign
)
option_word='^(link_priority=-?[0-9]+|string_escape=(none|replace)|static_node=[^,]+|watch|nowatch|db_persist|log_level=[a-z0-9]+)$'
pair='^[[:space:]]*([A-Z_]+)(\{[^}]*\})?[[:space:]]*(==|!=|\+=|-=|:=|=)[[:space:]]*"(([^"\\]|\\.)*)"[[:space:]]*(,|$)'

faults=0
fault() {
    echo "$file:$number: $1" >&2
    faults=$((faults + 1))
}

number=0
while IFS= read -r line || [[ -n "$line" ]]; do
    number=$((number + 1))
    [[ "$line" =~ ^[[:space:]]*(#|$) ]] && continue
    rest=$line
    while [[ -n "${rest//[[:space:]]/}" ]]; do
        if ! [[ "$rest" =~ $pair ]]; then
            fault "cannot read \"$rest\""
            break
        fi
        key=${BASH_REMATCH[1]} op=${BASH_REMATCH[3]} value=${BASH_REMATCH[4]}
        rest=${rest:${#BASH_REMATCH[0]}}
        case "${kind[$key]:-}" in
        "") fault "unknown key $key" ;;
        match) [[ "$op" == "==" || "$op" == "!=" ]] || fault "$key can only be compared, not given a value with $op" ;;
        assign) [[ "$op" != "==" && "$op" != "!=" ]] || fault "$key can only be given a value, not compared with $op" ;;
        esac
        if [[ "$key" == OPTIONS ]]; then
            IFS=, read -ra words <<<"$value"
            for word in "${words[@]}"; do
                [[ "$word" =~ $option_word ]] || fault "unknown OPTIONS word \"$word\""
            done
        fi
    done
done <"$file"
exit $((faults > 0))
