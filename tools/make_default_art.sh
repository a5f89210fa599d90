#!/bin/bash
# Draws the default theme, the advertisement picture and the default emoticon
# pack into share/quorvale, and the program's icon into share/icons, with
# ImageMagick. Run from anywhere:
#   tools/make_default_art.sh [target folder] [icon folder]
#   (defaults: share/quorvale and share/icons)
# The results are committed; run it again after changing a colour or a shape.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${1:-$ROOT/share/quorvale}
ICONS=${2:-$ROOT/share/icons}
SKIN=$OUT/Skins/Default
EMO=$OUT/Emoticons/default
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

IM=convert
FONT=DejaVu-Sans
FONTB=DejaVu-Sans-Bold
mkdir -p "$SKIN" "$EMO"

# JPEG writer: 4:4:4 so small glyphs keep their colours, no metadata.
jpg() { "$IM" "$1" -strip -sampling-factor 1x1 -quality 92 -interlace none "$2"; }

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
  "$IM" -dispose Background "${args[@]}" -loop 0 -colors 64 -strip "$out"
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
gif "$EMO/wink.gif" 70 "$WORK/w2f.png" 120 "$WORK/w1f.png"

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

# ---------------------------------------------------------------------------
# The "Default" theme: calm steel-blue chrome, a navy contact list with cream
# group headers (the list's label colours are light, the group captions dark).
# ---------------------------------------------------------------------------
BORDER='#7F97B0'    # outer window edge
HILITE='#F7FAFD'    # top highlight line
BAND='#DCE6F0'      # title bars, flat so buttons match wherever they sit
FRAME='#C9D7E5'     # window background around the desktop
STRIP='#E6EDF4'     # navigation and contact-list tool strips
STRIPLINE='#B4C4D5'
GLYPH='#465D74'     # icon ink on the light strips
ACCENT1='#6B95C0'   # hover chip, top
ACCENT2='#3F6C9A'   # hover chip, bottom
NAVY='#1E3350'      # contact list background
GUTTER='#1A2C45'    # status picture column of a contact item
FACE='#F0F0F0'      # assumed colour of plain panels behind free-standing chips

# Glyphs are drawn in a 96 x 96 design square (transparent), coloured by $1.
glyph() { # glyph <name> <colour> <out.png> [separator colour]
  local c=$2 w=${4:-white}
  local d=()
  case $1 in
    minimize) d=("fill $c rectangle 22,60 74,72") ;;
    maximize) d=("fill none stroke $c stroke-width 8 rectangle 24,26 72,70" "fill $c rectangle 20,22 76,36") ;;
    close)    d=("stroke $c stroke-width 12 stroke-linecap round line 28,28 68,68"
                 "stroke $c stroke-width 12 stroke-linecap round line 68,28 28,68") ;;
    person)   d=("fill $c circle 48,30 48,12" "fill $c path 'M 16,90 Q 16,50 48,50 Q 80,50 80,90 Z'") ;;
    contacts) d=("fill $c circle 62,28 62,12" "fill $c path 'M 36,84 Q 38,48 62,48 Q 86,48 88,84 Z'"
                 "fill $w circle 36,36 36,16" "fill $c circle 36,36 36,20"
                 "fill $w path 'M 4,92 Q 4,54 36,54 Q 68,54 68,92 Z'" "fill $c path 'M 8,90 Q 8,58 36,58 Q 64,58 64,90 Z'") ;;
    irc)      d=("fill $c roundrectangle 6,10 90,70 18,18" "fill $c polygon 22,66 20,88 44,68"
                 "fill $w font $FONTB font-size 52 text 30,60 '#'") ;;
    addcontact) d=("fill $c circle 40,30 40,12" "fill $c path 'M 8,90 Q 8,50 40,50 Q 72,50 72,90 Z'"
                 "fill $w circle 72,70 72,44" "fill #3A9A4A circle 72,70 72,48"
                 "fill $w rectangle 68,56 76,84" "fill $w rectangle 58,66 86,74") ;;
    addgroup) d=("fill $c path 'M 6,24 L 34,24 L 42,32 L 82,32 L 82,80 L 6,80 Z'"
                 "fill $w circle 72,70 72,44" "fill #3A9A4A circle 72,70 72,48"
                 "fill $w rectangle 68,56 76,84" "fill $w rectangle 58,66 86,74") ;;
    sendfile) d=("fill $c path 'M 18,6 L 60,6 L 80,26 L 80,90 L 18,90 Z'" "fill $w path 'M 58,8 L 78,28 L 58,28 Z'"
                 "fill $w polygon 49,36 31,58 42,58 42,78 56,78 56,58 67,58") ;;
    voice)    d=("fill $c roundrectangle 34,4 62,56 14,14"
                 "fill $c path 'M 20,40 L 28,40 Q 28,66 48,66 Q 68,66 68,40 L 76,40 Q 76,74 52,75 L 44,75 Q 20,74 20,40 Z'"
                 "fill $c rectangle 44,72 52,86" "fill $c roundrectangle 28,84 68,92 4,4") ;;
    conference) d=("fill $c circle 48,22 48,8" "fill $c path 'M 26,62 Q 26,34 48,34 Q 70,34 70,62 Z'"
                 "fill $w circle 22,46 22,28" "fill $c circle 22,46 22,32"
                 "fill $w circle 74,46 74,28" "fill $c circle 74,46 74,32"
                 "fill $w path 'M -4,94 Q -4,58 22,58 Q 48,58 48,94 Z'" "fill $c path 'M 0,92 Q 0,62 22,62 Q 44,62 44,92 Z'"
                 "fill $w path 'M 48,94 Q 48,58 74,58 Q 100,58 100,94 Z'" "fill $c path 'M 52,92 Q 52,62 74,62 Q 96,62 96,92 Z'") ;;
    buzz)     d=("fill #F4B400 stroke #A86A00 stroke-width 4 polygon 58,4 18,54 44,54 34,92 80,36 52,36 66,4") ;;
    smiley)   d=("fill #FFD633 stroke #A87800 stroke-width 5 circle 48,48 48,8"
                 "fill #3B2A06 ellipse 34,38 5,9 0,360" "fill #3B2A06 ellipse 62,38 5,9 0,360"
                 "fill #3B2A06 path 'M 26,56 Q 48,82 70,56 L 70,62 Q 48,90 26,62 Z'") ;;
    arrow)    d=("fill $c polygon 16,40 52,40 52,20 84,48 52,76 52,56 16,56") ;;
  esac
  local args=()
  for x in "${d[@]}"; do args+=(-draw "$x"); done
  "$IM" -size 96x96 xc:none "${args[@]}" "$3"
}

