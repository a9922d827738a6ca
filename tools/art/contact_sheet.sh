#!/usr/bin/env bash
# Puts every picture of src/resources/images on one sheet, each on a faint checkerboard (so
# transparent parts show) with its file name and size, and writes the sheet at 1x and
# scaled 3x with nearest-neighbour (so single pixels can be judged). Developer tool; needs
# ImageMagick (Debian imagemagick) and the WenQuanYi Micro Hei font for the labels.
#   tools/art/contact_sheet.sh [output folder]     default build-art/
set -euo pipefail
cd "$(dirname "$0")/../.."
images=src/resources/images
out=${1:-build-art}
mkdir -p "$out"
command -v convert >/dev/null 2>&1 || { echo "contact_sheet: ImageMagick is missing" >&2; exit 1; }
font=$(fc-match -f '%{file}' 'WenQuanYi Micro Hei' 2>/dev/null || true)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One tile: the picture over a checkerboard of its own size, a caption below.
tile() {
  local name=$1 png="$images/$1.png" size
  size=$(identify -format '%w x %h' "$png")
  convert -size "$(identify -format '%wx%h' "$png")" tile:pattern:checkerboard \
      -fill '#FFFFFF' -colorize 88% "$png" -composite +repage \
      -bordercolor '#C9CED6' -border 1 \
      -background '#F4F5F7' -fill '#4D5762' ${font:+-font "$font"} -pointsize 11 \
      +size -gravity center label:"$name  ($size)" -append \
      -bordercolor '#F4F5F7' -border 8 "$work/$name.png"
}

# Rows group the pictures the way the windows use them.
rows=(
  "212 206"
  "213 208 209 210 211"
  "221 222 223 225"
  "232 217 224"
  "226 229 230"
  "icon128-16 icon128-32 icon128-48 icon128-64 icon128-128 icon128-256"
)
row_files=()
listed=" "
for i in "${!rows[@]}"; do
  tiles=()
  for name in ${rows[$i]}; do
    [[ -f "$images/$name.png" ]] || { echo "contact_sheet: $images/$name.png is missing" >&2; exit 1; }
    tile "$name"
    tiles+=("$work/$name.png")
    listed+="$name "
  done
  convert -background '#F4F5F7' -gravity north "${tiles[@]}" +append +repage "$work/row$i.png"
  row_files+=("$work/row$i.png")
done

# A picture nobody placed in a row still goes on the sheet, in a last row.
extra=()
for png in "$images"/*.png; do
  name=$(basename "$png" .png)
  [[ "$listed" == *" $name "* ]] && continue
  tile "$name"
  extra+=("$work/$name.png")
done
if [[ ${#extra[@]} -gt 0 ]]; then
  convert -background '#F4F5F7' -gravity north "${extra[@]}" +append +repage "$work/extra.png"
  row_files+=("$work/extra.png")
fi

convert -background '#F4F5F7' -gravity west "${row_files[@]}" -append +repage -depth 8 "$out/contact_sheet.png"
convert "$out/contact_sheet.png" -filter point -resize 300% "$out/contact_sheet_3x.png"
echo "contact_sheet: $out/contact_sheet.png and $out/contact_sheet_3x.png"
