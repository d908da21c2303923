#!/usr/bin/env bash
# Cross-builds platform/ and the core for 64-bit Windows with MinGW-w64, then
# runs the Windows platform checks under Wine when Wine is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${QX_WINDOWS_BUILD_DIR:-build-windows}
CXX=x86_64-w64-mingw32-g++-posix

if ! command -v "$CXX" >/dev/null; then
  echo "cross-windows: $CXX not found (package g++-mingw-w64-x86-64-posix; scripts/deps.sh installs it)" >&2
  exit 1
fi

# Only nlohmann itself goes on the MinGW include path, never all of /usr/include.
mkdir -p "$BUILD/third_party"
ln -sfn /usr/include/nlohmann "$BUILD/third_party/nlohmann"

# No optimisation: this build is checked and run, never shipped, and -O0
# keeps it within the CI budget.
cmake -S . -B "$BUILD" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE= \
  -DQX_CORE_ONLY=ON \
  -DQX_NLOHMANN_INCLUDE="$PWD/$BUILD/third_party" >/dev/null
cmake --build "$BUILD" --target qx_platform qx_flows platform_wine_test site_wine_test

WINE=""
for w in wine64 wine /usr/lib/wine/wine64; do
  if command -v "$w" >/dev/null 2>&1; then WINE=$(command -v "$w"); break; fi
done
if [ -z "$WINE" ]; then
  echo "cross-windows: Wine is not installed; the Windows build was compiled but not run."
  exit 0
fi

export WINEPREFIX="$PWD/$BUILD/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
echo "cross-windows: running the Windows platform checks under $WINE"
rc=0
timeout 240 "$WINE" "$BUILD/tests/wine/platform_wine_test.exe" || rc=$?
timeout 120 "$WINE" "$BUILD/tests/wine/site_wine_test.exe" || rc=$?
# Leave no wineserver behind for the next build step.
"$(dirname "$WINE")/wineserver" -k 2>/dev/null || wineserver -k 2>/dev/null || true
exit $rc
