#!/usr/bin/env bash
# Makes the shot fixtures of the still and contact-sheet suites in OUT_DIR:
# one video of known shots, 320x240 at 25 frames a second, joined from test
# patterns at known frames, encoded four ways (ffmpeg MPEG-1 elementary,
# mpeg2enc MPEG-2 elementary, mpeg2enc + mplex program stream, and ffmpeg
# MPEG-2 with an intra frame every 60 frames only).
#
#   frames    shot
#   0-39      testsrc2 (moving pattern)
#   40-79     SMPTE bars, still                       hard cut at 40
#   80-119    mandelbrot (slow zoom)                  hard cut at 80
#   120-132   dissolve mandelbrot -> rgbtestsrc       gradual, 121-132 change
#   132-171   rgbtestsrc with a moving counter
#   172-192   fade to black and in to testsrc        gradual, 173-192 change
#   192-251   testsrc; one flash at 212 (not a cut)
#   252-311   slow pan over a still picture           hard cut at 252
#   312-361   noisy still bars                        hard cut at 312
#   362-401   yuvtestsrc                              hard cut at 362
#
# A second video, shots_repeat.m2v (mpeg2enc), holds the cases of the still
# choice: 12 black frames and a cut to SMPTE bars at 12 (the first shot has
# no still; the second's still is frame 12), yuvtestsrc from 52, the same
# bars again from 92 (a repeated still, written once), and testsrc from 132
# whose first 12 frames are blurred (the sharpest of its first second lies
# in 144-156).
#
# The truth the tests hold the detection against is in shots_truth.txt:
# one line per change, "cut F" or "gradual A B" (first and last frame of the
# transition), then "flash F" for frames that must not start a shot.
set -euo pipefail
out=${1:?usage: make_shot_fixtures.sh OUT_DIR}
mkdir -p "$out"
cd "$out"
S=320x240
R=25
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
# raw OUT ARGS...: the frames of ARGS as yuv420p planes in OUT.
raw() { local o=$1; shift; ff "$@" -pix_fmt yuv420p -f rawvideo "$o"; }

# Hard-cut segments, each as raw planes; frame counts are exact.
raw seg0.yuv -f lavfi -i "testsrc2=s=$S:r=$R" -frames:v 40
raw seg1.yuv -f lavfi -i "smptebars=s=$S:r=$R" -frames:v 40
# 80-191: mandelbrot, the dissolve, rgbtestsrc, the fade through black, and
# testsrc up to the end of the flash shot (frame 251), in one graph.
raw seg2.yuv -f lavfi -i "mandelbrot=s=$S:r=$R" -f lavfi -i "rgbtestsrc=s=$S:r=$R" -f lavfi -i "testsrc=s=$S:r=$R" \
  -filter_complex "[0]trim=end_frame=52,setpts=PTS-STARTPTS,format=yuv420p[m];\
[1]trim=end_frame=72,setpts=PTS-STARTPTS,drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:text=%{n}:x=20+n:y=20:fontsize=24:fontcolor=white,format=yuv420p[r];\
[2]trim=end_frame=80,setpts=PTS-STARTPTS,drawbox=x=0:y=0:w=iw:h=ih:color=white@0.85:t=fill:enable='eq(n,40)',format=yuv420p[t];\
[m][r]xfade=transition=fade:duration=0.48:offset=1.6[mr];\
[mr][t]xfade=transition=fadeblack:duration=0.8:offset=3.68,format=yuv420p" -frames:v 172
raw seg3.yuv -f lavfi -i "testsrc2=s=1280x480:r=$R:d=0.04" \
  -vf "loop=loop=-1:size=1,crop=320:240:x='2*n':y=120" -frames:v 60
raw seg4.yuv -f lavfi -i "pal75bars=s=$S:r=$R" -vf "noise=alls=28:allf=t" -frames:v 50
raw seg5.yuv -f lavfi -i "yuvtestsrc=s=$S:r=$R" -frames:v 40
cat seg0.yuv seg1.yuv seg2.yuv seg3.yuv seg4.yuv seg5.yuv > shots.yuv

raw rep0.yuv -f lavfi -i "color=c=black:s=$S:r=$R" -frames:v 12
raw rep3.yuv -f lavfi -i "testsrc=s=$S:r=$R" -vf "gblur=sigma=6:enable='lt(n,12)'" -frames:v 40
cat rep0.yuv seg1.yuv seg5.yuv seg1.yuv rep3.yuv > repeat.yuv
rm -f seg?.yuv rep?.yuv

ff -f rawvideo -pix_fmt yuv420p -s $S -r $R -i shots.yuv -c:v mpeg1video -b:v 1500k -g 15 -bf 2 shots_ffmpeg.m1v
ff -f rawvideo -pix_fmt yuv420p -s $S -r $R -i shots.yuv -f yuv4mpegpipe - 2>/dev/null |
  mpeg2enc -v 0 -f 3 -b 2000 -g 6 -G 15 -o shots_mpeg2enc.m2v >/dev/null 2>&1
# Long GOPs without intra frames at the cuts: an intra frame every 60
# frames, so the changes lie far between them.
ff -f rawvideo -pix_fmt yuv420p -s $S -r $R -i shots.yuv -c:v mpeg2video -b:v 1500k -g 60 -bf 2 \
  -sc_threshold 1000000000 shots_longgop.m2v
mplex -v 0 -f 3 -o shots_mplex.mpg shots_mpeg2enc.m2v >/dev/null 2>&1
ff -f rawvideo -pix_fmt yuv420p -s $S -r $R -i repeat.yuv -f yuv4mpegpipe - 2>/dev/null |
  mpeg2enc -v 0 -f 3 -b 2000 -g 6 -G 15 -o shots_repeat.m2v >/dev/null 2>&1
rm -f shots.yuv repeat.yuv

cat > shots_truth.txt <<'TRUTH'
cut 40
cut 80
gradual 120 132
gradual 172 192
cut 252
cut 312
cut 362
flash 212
TRUTH
