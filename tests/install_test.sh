#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks the programs, icons and desktop entries.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/trellon bin/trellon-cli bin/corvane bin/corvane-cli \
    share/corvane/Data/Corvane.xml share/corvane/Data/Vantorel3.hex \
    share/applications/trellon.desktop share/icons/hicolor/scalable/apps/trellon.svg \
    share/applications/corvane.desktop share/icons/hicolor/scalable/apps/corvane.svg; do
    [ -e "$prefix/$file" ] || { echo "missing after install: $file"; exit 1; }
done
desktop-file-validate "$prefix"/share/applications/*.desktop
"$prefix/bin/trellon-cli" --help | grep -q 'Usage: trellon-cli'
echo "install layout ok"
