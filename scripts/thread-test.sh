#!/usr/bin/env bash
# ThreadSanitizer job (not part of the CI job): builds the test programs of the modules with
# multi-thread tests into build-tsan and runs them; any data race report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
modules=(kernel/dkpags exec/rowlayer services/stmtpool services/databanks services/transactions services/cacherelease
         dictionary/tablecache)
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVIK_SANITIZE=thread -DTAVIK_BENCH=OFF -DTAVIK_WERROR=ON
targets=()
for m in "${modules[@]}"; do targets+=("${m//\//_}_test"); done
cmake --build build-tsan -t "${targets[@]}"
export TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}"
for m in "${modules[@]}"; do
  (cd "build-tsan/$m" && "./${m//\//_}_test")
done
