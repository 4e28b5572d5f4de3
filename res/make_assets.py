#!/usr/bin/env python3
"""Draws the program's own artwork and writes it into res/:

  logo.bmp        352 x 240, 4 bits per pixel (16-colour palette), the picture
                  the preview area shows before a video is opened
  framvesta.svg   the program icon as scalable vector graphics
  framvesta.png   the same icon rendered at 256 x 256, RGBA
  framvesta-48.png  and at 48 x 48, for menus

Both pictures are a film strip whose frames show a sun moving over a hill:
a few frames of a motion, which is what the program turns videos into.
The icon's shapes are described once and written both as SVG elements and
rasterised here (4 x 4 samples per pixel), so the PNG needs no SVG renderer.
Only the Python standard library is used; run it again after changing a shape:

  python3 res/make_assets.py
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# ------------------------------------------------------------------ shapes
# A shape is (kind, geometry, colour, clip): kind "rect" (x, y, w, h, rx),
# "circle" (cx, cy, r) or "poly" (list of points); colour (r, g, b, a);
# clip an optional rectangle (x, y, w, h) outside of which nothing is drawn.


def inside(shape, px, py):
    kind, g, _, clip = shape
    if clip and not (clip[0] <= px < clip[0] + clip[2] and clip[1] <= py < clip[1] + clip[3]):
        return False
    if kind == "rect":
        x, y, w, h, rx = g
        if not (x <= px < x + w and y <= py < y + h):
            return False
        if rx <= 0:
            return True
        # Rounded corners: distance from the nearest corner circle's centre.
        cx = min(max(px, x + rx), x + w - rx)
        cy = min(max(py, y + rx), y + h - rx)
        return (px - cx) ** 2 + (py - cy) ** 2 <= rx * rx
    if kind == "circle":
        cx, cy, r = g
        return (px - cx) ** 2 + (py - cy) ** 2 <= r * r
    # Even-odd rule over the polygon's edges.
    pts = g
    c = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
            c = not c
        j = i
    return c


def bounds(shape):
    kind, g, _, clip = shape
    if kind == "rect":
        box = (g[0], g[1], g[0] + g[2], g[1] + g[3])
    elif kind == "circle":
        box = (g[0] - g[2], g[1] - g[2], g[0] + g[2], g[1] + g[2])
    else:
        xs = [p[0] for p in g]
        ys = [p[1] for p in g]
        box = (min(xs), min(ys), max(xs), max(ys))
    if clip:
        box = (max(box[0], clip[0]), max(box[1], clip[1]),
               min(box[2], clip[0] + clip[2]), min(box[3], clip[1] + clip[3]))
    return box


def film_frames(x0, y0, w, h, count, gap, suns, clip_all=None):
    """Shapes of `count` frames side by side: sky, a sun at the given
    fractions of the frame's width, and a hill."""
    sky = (122, 186, 232, 255)
    sun = (255, 206, 64, 255)
    hill = (70, 150, 72, 255)
    shade = (44, 110, 52, 255)
    shapes = []
    for k in range(count):
        x = x0 + k * (w + gap)
        clip = (x, y0, w, h)
        shapes.append(("rect", (x, y0, w, h, 0), sky, None))
        f = suns[k]
        shapes.append(("circle", (x + w * f, y0 + h * (0.55 - 0.3 * (1 - abs(2 * f - 1))), h * 0.14), sun, clip))
        shapes.append(("circle", (x + w * 0.30, y0 + h * 1.35, h * 0.75), shade, clip))
        shapes.append(("circle", (x + w * 0.78, y0 + h * 1.55, h * 0.85), hill, clip))
    return shapes


def strip_holes(x0, x1, y, size, step):
    hole = (226, 230, 236, 255)
    shapes = []
    x = x0
    while x + size <= x1:
        shapes.append(("rect", (x, y, size, size, size * 0.25), hole, None))
        x += step
    return shapes


# ------------------------------------------------------------------ icon

