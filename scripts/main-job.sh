#!/usr/bin/env bash
# Builds the runner and a demo package, then runs the package as an installer
# would be run: it installs into the per-user location of whoever runs it
# (~/.Quolvane/Quolvane-QuolvaneDemo) and starts the demo GU, which prints
# what it received. The splash shows on $DISPLAY when there is a display;
# without one the run is the same, only without a window.
#
#   scripts/main-job.sh [--fresh] [arguments for the package...]
#
# Running it again launches the installed demo without extracting anything;
# --fresh removes the demo's own install folder first (nothing else).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QV_DEMO_BUILD_DIR:-$here/build/demo}"

fresh=0
if [ "${1:-}" = "--fresh" ]; then
  fresh=1
  shift
fi

bash "$here/scripts/install-deps.sh"

echo "=== building the runner and the demo packager in $build"
mkdir -p "$build"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "$(nproc)" --target runner make_demo_package

echo "=== writing the demo package (the first time this compresses the runtime: half a minute)"
package="$build/demo/QuolvaneDemo-installer"
"$build/bin/make_demo_package" "$package" "$build/bin/runner"

home="$(getent passwd "$(id -u)" | cut -d: -f6)"
master="${home:-$HOME}/.Quolvane/Quolvane-QuolvaneDemo"
if [ "$fresh" = 1 ] && [ -d "$master" ]; then
  echo "=== removing the previous demo install $master"
  rm -rf -- "$master"
fi

if [ -n "${DISPLAY:-}" ] && command -v xdpyinfo > /dev/null && xdpyinfo > /dev/null 2>&1; then
  echo "=== running the demo package on display $DISPLAY"
else
  echo "=== no usable display: running the demo package without a splash window"
  unset DISPLAY
fi
# The runner exits once the GU's JVM is started; reading its output to the end
# waits for the GU too, so the demo's lines are not cut off.
set +e
"$package" "$@" 2>&1 | cat
status="${PIPESTATUS[0]}"
set -e
echo "=== runner exit status: $status; installed in $master"
ls "$master"
exit "$status"
