#!/usr/bin/env bash
# Builds Qt 6 for 64-bit Windows (MinGW-w64) from Debian's own qt6-base source
# package, the same version as the host Qt whose tools (moc, rcc, uic) the
# cross build uses, and installs it into a cache folder keyed by the version
# and the options below. A later call finds the cache and does nothing.
#   scripts/qt-mingw.sh            build when the cache is missing; print its folder last
#   scripts/qt-mingw.sh --path     print the cache folder (whether it exists or not)
# QX_QT_MINGW_CACHE overrides the cache's parent folder (default: ~/.cache/quorix).
# The first build costs about an hour of processor time (half an hour on two
# free cores); the cache holds about 80 MB.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

HOST_VERSION=$(dpkg-query -W -f='${source:Version}' qt6-base-dev 2>/dev/null || true)
if [ -z "$HOST_VERSION" ]; then
  echo "qt-mingw: the host Qt (qt6-base-dev) is not installed; scripts/deps.sh installs it" >&2
  exit 1
fi
UPSTREAM=${HOST_VERSION%%+*}   # 6.4.2+dfsg-10 -> 6.4.2
UPSTREAM=${UPSTREAM%%-*}

# What the build leaves out, and why:
# - SQL, D-Bus, print support, tests, examples: the window uses none of them;
# - OpenGL, also dynamic GL: the widgets draw with the raster engine, and 6.4.2's
#   Windows platform plugin does not compile with dynamic GL alone switched off;
# - tablet events: the dfsg source drops the Wintab header they need;
# - the Direct2D platform plugin: it compiles the Windows one a second time.
# Shared libraries keep the LGPL's terms simple. The bundled copies of zlib,
# PCRE2, HarfBuzz, FreeType, libpng, double-conversion and md4c are used, as
# the MinGW root holds none of them.
OPTIONS=(
  -DBUILD_SHARED_LIBS=ON
  -DCMAKE_BUILD_TYPE=Release
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
  -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF
  -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=OFF
  -DFEATURE_vulkan=OFF -DFEATURE_openssl=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
  -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_textmarkdownreader=OFF
  -DFEATURE_sql_sqlite=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
)
# One mend to the source: 6.4.2 builds the DirectWrite font database into
# Gui only with Direct2D, while the Windows platform plugin asks for it
# whenever DirectWrite 3 is there; without Direct2D the plugin would not link.
# It takes the GDI font database instead, as with Direct2D off it must.
PATCH_DWRITE='s/^#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/'
KEY=$(printf '%s\n' "$HOST_VERSION" "${OPTIONS[@]}" "$PATCH_DWRITE" "$(sha256sum cmake/mingw-w64-qt.cmake)" |
      sha256sum | cut -c1-12)
CACHE_PARENT=${QX_QT_MINGW_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorix}
PREFIX="$CACHE_PARENT/qt-$UPSTREAM-mingw-$KEY"

if [ "${1:-}" = "--path" ]; then
  echo "$PREFIX"
  exit 0
fi
if [ -f "$PREFIX/.complete" ]; then
  echo "$PREFIX"
  exit 0
fi

for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres cmake ninja apt-get; do
  command -v "$tool" >/dev/null || { echo "qt-mingw: $tool not found (scripts/deps.sh installs it)" >&2; exit 1; }
done

WORK="$CACHE_PARENT/qt-$UPSTREAM-mingw-$KEY.work"
rm -rf "$WORK"
mkdir -p "$WORK"
echo "qt-mingw: no Qt for MinGW in $PREFIX: building it from Debian's qt6-base $HOST_VERSION" \
     "(about 30 minutes on two free cores, once per machine)" >&2

