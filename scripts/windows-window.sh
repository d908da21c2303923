#!/usr/bin/env bash
# The window program for Windows: cross-builds QuorixRunner.exe, qxctl.exe and
# the GUI tests with MinGW-w64 against the Qt that scripts/qt-mingw.sh builds
# (once per machine), and the checks and stand-ins of the runs under Wine
# (scripts/cross-windows.sh runs them on this build with
# QX_WINDOWS_BUILD_DIR=build-windows-window); gathers the release folder a
# Windows user copies into the program folder (and its zip with a SHA-256
# beside it), then runs the GUI tests and the window's flows under Wine on a
# virtual display.
#   scripts/windows-window.sh [--build-only [checks | window] | --no-build]
#     --build-only          build both parts, run nothing
#     --build-only checks   Qt's cache, the configuration, qxctl.exe and the
#                           checks and stand-ins of the runs under Wine
#     --build-only window   then the window, the GUI tests and the release folder
#     --no-build            only the runs under Wine, of what was built
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_STEP=1
RUN_STEP=1
PARTS="checks window"
case "${1:-}" in
  --build-only)
    RUN_STEP=0
    case "${2:-}" in
      checks|window) PARTS=$2 ;;
      "") ;;
      *) echo "windows-window: unknown part $2 (checks or window)" >&2; exit 2 ;;
    esac ;;
  --no-build) BUILD_STEP=0 ;;
  "") ;;
  *) echo "windows-window: unknown option $1" >&2; exit 2 ;;
