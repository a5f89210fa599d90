#!/bin/bash
# Synthesises the default sound scheme (share/quorvale/sounds/Default) with sox:
# short, soft tones as 16-bit mono PCM RIFF/WAVE files at 22050 Hz.
#   tools/make_default_sounds.sh [target folder]   (default: share/quorvale)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${1:-$ROOT/share/quorvale}/sounds/Default
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$OUT"

FMT=(-r 22050 -c 1 -b 16 -e signed-integer)

# tone <file> <seconds> <frequency> [gain dB]: a bell-like note (sine plus a
# quiet octave, quick attack, exponential-looking decay).
tone() {
  local f=$1 len=$2 hz=$3 gain=${4:-0}
  sox -n "${FMT[@]}" "$WORK/a.wav" synth "$len" sine "$hz"
  sox -n "${FMT[@]}" "$WORK/b.wav" synth "$len" sine "$((hz * 2))" vol 0.25
  sox -m "$WORK/a.wav" "$WORK/b.wav" "${FMT[@]}" "$f" fade q 0.005 -0 "$(echo "$len * 0.85" | bc -l)" gain "$gain"
}

# join <out> <in...> with a short gap of silence between the notes.
join() {
  local out=$1; shift
  sox -n "${FMT[@]}" "$WORK/gap.wav" trim 0 0.02
  local parts=()
  for p in "$@"; do parts+=("$p" "$WORK/gap.wav"); done
  sox "${parts[@]}" "${FMT[@]}" "$out"
}

# Private message: two rising notes (E6, A6).
tone "$WORK/m1.wav" 0.09 1319; tone "$WORK/m2.wav" 0.16 1760
join "$OUT/message.wav" "$WORK/m1.wav" "$WORK/m2.wav"

# Conference message: a softer single double-note (C6 over G5).
tone "$WORK/c1.wav" 0.07 784 -3; tone "$WORK/c2.wav" 0.14 1047 -2
join "$OUT/conference.wav" "$WORK/c1.wav" "$WORK/c2.wav"

# Friend signs in: a bright rising arpeggio (C6, E6, G6).
tone "$WORK/i1.wav" 0.07 1047; tone "$WORK/i2.wav" 0.07 1319; tone "$WORK/i3.wav" 0.18 1568
join "$OUT/online.wav" "$WORK/i1.wav" "$WORK/i2.wav" "$WORK/i3.wav"

# Friend signs out: the same notes falling, lower and quieter.
tone "$WORK/o1.wav" 0.07 784 -3; tone "$WORK/o2.wav" 0.07 659 -3; tone "$WORK/o3.wav" 0.18 523 -9
join "$OUT/offline.wav" "$WORK/o1.wav" "$WORK/o2.wav" "$WORK/o3.wav"

# Buzz: a short vibrating low square buzz.
sox -n "${FMT[@]}" "$OUT/buzz.wav" synth 0.35 square 110 vol 0.25 tremolo 24 90 lowpass 1800 fade q 0.01 -0 0.08 gain -2

# Conference invitation: three even notes (G5, C6, G5).
tone "$WORK/v1.wav" 0.08 784; tone "$WORK/v2.wav" 0.08 1047; tone "$WORK/v3.wav" 0.16 784
join "$OUT/invite.wav" "$WORK/v1.wav" "$WORK/v2.wav" "$WORK/v3.wav"
