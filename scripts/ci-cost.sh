#!/usr/bin/env bash
# Prints what the test job costs for the current tree: the wall and CPU time of configure,
# build and test, the build time split into code generation, compiling, archiving and
# linking (from ninja's log), the lines of code and the build's CPU cost per line.
#
#   bash scripts/ci-cost.sh             a cold build (no compiler cache) of the test
#                                       configuration in build-cost/, then the whole suite
#   bash scripts/ci-cost.sh --from DIR  only the figures of an existing build DIR (a fresh
#                                       one, such as build-test/ of a new clone)
#
# It runs on the cores it is given: `taskset -c 0,1 bash scripts/ci-cost.sh` measures what a
# two-core machine pays. The estimate for a larger tree doubles the build and test time and
# keeps configure fixed.
set -euo pipefail
cd "$(dirname "$0")/.."

from=""
if [ "${1:-}" = "--from" ]; then
  from="${2:?--from needs a build folder}"
elif [ $# -gt 0 ]; then
  echo "usage: $0 [--from BUILD_DIR]" >&2
  exit 2
fi

cores=$(nproc)
figures=$(mktemp -d)
trap 'rm -rf "$figures"' EXIT

# timed NAME COMMAND...: runs COMMAND and keeps its wall, user and system seconds.
timed() {
  local name=$1
  shift
  /usr/bin/time -f '%e %U %S' -o "$figures/$name" "$@"
}

if [ -z "$from" ]; then
  bash scripts/setup.sh
  from=build-cost
  rm -rf "$from"
  export CCACHE_DISABLE=1
  timed configure cmake -S . -B "$from" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVIK_SANITIZE=ON \
    -DTAVIK_BENCH=OFF -DTAVIK_WERROR=ON >"$figures/configure.log"
  timed build cmake --build "$from" >"$figures/build.log"
  timed test ctest --test-dir "$from" -j "$cores" >"$figures/test.log" ||
    { tail -n 30 "$figures/test.log"; echo "ci-cost: the suite failed" >&2; exit 1; }
fi
if [ ! -f "$from/.ninja_log" ]; then
  echo "ci-cost: $from has no ninja log" >&2
  exit 1
fi

# Lines of the tree's C and C++ sources and headers, outside build folders.
source_lines=$(git ls-files -- '*.cpp' '*.c' '*.h' | grep -v '_test\.cpp$' | tr '\n' '\0' | xargs -0 cat -- | wc -l)
test_lines=$(git ls-files -- '*_test.cpp' | tr '\n' '\0' | xargs -0 cat -- | wc -l)

# The ninja log: one line per output (start and end in ms, mtime, output, command hash);
# the outputs of one command share its times and hash and count once. Steps are
# classed by what they make; a link step includes the test discovery run after it.
awk -v dir="$from" '
  NR == 1 || /^#/ { next }
  {
    key = $1 " " $2 " " $5
    if (key in seen) next
    seen[key] = 1
    ms = $2 - $1
    out = $4
    if (out ~ /\.(o|gch)$/) kind = "compile"
    else if (out ~ /\.a$/) kind = "archive"
    else if (out ~ /\.so(\.[0-9.]+)?$/ || system("test -x \"" dir "/" out "\" -a -f \"" dir "/" out "\"") == 0) kind = "link"
    else kind = "other"
    sum[kind] += ms / 1000
    count[kind]++
    if (kind == "compile" || kind == "link") { top[out] = ms / 1000 }
    if ($2 > last) last = $2
  }
  END {
    for (k in sum) printf "%s %d %.1f\n", k, count[k], sum[k] > "/dev/stderr"
    printf "span %.1f\n", last / 1000 > "/dev/stderr"
    for (o in top) printf "%.1f %s\n", top[o], o
  }' "$from/.ninja_log" 2>"$figures/steps" | sort -rn >"$figures/timed"
# head reads from a file: closing a pipe early would end the script through pipefail.
head -n 10 "$figures/timed" >"$figures/heaviest"

step() { awk -v k="$1" -v f="$2" '$1 == k { print $f; found = 1 } END { if (!found) print 0 }' "$figures/steps"; }
stage() { # stage NAME FIELD(1 wall, 2 user, 3 system)
  if [ -f "$figures/$1" ]; then awk -v f="$2" 'NF == 3 { print $f }' "$figures/$1"; else echo "-"; fi
}
cpu() { if [ -f "$figures/$1" ]; then awk 'NF == 3 { printf "%.1f", $2 + $3 }' "$figures/$1"; else echo "-"; fi; }

lines=$((source_lines + test_lines))
step_cpu=$(awk '{ s += $3 } END { printf "%.1f", s }' "$figures/steps")
echo "Cost of the test job for $lines lines ($source_lines of sources and headers, $test_lines of tests), $cores cores"
printf '  %-30s %10s %10s\n' "" "wall s" "CPU s"
printf '  %-30s %10s %10s\n' configure "$(stage configure 1)" "$(cpu configure)"
printf '  %-30s %10s %10s\n' build "$(stage build 1)" "$(cpu build)"
printf '  %-30s %10s %10s\n' test "$(stage test 1)" "$(cpu test)"
echo "Build steps (ninja log: sum of the steps' times; ninja runs more jobs than cores, so a"
echo "step's time exceeds its CPU time, and the CPU column shares the build's CPU time out)"
build_cpu=$(cpu build)
for kind in other compile archive link; do
  awk -v k="$kind" -v b="$build_cpu" -v all="$step_cpu" '$1 == k { n = $2; t = $3 }
    END {
      cpu = (b == "-" || all == 0) ? "-" : sprintf("%.1f", t / all * b)
      printf "  %-30s %6d steps %10.1f s %10s CPU s\n", k, n, t, cpu
    }' "$figures/steps"
done
printf '  %-30s %19s s\n' "all steps" "$step_cpu"
printf '  %-30s %19s s\n' "build span (first to last)" "$(step span 2)"
echo "Heaviest steps (s):"
sed 's/^/  /' "$figures/heaviest"
if [ "$build_cpu" != "-" ]; then
  awk -v b="$build_cpu" -v l="$lines" 'BEGIN { printf "Build CPU per 1000 lines: %.1f s\n", b / l * 1000 }'
else
  awk -v b="$step_cpu" -v l="$lines" 'BEGIN { printf "Build step time per 1000 lines: %.1f s\n", b / l * 1000 }'
fi
if [ -f "$figures/test" ]; then
  # Configure is a fixed cost; build and test grow with the lines of code.
  awk -v cw="$(stage configure 1)" -v bw="$(stage build 1)" -v tw="$(stage test 1)" -v n="$cores" '
    BEGIN {
      printf "On these %d cores: this tree %.1f min; a tree of twice the lines about %.1f min\n", n,
        (cw + bw + tw) / 60, (cw + 2 * (bw + tw)) / 60
    }'
fi
