#!/usr/bin/env bash
# Makes the segments of the demo's protected video (once): five MP4 segments of six seconds,
# each with a test picture of its own so that a seek shows where it landed. The demo backend
# serves them through its protected-video functions (talvorix-localbackend --media <dir>).
# VP9 in MP4: this GStreamer release's MPEG-4 encoder drops the frame timestamps.
# Usage: demo-media.sh <dir>
set -euo pipefail
dir="$1/kyr/360p"
mkdir -p "$dir"
patterns=(smpte ball pinwheel zone-plate colors)
for i in 0 1 2 3 4; do
  out="$dir/$i.mp4"
  [ -s "$out" ] && continue
  gst-launch-1.0 -q videotestsrc num-buffers=150 pattern="${patterns[$i]}" \
    ! video/x-raw,format=I420,width=640,height=360,framerate=25/1 ! vp9enc deadline=1 \
    ! "video/x-vp9,profile=(string)0,chroma-format=(string)4:2:0,bit-depth-luma=(uint)8,bit-depth-chroma=(uint)8" \
    ! mp4mux faststart=true ! filesink location="$out.part" >/dev/null
  mv "$out.part" "$out"
done
