#!/usr/bin/env bash
# Builds Kelvax (release), generates the data set when needed, and starts the game.
# Usage: ./play.sh [DATA_DIR] [game options...]
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKELVAX_TESTS=OFF >/dev/null
cmake --build build -j"$jobs"

data=""
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
  data="$1"
  shift
fi
if [ -z "$data" ]; then
  data="build/data"
  if [ ! -f "$data/GENERAL/KELVAX.BIT" ]; then
    ./build/kelvax-datagen "$data"
  fi
fi

exec ./build/kelvax "$@" "$data"
