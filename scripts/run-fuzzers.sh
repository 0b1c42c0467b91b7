#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time, in parallel.
# scripts/run-fuzzers.sh BUILD_DIR [SECONDS]
set -uo pipefail
dir="$1"
seconds="${2:-60}"
status=0
pids=()
names=()
for f in "$dir"/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name="$(basename "$f")"
  work="$dir/fuzz-work/$name"
  rm -rf "$work"; mkdir -p "$work/corpus"
  ( cd "$work" && ASAN_OPTIONS=detect_leaks=0 "$f" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -artifact_prefix="$work/" corpus > "$work/log.txt" 2>&1 ) &
  pids+=($!); names+=("$name")
done
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz ${names[$i]}: ok ($(grep -Eo 'Done [0-9]+ runs' "$dir/fuzz-work/${names[$i]}/log.txt" | tail -1))"
  else
    echo "fuzz ${names[$i]}: FAILED"; tail -40 "$dir/fuzz-work/${names[$i]}/log.txt"; status=1
  fi
done
exit $status