# button <out.jpg> <w> <h> <background> <glyph> <glyph colour> <glyph size> [chip top chip bottom chip border]
# (the glyph's inner separations take the background, or the chip's bottom colour)
# Draws at four times the size and scales down; the chip is a rounded
# rectangle behind the glyph (hover pictures, tool buttons).
button() {
  local out=$1 w=$2 h=$3 bg=$4 g=$5 gc=$6 gs=$7 c1=${8:-} c2=${9:-} cb=${10:-}
  local W=$((w * 4)) H=$((h * 4)) G=$((gs * 4))
  "$IM" -size ${W}x${H} xc:"$bg" "$WORK/btn.png"
  if [ -n "$c1" ]; then
    "$IM" -size ${W}x${H} gradient:"$c1"-"$c2" \
      \( -size ${W}x${H} xc:black -fill white -draw "roundrectangle 2,2 $((W - 3)),$((H - 3)) 14,14" \) \
      -alpha off -compose CopyOpacity -composite "$WORK/chip.png"
    "$IM" "$WORK/btn.png" "$WORK/chip.png" -composite \
      -fill none -stroke "$cb" -strokewidth 4 -draw "roundrectangle 2,2 $((W - 3)),$((H - 3)) 14,14" "$WORK/btn.png"
  fi
  glyph "$g" "$gc" "$WORK/glyph.png" "${c2:-$bg}"
  "$IM" "$WORK/btn.png" \( "$WORK/glyph.png" -resize ${G}x${G} \) -gravity center -composite \
    -filter Lanczos -resize ${w}x${h}\! "$WORK/btn_final.png"
  jpg "$WORK/btn_final.png" "$out"
}

