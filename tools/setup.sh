#!/usr/bin/env bash
# Installs every Debian package that building, running and testing kov-udisk needs.
# Idempotent: when everything is present it prints nothing and exits at once.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  libblkid-dev libudev-dev libsystemd-dev
  qt6-base-dev libpugixml-dev libzip-dev fonts-wqy-microhei
  fuse3 libfuse3-dev f3 e2fsprogs util-linux mount
  # The desktop user's way to a drive, and what its tests start (tools/daemons.sh): the system
  # bus, udevd, polkitd (pkcheck, pkttyagent) and the disk service (udisksd, udisksctl); useradd
  # makes their test user.
  dbus-daemon dbus-bin udev polkitd udisks2 passwd
  dosfstools exfatprogs
  xvfb xauth
  librsvg2-bin desktop-file-utils
  locales
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
# The capacity texts are tested under a decimal-comma locale as well.
test_locale="de_DE.UTF-8"
has_test_locale() { locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; }

[[ ${#missing[@]} -eq 0 ]] && has_test_locale && exit 0

sudo=""
if [[ $(id -u) -ne 0 ]]; then
  if command -v sudo >/dev/null 2>&1; then sudo="sudo"; elif [[ ${#missing[@]} -gt 0 ]]; then
    echo "setup: these packages are missing and you are not root: ${missing[*]}" >&2
    exit 1
  else
    # Only the tests need it; they skip their decimal-comma cases without it.
    echo "setup: the locale $test_locale is missing and you are not root to generate it" >&2
    exit 0
  fi
fi
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "setup: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq >/dev/null
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if ! has_test_locale; then
  echo "setup: generating the locale $test_locale" >&2
  # Listed in /etc/locale.gen, so that a later locale-gen keeps it.
  if ! grep -qx "$test_locale UTF-8" /etc/locale.gen 2>/dev/null; then
    echo "$test_locale UTF-8" | $sudo tee -a /etc/locale.gen >/dev/null
  fi
  $sudo locale-gen >/dev/null
fi
