#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
# Sourced-free: run it directly; it is a no-op when everything is present.
#   deps.sh        what the build and the default test run need
#   deps.sh demo   also the real servers behind the stand-in names (scripts/run,
#                  the end-to-end tests) and the screenshot tools
set -euo pipefail
PKGS=(cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl1-mesa-dev
      nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth fonts-noto-cjk
      g++-mingw-w64-x86-64-posix python3 curl)
if [ "${1:-}" = "demo" ]; then
  PKGS+=(apache2 apache2-utils libapache2-mod-php php-cli php-mysql mariadb-server
         mariadb-client x11-apps x11-utils imagemagick)
fi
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
