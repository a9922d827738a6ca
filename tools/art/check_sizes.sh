#!/usr/bin/env bash
# Holds every PNG in src/resources/images to the table in its README.md: each row's file
# exists, is a PNG of the listed size, and a strip's width is its frame count times the frame
# width; every PNG in the folder has a row. The drawing code cuts pictures at fixed columns,
# so a picture of the wrong size draws wrong without any error. Needs only coreutils.
#   tools/art/check_sizes.sh [images folder]
set -euo pipefail
if [[ $# -gt 0 ]]; then dir=$(realpath "$1"); fi
cd "$(dirname "$0")/../.."
dir=${dir:-src/resources/images}
table="$dir/README.md"

[[ -f "$table" ]] || { echo "check_sizes: no table at $table" >&2; exit 1; }

# Width and height from the IHDR chunk, which a PNG must start with (bytes 16-23, big-endian).
png_size() {
  local sig
  sig=$(od -An -tx1 -N8 "$1" | tr -d ' \n')
  [[ "$sig" == 89504e470d0a1a0a ]] || return 1
  od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%d %d\n", (($1*256+$2)*256+$3)*256+$4, (($5*256+$6)*256+$7)*256+$8 }'
}

failures=0
fail() { echo "check_sizes: $*" >&2; failures=$((failures + 1)); }

declare -A listed=()
rows=0
# Rows look like: | id | file.png | W x H | N of FW x FH or 1 | ... |
while IFS='|' read -r _ id file size frames _; do
  file=$(echo "$file" | tr -d ' ')
  id=$(echo "$id" | tr -d ' ')
  [[ "$file" == *.png ]] || continue
  rows=$((rows + 1))
  listed[$file]=1
  read -r w x h <<<"$size"
  if [[ "$x" != x || ! "$w" =~ ^[0-9]+$ || ! "$h" =~ ^[0-9]+$ ]]; then
    fail "$file: size '$size' in the table is not 'W x H'"
    continue
  fi
  if [[ ! -f "$dir/$file" ]]; then
    fail "$file (id $id) is in the table but missing"
    continue
  fi
  if ! actual=$(png_size "$dir/$file"); then
    fail "$file is not a PNG file"
    continue
  fi
  [[ "$actual" == "$w $h" ]] || fail "$file is ${actual/ / x }, the table says $w x $h"
  read -r n of fw fx fh <<<"$frames"
  if [[ "$n" =~ ^[0-9]+$ && "$of" == of ]]; then
    if [[ "$fx" != x || "$fw" -le 0 || "$fh" -le 0 ]]; then
      fail "$file: frames '$frames' in the table are not 'N of W x H'"
    elif (( n * fw != w || fh != h )); then
      fail "$file: $n frames of $fw x $fh do not make $w x $h"
    fi
  elif [[ "$(echo "$frames" | tr -d ' ')" != 1 ]]; then
    fail "$file: frames '$frames' in the table are neither 1 nor 'N of W x H'"
  fi
done <"$table"

for png in "$dir"/*.png; do
  [[ -e "$png" ]] || continue
  name=$(basename "$png")
  [[ -n "${listed[$name]:-}" ]] || fail "$name has no row in $table"
done

(( rows > 0 )) || fail "the table in $table lists no PNG file"
if (( failures > 0 )); then
  echo "check_sizes: $failures problem(s)" >&2
  exit 1
fi
echo "check_sizes: $rows pictures match $table"