def icon_shapes():
    navy = (28, 44, 74, 255)
    film = (18, 18, 22, 255)
    s = [("rect", (8, 8, 240, 240, 44), navy, None),
         ("rect", (24, 52, 208, 152, 14), film, None)]
    s += strip_holes(36, 224, 62, 16, 24)
    s += strip_holes(36, 224, 178, 16, 24)
    s += film_frames(40, 88, 176, 80, 1, 0, [0.62])
    # A play mark in the frame's lower left, pointing along the strip.
    s.append(("poly", [(56, 104), (56, 152), (96, 128)], (255, 255, 255, 230), None))
    return s


def svg_text(shapes, size):
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
           f'viewBox="0 0 {size} {size}">',
           '  <title>Framvesta</title>']
    clips = {}
    body = []
    for kind, g, (r, gr, b, a), clip in shapes:
        fill = f'fill="#{r:02x}{gr:02x}{b:02x}"'
        if a != 255:
            fill += f' fill-opacity="{a / 255:.3f}"'
        attr = ""
        if clip:
            if clip not in clips:
                clips[clip] = f"c{len(clips)}"
            attr = f' clip-path="url(#{clips[clip]})"'
        if kind == "rect":
            x, y, w, h, rx = g
            rnd = f' rx="{rx:g}"' if rx else ""
            body.append(f'  <rect x="{x:g}" y="{y:g}" width="{w:g}" height="{h:g}"{rnd} {fill}{attr}/>')
        elif kind == "circle":
            body.append(f'  <circle cx="{g[0]:g}" cy="{g[1]:g}" r="{g[2]:g}" {fill}{attr}/>')
        else:
            pts = " ".join(f"{x:g},{y:g}" for x, y in g)
            body.append(f'  <polygon points="{pts}" {fill}{attr}/>')
    if clips:
        out.append("  <defs>")
        for (x, y, w, h), name in clips.items():
            out.append(f'    <clipPath id="{name}"><rect x="{x:g}" y="{y:g}" width="{w:g}" height="{h:g}"/></clipPath>')
        out.append("  </defs>")
    return "\n".join(out + body + ["</svg>", ""])


def rasterise(shapes, size, samples=4, design=256):
    """RGBA rows of a size x size picture of shapes drawn on a design x design
    canvas; premultiplied compositing of each shape's coverage."""
    img = [[0.0, 0.0, 0.0, 0.0] for _ in range(size * size)]
    k = design / size
    offs = [(i + 0.5) / samples for i in range(samples)]
    n = samples * samples
    for shape in shapes:
        x0, y0, x1, y1 = (v / k for v in bounds(shape))
        r, g, b, a = (c / 255 for c in shape[2])
        for py in range(max(0, int(y0)), min(size, int(y1) + 1)):
            for px in range(max(0, int(x0)), min(size, int(x1) + 1)):
                hits = sum(1 for oy in offs for ox in offs if inside(shape, (px + ox) * k, (py + oy) * k))
                if not hits:
                    continue
                cov = a * hits / n
                p = img[py * size + px]
                p[0] = r * cov + p[0] * (1 - cov)
                p[1] = g * cov + p[1] * (1 - cov)
                p[2] = b * cov + p[2] * (1 - cov)
                p[3] = cov + p[3] * (1 - cov)
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            pr, pg, pb, pa = img[y * size + x]
            if pa > 0:
                row += bytes((round(pr / pa * 255), round(pg / pa * 255), round(pb / pa * 255), round(pa * 255)))
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))
    return rows


def png_bytes(rows, width, height):
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


# ------------------------------------------------------------------ logo

