#!/usr/bin/env bash
# Test job: install what is missing, build with AddressSanitizer and
# UndefinedBehaviorSanitizer, and run the whole test suite. Benchmarks are left out, and
# a compiler warning fails the build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVIK_SANITIZE=ON -DTAVIK_BENCH=OFF -DTAVIK_WERROR=ON
cmake --build build-test
cd build-test
ctest --output-on-failure -j "$(nproc)"
