#!/usr/bin/env bash
# Renders the picture sources in src/resources/art into the PNGs in src/resources/images.
# The PNGs are committed, so building never needs this; run it after editing a source and
# commit both. Needs rsvg-convert (Debian librsvg2-bin) and the WenQuanYi Micro Hei font
# (fonts-wqy-microhei), both installed by tools/setup.sh.
#   tools/art/render.sh            render every picture
#   tools/art/render.sh 213 232    render only those ids (128 is the program icon)
set -euo pipefail
cd "$(dirname "$0")/../.."
art=src/resources/art
out=src/resources/images

if ! command -v rsvg-convert >/dev/null 2>&1; then
  echo "render: rsvg-convert is missing (Debian package librsvg2-bin)" >&2
  exit 1
fi

# The start button carries its label as text; without this font rsvg would set it in
# whatever font it finds, or in empty boxes.
if ! fc-list 'WenQuanYi Micro Hei' | grep -q .; then
  echo "render: the font WenQuanYi Micro Hei is missing (Debian package fonts-wqy-microhei)" >&2
  exit 1
fi

selected=("$@")
for id in "${selected[@]}"; do
  if [[ "$id" != 128 ]] && ! compgen -G "$art/$id-*.svg" >/dev/null; then
    echo "render: no source for picture $id in $art" >&2
    exit 1
  fi
done
# True when the id was asked for, or when nothing in particular was.
wanted() {
  [[ ${#selected[@]} -eq 0 ]] && return 0
  local w
  for w in "${selected[@]}"; do [[ "$w" == "$1" ]] && return 0; done
  return 1
}

rendered=0
for svg in "$art"/2[0-9][0-9]-*.svg; do
  name=$(basename "$svg")
  id=${name%%-*}
  wanted "$id" || continue
  # The SVG's own width and height are the picture's size; check_sizes.sh holds them to the
  # table in images/README.md.
  rsvg-convert --format=png "$svg" -o "$out/$id.png"
  rendered=$((rendered + 1))
done

if wanted 128; then
  for px in 48 64 128 256; do
    rsvg-convert --format=png -w "$px" -h "$px" "$art/128-program-icon.svg" -o "$out/icon128-$px.png"
  done
  # 16 and 32 px have drawings of their own, made for those grids.
  for px in 16 32; do
    rsvg-convert --format=png "$art/128-program-icon-$px.svg" -o "$out/icon128-$px.png"
  done
  rendered=$((rendered + 6))
fi

echo "render: $rendered PNG files written to $out"
