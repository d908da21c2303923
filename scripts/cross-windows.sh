#!/usr/bin/env bash
# Cross-builds platform/, the core and qxctl.exe for 64-bit Windows with
# MinGW-w64, checks the programs' Windows resources, then runs the Windows
# platform checks and the qxctl.exe flow suite under Wine when Wine is installed.
#   scripts/cross-windows.sh [--build-only | --no-build]
#     --build-only  build and check the resources; run nothing under Wine
#     --no-build    only the runs under Wine, of what an earlier call built
# QX_WINDOWS_BUILD_DIR names the build folder (default build-windows); the
# window's build (scripts/windows-window.sh) makes the same programs, and the
# test command runs these checks on those.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_STEP=1
RUN_STEP=1
case "${1:-}" in
  --build-only) RUN_STEP=0 ;;
  --no-build) BUILD_STEP=0 ;;
  "") ;;
  *) echo "cross-windows: unknown option $1" >&2; exit 2 ;;
esac
BUILD=${QX_WINDOWS_BUILD_DIR:-build-windows}
# A relative folder is below the checkout; from here on the path is absolute.
case "$BUILD" in
  /*) ;;
  *) BUILD="$PWD/$BUILD" ;;
esac
CXX=x86_64-w64-mingw32-g++-posix

if ! command -v "$CXX" >/dev/null; then
  echo "cross-windows: $CXX not found (package g++-mingw-w64-x86-64-posix; scripts/deps.sh installs it)" >&2
  exit 1
fi

if [ "$BUILD_STEP" -eq 1 ]; then
  # Only nlohmann itself goes on the MinGW include path, never all of /usr/include.
  mkdir -p "$BUILD/third_party"
  ln -sfn /usr/include/nlohmann "$BUILD/third_party/nlohmann"

  # No optimisation: this build is checked and run, never shipped, and -O0
  # keeps it within the CI budget; for the same reason the libraries compile
  # as a few combined files.
  cmake -S . -B "$BUILD" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE= \
    -DQX_CORE_ONLY=ON \
    -DQX_UNITY_BUILD=ON \
    -DQX_NLOHMANN_INCLUDE="$BUILD/third_party" >/dev/null
  cmake --build "$BUILD" --target qx_platform qx_flows qxctl quorixrunner_resources \
    platform_wine_test site_wine_test winsim_windows

  # The resources as Windows will read them: qxctl.exe's from the linked program,
  # the window program's from its compiled object.
  RC_OBJ=$(find "$BUILD/CMakeFiles/quorixrunner_resources.dir" -name '*.rc.res' -o -name '*.rc.obj' -o -name '*.rc.o' | head -n 1)
  bash scripts/windows-resources.sh qxctl.exe "$BUILD/qxctl.exe" asInvoker
  bash scripts/windows-resources.sh QuorixRunner.rc "$RC_OBJ" requireAdministrator
fi
[ "$RUN_STEP" -eq 1 ] || exit 0

WINE=""
for w in wine64 wine /usr/lib/wine/wine64; do
  if command -v "$w" >/dev/null 2>&1; then WINE=$(command -v "$w"); break; fi
done
if [ -z "$WINE" ]; then
  echo "cross-windows: Wine is not installed; the Windows build was compiled but not run."
  exit 0
fi

export WINEPREFIX="$BUILD/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# A copy of a prefix made once per machine: making one costs about 12 s.
python3 tests/wine/wine_prefix.py "$WINE" "$WINEPREFIX"
echo "cross-windows: running the Windows platform checks under $WINE"
rc=0
timeout 240 "$WINE" "$BUILD/tests/wine/platform_wine_test.exe" || rc=$?
timeout 120 "$WINE" "$BUILD/tests/wine/site_wine_test.exe" || rc=$?
# The console checks need a terminal for Wine to make a console: script(1)
# gives them a pseudo-terminal; their verdict comes back in a file.
crc=0
rm -f "$BUILD/console_verdict.txt"
timeout 120 script -qec "\"$WINE\" \"$BUILD/tests/wine/platform_wine_test.exe\" --console \"$BUILD/console_verdict.txt\"" \
  /dev/null >/dev/null 2>&1 || crc=$?
if [ -f "$BUILD/console_verdict.txt" ]; then
  tr -d '\r' <"$BUILD/console_verdict.txt" | grep -v '^$'
else
  echo "cross-windows: the console checks left no verdict" >&2
  [ "$crc" -eq 0 ] && crc=1
fi
[ "$crc" -ne 0 ] && echo "cross-windows: the console checks failed ($crc)" >&2 && rc=$crc
# Leave no wineserver behind for the next build step.
"$(dirname "$WINE")/wineserver" -k 2>/dev/null || wineserver -k 2>/dev/null || true

# qxctl.exe's whole flows on Wine's service manager, in a prefix of their own
# (the suite kills that prefix's wineserver itself; the outer limit is a backstop).
echo "cross-windows: the qxctl.exe flow suite"
start=$(date +%s)
frc=0
timeout -k 20 600 python3 -u tests/wine/flow_suite.py --build "$BUILD" --wine "$WINE" || frc=$?
if [ "$frc" -eq 124 ] || [ "$frc" -eq 137 ]; then
  echo "cross-windows: the flow suite passed its 10-minute limit" >&2
  WINEPREFIX="$BUILD/wine-flows" "$(dirname "$WINE")/wineserver" -k 2>/dev/null || true
fi
echo "cross-windows: flow suite wall time $(( $(date +%s) - start )) s"
[ "$rc" -eq 0 ] && rc=$frc
exit $rc
