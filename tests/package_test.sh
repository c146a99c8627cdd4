#!/usr/bin/env bash
# Builds the Debian package of a build folder, unpacks it into a scratch root and runs every
# installed program from a folder without configuration; as root it also installs the package
# with dpkg and removes it again. lintian must report no error.
#   package_test.sh BUILD_DIR
set -euo pipefail
trap 'echo "package test failed at line $LINENO: $BASH_COMMAND"' ERR
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >/dev/null
deb=$(ls "$scratch"/out/*.deb)

lintian --tag-display-limit 0 "$deb" | tee "$scratch/lintian.txt"
if grep -q '^E:' "$scratch/lintian.txt"; then
    echo "lintian reports errors"
    exit 1
fi

dpkg -x "$deb" "$scratch/root"
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" QT_QPA_PLATFORM=offscreen
unset XDG_DATA_HOME XDG_DATA_DIRS
mkdir -p "$HOME"
cd "$HOME"
# Each output is taken whole before it is looked at: grep -q on a pipe may end first and
# leave the program a broken pipe.
expect() {
    local output
    output=$("${@:2}")
    grep -qF -- "$1" <<<"$output" || { echo "'${*:2}' did not say '$1'"; exit 1; }
}
for program in "$scratch"/root/usr/bin/*; do
    expect 1.7.0.1 "$program" --version
done
# No Data folder here: the installed one beside the programs is found.
expect "Erase chip, program and verify" "$scratch/root/usr/bin/corvane-cli" --list
expect 0x "$scratch/root/usr/bin/trellon-cli" "$scratch/root/usr/share/corvane/samples/init.bts"
addin="$scratch/root/usr/lib/talvix/addins/libzeltotrace.so"
expect ZeltoTrace "$scratch/root/usr/bin/zelto-logger" --headless --register "$addin" --list

# Known to dpkg in any state, even only by the configuration files a removal leaves.
known() { dpkg-query -W -f='${Status}' "$1" >/dev/null 2>&1; }
if [ "$(id -u)" = 0 ]; then
    package=$(dpkg-deb -f "$deb" Package)
    if known "$package"; then
        echo "$package is known to dpkg here already; dpkg -i and purge skipped"
    else
        dpkg -i "$deb" >/dev/null
        status=0
        (cd "$HOME" && expect "Erase chip" /usr/bin/corvane-cli --list) || status=1
        dpkg -P "$package" >/dev/null
        [ $status -eq 0 ] || { echo "the installed corvane-cli found no configuration"; exit 1; }
        ! known "$package" || { echo "$package was not purged"; exit 1; }
        [ ! -e /etc/lnav/formats/zelto-logger ] || { echo "the purge left /etc files"; exit 1; }
    fi
fi
echo "package ok: $(basename "$deb")"
