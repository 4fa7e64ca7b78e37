#!/usr/bin/env bash
# Installs what Kovalin needs, builds it and runs every test (window tests offscreen).
# With --sanitize: the same build with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-sanitize/, and every test run under them (third-party reports suppressed with their
# reasons in tests/sanitizers).
# Usage: scripts/test.sh [--sanitize]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export QT_QPA_PLATFORM=offscreen
if [ "${1:-}" = "--sanitize" ]; then
    build="$root/build-sanitize"
    bash "$root/scripts/install_packages.sh" "$root/scripts/packages.txt"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVALIN_SANITIZE=ON \
        -DKOVALIN_BUILD_BENCHMARKS=OFF
    cmake --build "$build" -j"$(nproc)"
    export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:check_initialization_order=1:suppressions=$root/tests/sanitizers/asan.supp"
    export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/tests/sanitizers/ubsan.supp"
    cd "$build"
    ctest --output-on-failure -j"$(nproc)" --timeout 1800
    exit
fi
"$root/scripts/setup.sh" "$root/build"
cd "$root/build"
ctest --output-on-failure -j"$(nproc)" --timeout 900
