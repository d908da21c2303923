#!/usr/bin/env bash
# Checks the Windows resources of a program, or of a compiled resource object,
# as Windows will read them: the manifest (the requested level, Per-Monitor V2
# DPI awareness, common controls 6), the version fields of the project's
# version, and the icon.
#   scripts/windows-resources.sh NAME FILE LEVEL    (LEVEL: asInvoker, requireAdministrator)
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 3 ] || { echo "usage: scripts/windows-resources.sh NAME FILE LEVEL" >&2; exit 2; }
what=$1 file=$2 level=$3
VERSION=$(sed -n 's/^project(QuorixRunner VERSION \([0-9]*\.[0-9]*\.[0-9]*\).*/\1/p' CMakeLists.txt)
COMMAS=$(printf '%s' "$VERSION" | sed 's/\./, /g')
text=$(x86_64-w64-mingw32-windres -J coff -i "$file" -O rc)
# windres prints the manifest as C strings, split at its line ends and with
# quotes doubled; join them back into the plain text.
plain=$(printf '%s' "$text" | tr -d '\n' | sed -E 's/\\n" +"//g; s/" +"//g; s/""/"/g')
fail=0
for want in "level=\"$level\"" '>PerMonitorV2</dpiAwareness>' \
            'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' \
            "FILEVERSION $COMMAS, 0" "PRODUCTVERSION $COMMAS, 0" \
            "VALUE \"FileVersion\", \"$VERSION\"" "VALUE \"ProductVersion\", \"$VERSION\"" \
            'RT_GROUP_ICON'; do
  if ! printf '%s' "$plain" | grep -qF -- "$want"; then
    echo "windows-resources: $what: the resources lack: $want" >&2
    fail=1
  fi
done
[ "$fail" -eq 0 ] && echo "windows-resources: $what holds the manifest ($level) and version $VERSION"
exit $fail
