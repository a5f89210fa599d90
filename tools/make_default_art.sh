#!/bin/bash
# Draws the default theme, the advertisement picture and the default emoticon
# pack into share/quorvale with ImageMagick. Run from anywhere:
#   tools/make_default_art.sh [target folder]   (default: share/quorvale)
# The results are committed; run it again after changing a colour or a shape.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${1:-$ROOT/share/quorvale}
SKIN=$OUT/Skins/Default
EMO=$OUT/Emoticons/default
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

IM=convert
FONT=DejaVu-Sans
FONTB=DejaVu-Sans-Bold
mkdir -p "$SKIN" "$EMO"

# JPEG writer: 4:4:4 so small glyphs keep their colours, no metadata.
jpg() { "$IM" "$@" -strip -sampling-factor 1x1 -quality 92 -interlace none; }

# ---------------------------------------------------------------------------
# Emoticons: drawn four times larger, scaled down to 19 x 19, matted against
# the conversation background so the edges stay smooth on it.
# ---------------------------------------------------------------------------
MATTE='#F4F7FA'
INK='#3B2A06'
S=76                                      # drawing size (4 x 19)

face() { # face <out.png> [top colour] [bottom colour] [outline]
  local out=$1 c1=${2:-'#FFF7B0'} c2=${3:-'#F2B203'} ol=${4:-'#9A6A00'}
  "$IM" -size 110x110 radial-gradient:"$c1"-"$c2" -crop ${S}x${S}+24+24 +repage \
    \( -size ${S}x${S} xc:black -fill white -draw "circle 38,38 38,3" \) \
    -alpha off -compose CopyOpacity -composite -compose Over \
    -fill none -stroke "$ol" -strokewidth 3 -draw "circle 38,38 38,4" "$out"
}

blank() { "$IM" -size ${S}x${S} xc:none "$1"; }

# finish <in.png> <out.png>: 76 -> 19 pixels, half-transparent edges matted.
finish() {
  "$IM" "$1" -filter Lanczos -resize 19x19 "$WORK/small.png"
  "$IM" "$WORK/small.png" \( +clone -background "$MATTE" -flatten \) \
    \( "$WORK/small.png" -alpha extract -threshold 30% \) \
    -delete 0 -alpha off -compose CopyOpacity -composite "$2"
}