PALETTE = [
    (0, 0, 0),        # 0 black
    (28, 44, 74),     # 1 background navy
    (18, 18, 22),     # 2 film
    (226, 230, 236),  # 3 sprocket holes
    (255, 255, 255),  # 4 white
    (122, 186, 232),  # 5 sky
    (255, 206, 64),   # 6 sun
    (70, 150, 72),    # 7 hill
    (44, 110, 52),    # 8 hill shade
    (240, 178, 60),   # 9 title
    (150, 170, 200),  # 10 subtitle
    (60, 80, 118),    # 11 lighter navy
    (200, 60, 50),    # 12 red
    (128, 128, 128),  # 13 grey
    (90, 200, 220),   # 14 cyan
    (12, 20, 36),     # 15 dark navy
]

# 5 x 7 block letters of our own for the few characters the logo spells.
FONT = {
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "G": ["01111", "10000", "10000", "10011", "10001", "10001", "01111"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "-": ["00000", "00000", "00000", "11111", "00000", "00000", "00000"],
    "/": ["00001", "00010", "00010", "00100", "01000", "01000", "10000"],
    " ": ["00000"] * 7,
}


def logo_pixels(width=352, height=240):
    index = {c: i for i, c in enumerate(PALETTE)}
    px = [[1] * width for _ in range(height)]

    def put_shapes(shapes):
        for shape in shapes:
            x0, y0, x1, y1 = bounds(shape)
            colour = index[shape[2][:3]]
            for y in range(max(0, int(y0)), min(height, int(y1) + 1)):
                for x in range(max(0, int(x0)), min(width, int(x1) + 1)):
                    if inside(shape, x + 0.5, y + 0.5):
                        px[y][x] = colour

    def text(s, top, scale, colour, shadow=None):
        adv = 6 * scale
        left = (width - (len(s) * adv - scale)) // 2
        for layer, (dx, c) in enumerate(((scale // 2, shadow), (0, colour))):
            if c is None:
                continue
            for k, ch in enumerate(s):
                for row, bits in enumerate(FONT[ch]):
                    for col, bit in enumerate(bits):
                        if bit == "1":
                            for yy in range(scale):
                                for xx in range(scale):
                                    px[top + row * scale + yy + dx][left + k * adv + col * scale + xx + dx] = c

    text("FRAMVESTA", 18, 4, 9, shadow=15)
    film = PALETTE[2] + (255,)
    put_shapes([("rect", (10, 66, 332, 136, 10), film, None)])
    put_shapes(strip_holes(18, 336, 73, 12, 21))
    put_shapes(strip_holes(18, 336, 183, 12, 21))
    put_shapes(film_frames(22, 94, 96, 80, 3, 10, [0.25, 0.5, 0.75]))
    text("MPEG-1 / MPEG-2", 212, 2, 10)
    return px


def bmp_4bit(px):
    height = len(px)
    width = len(px[0])
    stride = ((width * 4 + 31) // 32) * 4
    rows = bytearray()
    for y in range(height - 1, -1, -1):  # bottom-up, as a DIB stores them
        row = bytearray()
        for x in range(0, width, 2):
            hi = px[y][x]
            lo = px[y][x + 1] if x + 1 < width else 0
            row.append((hi << 4) | lo)
        row += b"\0" * (stride - len(row))
        rows += row
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    off = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, len(rows), 2835, 2835, 16, 16)
    head = b"BM" + struct.pack("<IHHI", off + len(rows), 0, 0, off)
    return head + info + palette + bytes(rows)


def main():
    with open(os.path.join(HERE, "logo.bmp"), "wb") as f:
        f.write(bmp_4bit(logo_pixels()))
    shapes = icon_shapes()
    with open(os.path.join(HERE, "framvesta.svg"), "w", encoding="utf-8") as f:
        f.write(svg_text(shapes, 256))
    with open(os.path.join(HERE, "framvesta.png"), "wb") as f:
        f.write(png_bytes(rasterise(shapes, 256), 256, 256))
    # The smallest size a desktop's menus look for in the hicolor theme.
    with open(os.path.join(HERE, "framvesta-48.png"), "wb") as f:
        f.write(png_bytes(rasterise(shapes, 48, samples=8), 48, 48))


if __name__ == "__main__":
    main()
