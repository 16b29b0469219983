#!/bin/sh
# Renders every picture of docs/definitions.md from the definitions in
# docs/examples, with a fixed user and clock so that the pictures do not
# change from one run to the next.
#
#   docs/make-images.sh            uses build/tools/watermark/watermark
#   WATERMARK=/path/to/watermark docs/make-images.sh
#
# The small pictures that the definitions use (area.png, circles.png, ...)
# are in docs/examples; docs/examples/make-shapes.py writes them again.
set -eu

docs=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$docs")
wm=${WATERMARK:-$root/build/tools/watermark/watermark}
ex=$docs/examples
out=$docs/images

if [ ! -x "$wm" ]; then
  echo "make-images.sh: $wm not found; build it first:" >&2
  echo "  cmake -S . -B build && cmake --build build -j2 --target watermark_tool" >&2
  exit 2
fi
mkdir -p "$out"

fixed="--user ada --time 2024-03-01T10:30:00"

# shellcheck disable=SC2086  # $fixed is two options on purpose
{
  "$wm" render "$ex/first.ini" --size 640x360 --dpi 72 $fixed \
    --file bracket.pdf -o "$out/first.png"
  "$wm" render "$ex/anchors.ini" --size 640x360 --dpi 72 -o "$out/anchors.png"
  "$wm" render "$ex/image-offsets.ini" --size 640x360 --dpi 72 \
    -o "$out/image-offsets.png"
  "$wm" render "$ex/units.ini" --size 640x360 --dpi 96 \
    -o "$out/units-96dpi.png"
  "$wm" render "$ex/units.ini" --size 1280x720 --dpi 192 \
    -o "$out/units-192dpi.png"
  "$wm" render "$ex/units.ini" --size 960x360 --dpi 96 \
    -o "$out/units-wide.png"
  "$wm" render "$ex/isotropic.ini" --size 640x360 --dpi 96 \
    -o "$out/isotropic.png"
  "$wm" render "$ex/scripts.ini" --size 640x360 --dpi 96 \
    -o "$out/scripts.png"
  "$wm" render "$root/examples/confidential.ini" --size 960x540 --dpi 96 \
    $fixed --file bracket.pdf --guides -o "$out/guides.png"
  "$wm" render "$ex/variables.ini" --scene model --size 640x360 --dpi 72 \
    $fixed --units mm --component Bolt --root Bracket --path Bracket/Bolt \
    --property "Part Number=BR-1001" --property "Revision=C" \
    -o "$out/variables.png"
} >/dev/null

# Stamping: the two-page document before and after, each page drawn by
# pdftoppm (poppler-utils) and the two pages put side by side.
side_by_side() {  # OUT PDF: the PDF's pages, 40 dpi, in one picture
  pages=$(mktemp -d)
  pdftoppm -r 40 -png "$2" "$pages/page"
  convert "$pages"/page-*.png -background '#d0d0d0' -splice 12x12 \
    +append -gravity southeast -splice 12x12 "$1"
  rm -rf "$pages"
}
stamped=$(mktemp -d)
# shellcheck disable=SC2086
"$wm" stamp "$ex/stamp.ini" "$ex/document.pdf" -o "$stamped/document.pdf" \
  $fixed >/dev/null
side_by_side "$out/stamp-before.png" "$ex/document.pdf"
side_by_side "$out/stamp-after.png" "$stamped/document.pdf"
rm -rf "$stamped"

echo "pictures written to $out"
