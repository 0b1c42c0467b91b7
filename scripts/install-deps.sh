#!/usr/bin/env bash
# Installs every Debian package the build, the demo and the tests need.
# Both README commands call this; it is quick when everything is present.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config git
  libtomcrypt-dev libtommath-dev libcurl4-openssl-dev libpng-dev zlib1g-dev libx11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  openjdk-17-jdk-headless
  lzma-alone
  xvfb xauth x11-apps x11-utils imagemagick
  python3 util-linux procps
  # The macOS runner, built and tested on GNUstep's Foundation and AppKit.
  gnustep-core-devel libgnustep-base-dev libgnustep-gui-dev gnustep-make gobjc++ gnustep-back0.29-cairo
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
