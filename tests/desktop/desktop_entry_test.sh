#!/usr/bin/env bash
# The program's menu entry and icon as `cmake --install` puts them, for a prefix and for a
# staged install (DESTDIR): a valid desktop entry with its Chinese name that starts the
# installed program, and the icon at every size of the hicolor theme.
#   desktop_entry_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d /tmp/kov-desktop-test-XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

if ! command -v desktop-file-validate >/dev/null 2>&1; then
  echo "SKIP: desktop-file-validate is missing (Debian desktop-file-utils; tools/setup.sh installs it)"
  exit 77
fi

# A PNG's width and height from its header.
png_size() {
  local bytes
  [[ $(od -An -c -j1 -N3 "$1" | tr -d ' ') == "PNG" ]] || { echo "not-a-png"; return; }
  bytes=($(od -An -tu1 -j16 -N8 "$1"))
  echo "$(( (bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3] ))x$(( (bytes[4] << 24) | (bytes[5] << 16) | (bytes[6] << 8) | bytes[7] ))"
}

check_tree() {  # check_tree ROOT PREFIX: the files under ROOT, naming the program under PREFIX
  local root=$1 prefix=$2 entry size png
  entry=$root/share/applications/kov-udisk.desktop
  [[ -f $entry ]] || fail "no desktop entry at $entry"
  desktop-file-validate "$entry" || fail "desktop-file-validate refuses $entry"
  grep -qx "Exec=$prefix/bin/kov-udisk" "$entry" || fail "the entry does not start $prefix/bin/kov-udisk"
  grep -qx "TryExec=$prefix/bin/kov-udisk" "$entry" || fail "no TryExec of the installed program"
  grep -qx 'Name\[zh_CN\]=KovU盘鉴定器' "$entry" || fail "no Chinese name"
  grep -qx 'Icon=kov-udisk' "$entry" || fail "no icon named kov-udisk"
  grep -qx 'Terminal=false' "$entry" || fail "the program would start in a terminal"
  grep -q '^Categories=.*System;' "$entry" || fail "no System category"
  ! grep -q '@KOV_BINDIR@' "$entry" || fail "the prefix was not filled in"
  for size in 16 32 48 64 128 256; do
    png=$root/share/icons/hicolor/${size}x${size}/apps/kov-udisk.png
    [[ -f $png ]] || fail "no ${size}x${size} icon"
    [[ $(png_size "$png") == "${size}x${size}" ]] || fail "$png is $(png_size "$png")"
  done
  grep -q '<svg' "$root/share/icons/hicolor/scalable/apps/kov-udisk.svg" || fail "no scalable icon"
}

cmake --install "$build" --component desktop --prefix "$work/prefix" >/dev/null
check_tree "$work/prefix" "$work/prefix"

# A package build stages the files under DESTDIR; the entry names where they will be.
DESTDIR=$work/stage cmake --install "$build" --component desktop --prefix /opt/kov-udisk >/dev/null
check_tree "$work/stage/opt/kov-udisk" /opt/kov-udisk
[[ ! -e /opt/kov-udisk/share/applications/kov-udisk.desktop ]] || fail "the staged install wrote outside DESTDIR"
echo "desktop entry and icons installed as expected"
