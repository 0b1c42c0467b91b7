#!/usr/bin/env bash
# Builds the runner and a demo package, then runs the package as an installer
# would be run: it installs into the per-user location of whoever runs it
# (~/.Quolvane/Quolvane-QuolvaneDemo) and starts the demo GU, which prints
# what it received. The splash shows on $DISPLAY when there is a display;
# without one the run is the same, only without a window.
#
#   scripts/main-job.sh [--mac] [--fresh] [arguments for the package...]
#
# Running it again launches the installed demo without extracting anything;
# --fresh removes the demo's own install folder first (nothing else).
#
# --mac builds the macOS runner on GNUstep and an application bundle
# QuolvaneDemo.app around it, and runs the bundle: it installs into
# ~/Library/Application Support/Quolvane-QuolvaneDemo, the runtime as a JRE
# plug-in bundle, and starts the demo GU inside its own process. GNUstep
# needs a display: $DISPLAY when one answers, else a private Xvfb.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QV_DEMO_BUILD_DIR:-$here/build/demo}"

fresh=0
mac=0
while [ $# -gt 0 ]; do
  case "$1" in
    --fresh) fresh=1 ;;
    --mac) mac=1 ;;
    *) break ;;
  esac
  shift
done

bash "$here/scripts/install-deps.sh"

display_answers() {
  [ -n "${DISPLAY:-}" ] && command -v xdpyinfo > /dev/null && xdpyinfo > /dev/null 2>&1
}

home="$(getent passwd "$(id -u)" | cut -d: -f6)"
home="${home:-$HOME}"

if [ "$mac" = 1 ]; then
  what="the macOS runner (GNUstep)"
  runner_target=macrunner
  master="$home/Library/Application Support/Quolvane-QuolvaneDemo"
  # A Mac's home folder always has its Library; the runner makes only the
  # last level of the shared dir.
  mkdir -p "$home/Library"
else
  what="the runner"
  runner_target=runner
  master="$home/.Quolvane/Quolvane-QuolvaneDemo"
fi

echo "=== building $what and the demo packager in $build"
mkdir -p "$build"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "$(nproc)" --target "$runner_target" make_demo_package

echo "=== writing the demo package (the first time this compresses the runtime: half a minute)"
if [ "$mac" = 1 ]; then
  rm -rf "$build/demo/mac"
  mkdir -p "$build/demo/mac"
  "$build/bin/make_demo_package" --mac "$build/demo/mac" "$build/bin/macrunner"
  package="$build/demo/mac/QuolvaneDemo.app/Contents/MacOS/QuolvaneDemo"
else
  package="$build/demo/QuolvaneDemo-installer"
  "$build/bin/make_demo_package" "$package" "$build/bin/runner"
fi

if [ "$fresh" = 1 ] && [ -d "$master" ]; then
  echo "=== removing the previous demo install $master"
  rm -rf -- "$master"
fi

xvfb_pid=""
if display_answers; then
  echo "=== running the demo package on display $DISPLAY"
elif [ "$mac" = 1 ]; then
  for n in $(seq 70 99); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp > /dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do display_answers && break; sleep 0.1; done
    break
  done
  echo "=== no usable display: running the demo bundle on a private Xvfb ($DISPLAY)"
else
  echo "=== no usable display: running the demo package without a splash window"
  unset DISPLAY
fi
# The runner exits once the GU's JVM is started (the macOS runner once the GU
# it runs in-process has ended); reading its output to the end waits for the
# GU too, so the demo's lines are not cut off.
set +e
"$package" "$@" 2>&1 | cat
status="${PIPESTATUS[0]}"
set -e
if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2> /dev/null || true; fi
echo "=== runner exit status: $status; installed in $master"
ls "$master"
exit "$status"
