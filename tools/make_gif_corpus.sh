#!/usr/bin/env bash
# Makes the GIF corpus for bench/gif_bench in a folder (default build/gif-corpus; not committed):
# large picture-like files quantised to 256 colours (plain and interlaced), smaller ones of fewer
# colours, animations (plain and optimised by gifsicle), small icons and noise. Needs ImageMagick
# and gifsicle. Every file is made from fixed seeds, so runs are repeatable.
#   tools/make_gif_corpus.sh [FOLDER]
#   build/bench/bench/gif_bench decode FOLDER/*.gif
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/gif-corpus}
mkdir -p "$out"
im() { convert "$@"; }

# Picture-like: fractal plasma (smooth areas and detail, as photographs have), blurred a little.
im -seed 11 -size 1920x1080 plasma:fractal -blur 0x1 -colors 256 "$out/photo_1920x1080.gif"
im -seed 12 -size 1600x1200 plasma:fractal -blur 0x2 -colors 256 -interlace GIF "$out/photo_1600x1200_interlaced.gif"
im -seed 13 -size 1024x768 plasma:fractal -colors 256 -dither FloydSteinberg "$out/photo_1024x768_dithered.gif"
im -seed 14 -size 800x600 plasma:fractal -colors 16 "$out/photo_800x600_16colours.gif"
im -size 1024x1024 gradient:navy-orange -colors 64 "$out/gradient_1024_64colours.gif"
im -size 1200x900 pattern:checkerboard -colors 2 "$out/checker_1200x900_2colours.gif"

# Noise: no string repeats, the table fills and clears over and over.
im -seed 21 -size 512x512 xc:gray +noise Random -colors 256 "$out/noise_512.gif"
im -seed 22 -size 256x256 xc:gray +noise Random -colors 4 "$out/noise_256_4colours.gif"

# Animations: moving shapes over a plasma backdrop, full frames and gifsicle's optimised deltas.
frames=()
for i in $(seq 0 11); do
  f="$out/.frame_$i.gif"
  im -seed 31 -size 480x360 plasma:fractal -colors 128 \
     -fill red -draw "circle $((40 + i * 35)),180 $((60 + i * 35)),200" \
     -fill yellow -draw "rectangle 200,$((20 + i * 25)) 280,$((60 + i * 25))" "$f"
  frames+=("$f")
done
im -delay 8 -loop 0 "${frames[@]}" -layers Optimize "$out/anim_480x360_12.gif"
gifsicle --no-warnings -O3 --colors 256 -d 8 -l "${frames[@]}" -o "$out/anim_480x360_12_gifsicle.gif"
rm -f "${frames[@]}"
im -seed 32 -size 120x90 plasma:fractal -colors 64 \( +clone -roll +10+0 \) \( +clone -roll +10+0 \) \
   \( +clone -roll +10+0 \) -set delay 5 -loop 0 "$out/anim_120x90_small.gif"

# Icons: many tiny files are dominated by the per-file and per-frame overhead.
im -size 16x16 xc:none -fill blue -draw "circle 8,8 8,2" -colors 16 "$out/icon_16.gif"
im -seed 41 -size 32x32 plasma:fractal -colors 32 "$out/icon_32.gif"
im -size 48x48 xc:white -fill green -draw "rectangle 8,8 40,40" -transparent white "$out/icon_48_transparent.gif"
ls -l "$out"
