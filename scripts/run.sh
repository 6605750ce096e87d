#!/usr/bin/env bash
# Main job: install what is missing, build the optimized system and run it.
# Until the SQL tool and the database generator exist, this builds everything and
# lists what was built.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVIK_TESTS=OFF
cmake --build build
echo "Built:"
find build -maxdepth 1 -type f \( -name '*.so' -o -perm -u+x \) ! -name '*.ninja' -printf '  %p\n' | sort
find build/bench -maxdepth 1 -type f -perm -u+x -printf '  %p\n' 2>/dev/null | sort
