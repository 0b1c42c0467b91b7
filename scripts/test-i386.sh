#!/usr/bin/env bash
# Builds the i386 tree with cmake/i386.cmake and runs its tests:
#   scripts/test-i386.sh [BUILD_DIR]
# BUILD_DIR defaults to ${QV_BUILD_ROOT:-build}/i386; what install-deps-i386.sh
# unpacks lands beside it in BUILD_DIR-deps. Every test of the tree runs.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
out="${QV_BUILD_ROOT:-$here/build}"
dir="$(realpath -m "${1:-$out/i386}")"
deps="$dir-deps"
jobs="$(nproc)"

bash scripts/install-deps-i386.sh "$deps"

# Compiler flags are cached at the first configure: a changed toolchain file
# needs a fresh tree.
toolchain_stamp="$(sha256sum cmake/i386.cmake | cut -c1-16)"
if [ -f "$dir/CMakeCache.txt" ] && [ "$(cat "$dir/.toolchain" 2>/dev/null)" != "$toolchain_stamp" ]; then
  rm -rf "$dir"
fi

echo "=== build: i386"
bash scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/i386.cmake" -DQV_I386_DEPS="$deps" -DQV_BENCH=OFF
echo "$toolchain_stamp" > "$dir/.toolchain"

echo "=== test: i386"
ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 900
