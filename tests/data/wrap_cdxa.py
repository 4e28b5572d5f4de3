#!/usr/bin/env python3
"""Wraps an MPEG-1 system stream of 2324-byte packs into a Video CD track file.

The result is what a PC shows for a track of a Video CD (a ".DAT" file): a
RIFF header of form "CDXA" with the 16-byte "fmt " chunk that CD-XA files
carry, then a "data" chunk of raw 2352-byte CD-ROM XA mode 2 form 2 sectors:

    12 bytes  sync: 00, ten times FF, 00
     3 bytes  address minute, second, frame in BCD (75 frames per second)
     1 byte   mode 02
     8 bytes  subheader (file, channel, submode, coding info) written twice
  2324 bytes  user data: one pack of the system stream
     4 bytes  EDC over subheader and user data (CRC of ECMA-130 annex)

Empty sectors (form 2, all-zero data) are written before and after the packs
as the front and rear margins that Video CD tracks carry.

    wrap_cdxa.py IN.mpg OUT.dat [--start MM:SS:FF] [--margin N]
"""
import argparse
import struct
import sys

PACK = 2324
SECTOR = 2352
SYNC = b"\x00" + b"\xff" * 10 + b"\x00"

# Submode bits (CD-ROM XA): end of record 0x01, video 0x02, audio 0x04, data
# 0x08, trigger 0x10, form 2 0x20, real time 0x40, end of file 0x80.
SUB_VIDEO = 0x62
SUB_AUDIO = 0x64
SUB_EMPTY = 0x20


def edc_table():
    table = []
    for i in range(256):
        v = i
        for _ in range(8):
            v = (v >> 1) ^ 0xD8018001 if v & 1 else v >> 1
        table.append(v)
    return table


TABLE = edc_table()


def edc(data):
    v = 0
    for byte in data:
        v = TABLE[(v ^ byte) & 0xFF] ^ (v >> 8)
    return v


def bcd(n):
    return ((n // 10) << 4) | (n % 10)


def address(lba):
    minute, rest = divmod(lba, 75 * 60)
    second, frame = divmod(rest, 75)
    return bytes((bcd(minute), bcd(second), bcd(frame)))


def subheader_for(pack):
    """Video, audio or empty sector, judged by the first packet of the pack."""
    i = 12 if (pack[4] >> 6) != 1 else 14 + (pack[13] & 7)
    while i + 6 <= len(pack) and pack[i:i + 3] == b"\x00\x00\x01":
        sid = pack[i + 3]
        if sid == 0xE0:
            return 1, 1, SUB_VIDEO, 0x0F
        if sid == 0xC0:
            return 1, 1, SUB_AUDIO, 0x7F
        if sid == 0xBB:  # system header: look at the packet after it
            i += 6 + ((pack[i + 4] << 8) | pack[i + 5])
            continue
        break
    return 1, 0, SUB_EMPTY | 0x40, 0x00


def sector(lba, payload, sub):
    file_no, channel, submode, coding = sub
    head = bytes((file_no, channel, submode, coding)) * 2
    body = head + payload
    return SYNC + address(lba) + b"\x02" + body + struct.pack("<I", edc(body))


def split_packs(data):
    if len(data) % PACK:
        sys.exit("stream length %d is not a multiple of %d" % (len(data), PACK))
    packs = [data[i:i + PACK] for i in range(0, len(data), PACK)]
    for n, p in enumerate(packs):
        if p[:4] != b"\x00\x00\x01\xba":
            sys.exit("pack %d does not start with a pack start code" % n)
    return packs


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("input")
    ap.add_argument("output")
    ap.add_argument("--start", default="00:02:00", help="address of the first sector, MM:SS:FF")
    ap.add_argument("--margin", type=int, default=15, help="empty sectors before and after the packs")
    a = ap.parse_args()
    mm, ss, ff = (int(x) for x in a.start.split(":"))
    lba = (mm * 60 + ss) * 75 + ff
    packs = split_packs(open(a.input, "rb").read())

    sectors = []
    empty = b"\x00" * PACK
    for _ in range(a.margin):
        sectors.append((empty, (0, 0, SUB_EMPTY, 0)))
    for p in packs:
        sectors.append((p, subheader_for(p)))
    for _ in range(a.margin):
        sectors.append((empty, (0, 0, SUB_EMPTY, 0)))
    last_payload, (f, c, s, ci) = sectors[-1]
    sectors[-1] = (last_payload, (f, c, s | 0x81, ci))  # end of record and file

    data = b"".join(sector(lba + n, p, sub) for n, (p, sub) in enumerate(sectors))
    # fmt chunk of CD-XA files: user id, group id, attributes (big-endian,
    # 0x1555: mode 2 form 2 with read permissions), "XA", file number, reserved.
    fmt = struct.pack("<HH", 0, 0) + struct.pack(">H", 0x1555) + b"XA" + bytes((1,)) + b"\x00" * 7
    riff = b"CDXA" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data))
    out = b"RIFF" + struct.pack("<I", len(riff) + len(data)) + riff
    with open(a.output, "wb") as fh:
        fh.write(out)
        fh.write(data)


if __name__ == "__main__":
    main()
