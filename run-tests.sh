#!/usr/bin/env bash
# Installs what is needed, builds a normal and a sanitizer build, and runs every test of both,
# and the tests of the code with threads under ThreadSanitizer; then builds the Debian packages
# (without their build-time tests: the normal build ran them) and runs the autopkgtests against
# the installed packages.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
cd "$top"

tools/setup.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVIX_WERROR=ON
tools/setup.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DTALVIX_SANITIZE=ON -DTALVIX_WERROR=ON

# ThreadSanitizer sees only the tests of the code with threads of its own (labelled "threads"):
# the engine's worker, the trace link and the logger. The window's tests are left out: the
# thread pools inside Qt's widgets report races among themselves that the tool cannot judge.
thread_tests=(engine_tests trace_link_tests trace_target_integration_tests zelto_logger_tests
    zelto_line_output_tests zelto_viewer_tests)
cmake -S "$top" -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALVIX_TSAN=ON -DTALVIX_WERROR=ON
cmake --build build-tsan -j "$(nproc)" --target "${thread_tests[@]}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

status=0
tools/check-format.sh || status=1
for b in build build-asan; do
    echo "=== tests in $b ==="
    ctest --test-dir "$b" --output-on-failure -j 2 || status=1
done
echo "=== thread tests in build-tsan ==="
TSAN_OPTIONS="halt_on_error=1:suppressions=$top/tests/tsan.supp" \
    ctest --test-dir build-tsan --output-on-failure -j 2 -L threads || status=1

echo "=== the Debian packages ==="
if DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}" tools/package.sh build-deb; then
    tools/package-test.sh build-deb || status=1
else
    status=1
fi
exit $status
