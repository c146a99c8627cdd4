#!/usr/bin/env bash
# Builds the Debian packages the Debian way, from the files git knows in this tree (committed
# or not): the upstream tarball (everything but debian/), the source package unpacked from it
# with debian/ added, dpkg-buildpackage, and lintian on the result, which must report no error,
# no warning and no hardening tag.
#   tools/package.sh [OUT_DIR]    (default build-deb)
# DEB_BUILD_OPTIONS is passed on: nocheck builds without the tests, parallel=N with N jobs
# (the default: every core).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$top/build-deb}
mkdir -p "$out"
out=$(cd "$out" && pwd)

changelog=$top/debian/changelog
source=$(dpkg-parsechangelog -l "$changelog" -S Source)
version=$(dpkg-parsechangelog -l "$changelog" -S Version)
upstream=${version%-*}
epoch=$(dpkg-parsechangelog -l "$changelog" -S Timestamp)
tree=$out/$source-$upstream
orig=$out/${source}_$upstream.orig.tar.xz
rm -rf "$tree" "$out/${source}_"* "$out/${source}-"*
"$top/tools/setup.sh"

# The same files give the same tarball: names sorted, times from the changelog, no owners.
git -C "$top" ls-files -z --cached --others --exclude-standard -- ':!:debian' |
    (cd "$top" && while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done) |
    tar -C "$top" --create --null --files-from=- --transform="s,^,$source-$upstream/," \
        --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner --mode=go-w |
    xz -6 -T1 > "$orig"
tar -C "$out" -xf "$orig"
cp -a "$top/debian" "$tree/"

options=(-us -uc)
[[ " ${DEB_BUILD_OPTIONS:-} " == *" nocheck "* ]] && options+=(-Pnocheck)
[[ "${DEB_BUILD_OPTIONS:-}" == *parallel=* ]] || options+=(-J"$(nproc)")
echo "dpkg-buildpackage ${options[*]} in $tree (log: $out/build.log)"
if ! (cd "$tree" && dpkg-buildpackage "${options[@]}") > "$out/build.log" 2>&1; then
    tail -n 60 "$out/build.log"
    echo "dpkg-buildpackage failed; the whole log is $out/build.log"
    exit 1
fi

changes=$out/${source}_${version}_$(dpkg --print-architecture).changes
lintian --pedantic -I --tag-display-limit 0 "$changes" | tee "$out/lintian.txt"
if grep -qE '^[EW]: |hardening-' "$out/lintian.txt"; then
    echo "lintian reports errors, warnings or hardening tags"
    exit 1
fi
echo "packages built in $out"
