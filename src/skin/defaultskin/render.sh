#!/usr/bin/env bash
# Renders the default skin's pictures (art/*.svg) into the PNGs beside this script. The PNGs
# are committed, so building never needs rsvg-convert (Debian librsvg2-bin); run this after
# editing a source and commit both. The build zips the PNGs into the skin package.
set -euo pipefail
cd "$(dirname "$0")"
command -v rsvg-convert >/dev/null || { echo "render: rsvg-convert is missing" >&2; exit 1; }
for svg in art/*.svg; do
  name=$(basename "$svg" .svg)
  rsvg-convert --format=png "$svg" -o "$name.png"
done
echo "render: $(ls art/*.svg | wc -l) pictures written"