# ---- the source, from the registry the machine already uses ----------------
# A private apt configuration: the machine's own Debian entries, as source
# entries; nothing is added to the machine's configuration.
APT="$WORK/apt"
mkdir -p "$APT/lists/partial" "$APT/cache/archives/partial" "$APT/sources.list.d"
: >"$APT/sources.list"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -n 's/^deb \(.*debian.* bookworm .*main.*\)$/deb-src \1/p' "$f" >>"$APT/sources.list"
done
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  # deb822: each stanza that serves bookworm, now for sources too.
  awk 'BEGIN { RS = ""; ORS = "\n\n" }
       /Suites:[^\n]*bookworm([ \n]|$)/ && /Types:[^\n]*deb/ {
         sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" \
    >"$APT/sources.list.d/$(basename "$f")"
done
if ! grep -qs 'deb-src' "$APT/sources.list" "$APT"/sources.list.d/*; then
  echo "qt-mingw: the machine's apt configuration has no Debian bookworm entry to take sources from" >&2
  exit 1
fi
APTOPT=(-o Dir::Etc::SourceList="$APT/sources.list" -o Dir::Etc::SourceParts="$APT/sources.list.d"
        -o Dir::State::Lists="$APT/lists" -o Dir::Cache="$APT/cache"
        -o APT::Sandbox::User=root -o Debug::NoLocking=1)
apt-get "${APTOPT[@]}" -qq update
SRC="$WORK/src"
mkdir -p "$SRC"
(cd "$SRC" && apt-get "${APTOPT[@]}" -qq source --download-only "qt6-base=$HOST_VERSION")
DSC=$(ls "$SRC"/qt6-base_*.dsc)

# apt checked the .dsc against the signed index; the tarballs are checked
# against the .dsc here.
awk '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 } on && NF == 3 { print $1 "  " $3 }' \
  "$DSC" >"$WORK/sha256"
[ -s "$WORK/sha256" ] || { echo "qt-mingw: $DSC lists no SHA-256 checksums" >&2; exit 1; }
(cd "$SRC" && sha256sum --quiet -c "$WORK/sha256") ||
  { echo "qt-mingw: the downloaded source does not match $DSC" >&2; exit 1; }
echo "qt-mingw: source verified against $(basename "$DSC")" >&2
ORIG=$(ls "$SRC"/qt6-base_*.orig.tar.*)
tar -xf "$ORIG" -C "$SRC"
QTSRC=$(find "$SRC" -mindepth 1 -maxdepth 1 -type d -name 'qtbase*' | head -n 1)
[ -n "$QTSRC" ] || { echo "qt-mingw: no qtbase folder in $ORIG" >&2; exit 1; }
PLUGIN_SRC="$QTSRC/src/plugins/platforms/windows/qwindowsintegration.cpp"
sed -i "$PATCH_DWRITE" "$PLUGIN_SRC"
[ "$(grep -c '^#if QT_CONFIG(directwrite3) && QT_CONFIG(direct2d)$' "$PLUGIN_SRC")" -eq 2 ] ||
  { echo "qt-mingw: the DirectWrite mend no longer applies to $PLUGIN_SRC" >&2; exit 1; }

# ---- configure, build, install ----------------------------------------------
HOST_CMAKE_DIR=$(dirname "$(dirname "$(dpkg -L qt6-base-dev | grep '/cmake/Qt6/Qt6Config.cmake$' | head -n 1)")")
cmake -S "$QTSRC" -B "$WORK/build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-qt.cmake" \
  -DCMAKE_INSTALL_PREFIX="$PREFIX" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$HOST_CMAKE_DIR" \
  "${OPTIONS[@]}" >"$WORK/configure.log" 2>&1 ||
  { tail -n 40 "$WORK/configure.log" >&2; echo "qt-mingw: configure failed ($WORK/configure.log)" >&2; exit 1; }
echo "qt-mingw: configured; building" >&2
start=$SECONDS
cmake --build "$WORK/build" -j "$(nproc)" >"$WORK/build.log" 2>&1 ||
  { grep -m 20 -B 2 -A 8 'error' "$WORK/build.log" >&2 || tail -n 40 "$WORK/build.log" >&2
    echo "qt-mingw: build failed ($WORK/build.log)" >&2; exit 1; }
rm -rf "$PREFIX"
cmake --install "$WORK/build" >"$WORK/install.log" 2>&1
printf '%s\n' "$HOST_VERSION" "${OPTIONS[@]}" >"$PREFIX/.options"
touch "$PREFIX/.complete"
echo "qt-mingw: built in $((SECONDS - start)) s; installed $(du -sh "$PREFIX" | cut -f1) into $PREFIX" >&2
rm -rf "$WORK"
echo "$PREFIX"
