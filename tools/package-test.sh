#!/usr/bin/env bash
# Runs the autopkgtests of debian/tests on this machine (autopkgtest's null runner, as root:
# the packages built by tools/package.sh are installed with apt, test dependencies included),
# then purges the packages, which must leave nothing of theirs behind.
#   tools/package-test.sh [OUT_DIR]    (default build-deb, where tools/package.sh built them)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$(cd "${1:-$top/build-deb}" && pwd)
sudo=
[ "$(id -u)" = 0 ] || sudo=sudo

changelog=$top/debian/changelog
source=$(dpkg-parsechangelog -l "$changelog" -S Source)
version=$(dpkg-parsechangelog -l "$changelog" -S Version)
changes=$out/${source}_${version}_$(dpkg --print-architecture).changes
packages=$(sed -n '/^Binary:/s/^Binary://p' "$changes" | tr ' ' '\n' | grep -v -- '-dbgsym$' | xargs)

# Known to dpkg in any state, even only by the configuration files a removal leaves.
known() { dpkg-query -W -f='${Status}' "$1" >/dev/null 2>&1; }
installed_before=
for package in $packages; do
    known "$package" && installed_before+=" $package"
done

status=0
rm -rf "$out/autopkgtest"
$sudo autopkgtest --output-dir "$out/autopkgtest" "$changes" -- null || status=$?

if [ -n "$installed_before" ]; then
    echo "installed here before:$installed_before; they stay installed, at $version"
else
    # A run that failed before installing them leaves nothing to purge.
    files=$(dpkg-query -L $packages 2>/dev/null || true)
    $sudo dpkg --purge $packages >/dev/null
    for package in $packages; do
        ! known "$package" || { echo "$package was not purged"; status=1; }
    done
    for file in $files; do
        [ -d "$file" ] || [ ! -e "$file" ] || { echo "the purge left $file"; status=1; }
    done
    [ ! -e /etc/lnav/formats/zelto-logger ] || { echo "the purge left /etc/lnav/formats/zelto-logger"; status=1; }
fi
[ $status -eq 0 ] && echo "autopkgtest passed and the purge left nothing"
exit $status
