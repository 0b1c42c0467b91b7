#!/usr/bin/env bash
# Installs what the i386 build and its tests need, beside the amd64 set:
#   scripts/install-deps-i386.sh [DEPS_DIR]
# - the :i386 -dev packages through Debian multiarch (system-wide);
# - into DEPS_DIR (default build/i386-deps), what Debian has only as amd64
#   binaries or cannot co-install: GoogleTest built with -m32, a 32-bit JDK
#   and a 32-bit lzma_alone, unpacked from their i386 packages.
# Quick when everything is present. Never removes or downgrades a package.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="$(realpath -m "${1:-$here/build/i386-deps}")"

bash "$here/scripts/install-deps.sh"

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

packages=(
  g++-multilib
  libcurl4-openssl-dev:i386 libpng-dev:i386 zlib1g-dev:i386
  libtomcrypt-dev:i386 libtommath-dev:i386 libx11-dev:i386
  libstdc++6:i386  # for the unpacked JDK and lzma32 below
)

need_update=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "Adding the i386 architecture"
  $SUDO dpkg --add-architecture i386
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# The :i386 twin of a Multi-Arch: same package must have the amd64 version, so
# apt may upgrade amd64 packages to the archive's version. Anything that would
# remove or downgrade a package is refused instead.
check_plan() {
  local plan
  plan="$(apt-get install -s --no-remove --no-install-recommends "$@")"
  if grep -q '^Remv ' <<<"$plan"; then
    echo "Refusing: installing $* would remove packages:" >&2
    grep '^Remv ' <<<"$plan" >&2
    return 1
  fi
  local line old new
  while read -r line; do
    old="$(sed -E 's/^Inst [^ ]+ \[([^]]+)\].*/\1/' <<<"$line")"
    new="$(sed -E 's/^Inst [^ ]+ \[[^]]+\] \(([^ ]+).*/\1/' <<<"$line")"
    if dpkg --compare-versions "$new" lt "$old"; then
      echo "Refusing: installing $* would downgrade: $line" >&2
      return 1
    fi
  done < <(grep -E '^Inst [^ ]+ \[' <<<"$plan" || true)
}

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  need_update=1
fi
if [ "$need_update" -eq 1 ]; then
  $SUDO apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  check_plan "${missing[@]}"
  $SUDO apt-get install -y -qq --no-remove --no-install-recommends "${missing[@]}"
fi

mkdir -p "$deps"
rm -rf "$deps"/unpack.*  # left by an interrupted run

# Unpacks the named i386 packages into a fresh folder without registering them
# with dpkg: nothing of the system changes. Prints the folder.
unpack_debs() {
  local work
  work="$(mktemp -d "$deps/unpack.XXXXXX")"
  # Only the folder goes to standard output.
  (cd "$work" && apt-get download -qq "$@" >&2 2>/dev/null) || {
    $SUDO apt-get update -qq >&2
    (cd "$work" && apt-get download -qq "$@" >&2)
  }
  mkdir "$work/root"
  for deb in "$work"/*.deb; do
    dpkg-deb -x "$deb" "$work/root"
  done
  echo "$work"
}

# GoogleTest: Debian ships its sources; build them with the same toolchain
# (rebuilt when either changes).
gtest_version="$(dpkg-query -W -f='${Version}' libgtest-dev) $(sha256sum "$here/cmake/i386.cmake" | cut -c1-16)"
if [ "$(cat "$deps/gtest/.version" 2>/dev/null)" != "$gtest_version" ]; then
  echo "Building GoogleTest for i386 ($gtest_version)"
  rm -rf "$deps/gtest" "$deps/gtest-build"
  cmake -S /usr/src/googletest -B "$deps/gtest-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/i386.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DCMAKE_INSTALL_PREFIX="$deps/gtest" > "$deps/gtest-build.log" 2>&1 \
    || { cat "$deps/gtest-build.log"; exit 1; }
  cmake --build "$deps/gtest-build" >> "$deps/gtest-build.log" 2>&1 \
    && cmake --install "$deps/gtest-build" >> "$deps/gtest-build.log" 2>&1 \
    || { cat "$deps/gtest-build.log"; exit 1; }
  rm -rf "$deps/gtest-build" "$deps/gtest-build.log"
  echo "$gtest_version" > "$deps/gtest/.version"
fi

# 32-bit JDK, unpacked privately: installed through dpkg it would upgrade the
# amd64 JDK in the same step (Multi-Arch: same, and the archive holds only its
# newest version) and could take over the java and javac alternatives that
# the amd64 builds find on PATH.
if ! "$deps/jdk/bin/java" -version > /dev/null 2>&1; then
  echo "Unpacking the i386 JDK"
  rm -rf "$deps/jdk"
  work="$(unpack_debs openjdk-17-jre-headless:i386 openjdk-17-jdk-headless:i386)"
  root="$work/root"
  # Configuration lives in /etc of the package: copy it over the links.
  find "$root" -type l -lname '/*' -printf '%p\t%l\n' | while IFS=$'\t' read -r link target; do
    if [ -e "$root$target" ]; then
      cp --remove-destination "$root$target" "$link"
    fi
  done
  mv "$root/usr/lib/jvm/java-17-openjdk-i386" "$deps/jdk"
  rm -rf "$work"
  "$deps/jdk/bin/java" -version
fi

# 32-bit LZMA tool, the "lzma32" a real i386 package carries.
if [ ! -x "$deps/lzma32" ]; then
  echo "Unpacking the i386 lzma_alone"
  work="$(unpack_debs lzma-alone:i386)"
  install -m 0755 "$work/root/usr/bin/lzma_alone" "$work/lzma32"
  mv "$work/lzma32" "$deps/lzma32"
  rm -rf "$work"
fi
