#!/bin/sh
# Makes the DVD-Video fixtures of the disc tests in OUT (made at test time,
# about 2 MB):
#   OUT/streams/  the program streams that went onto the disc: a1, a2, ang1,
#                 ang2 (ffmpeg -target pal-dvd) and t2 (mpeg2enc and mplex)
#   OUT/DVD/VIDEO_TS   dvdauthor's folder: title 1 = a1 (two cells, split at
#                 a chapter mark), a2, then an angle block of ang1 and ang2
#                 (angle 2 is ang1's pictures negated); title 2 = t2
#   OUT/dvd.iso   the same folder as a DVD-Video image (genisoimage: its
#                 -dvd-video writes the UDF file system libdvdread reads,
#                 which xorriso does not write)
#   OUT/IL/VIDEO_TS    the folder with its angle block interleaved
#   OUT/CSS/VIDEO_TS   the folder with every video packet marked scrambled,
#                 as the sectors of a CSS-protected title read without
#                 decryption are
# dvdauthor writes no angle blocks; the two angle cells it writes one after
# another are made into one (cell block mode and type in the program chain,
# the angle count in the title table), not interleaved, as a disc whose
# angle cells lie in one piece each.
set -eu
OUT=$1
mkdir -p "$OUT/streams"
cd "$OUT/streams"
enc() {  # name, lavfi source, seconds, extra filter
  ffmpeg -v error -y -f lavfi -i "$2" -t "$3" $4 -target pal-dvd -s 352x288 -b:v 1200k -g 12 -an "$1.mpg"
}
enc a1 "testsrc2=size=352x288:rate=25" 2 ""
enc a2 "mandelbrot=size=352x288:rate=25" 1.2 ""
enc ang1 "testsrc=size=352x288:rate=25" 1.6 ""
enc ang2 "testsrc=size=352x288:rate=25" 1.6 "-vf negate"
ffmpeg -v error -y -f lavfi -i "life=size=352x288:rate=25:mold=10" -t 0.96 -pix_fmt yuv420p -f yuv4mpegpipe - |
  mpeg2enc -v 0 -f 8 -a 2 -b 1500 -o t2.m2v
mplex -v 0 -f 8 -o t2.mpg t2.m2v
cd "$OUT"
cat > dvd.xml <<'XML'
<dvdauthor dest="DVD">
  <vmgm />
  <titleset>
    <titles>
      <video format="pal" aspect="4:3" resolution="352x288"/>
      <pgc>
        <vob file="streams/a1.mpg" chapters="0,0:01"/>
        <vob file="streams/a2.mpg" chapters="0"/>
        <vob file="streams/ang1.mpg" chapters="0"/>
        <vob file="streams/ang2.mpg"/>
      </pgc>
      <pgc>
        <vob file="streams/t2.mpg"/>
      </pgc>
    </titles>
  </titleset>
</dvdauthor>
XML
rm -rf DVD CSS
VIDEO_FORMAT=PAL dvdauthor -x dvd.xml >dvdauthor.log 2>&1
python3 - DVD/VIDEO_TS <<'PY'
import struct, sys
ts = sys.argv[1]
def be16(b, o): return struct.unpack_from('>H', b, o)[0]
def be32(b, o): return struct.unpack_from('>I', b, o)[0]
vts = bytearray(open(ts + '/VTS_01_0.IFO', 'rb').read())
pgcit = be32(vts, 0xCC) * 2048
pgc = pgcit + be32(vts, pgcit + 8 + 4)           # the first program chain
assert vts[pgc + 3] == 5, 'expected five cells in title 1'
cells = pgc + be16(vts, pgc + 0xE8)
for index, mode in ((3, 1), (4, 3)):              # first and last cell of the block
    o = cells + 24 * index
    vts[o] = (vts[o] & 0x0F) | (mode << 6) | (1 << 4)  # block type 1: angle block
