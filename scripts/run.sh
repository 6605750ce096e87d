#!/usr/bin/env bash
# Main job: install what is missing, build the optimized system, create the demo database
# DEMO (unless it is there already) and open sqlrun on it.
#
#   bash scripts/run.sh [dir]
#
# The database lives in dir (default build/demo): its home directory, the location file
# "sqlhosts" that names it, and the SYSADM password, made at random and kept in a file only
# its owner can read. Nothing goes outside dir. With standard input not a terminal the
# piped statements run and the script ends with sqlrun's exit status.
set -euo pipefail
cd "$(dirname "$0")/.."

# The build never reads standard input: that belongs to sqlrun.
bash scripts/setup.sh </dev/null
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVIK_TESTS=OFF </dev/null
cmake --build build </dev/null

mkdir -p "${1:-build/demo}"
demo=$(cd "${1:-build/demo}" && pwd)
home="$demo/home"
hosts="$demo/sqlhosts"
secret="$demo/sysadm.password"
sqlrun="$(pwd)/build/tools/sqlrun/sqlrun"

if [ ! -s "$secret" ] || [ -z "$(ls -A "$home" 2>/dev/null)" ]; then
  rm -rf "$home"
  mkdir -p "$home"
  printf 'LOCAL:\nDEMO %s\n' "$home" >"$hosts"
  (
    umask 077
    password="P$(head -c 512 /dev/urandom | LC_ALL=C tr -dc 'A-Za-z0-9' | cut -c1-15)"
    printf '%s\n' "$password" >"$secret"
  )
  chmod 600 "$secret"
  echo "Creating the demo database DEMO in $home"
  TAVIK_SQLHOSTS="$hosts" build/tools/sysdbmake/sysdbmake -p"$(cat "$secret")" DEMO </dev/null
fi

# The engine's default buffer pools (128 2K and 32 16K pages) are sized for a small process;
# a transaction of many changes then writes its pending pages out and reads them back. The
# demo's pools hold about 100,000 pending rows (48 MB); a file already there is kept.
if [ ! -e "$home/singledefs" ]; then
  printf '%-18s %-20s%s\n' \
    Pages2K 16000 '-- (22-1000000)  2k bufferpool pages' \
    Pages16K 1024 '-- (22-1000000)  16k bufferpool pages' >"$home/singledefs"
fi

echo "To connect again:"
echo "  TAVIK_SQLHOSTS=$hosts $sqlrun -s -uSYSADM -p\"\$(cat $secret)\" DEMO"
export TAVIK_SQLHOSTS="$hosts"
exec "$sqlrun" -s -uSYSADM -p"$(cat "$secret")" DEMO
