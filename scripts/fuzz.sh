#!/usr/bin/env bash
# Builds the engine's libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer
# on) into build-fuzz/ and runs each for SECONDS (default 60), starting from its corpus in
# tests/fuzz/corpus. New inputs go to build-fuzz/corpus, never into the repository. A crash, a
# leak or a hang stops the run: its input is left in build-fuzz/findings/TARGET, to be fixed and
# then kept in tests/fuzz/corpus/TARGET, where the ordinary test run replays it.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
build="$root/build-fuzz"

bash "$root/scripts/install_packages.sh" "$root/scripts/packages.txt"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKOVALIN_FUZZ=ON -DKOVALIN_BUILD_TESTS=OFF -DKOVALIN_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"

# Third-party code that the sanitizers report, each with its reason, lives in tests/sanitizers.
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:suppressions=$root/tests/sanitizers/asan.supp"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/tests/sanitizers/ubsan.supp"
export QT_QPA_PLATFORM=offscreen
# The targets that read files write each input to a temporary file: in memory where it can be.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

status=0
# The list ends at the first ")" outside a comment (comments may hold parentheses of their own).
for target in $(sed -n '/^set(KOVALIN_FUZZ_TARGETS/,/^[^#]*)/p' "$root/tests/fuzz/CMakeLists.txt" |
    sed 's/#.*//; s/set(KOVALIN_FUZZ_TARGETS//; s/)//' | tr -s ' \n' ' '); do
    corpus="$build/corpus/$target"
    findings="$build/findings/$target"
    mkdir -p "$corpus" "$findings"
    echo "== $target: $seconds s"
    if ! "$build/bin/${target}_fuzz" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 \
        -max_len=262144 -print_final_stats=1 -artifact_prefix="$findings/" \
        "$corpus" "$root/tests/fuzz/corpus/$target" 2>"$build/$target.log"; then
        tail -n 60 "$build/$target.log"
        echo "$target found a fault; its input is in $findings" >&2
        status=1
    else
        grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$build/$target.log" | tr '\n' ' '
        echo
    fi
done
exit "$status"