# gif <out.gif> <delay> <frame.png> [<delay> <frame.png> ...] (delays in 1/100 s)
gif() {
  local out=$1; shift
  local args=()
  while [ $# -gt 0 ]; do args+=(-delay "$1" "$2"); shift 2; done
  "$IM" -dispose Background "${args[@]}" -loop 0 -colors 64 "$out"
}

draw() { # draw <in.png> <out.png> <draw primitives...>
  local in=$1 out=$2; shift 2
  local args=()
  for d in "$@"; do args+=(-draw "$d"); done
  "$IM" "$in" "${args[@]}" "$out"
}

# A curved stroke as a filled band (open stroked paths get closed by this
# ImageMagick): band x0 y0 cx cy x1 y1 thickness
band() { echo "fill $INK stroke none path 'M $1,$2 Q $3,$4 $5,$6 L $5,$(($6 + $7)) Q $3,$(($4 + $7)) $1,$(($2 + $7)) Z'"; }
EYES_OPEN=("fill $INK stroke none ellipse 27,29 4,7 0,360" "fill $INK stroke none ellipse 49,29 4,7 0,360")
SMILE=$(band 20 42 38 64 56 42 4)
F=$WORK/face.png

emoticon_static() { # name draws...
  local name=$1; shift
  draw "$F" "$WORK/$name.png" "$@"
  finish "$WORK/$name.png" "$WORK/${name}_f.png"
  gif "$EMO/$name.gif" 0 "$WORK/${name}_f.png"
}

face "$F"

# :) smile
emoticon_static smile "${EYES_OPEN[@]}" "$SMILE"
# :( sad
FROWN=$(band 24 60 38 44 52 60 4)
emoticon_static sad "${EYES_OPEN[@]}" "$FROWN"
# :D grin
emoticon_static grin "${EYES_OPEN[@]}" \
  "fill #6B1D06 stroke $INK stroke-width 3 path 'M 18,42 L 58,42 Q 56,66 38,66 Q 20,66 18,42 Z'" \
  "fill white stroke none path 'M 21,44 L 55,44 L 54,50 L 22,50 Z'"
# :O surprised
emoticon_static surprised "fill white stroke $INK stroke-width 2 ellipse 27,28 6,8 0,360" \
  "fill white stroke $INK stroke-width 2 ellipse 49,28 6,8 0,360" \
  "fill $INK stroke none circle 27,30 27,34" "fill $INK stroke none circle 49,30 49,34" \
  "fill #6B1D06 stroke $INK stroke-width 3 ellipse 38,54 7,9 0,360"
# 8) cool
emoticon_static cool \
  "fill #1C2430 stroke none path 'M 12,24 L 64,24 L 62,30 Q 60,40 50,40 Q 42,40 40,31 L 36,31 Q 34,40 26,40 Q 16,40 14,30 Z'" \
  "fill #7C8CA0 stroke none path 'M 17,27 L 30,27 L 22,33 Z'" \
  "fill #7C8CA0 stroke none path 'M 44,27 L 57,27 L 49,33 Z'" "$SMILE"
# :@ angry (red face)
face "$WORK/angryface.png" '#FFC8A0' '#E0451B' '#8A2005'
draw "$WORK/angryface.png" "$WORK/angry.png" \
  "fill none stroke $INK stroke-width 4 line 18,20 33,27" "fill none stroke $INK stroke-width 4 line 58,20 43,27" \
  "fill $INK stroke none ellipse 28,34 4,5 0,360" "fill $INK stroke none ellipse 48,34 4,5 0,360" \
  "$FROWN"
finish "$WORK/angry.png" "$WORK/angry_f.png"
gif "$EMO/angry.gif" 0 "$WORK/angry_f.png"
# :S confused
emoticon_static confused "${EYES_OPEN[@]}" \
  "fill $INK stroke none path 'M 22,55 Q 29,45 36,54 Q 43,63 52,51 L 53,55 Q 43,67 36,58 Q 29,49 22,59 Z'"
# :| neutral
emoticon_static neutral "${EYES_OPEN[@]}" "fill none stroke $INK stroke-width 4 line 25,53 51,53"
# :* kiss
emoticon_static kiss "$(band 20 30 27 22 34 30 4)" \
  "fill $INK stroke none ellipse 49,29 4,7 0,360" \
  "fill #E0245E stroke #8E1036 stroke-width 2 path 'M 30,52 Q 34,45 38,50 Q 42,45 46,52 Q 42,60 38,58 Q 34,60 30,52 Z'"

# ;) wink: eyes open, then a wink
draw "$F" "$WORK/w1.png" "${EYES_OPEN[@]}" "$SMILE"
draw "$F" "$WORK/w2.png" "fill $INK stroke none ellipse 27,29 4,7 0,360" \
  "$(band 42 30 49 22 56 30 4)" \
  "$(band 18 40 36 64 58 38 4)"
finish "$WORK/w1.png" "$WORK/w1f.png"; finish "$WORK/w2.png" "$WORK/w2f.png"
gif "$EMO/wink.gif" 120 "$WORK/w1f.png" 70 "$WORK/w2f.png"

# :P tongue, wagging
for i in 1 2; do
  if [ $i = 1 ]; then TX=38; else TX=43; fi
  draw "$F" "$WORK/t$i.png" "${EYES_OPEN[@]}" \
    "fill #F06A8A stroke #A02A48 stroke-width 2 ellipse $TX,56 8,10 0,360" \
    "fill none stroke #A02A48 stroke-width 2 line $TX,48 $TX,58" \
    "fill none stroke $INK stroke-width 4 line 22,47 54,47"
  finish "$WORK/t$i.png" "$WORK/t${i}f.png"
done
gif "$EMO/tongue.gif" 30 "$WORK/t1f.png" 30 "$WORK/t2f.png"

# :'( cry: a tear runs down
for i in 1 2 3; do
  TY=$((34 + i * 8))
  draw "$F" "$WORK/c$i.png" "$(band 20 27 27 34 34 27 4)" \
    "$(band 42 27 49 34 56 27 4)" \
    "$FROWN" \
    "fill #3AA0F0 stroke #1060B0 stroke-width 2 path 'M 24,$((TY-8)) Q 30,$((TY+2)) 24,$((TY+5)) Q 18,$((TY+2)) 24,$((TY-8)) Z'"
  finish "$WORK/c$i.png" "$WORK/c${i}f.png"
done
gif "$EMO/cry.gif" 25 "$WORK/c1f.png" 25 "$WORK/c2f.png" 40 "$WORK/c3f.png"

# :$ blush: cheeks glow
for i in 1 2; do
  if [ $i = 1 ]; then CH='#F7A0A0'; else CH='#F26D7D'; fi
  draw "$F" "$WORK/b$i.png" "${EYES_OPEN[@]}" \
    "fill $CH stroke none ellipse 18,44 7,4 0,360" "fill $CH stroke none ellipse 58,44 7,4 0,360" \
    "$(band 29 49 38 58 47 49 4)"
  finish "$WORK/b$i.png" "$WORK/b${i}f.png"
done
gif "$EMO/blush.gif" 60 "$WORK/b1f.png" 60 "$WORK/b2f.png"

# |-) sleepy: closed eyes and a rising z
for i in 1 2 3; do
  ZY=$((30 - i * 7)); ZS=$((16 + i * 4))
  draw "$F" "$WORK/z$i.png" "fill none stroke $INK stroke-width 4 line 20,31 34,31" \
    "fill none stroke $INK stroke-width 4 line 42,31 56,31" \
    "fill $INK stroke none ellipse 38,53 5,4 0,360" \
    "fill #2F5D8F stroke none font $FONTB font-size $ZS text $((44 + i * 3)),$ZY 'z'"
  finish "$WORK/z$i.png" "$WORK/z${i}f.png"
done
gif "$EMO/sleepy.gif" 40 "$WORK/z1f.png" 40 "$WORK/z2f.png" 60 "$WORK/z3f.png"

# (L) heart, beating
HEART="path 'M 38,66 Q 8,44 10,26 Q 12,10 26,10 Q 35,10 38,20 Q 41,10 50,10 Q 64,10 66,26 Q 68,44 38,66 Z'"
blank "$WORK/hb.png"
draw "$WORK/hb.png" "$WORK/h1.png" "fill #E3173E stroke #8C0A22 stroke-width 3 $HEART" \
  "fill #FF9AAE stroke none ellipse 24,22 5,4 0,360"
"$IM" "$WORK/h1.png" -resize 86% -gravity center -background none -extent ${S}x${S} "$WORK/h2.png"
finish "$WORK/h1.png" "$WORK/h1f.png"; finish "$WORK/h2.png" "$WORK/h2f.png"
gif "$EMO/heart.gif" 45 "$WORK/h1f.png" 20 "$WORK/h2f.png"

# (U) broken heart
draw "$WORK/hb.png" "$WORK/bh.png" "fill #A8203C stroke #5E0A1C stroke-width 3 $HEART" \
  "stroke #F4F7FA stroke-width 5 line 38,20 32,32" "stroke #F4F7FA stroke-width 5 line 32,32 42,40" \
  "stroke #F4F7FA stroke-width 5 line 42,40 34,52" "stroke #F4F7FA stroke-width 5 line 34,52 38,62"
finish "$WORK/bh.png" "$WORK/bh_f.png"
gif "$EMO/brokenheart.gif" 0 "$WORK/bh_f.png"

# (*) star, twinkling
STAR="path 'M 38,4 L 47,28 L 73,29 L 52,45 L 60,71 L 38,56 L 16,71 L 24,45 L 3,29 L 29,28 Z'"
draw "$WORK/hb.png" "$WORK/s1.png" "fill #FFD21F stroke #B07A00 stroke-width 3 $STAR"
draw "$WORK/hb.png" "$WORK/s2.png" "fill #FFF08A stroke #C89400 stroke-width 3 $STAR" \
  "fill white stroke none circle 30,26 30,30"
finish "$WORK/s1.png" "$WORK/s1f.png"; finish "$WORK/s2.png" "$WORK/s2f.png"
gif "$EMO/star.gif" 60 "$WORK/s1f.png" 25 "$WORK/s2f.png"

# (F) flower
draw "$WORK/hb.png" "$WORK/fl.png" "fill none stroke #2E8B3C stroke-width 5 line 38,40 38,74" \
  "fill #3BAA4A stroke none ellipse 48,62 9,4 0,360" \
  "fill #F47FB0 stroke #B0386E stroke-width 2 circle 38,14 38,25" \
  "fill #F47FB0 stroke #B0386E stroke-width 2 circle 24,28 24,39" \
  "fill #F47FB0 stroke #B0386E stroke-width 2 circle 52,28 52,39" \
  "fill #F47FB0 stroke #B0386E stroke-width 2 circle 29,44 29,55" \
  "fill #F47FB0 stroke #B0386E stroke-width 2 circle 47,44 47,55" \
  "fill #FFD21F stroke #B07A00 stroke-width 2 circle 38,32 38,40"
finish "$WORK/fl.png" "$WORK/fl_f.png"
gif "$EMO/flower.gif" 0 "$WORK/fl_f.png"

# (C) coffee
draw "$WORK/hb.png" "$WORK/cf.png" \
  "fill none stroke #8A5A2B stroke-width 6 ellipse 58,48 9,10 0,360" \
  "fill #FFFFFF stroke #6B4A2A stroke-width 3 path 'M 12,30 L 60,30 L 56,66 Q 55,72 48,72 L 24,72 Q 17,72 16,66 Z'" \
  "fill #6B3E1A stroke none ellipse 36,31 23,4 0,360" \
  "fill #B8C4D0 stroke none path 'M 28,22 Q 22,14 28,6 L 31,6 Q 25,14 31,22 Z'" \
  "fill #B8C4D0 stroke none path 'M 42,22 Q 36,14 42,6 L 45,6 Q 39,14 45,22 Z'"
finish "$WORK/cf.png" "$WORK/cf_f.png"
gif "$EMO/coffee.gif" 0 "$WORK/cf_f.png"
