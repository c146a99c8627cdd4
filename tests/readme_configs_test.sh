#!/usr/bin/env bash
# The OpenOCD configurations the README shows are the files the package installs as examples:
# each file's block in the README (the fenced block that starts with the file's first line)
# must hold the file's text exactly.
#   readme_configs_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
status=0
for config in "$source_dir"/resources/openocd/*.cfg; do
    block=$(awk -v first="$(head -n 1 "$config")" '
        /^```/ { if (inside) exit; fence = 1; next }
        fence && $0 == first { inside = 1 }
        { fence = 0 }
        inside { print }' "$source_dir/README.md")
    if [ "$block" != "$(cat "$config")" ]; then
        echo "README.md does not show $(basename "$config") as it is:"
        diff <(echo "$block") "$config"
        status=1
    fi
done
[ $status -eq 0 ] && echo "the README shows every OpenOCD configuration as installed"
exit $status
