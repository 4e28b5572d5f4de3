#!/usr/bin/env python3
"""Summarises the headers of an MPEG video file for the fixture manifest.

Reads an elementary stream, an ISO/IEC 11172-1 system stream, an ISO/IEC
13818-1 program stream or a Video CD track file (whatever lies between packets
is passed over), collects the video payload of stream 0xE0 and walks its
sequence, extension, GOP and picture headers (ISO/IEC 13818-2 clause 6.2).
It looks at headers only; it decodes nothing.

    stream_info.py FILE          one summary line
    stream_info.py --json FILE   the collected facts as JSON
    stream_info.py --fold        folds a string of frame types read from stdin
                                 into GOP-sized runs ("IBBPBBPBBPBB x4, IP")
"""
import json
import sys

CHROMA = {1: "4:2:0", 2: "4:2:2", 3: "4:4:4"}
RATES = {1: "24000/1001", 2: "24", 3: "25", 4: "30000/1001", 5: "30",
         6: "50", 7: "60000/1001", 8: "60"}
TYPES = {1: "I", 2: "P", 3: "B", 4: "D"}


class Bits:
    def __init__(self, data, pos):
        self.data = data
        self.bit = pos * 8

    def get(self, n):
        v = 0
        for _ in range(n):
            byte = self.data[self.bit >> 3] if (self.bit >> 3) < len(self.data) else 0
            v = (v << 1) | ((byte >> (7 - (self.bit & 7))) & 1)
            self.bit += 1
        return v


def demux(data):
    """Returns (video payload, facts about the container)."""
    if data.find(b"\x00\x00\x01") < 0:
        return b"", {"container": "none"}
    first = data.find(b"\x00\x00\x01")
    if data[first + 3] not in (0xBA, 0xBB) and data[first + 3] < 0xBC:
        return data, {"container": "elementary"}
    out = bytearray()
    packs = []
    streams = {}
    pes = set()
    i = 0
    n = len(data)
    while True:
        i = data.find(b"\x00\x00\x01", i)
        if i < 0 or i + 4 > n:
            break
        code = data[i + 3]
        if code == 0xBA:
            packs.append(i)
            if (data[i + 4] >> 6) == 1:
                i += 14 + (data[i + 13] & 7)
            else:
                i += 12
            continue
        if code == 0xB9:
            streams["end"] = streams.get("end", 0) + 1
            i += 4
            continue
        if code < 0xBB:
            i += 3
            continue
        length = (data[i + 4] << 8) | data[i + 5]
        streams[code] = streams.get(code, 0) + 1
        if code == 0xE0:
            j = i + 6
            if (data[j] & 0xC0) == 0x80:
                pes.add("mpeg2")
                hdr = 9 + data[j + 2]
            else:
                pes.add("mpeg1")
                k = j
                while data[k] == 0xFF:
                    k += 1
                if 0x40 <= data[k] < 0x80:
                    k += 2
                b = data[k]
                k += 10 if 0x30 <= b < 0x40 else 5 if 0x20 <= b < 0x30 else 1
                hdr = k - i
            out += data[i + hdr:i + 6 + length]
        i += 6 + length
    gaps = sorted({b - a for a, b in zip(packs, packs[1:])})
    return bytes(out), {
        "container": "system",
        "first_start_code_offset": first,
        "packs": len(packs),
        "pack_distances": gaps,
        "streams": {("%02X" % k if isinstance(k, int) else k): v for k, v in sorted(streams.items(), key=str)},
        "video_packet_headers": sorted(pes),
    }


def parse_video(es):
    seq = {}
    gops = []
    pics = []
    flags = {"intra_dc_precision": set(), "repeat_first_field": set(), "picture_structure": set(), "top_field_first": set(),
             "frame_pred_frame_dct": set(), "q_scale_type": set(),
             "intra_vlc_format": set(), "alternate_scan": set(),
             "progressive_frame": set(), "concealment": set()}
    last = None
    i = 0
    seq_headers = 0
    seq_ends = 0
    while True:
        i = es.find(b"\x00\x00\x01", i)
        if i < 0 or i + 4 > len(es):
            break
        code = es[i + 3]
        b = Bits(es, i + 4)
        if code == 0xB3:
            seq_headers += 1
            if not seq:
                seq["width"] = b.get(12)
                seq["height"] = b.get(12)
                seq["aspect"] = b.get(4)
                seq["frame_rate"] = RATES.get(b.get(4), "?")
                seq["bit_rate"] = b.get(18) * 400
                b.get(1)
                seq["vbv"] = b.get(10)
                seq["constrained"] = b.get(1)
                seq["intra_matrix"] = b.get(1)
                if seq["intra_matrix"]:
                    b.get(64 * 8)
                seq["non_intra_matrix"] = b.get(1)
                seq["mpeg"] = 1
                seq["chroma"] = "4:2:0"
            last = "seq"
        elif code == 0xB5:
            ext = b.get(4)
            if ext == 1 and seq.get("mpeg") == 1:
                seq["mpeg"] = 2
                seq["profile_level"] = "0x%02X" % b.get(8)
                seq["progressive_sequence"] = b.get(1)
                seq["chroma"] = CHROMA.get(b.get(2), "?")
                seq["width"] |= b.get(2) << 12
                seq["height"] |= b.get(2) << 12
                b.get(12)
                b.get(1)
                b.get(8)
                seq["low_delay"] = b.get(1)
            elif ext == 8 and pics:
                b.get(16)
                flags["intra_dc_precision"].add(8 + b.get(2))
                flags["picture_structure"].add(b.get(2))
                flags["top_field_first"].add(b.get(1))
                flags["frame_pred_frame_dct"].add(b.get(1))
                flags["concealment"].add(b.get(1))
                flags["q_scale_type"].add(b.get(1))
                flags["intra_vlc_format"].add(b.get(1))
                flags["alternate_scan"].add(b.get(1))
                flags["repeat_first_field"].add(b.get(1))
                b.get(1)
                flags["progressive_frame"].add(b.get(1))
        elif code == 0xB8:
            drop = b.get(1)
            h = b.get(5)
            m = b.get(6)
            b.get(1)
            s = b.get(6)
            p = b.get(6)
            closed = b.get(1)
            broken = b.get(1)
            gops.append({"time_code": "%02d:%02d:%02d%s%02d" % (h, m, s, ";" if drop else ":", p),
                         "closed": closed, "broken": broken, "pictures": ""})
            last = "gop"
        elif code == 0x00:
            tr = b.get(10)
            t = TYPES.get(b.get(3), "?")
            pics.append((tr, t))
            if gops:
                gops[-1]["pictures"] += t
        elif code == 0xB7:
            seq_ends += 1
        i += 4
    return seq, gops, pics, {k: sorted(v) for k, v in flags.items()}, seq_headers, seq_ends