vts[pgc + 4:pgc + 8] = bytes([0x00, 0x00, 0x04, 0x60])  # 120 frames at 25 fps
open(ts + '/VTS_01_0.IFO', 'wb').write(vts)
open(ts + '/VTS_01_0.BUP', 'wb').write(vts)
vmg = bytearray(open(ts + '/VIDEO_TS.IFO', 'rb').read())
tt = be32(vmg, 0xC4) * 2048
vmg[tt + 8 + 1] = 2                               # title 1: two angles
open(ts + '/VIDEO_TS.IFO', 'wb').write(vmg)
open(ts + '/VIDEO_TS.BUP', 'wb').write(vmg)
PY
genisoimage -quiet -dvd-video -V FIXTURE -o dvd.iso DVD
# IL: the angle block interleaved as on pressed discs, one VOBU per
# interleaved unit (ILVU), the angles taking turns; each unit's navigation
# pack gives its end (ILVU_EA) and the start of the angle's next unit
# (ILVU_SA), both relative to the pack, the two cells are marked
# interleaved and the VOBU address map lists the units where they now lie. The VOB keeps its size, so title 2 stays where it was.
mkdir IL
cp -r DVD/VIDEO_TS IL/
python3 - IL/VIDEO_TS <<'PY'
import struct, sys
ts = sys.argv[1]
def be16(b, o): return struct.unpack_from('>H', b, o)[0]
def be32(b, o): return struct.unpack_from('>I', b, o)[0]
vts = bytearray(open(ts + '/VTS_01_0.IFO', 'rb').read())
pgcit = be32(vts, 0xCC) * 2048
pgc = pgcit + be32(vts, pgcit + 8 + 4)
cells = pgc + be16(vts, pgc + 0xE8)
angle = [cells + 24 * 3, cells + 24 * 4]          # the two cells of the block
ranges = [(be32(vts, c + 8), be32(vts, c + 20)) for c in angle]
vob = bytearray(open(ts + '/VTS_01_1.VOB', 'rb').read())
sector = lambda n: vob[n * 2048:(n + 1) * 2048]
def vobus(first, last):
    navs = [n for n in range(first, last + 1) if sector(n)[0x26:0x2A] == b'\x00\x00\x01\xbf']
    return [(a, (navs[i + 1] if i + 1 < len(navs) else last + 1) - a) for i, a in enumerate(navs)]
units = [vobus(*r) for r in ranges]
assert len(units[0]) == len(units[1])
order = [u for pair in zip(units[0], units[1]) for u in pair]
placed = {}                                         # (angle, k) -> new start sector
out = bytearray()
at = ranges[0][0]
for k, (start, count) in enumerate(order):
    placed[(k % 2, k // 2)] = at
    out += vob[start * 2048:(start + count) * 2048]
    at += count
assert at == ranges[1][1] + 1
base = ranges[0][0]
for k, (start, count) in enumerate(order):
    a, i = k % 2, k // 2
    nav = placed[(a, i)]
    o = (nav - base) * 2048
    nxt = placed.get((a, i + 1))
    struct.pack_into('>I', out, o + 0x407 + 34, count - 1)                       # ILVU_EA
    struct.pack_into('>I', out, o + 0x407 + 38, (nxt - nav) if nxt else 0)       # ILVU_SA
vob[base * 2048:base * 2048 + len(out)] = out
open(ts + '/VTS_01_1.VOB', 'wb').write(vob)
for a, c in enumerate(angle):
    n = len(units[a])
    first, last_vobu = placed[(a, 0)], placed[(a, n - 1)]
    last = last_vobu + units[a][-1][1] - 1
    vts[c] |= 0x04                                  # interleaved
    struct.pack_into('>I', vts, c + 8, first)
    struct.pack_into('>I', vts, c + 12, first + units[a][0][1] - 1)  # first ILVU end
    struct.pack_into('>I', vts, c + 16, last_vobu)
    struct.pack_into('>I', vts, c + 20, last)
# The VOBU address map (VTS_VOBU_ADMAP) lists the units where they lie now.
admap = be32(vts, 0xE4) * 2048
entries = (be32(vts, admap) + 1 - 4) // 4
starts = [be32(vts, admap + 4 + 4 * i) for i in range(entries)]
moved = sorted(placed.values())
inside = [i for i, s in enumerate(starts) if ranges[0][0] <= s <= ranges[1][1]]
assert len(inside) == len(moved)
for i, s in zip(inside, moved):
    struct.pack_into('>I', vts, admap + 4 + 4 * i, s)
open(ts + '/VTS_01_0.IFO', 'wb').write(vts)
open(ts + '/VTS_01_0.BUP', 'wb').write(vts)
PY
mkdir CSS
cp -r DVD/VIDEO_TS CSS/
python3 - CSS/VIDEO_TS/VTS_01_1.VOB <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, 'rb').read())
for s in range(0, len(data), 2048):
    if data[s:s + 4] != b'\x00\x00\x01\xba':
        continue
    p = s + 14 + (data[s + 13] & 7)
    while p + 7 <= s + 2048 and data[p:p + 3] == b'\x00\x00\x01':
        length = (data[p + 4] << 8) | data[p + 5]
        if 0xE0 <= data[p + 3] <= 0xEF and data[p + 6] & 0xC0 == 0x80:
            data[p + 6] |= 0x10                   # PES_scrambling_control 01
        p += 6 + length
open(path, 'wb').write(data)
PY
