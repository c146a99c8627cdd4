#!/usr/bin/env bash
# Renders every manual page of the build as man would on an 80-column terminal and fails on
# any warning (a bad macro, a line that cannot be set) or a page without its sections.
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
    if grep -q "manual page for" <<<"$text"; then
        echo "$page: NAME says nothing of what the program is"
        status=1
    fi
done
[ $status -eq 0 ] && echo "${#pages[@]} manual pages ok"
exit $status
