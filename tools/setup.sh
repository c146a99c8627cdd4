#!/usr/bin/env bash
# Installs the Debian packages the project needs (skipped when all are there),
# then configures and builds one build folder: setup.sh BUILD_DIR [cmake options...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
mapfile -t packages < <(grep -v '^#' "$top/tools/packages.txt" | sed '/^$/d')

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${packages[@]}"
fi

[ $# -ge 1 ] || exit 0
build=$1
shift
cmake -S "$top" -B "$build" -G Ninja "$@"
cmake --build "$build" -j "$(nproc)"