# vband <out.jpg> <w> <h> <row spec...>: a picture that is uniform across and
# made of horizontal rows; each spec is "<rows> <colour>" or "<rows> <from>-<to>".
vband() {
  local out=$1 w=$2 h=$3; shift 3
  local parts=()
  for spec in "$@"; do
    local n=${spec%% *} c=${spec#* }
    if [[ $c == *-* ]]; then parts+=(\( -size ${w}x$n gradient:"$c" \))
    else parts+=(\( -size ${w}x$n xc:"$c" \)); fi
  done
  "$IM" "${parts[@]}" -append "$WORK/vband.png"
  jpg "$WORK/vband.png" "$out"
}
# hband: the same across (columns from left to right), uniform downwards.
hband() {
  local out=$1 w=$2 h=$3; shift 3
  local parts=()
  for spec in "$@"; do
    local n=${spec%% *} c=${spec#* }
    if [[ $c == *-* ]]; then parts+=(\( -size ${h}x$n gradient:"$c" -rotate 90 \))
    else parts+=(\( -size ${n}x$h xc:"$c" \)); fi
  done
  "$IM" "${parts[@]}" +append "$WORK/hband.png"
  jpg "$WORK/hband.png" "$out"
}

# --- main window chrome ---------------------------------------------------
vband "$SKIN/title.jpg" 64 44 "1 $BORDER" "1 $HILITE" "2 $HILITE-$BAND" "32 $BAND" "8 $BAND-$FRAME"
hband "$SKIN/side_left.jpg" 5 64 "1 $BORDER" "1 #DCE6EF" "3 $FRAME"
hband "$SKIN/side_right.jpg" 5 64 "3 $FRAME" "1 #B9C9D9" "1 $BORDER"
vband "$SKIN/footer.jpg" 64 25 "22 $FRAME" "2 $FRAME-#B6C6D6" "1 $BORDER"

for b in minimize maximize close; do
  button "$SKIN/${b}.jpg" 26 22 "$BAND" "$b" "$GLYPH" 13
done
button "$SKIN/minimize_on.jpg" 26 22 "$BAND" minimize white 13 "$ACCENT1" "$ACCENT2" '#2F5578'
button "$SKIN/maximize_on.jpg" 26 22 "$BAND" maximize white 13 "$ACCENT1" "$ACCENT2" '#2F5578'
button "$SKIN/close_on.jpg" 26 22 "$BAND" close white 13 '#E8776F' '#C0392B' '#8E2A20'

# The menu button doubles as the logo: a blue speech bubble with a Q.
"$IM" -size 112x112 gradient:'#7FA8D4'-'#2F5D8F' \( -size 112x112 xc:black -fill white \
     -draw "circle 56,50 56,8" -draw "polygon 22,80 14,106 52,86" \) -alpha off -compose CopyOpacity -composite \
  -compose Over -fill none -stroke '#24496F' -strokewidth 3 -draw "circle 56,50 56,9" \
  -stroke none -fill white -font "$FONTB" -pointsize 58 -gravity center -annotate +0-8 'Q' "$WORK/bubble.png"
"$IM" -size 112x112 xc:"$BAND" "$WORK/bubble.png" -composite -filter Lanczos -resize 28x28 "$WORK/menu.png"
jpg "$WORK/menu.png" "$SKIN/menu.jpg"

# --- navigation strip -------------------------------------------------------
vband "$SKIN/navbar.jpg" 8 32 "31 $STRIP" "1 $STRIPLINE"
for side in left right; do
  if [ $side = left ]; then P="polygon 44,64 84,36 84,92"; else P="polygon 100,64 60,36 60,92"; fi
  "$IM" -size 144x128 xc:"$STRIP" -fill "$GLYPH" -draw "$P" -fill "$STRIPLINE" -draw "rectangle 0,124 143,127" \
    -filter Lanczos -resize 18x32\! "$WORK/nav.png"
  jpg "$WORK/nav.png" "$SKIN/nav_$side.jpg"
done
button "$SKIN/contacts.jpg" 34 28 "$STRIP" contacts "$GLYPH" 20
button "$SKIN/contacts_on.jpg" 34 28 "$STRIP" contacts white 20 "$ACCENT1" "$ACCENT2" '#2F5578'
button "$SKIN/irc.jpg" 34 28 "$STRIP" irc "$GLYPH" 20
button "$SKIN/irc_on.jpg" 34 28 "$STRIP" irc white 20 "$ACCENT1" "$ACCENT2" '#2F5578'

# --- profile and status -------------------------------------------------------
"$IM" -size 112x112 gradient:'#E9F0F7'-'#B9CCDF' \
  -fill '#8BA3BC' -draw "circle 56,44 56,18" -draw "path 'M 14,112 Q 14,72 56,72 Q 98,72 98,112 Z'" \
  -fill none -stroke '#9FB3C8' -strokewidth 2 -draw "rectangle 0,0 111,111" "$WORK/avatar.png"
jpg "$WORK/avatar.png" "$SKIN/avatar.jpg"
"$IM" -size 880x96 xc:"$FACE" -fill white -stroke '#9FB3C8' -strokewidth 4 \
  -draw "roundrectangle 2,2 877,93 20,20" -filter Lanczos -resize 220x24\! "$WORK/status.png"
jpg "$WORK/status.png" "$SKIN/statusbox.jpg"

# --- contact list -------------------------------------------------------------
vband "$SKIN/contactlist_bg.jpg" 16 16 "16 $NAVY"
# Contact rows and group headers are stretched to the list's width, so they are uniform
# across: a wide list shows the same row, only longer. The status picture brings its own
# dark box (the icon column); the names begin 8 pixels to the right of it. The list's label
# colour (#BAB798) keeps at least 4.5:1 contrast on the row and on the lit row.
item() { # item <out> <name area top> <name area bottom> <accent> (300 x 40)
  "$IM" -size 300x40 gradient:"$2"-"$3" \
        -fill '#0F1D30' -draw "rectangle 0,0 299,0" -fill "$4" -draw "rectangle 0,1 299,1" "$WORK/item.png"
  jpg "$WORK/item.png" "$1"
}
item "$SKIN/item.jpg" '#233B56' '#1C3049' '#2B4663'
item "$SKIN/item_on.jpg" '#284668' '#223C5A' '#5A86B2'
dot() { # dot <out> <inner> <outer> <rim>
  "$IM" -size 140x152 xc:"$GUTTER" \
    \( -size 140x152 radial-gradient:"$2"-"$3" -roll -12-14 \( -size 140x152 xc:black -fill white -draw "circle 70,76 70,50" \) \
       -alpha off -compose CopyOpacity -composite \) -compose Over -composite \
    -fill none -stroke "$4" -strokewidth 5 -draw "circle 70,76 70,50" \
    -fill '#FFFFFF80' -stroke none -draw "ellipse 62,64 9,6 0,360" \
    -filter Lanczos -resize 35x38\! "$WORK/dot.png"
  jpg "$WORK/dot.png" "$1"
}
dot "$SKIN/online.jpg" '#B4F5A8' '#2AA845' '#12602A'
dot "$SKIN/offline.jpg" '#D6DDE4' '#6E7B88' '#3C4651'
"$IM" -size 300x25 gradient:'#FAF5EA'-'#E4D7BC' -fill "#FFFFFF" -draw "rectangle 0,0 299,0" \
  -fill "#B3A27F" -draw "rectangle 0,24 299,24" "$WORK/group.png"
jpg "$WORK/group.png" "$SKIN/group.jpg"

# --- contact-list tools and the advertisement area -----------------------------
vband "$SKIN/tools_bg.jpg" 64 30 "1 $STRIPLINE" "1 #FFFFFF" "28 $STRIP"
button "$SKIN/addcontact.jpg" 28 26 "$STRIP" addcontact "$GLYPH" 20
button "$SKIN/addcontact_on.jpg" 28 26 "$STRIP" addcontact white 20 "$ACCENT1" "$ACCENT2" '#2F5578'
button "$SKIN/addgroup.jpg" 28 26 "$STRIP" addgroup "$GLYPH" 20
button "$SKIN/addgroup_on.jpg" 28 26 "$STRIP" addgroup white 20 "$ACCENT1" "$ACCENT2" '#2F5578'
vband "$SKIN/adverts_bg.jpg" 64 72 "72 $STRIP-#D5DFEA"

# --- connection page logo ---------------------------------------------------------
"$IM" -size 200x130 gradient:'#FFFFFF'-'#DCE7F2' -fill none -stroke '#A9BCCF' -draw "rectangle 0,0 199,129" \
  \( "$WORK/bubble.png" -filter Lanczos -resize 64x64 \) -gravity north -geometry +0+12 -composite \
  -fill '#2F5D8F' -stroke none -font "$FONTB" -pointsize 22 -gravity north -annotate +0+80 'Quorvale' \
  -fill '#6A7F95' -font "$FONT" -pointsize 11 -annotate +0+108 'M E S S E N G E R' "$WORK/logo.png"
jpg "$WORK/logo.png" "$SKIN/logo.jpg"

# --- login window (328 x 179: head and footer 28 high, sides 8 wide) ---------------
LOGINBODY='#EEF3F8'
vband "$SKIN/login_head.jpg" 328 28 "1 $BORDER" "1 $HILITE" "2 $HILITE-$BAND" "23 $BAND" "1 $STRIPLINE"
vband "$SKIN/login_footer.jpg" 328 28 "1 $STRIPLINE" "1 $HILITE" "25 $BAND" "1 $BORDER"
hband "$SKIN/login_left.jpg" 8 123 "1 $BORDER" "6 $BAND" "1 $STRIPLINE"
hband "$SKIN/login_right.jpg" 8 123 "1 $STRIPLINE" "6 $BAND" "1 $BORDER"
"$IM" -size 196x196 xc:"$LOGINBODY" \
  \( -size 196x196 gradient:'#7FA8D4'-'#2F5D8F' \( -size 196x196 xc:black -fill white -draw "circle 98,98 98,8" \) \
     -alpha off -compose CopyOpacity -composite \) -compose Over -composite \
  -fill none -stroke '#24496F' -strokewidth 6 -draw "circle 98,98 98,10" \
  \( -size 96x96 xc:none -fill white -draw "polygon 16,40 52,40 52,20 84,48 52,76 52,56 16,56" -resize 120x120 \) \
  -gravity center -geometry +4+0 -composite -filter Lanczos -resize 49x49 "$WORK/signin.png"
jpg "$WORK/signin.png" "$SKIN/signin.jpg"

# --- conversation window ---------------------------------------------------------------
# The window brush: a header band at the top, the frame colour below.
vband "$SKIN/chat_bg.jpg" 8 1600 "1 $BORDER" "1 $HILITE" "2 $HILITE-$BAND" "50 $BAND" "8 $BAND-$FRAME" "1538 $FRAME"
vband "$SKIN/chat_bottom.jpg" 64 28 "1 $STRIPLINE" "1 $HILITE" "25 $BAND" "1 $BORDER"
CHIP1='#FFFFFF'; CHIP2='#E1E9F1'; CHIPB='#A9BBCD'
HOV1='#EAF3FC'; HOV2='#C5DBF1'; HOVB='#4F7EAD'
for b in sendfile voice conference; do
  button "$SKIN/${b}.jpg" 36 32 "$BAND" "$b" "$GLYPH" 22 "$CHIP1" "$CHIP2" "$CHIPB"
  button "$SKIN/${b}_on.jpg" 36 32 "$BAND" "$b" '#2F5D8F' 22 "$HOV1" "$HOV2" "$HOVB"
done
for b in smiley buzz; do
  button "$SKIN/${b}.jpg" 26 24 "$FACE" "$b" "$GLYPH" 17 "$CHIP1" "$CHIP2" "$CHIPB"
  button "$SKIN/${b}_on.jpg" 26 24 "$FACE" "$b" '#2F5D8F' 19 "$HOV1" "$HOV2" "$HOVB"
done

# --- advertisement picture of the main window (program folder) --------------------------
"$IM" -size 234x60 gradient:'#4F7FAF'-'#2B5580' \
  -fill '#FFFFFF18' -draw "circle 200,70 200,10" -draw "circle 30,-20 30,30" \
  \( "$WORK/bubble.png" -filter Lanczos -resize 40x40 \) -gravity west -geometry +10+0 -composite \
  -fill white -font "$FONTB" -pointsize 14 -gravity northwest -annotate +60+11 'Quorvale Messenger' \
  -fill '#D8E6F4' -font "$FONT" -pointsize 10 -annotate +60+32 'Talk, share files and voice chat' \
  -fill none -stroke '#24496F' -draw "rectangle 0,0 233,59" "$WORK/adv.png"
jpg "$WORK/adv.png" "$OUT/adv.jpg"

# --- the program's icon (windows, task bar, notification area, desktop menus) ----------------
# The logo's speech bubble with its Q on a transparent ground, drawn at 512 pixels and scaled
# to the usual sizes of the hicolor icon theme.
"$IM" -size 512x512 gradient:'#8DB4DC'-'#2F5D8F' \( -size 512x512 xc:black -fill white \
     -draw "circle 256,230 256,38" -draw "polygon 96,360 58,488 244,398" \) -alpha off -compose CopyOpacity -composite \
  -compose Over -fill none -stroke '#24496F' -strokewidth 14 -draw "circle 256,230 256,45" \
  -stroke none -fill white -font "$FONTB" -pointsize 272 -gravity center -annotate +0-30 'Q' "$WORK/icon.png"
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$ICONS/hicolor/${size}x${size}/apps"
  "$IM" "$WORK/icon.png" -filter Lanczos -resize ${size}x${size} -strip \
    -define png:exclude-chunks=date,time "$ICONS/hicolor/${size}x${size}/apps/quorvale.png"
done
