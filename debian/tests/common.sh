# What the tests share: a scratch folder as HOME, with no configuration and no Data folder, so
# that the programs find only what the package installed; and waits for the simulators.
set -euo pipefail
work=$(mktemp -d "${AUTOPKGTEST_TMP:-/tmp}/talvix-XXXXXX")
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config QT_QPA_PLATFORM=offscreen
unset XDG_DATA_HOME XDG_DATA_DIRS
mkdir -p "$HOME"
cd "$HOME"
type="16-bit NOR flash, 1 MB (16 sectors of 64 KB)"
firmware=/usr/share/corvane/samples/firmware.hex
examples=/usr/share/doc/talvix/examples
addin=/usr/lib/talvix/addins/libzeltotrace.so

# wait_for_line FILE PATTERN: the first line of FILE that matches, once a simulator wrote it.
wait_for_line() {
    for _ in $(seq 100); do
        grep -m 1 -e "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "no line '$2' in $1:" >&2
    cat "$1" >&2
    return 1
}

# same_image HEX: the first 2 KB of a flash image are the sample firmware.
same_image() {
    srec_cat "$1" -intel -crop 0 0x800 -o - -intel | srec_cmp - -intel "$firmware" -intel
}
