#!/bin/sh
# Times `watermark render` of a definition with a large rotated grey text and
# a logo made translucent through KEST_WATERMARK_OVERRIDE_TRANSPARENCY, at
# 1920x1080 to PNG, against ImageMagick's `convert` drawing the same text and
# translucent logo onto the same page: whole process against whole process,
# in one hyperfine run. Prints both means and their ratio.
#
# Usage: bench/render_vs_convert.sh [path/to/watermark]
# (default: build-bench/tools/watermark/watermark, a Release build)
set -eu
cd "$(dirname "$0")/.."
command=${1:-build-bench/tools/watermark/watermark}
for tool in hyperfine convert python3; do
  command -v "$tool" >/dev/null || { echo "render_vs_convert: $tool is missing" >&2; exit 2; }
done
[ -x "$command" ] || { echo "render_vs_convert: $command is not built" >&2; exit 2; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The same picture both ways: CONFIDENTIAL in grey, bold, 120 pt at 96 dpi
# (160 pixels), turned 30 degrees, centred; the 256 x 256 logo at half
# opacity in the top right corner.
watermark_run="KEST_WATERMARK_OVERRIDE_TRANSPARENCY=0.5 $command render bench/data/render.ini --size 1920x1080 --dpi 96 -o $out/watermark.png"
convert_run="convert -size 1920x1080 xc:white -font Liberation-Sans-Bold -pointsize 160 \
  -fill 'rgb(128,128,128)' -gravity center -annotate -30x-30+0+0 CONFIDENTIAL \
  \\( examples/logo.png -resize 256x256 -channel A -evaluate multiply 0.5 +channel \\) \
  -gravity northeast -composite $out/convert.png"

hyperfine --warmup 3 --min-runs 30 --export-json "$out/times.json" \
  --command-name "watermark render" "$watermark_run" \
  --command-name "convert" "$convert_run"

python3 - "$out/times.json" <<'PY'
import json, sys
results = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
ours, theirs = results["watermark render"], results["convert"]
print(f"\nwatermark render  {ours * 1000:7.1f} ms")
print(f"convert           {theirs * 1000:7.1f} ms")
print(f"ratio (watermark / convert): {ours / theirs:.2f} (goal: at most 0.50)")
PY
