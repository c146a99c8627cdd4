#!/usr/bin/env bash
# Installs what is needed, builds a normal and a sanitizer build, and runs every test of both;
# then builds the Debian packages (without their build-time tests: the normal build ran
# them) and runs the autopkgtests against the installed packages.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
cd "$top"

tools/setup.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVIX_WERROR=ON
tools/setup.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DTALVIX_SANITIZE=ON -DTALVIX_WERROR=ON

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

status=0
for b in build build-asan; do
    echo "=== tests in $b ==="
    ctest --test-dir "$b" --output-on-failure -j 2 || status=1
done

echo "=== the Debian packages ==="
if DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}" tools/package.sh build-deb; then
    tools/package-test.sh build-deb || status=1
else
    status=1
fi
exit $status
