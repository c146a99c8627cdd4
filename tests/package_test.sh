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
for program in "$scratch"/root/usr/bin/*; do
    name=$(basename "$program")
    "$program" --version | grep -q "1\.7\.0\.1" || { echo "$name --version says no version"; exit 1; }
done
# No Data folder here: the installed one beside the programs is found.
"$scratch/root/usr/bin/corvane-cli" --list | grep -q "Erase chip, program and verify"
"$scratch/root/usr/bin/trellon-cli" "$scratch/root/usr/share/corvane/samples/init.bts" | grep -q 0x
addin="$scratch/root/usr/lib/talvix/addins/libzeltotrace.so"
"$scratch/root/usr/bin/zelto-logger" --headless --register "$addin" --list | grep -q ZeltoTrace

if [ "$(id -u)" = 0 ]; then
    package=$(dpkg-deb -f "$deb" Package)
    if dpkg-query -W "$package" >/dev/null 2>&1; then
        echo "$package is already installed here; dpkg -i and removal skipped"
    else
        dpkg -i "$deb" >/dev/null
        status=0
        (cd "$HOME" && corvane-cli --list | grep -q "Erase chip") || status=1
        dpkg -r "$package" >/dev/null
        [ $status -eq 0 ] || { echo "the installed corvane-cli found no configuration"; exit 1; }
        ! dpkg-query -W "$package" >/dev/null 2>&1 || { echo "$package was not removed"; exit 1; }
    fi
fi
echo "package ok: $(basename "$deb")"
