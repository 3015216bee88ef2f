#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer and runs them all.
# Tests that need a window run headless: SDL's offscreen video driver gives an OpenGL
# context from Mesa's software renderer; SDL's dummy audio driver opens the audio device.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DKELVAX_SANITIZE=ON -DKELVAX_TESTS=ON >/dev/null
cmake --build build-test -j"$jobs"

export SDL_VIDEODRIVER=offscreen
export SDL_AUDIODRIVER=dummy
export LIBGL_ALWAYS_SOFTWARE=1
# LeakSanitizer is on; scripts/lsan.supp names the system libraries' own allocations only.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS=suppressions=$(pwd)/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

ctest --test-dir build-test --output-on-failure -j"$jobs" "$@"