def info(path):
    data = open(path, "rb").read()
    facts = {"file": path, "bytes": len(data)}
    if data[:4] == b"RIFF":
        facts["riff"] = data[8:12].decode("latin-1")
    es, cont = demux(data)
    facts.update(cont)
    seq, gops, pics, flags, nseq, nend = parse_video(es)
    facts["video_bytes"] = len(es)
    facts["sequence"] = seq
    facts["sequence_headers"] = nseq
    facts["sequence_end_codes"] = nend
    facts["gops"] = gops
    facts["pictures"] = len(pics)
    facts["coding_order"] = "".join(t for _, t in pics)
    if seq.get("mpeg") == 2:
        facts["picture_flags"] = flags
    return facts


def fold(groups):
    """["IBBP", "IBBP", "IB"] -> "IBBP x2, IB"."""
    out = []
    for g in groups:
        if out and out[-1][0] == g:
            out[-1][1] += 1
        else:
            out.append([g, 1])
    return ", ".join(g if n == 1 else "%s x%d" % (g, n) for g, n in out)


def split_at_i(types):
    groups = []
    for t in types:
        if t == "I" or not groups:
            groups.append("")
        groups[-1] += t
    return groups


def line(f):
    s = f["sequence"]
    parts = ["MPEG-%d" % s.get("mpeg", 0), "%dx%d" % (s.get("width", 0), s.get("height", 0)),
             s.get("chroma", "?"), "%s fps" % s.get("frame_rate", "?")]
    if s.get("mpeg") == 2:
        parts.append("profile/level %s" % s["profile_level"])
        parts.append("progressive_sequence %d" % s["progressive_sequence"])
        if s.get("low_delay"):
            parts.append("low_delay 1")
    if s.get("intra_matrix") or s.get("non_intra_matrix"):
        parts.append("loads %s" % " and ".join(
            n for n, k in (("intra matrix", "intra_matrix"), ("non-intra matrix", "non_intra_matrix")) if s.get(k)))
    parts.append("%d pictures" % f["pictures"])
    parts.append("%d GOPs" % len(f["gops"]))
    if f["sequence_headers"] > 1:
        parts.append("%d sequence headers" % f["sequence_headers"])
    if f["sequence_end_codes"]:
        parts.append("%d sequence end code%s" % (f["sequence_end_codes"], "s" if f["sequence_end_codes"] > 1 else ""))
    if f["gops"]:
        g = f["gops"]
        parts.append("GOP time codes %s .. %s" % (g[0]["time_code"], g[-1]["time_code"]))
        parts.append("closed_gop %s" % "".join(str(x["closed"]) for x in g))
        parts.append("coding order %s" % fold([x["pictures"] for x in g]))
    pf = f.get("picture_flags")
    if pf:
        shown = []
        for key, short in (("intra_dc_precision", "dc bits"), ("picture_structure", "structure"), ("top_field_first", "tff"),
                           ("frame_pred_frame_dct", "fpfd"), ("q_scale_type", "q_scale_type"),
                           ("intra_vlc_format", "intra_vlc"), ("alternate_scan", "alt_scan"),
                           ("progressive_frame", "progressive_frame"), ("repeat_first_field", "rff")):
            shown.append("%s %s" % (short, "/".join(str(v) for v in pf[key])))
        parts.append(", ".join(shown))
    if f["container"] == "system":
        parts.append("%d packs %s bytes apart, packets %s, %s video packet headers" % (
            f["packs"], "/".join(str(x) for x in f["pack_distances"][:4]),
            " ".join("%s:%d" % kv for kv in f["streams"].items()), "/".join(f["video_packet_headers"])))
    return "; ".join(parts)


def main():
    args = sys.argv[1:]
    if args == ["--fold"]:
        print(fold(split_at_i(sys.stdin.read().strip())))
        return
    as_json = bool(args) and args[0] == "--json"
    if as_json:
        args = args[1:]
    for path in args:
        f = info(path)
        print(json.dumps(f, indent=1) if as_json else line(f))


if __name__ == "__main__":
    main()
