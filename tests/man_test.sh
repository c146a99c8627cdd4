#!/usr/bin/env bash
# Renders every manual page of the build as man would on an 80-column terminal and fails on
# any warning (a bad macro, a line that cannot be set) or a page without its sections. A
# program's --help must fit 80 columns, and each of its entries (an option or a value, then
# two blanks and what it does) must begin a line of its page, not run into the one before.
#   man_test.sh BUILD_DIR
set -uo pipefail
pages=("$1"/man/*.[15])
[ -e "${pages[0]}" ] || { echo "no manual pages in $1/man"; exit 1; }
status=0
for page in "${pages[@]}"; do
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
    if [ -n "$warnings" ]; then
        echo "$page: $warnings"
        status=1
    fi
    for section in NAME SYNOPSIS DESCRIPTION "SEE ALSO"; do
        grep -q "^$section" <<<"$text" || { echo "$page: no $section section"; status=1; }
    done
    program=$(find "$1" -type f -perm -u+x -name "$(basename "${page%.1}")" | head -n 1)
    if [[ $page == *.1 && -n $program ]]; then
        help=$(QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 "$program" --help)
        awk -v p="$page" 'length($0) > 80 { print p ": --help line wider than 80: " $0; bad = 1 }
                          END { exit bad }' <<<"$help" || status=1
        while read -r entry; do
            awk -v e="$entry" '{ sub(/^ +/, "") } index($0, e) == 1 { found = 1 }
                               END { exit !found }' <<<"$text" ||
                { echo "$page: the entry $entry runs into the line before it"; status=1; }
        done < <(sed -nE 's/^ {2,}([^ ]+)( [^ ]+)* {2,}[^ ].*/\1/p' <<<"$help")
    fi
    if grep -q "manual page for" <<<"$text"; then
        echo "$page: NAME says nothing of what the program is"
        status=1
    fi
done
[ $status -eq 0 ] && echo "${#pages[@]} manual pages ok"
exit $status