esac
abs() { case "$1" in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
BUILD=$(abs "${QX_WINDOW_BUILD_DIR:-build-windows-window}")
# The stand-ins of the window's flows: this build's own, unless told otherwise.
STANDINS=$(abs "${QX_WINDOWS_BUILD_DIR:-$BUILD}")
VERSION=$(sed -n 's/^project(QuorixRunner VERSION \([0-9]*\.[0-9]*\.[0-9]*\).*/\1/p' CMakeLists.txt)
RELEASE_NAME="QuorixRunner-$VERSION-windows-x64"
RELEASE="$BUILD/release/$RELEASE_NAME"

if [ "$BUILD_STEP" -eq 1 ] && [[ " $PARTS " == *" checks "* ]]; then
  QT=$(bash scripts/qt-mingw.sh | tail -n 1)
  HOST_CMAKE_DIR=$(dirname "$(dirname "$(dpkg -L qt6-base-dev | grep '/cmake/Qt6/Qt6Config.cmake$' | head -n 1)")")
  mkdir -p "$BUILD/third_party"
  ln -sfn /usr/include/nlohmann "$BUILD/third_party/nlohmann"
  # Release flags: this build is what a user gets, at -O2 as Qt itself (-O3,
  # CMake's default, compiles slower for no gain a user would see).
  # The libraries compile as a few combined files, as in every build of the
  # test command.
  cmake -S . -B "$BUILD" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DQX_MINGW_SHARED_RUNTIME=ON -DQX_QT_MINGW_PREFIX="$QT" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$HOST_CMAKE_DIR" \
    -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" -DQX_UNITY_BUILD=ON \
    -DQX_NLOHMANN_INCLUDE="$BUILD/third_party" >/dev/null
  cmake --build "$BUILD" --target qxctl platform_wine_test site_wine_test winsim_windows
  bash scripts/windows-resources.sh qxctl.exe "$BUILD/qxctl.exe" asInvoker
fi
if [ "$BUILD_STEP" -eq 1 ] && [[ " $PARTS " == *" window "* ]]; then
  QT=$(bash scripts/qt-mingw.sh --path)
  [ -f "$BUILD/build.ninja" ] || { echo "windows-window: build the checks part first" >&2; exit 1; }
  cmake --build "$BUILD" --target QuorixRunner gui_tests
  bash scripts/windows-resources.sh QuorixRunner.exe "$BUILD/QuorixRunner.exe" requireAdministrator

  # ---- the release folder ----------------------------------------------------
  # What the program folder needs beside the stack's own folders: the two
  # programs, Qt's libraries and the plugins the window loads (the Windows
  # platform and its native style), the MinGW runtime, and runner/'s files that
  # come with the program (settings file, languages, configuration templates).
  rm -rf "$BUILD/release"
  mkdir -p "$RELEASE/platforms" "$RELEASE/styles" "$RELEASE/runner"
  cp "$BUILD/QuorixRunner.exe" "$BUILD/qxctl.exe" "$RELEASE/"
  for lib in Qt6Core Qt6Gui Qt6Widgets Qt6Network; do cp "$QT/bin/$lib.dll" "$RELEASE/"; done
  cp "$QT/plugins/platforms/qwindows.dll" "$RELEASE/platforms/"
  cp "$QT/plugins/styles/qwindowsvistastyle.dll" "$RELEASE/styles/"
  for dll in libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll; do
    found=$(x86_64-w64-mingw32-g++-posix -print-file-name="$dll")
    [ -f "$found" ] || { echo "windows-window: the MinGW runtime lacks $dll" >&2; exit 1; }
    cp "$found" "$RELEASE/"
  done
  cp runner/config.ini "$RELEASE/runner/"
  cp -r runner/languages runner/res "$RELEASE/runner/"
  find "$RELEASE" -name linux -type d -prune -exec rm -rf {} +
  x86_64-w64-mingw32-strip "$RELEASE"/*.exe "$RELEASE"/*.dll "$RELEASE"/*/*.dll
  # Every DLL the programs and plugins import is a system DLL or in the folder.
  missing=$(for f in "$RELEASE"/*.exe "$RELEASE"/*.dll "$RELEASE"/*/*.dll; do
              x86_64-w64-mingw32-objdump -p "$f" | sed -n 's/^\tDLL Name: //p'
            done | sort -u | while read -r dll; do
              [ -e "$RELEASE/$dll" ] && continue
              case "${dll,,}" in
                kernel32.dll|user32.dll|gdi32.dll|shell32.dll|ole32.dll|oleaut32.dll|advapi32.dll|\
                ws2_32.dll|bcrypt.dll|iphlpapi.dll|comdlg32.dll|winmm.dll|imm32.dll|uxtheme.dll|\
                dwmapi.dll|version.dll|netapi32.dll|userenv.dll|mpr.dll|wtsapi32.dll|shlwapi.dll|\
                d3d9.dll|d3d11.dll|dxgi.dll|dwrite.dll|d2d1.dll|setupapi.dll|secur32.dll|crypt32.dll|\
                dnsapi.dll|msvcrt.dll|comctl32.dll|uiautomationcore.dll|winspool.drv|shcore.dll|winhttp.dll|\
                authz.dll|api-ms-win-*) ;;
                *) echo "$dll" ;;
              esac
            done)
  if [ -n "$missing" ]; then
    echo "windows-window: the release folder lacks: $missing" >&2
    exit 1
  fi
  # The GUI tests run from their build folder with the release folder on the
  # search path; Qt's test library is theirs alone.
  cp "$QT/bin/Qt6Test.dll" "$BUILD/tests/"
  cp -r "$RELEASE/platforms" "$RELEASE/styles" "$BUILD/tests/"
  (cd "$BUILD/release" && python3 -m zipfile -c "$RELEASE_NAME.zip" "$RELEASE_NAME" &&
     sha256sum "$RELEASE_NAME.zip" >"$RELEASE_NAME.zip.sha256")
  echo "windows-window: release folder $RELEASE: $(du -sh "$RELEASE" | cut -f1)," \
       "$(find "$RELEASE" -type f | wc -l) files; zip $(du -h "$BUILD/release/$RELEASE_NAME.zip" | cut -f1)"
  (cd "$RELEASE" && find . -type f -not -path './runner/*' -printf '  %-40P %8s bytes\n' | sort)
fi
[ "$RUN_STEP" -eq 1 ] || exit 0

WINE=""
for w in wine64 wine /usr/lib/wine/wine64; do
  if command -v "$w" >/dev/null 2>&1; then WINE=$(command -v "$w"); break; fi
done
[ -n "$WINE" ] || { echo "windows-window: Wine is not installed (scripts/deps.sh test)" >&2; exit 1; }
# QX_WINE_ONLY=gui or window runs one of the two parts alone.
# The GUI tests alone take a prefix of their own, so the two parts may run at
# once.
ONLY=()
case "${QX_WINE_ONLY:-}" in
  gui) ONLY=(--only gui --prefix wine-gui) ;;
  window) ONLY=(--only window) ;;
  "") ;;
  *) echo "windows-window: QX_WINE_ONLY is gui or window" >&2; exit 2 ;;
esac
exec timeout -k 20 900 python3 -u tests/wine/window_suite.py --build "$BUILD" \
  --release "$RELEASE" --standins "$STANDINS" --wine "$WINE" "${ONLY[@]}"
