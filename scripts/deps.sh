#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
# Sourced-free: run it directly; it is a no-op when everything is present.
#   deps.sh        what the build needs
#   deps.sh test   also Wine, for the Windows build's checks, and clang with its
#                  linker for the sanitizer builds (combine: deps.sh demo test)
#   deps.sh demo   also the real servers behind the stand-in names (scripts/run,
#                  the end-to-end tests) and the screenshot tools
#   deps.sh fuzz   also clang with its fuzzer runtime (scripts/fuzz; implied by test)
set -euo pipefail
PKGS=(cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl1-mesa-dev
      nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth fonts-noto-cjk
      g++-mingw-w64-x86-64-posix python3 curl)
if [[ " $* " == *" demo "* ]]; then
  # locales: the sources the end-to-end tests compile a gbk locale from.
  PKGS+=(apache2 apache2-utils libapache2-mod-php php-cli php-mysql mariadb-server
         mariadb-client locales x11-apps x11-utils imagemagick)
fi
# The fuzzers: Debian's clang package alone lacks the libFuzzer runtime. The
# test command's sanitizer builds use clang too, with its linker.
if [[ " $* " == *" fuzz "* ]] || [[ " $* " == *" test "* ]]; then
  PKGS+=(clang-14 libclang-rt-14-dev)
fi
if [[ " $* " == *" test "* ]]; then
  # xdotool and xclip drive and read the window under Wine from outside, as a
  # user's mouse, keyboard and clipboard would.
  PKGS+=(lld-14 xdotool xclip imagemagick)
fi
# Wine runs the Windows build's platform checks; its recommended packages are
# a desktop's worth of libraries the checks do not need.
LEAN=()
if [[ " $* " == *" test "* ]]; then
  LEAN+=(wine64)
fi
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
lean_missing=()
for p in "${LEAN[@]+"${LEAN[@]}"}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || lean_missing+=("$p")
done
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
if [ ${#missing[@]} -gt 0 ] || [ ${#lean_missing[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
if [ ${#lean_missing[@]} -gt 0 ]; then
  echo "Installing: ${lean_missing[*]}"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
    "${lean_missing[@]}"
fi
