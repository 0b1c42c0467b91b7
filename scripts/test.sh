#!/usr/bin/env bash
# Installs what is needed, builds five trees under build/ (or $QV_BUILD_ROOT)
# and runs them:
#   release  RelWithDebInfo with tests and benchmarks: every test
#   asan     AddressSanitizer + UBSan: every test
#   i386     scripts/test-i386.sh: every test of that tree
#   tsan     ThreadSanitizer: the splash's thread test (label tsan)
#   fuzz     clang + libFuzzer: every fuzz target for 60 s (run-fuzzers.sh)
# The release and asan trees must build the macOS runner (on GNUstep here).
# Every process the suite starts carries QV_SUITE_RUN; one still running at
# the end is reported, ended, and fails the run.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/install-deps.sh

out="${QV_BUILD_ROOT:-$here/build}"
jobs="$(nproc)"
status=0
export QV_SUITE_RUN="$$-$(date +%s)"

# PIDs of processes other than this script that carry this run's mark. Only
# builtins: a program started here would carry the mark itself.
suite_processes() {
  local environ entry pid
  for environ in /proc/[0-9]*/environ; do
    pid="${environ#/proc/}"; pid="${pid%/environ}"
    [ "$pid" = "$$" ] && continue
    while IFS= read -r -d '' entry; do
      if [ "$entry" = "QV_SUITE_RUN=$QV_SUITE_RUN" ]; then echo "$pid"; break; fi
    done 2> /dev/null < "$environ" || true
  done
}

echo "=== build: release"
bash scripts/build.sh "$out/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_REQUIRE_MACRUNNER=ON
echo "=== test: release"
ctest --test-dir "$out/release" -j "$jobs" --output-on-failure --timeout 900 || status=1

echo "=== build: asan+ubsan"
bash scripts/build.sh "$out/asan" -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_BENCH=OFF -DQV_REQUIRE_MACRUNNER=ON
echo "=== test: asan+ubsan"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$out/asan" -j "$jobs" --output-on-failure --timeout 900 || status=1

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

echo "=== processes left by the suite"
# A process that is ending as the last test finishes gets a few seconds.
for _ in $(seq 50); do
  left="$(suite_processes)"
  [ -z "$left" ] && break
  sleep 0.2
done
if [ -n "$left" ]; then
  ps -o pid,ppid,etime,args -p "$(echo $left | tr ' ' ',')" || true
  kill -9 $left 2> /dev/null || true
  status=1
else
  echo "none"
fi

if [ "$status" -ne 0 ]; then
  echo "Some checks failed."
fi
exit "$status"
