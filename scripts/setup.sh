#!/usr/bin/env bash
# Installs what building and testing Tavik needs, and only what is missing.
# Debian packages through apt-get: run as root directly, otherwise through sudo.
# Safe to run again.
set -euo pipefail

# libsqlite3-dev is the baseline of the B-tree and SQL front-end benchmarks; nothing else links it.
# sqlite3 (the shell) is the baseline the SQL tool's benchmark runs beside sqlrun.
# lld is the faster linker the build uses when it is there.
# libssl-dev gives libcrypto, whose key derivation the stored password form uses.
packages=(cmake g++ ninja-build ccache lld libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev sqlite3 libssl-dev)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
# sudo is asked for only when it is needed: a root shell (a container, a fresh machine)
# may not have it at all. The variable goes through env, since sudo drops the caller's
# environment.
as_root=(env DEBIAN_FRONTEND=noninteractive)
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "setup: installing needs root; run this as root or install sudo" >&2
    exit 1
  fi
  as_root=(sudo "${as_root[@]}")
fi
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
