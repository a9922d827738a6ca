#!/bin/sh
# How the Windows build starts its programs on this machine (its CMAKE_CROSSCOMPILING_EMULATOR,
# set by mingw-w64-x86_64.cmake): test discovery at build time and every test of ctest.
#
#   wine_emulator.sh PREFIX WINE PROGRAM [ARGUMENT...]
#
# Wine runs in PREFIX, a prefix of the build's own, never the user's ~/.wine: the tests leave
# simulated drives in its temporary folder, and tools/wine_test.sh, which runs them in the same
# prefix, gives it a removable drive for a while. The prefix is made on first use
# by one process while the others wait for it: Wine lets a second process start in a prefix
# that a first one is still filling, and a test would then find no temporary folder yet.
# Runs in other build folders have prefixes of their own, and runs in the same one share it
# and its server. The new prefix takes the font substitutes of wine_fonts.reg, so that the
# desktop program's Chinese texts are drawn.
set -eu
prefix=$1
wine=$2
shift 2
export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer at the first start
ready=$prefix/.kov-ready
if [ ! -e "$ready" ]; then
  mkdir -p "$prefix"
  (
    flock 9
    if [ ! -e "$ready" ]; then
      "$wine" wineboot -i </dev/null >/dev/null 2>&1 &&
        "$wine" regedit /S "$(dirname "$0")/wine_fonts.reg" </dev/null >/dev/null 2>&1 &&
        : >"$ready"
    fi
  ) 9>"$prefix/.kov-lock"
fi
exec "$wine" "$@"
