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
    share/applications/corvane.desktop share/icons/hicolor/scalable/apps/corvane.svg \
    bin/zelto-logger bin/zelto-sim-target include/zeltotrace/LoggerControl.h \
    share/applications/zelto-logger.desktop share/icons/hicolor/scalable/apps/zelto-logger.svg \
    share/bash-completion/completions/corvane-cli share/bash-completion/completions/zelto-logger \
    share/corvane/samples/firmware.hex share/trellon/samples/init.bts share/mime/packages/talvix.xml; do
    [ -e "$prefix/$file" ] || { echo "missing after install: $file"; exit 1; }
done
desktop-file-validate "$prefix"/share/applications/*.desktop
"$prefix/bin/trellon-cli" --help | grep -q 'Usage: trellon-cli'
# The installed logger loads the installed add-in library with dlopen, as any host would.
addin=$(find "$prefix" -name libzeltotrace.so)
[ -n "$addin" ] || { echo "missing after install: libzeltotrace.so"; exit 1; }
XDG_CONFIG_HOME="$prefix/config" "$prefix/bin/zelto-logger" --headless --register "$addin" --list |
    grep -q "^ZeltoTrace.LoggerControl.1	ZeltoTrace	$addin\$"
echo "install layout ok"
