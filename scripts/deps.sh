#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
# Sourced-free: run it directly; it is a no-op when everything is present.
set -euo pipefail
PKGS=(cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev nlohmann-json3-dev
      libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth fonts-noto-cjk
      g++-mingw-w64-x86-64-posix)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
