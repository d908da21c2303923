#!/usr/bin/env bash
# Takes a screenshot of the main window in each language and saves them as
# docs/mainwindow-zh_cn.png, docs/mainwindow-zh_tw.png and docs/mainwindow-en.png.
#
#   scripts/screenshots.sh [--stopped]
#
# Each language gets a demo installation of its own under /tmp/qx_shots/ (its
# language set in a seeded config.user.json, simulated servers, ports 8080 and
# 3307). The stack is started with qxctl first, so the window opens in its
# running state; --stopped leaves the services stopped. The window runs on a
# virtual display (Xvfb); the servers are stopped again at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
SRC=$(pwd)
BUILD="${QX_BUILD_DIR:-$SRC/build}"
SHOTS=/tmp/qx_shots
running=1
[ "${1:-}" = "--stopped" ] && running=0

bash scripts/deps.sh
# The capture tools (also in deps.sh's demo list, which brings the real servers too).
if ! command -v xwd >/dev/null || ! command -v convert >/dev/null ||
  ! command -v xwininfo >/dev/null; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq x11-apps x11-utils imagemagick
fi

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" --target QuorixRunner qxctl winsim

for n in $(seq 150 199); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { disp=":$n"; break; }
done
Xvfb "$disp" -screen 0 1024x768x24 -nolisten tcp >/tmp/qx_shots_xvfb.log 2>&1 &
xvfb_pid=$!
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  for state in "$SHOTS"/*/winsim/state; do
    [ -d "$state" ] && QX_WINSIM_STATE="$state" python3 tools/winsim/winsim_ctl.py stop-all \
      >/dev/null 2>&1 || true
  done
}
trap cleanup EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${disp#:}" ] && break; sleep 0.1; done

export PYTHONDONTWRITEBYTECODE=1 DISPLAY="$disp" QT_QPA_PLATFORM=xcb
unset QX_WINSIM_STATE QX_WINSIM_MODE
mkdir -p docs
for lang in zh_cn zh_tw en; do
  root="$SHOTS/shot_$lang"
  rm -rf "$root"
  mkdir -p "$SHOTS"
  python3 tools/winsim/make_install.py "$root" --mode sim --ports 8080 3307 \
    --program "$BUILD/QuorixRunner" --program "$BUILD/qxctl" \
    --user-config "{\"language\": \"$lang\"}" >/dev/null
  if [ "$running" = 1 ]; then
    (cd "$root" && PATH="$root/winsim/bin:$PATH" "$root/qxctl" start >/dev/null) ||
      echo "screenshots: the stack did not start for $lang; the window shows it stopped" >&2
  fi
  (cd "$root" && PATH="$root/winsim/bin:$PATH" exec "$root/QuorixRunner") \
    >"/tmp/qx_shots_$lang.log" 2>&1 &
  app_pid=$!
  # Start-up runs its checks and status queries first; wait for the window.
  for _ in $(seq 120); do
    DISPLAY="$disp" xwininfo -root -children 2>/dev/null | grep -q '集成运行环境\|整合執行環境\|Integrated Runtime' && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.5
  done
  sleep 2
  if ! kill -0 "$app_pid" 2>/dev/null; then
    echo "screenshots: the window ended early ($lang):" >&2
    cat "/tmp/qx_shots_$lang.log" >&2
    exit 1
  fi
  # No window manager: the window is the only thing on a black screen. (xwd,
  # because import reads Xvfb's root window as black.)
  xwd -display "$disp" -root -silent | convert xwd:- -trim +repage "docs/mainwindow-$lang.png"
  echo "docs/mainwindow-$lang.png"
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
  if [ -d "$root/winsim/state" ]; then
    QX_WINSIM_STATE="$root/winsim/state" python3 tools/winsim/winsim_ctl.py stop-all >/dev/null 2>&1 || true
  fi
done
