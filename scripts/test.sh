#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the whole suite:
# the normal build, the AddressSanitizer/UBSan build and the fuzz targets.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/install-deps.sh

out="${QV_BUILD_ROOT:-$here/build}"
mkdir -p "$out"
jobs="$(nproc)"
status=0

echo "=== build: release"
bash scripts/build.sh "$out/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "=== test: release"
ctest --test-dir "$out/release" -j "$jobs" --output-on-failure --timeout 900 || status=1

echo "=== build: asan+ubsan"
bash scripts/build.sh "$out/asan" -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_BENCH=OFF
echo "=== test: asan+ubsan"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$out/asan" -j "$jobs" --output-on-failure --timeout 900 -LE no_asan || status=1

echo "=== i386: build and test"
bash scripts/test-i386.sh "$out/i386" || status=1

echo "=== build: tsan (splash threads)"
bash scripts/build.sh "$out/tsan" -DCMAKE_BUILD_TYPE=Debug -DQV_TSAN=ON -DQV_BENCH=OFF -- splash_tsan_tests splash_driver
echo "=== test: tsan"
ctest --test-dir "$out/tsan" -j "$jobs" --output-on-failure --timeout 900 -L tsan || status=1

echo "=== build: fuzz"
bash scripts/build.sh "$out/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
echo "=== fuzz"
bash scripts/run-fuzzers.sh "$out/fuzz" || status=1

if [ "$status" -ne 0 ]; then
  echo "Some checks failed."
fi
exit "$status"
