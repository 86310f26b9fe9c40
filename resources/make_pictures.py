#!/usr/bin/env python3
"""Draws the tray's 13 lamp pictures and the program icon as PNG files (standard library only).

lamps/lamp00.png .. lamp07.png  monitoring: a ring of eight dots, one lit, turning clockwise
lamps/lamp08.png, lamp09.png    a successful bid: green lamp, bright and dim
lamps/lamp10.png, lamp11.png    a failed bid: red lamp, bright and dim
lamps/lamp12.png                every task finished: blue lamp with a tick
quorvin.png                     the program icon (64 x 64)
icons/NxN/quorvin.png           the program icon in the desktop's usual sizes (16 to 256), as
                                installed into the icon theme

Run it from any folder; it writes beside itself.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SS = 4  # supersampling per axis


def png(path, size, pixel):
    """pixel(x, y) -> (r, g, b, a) in 0..1 for a point in [0, size) x [0, size)."""
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    r, g, b, a = pixel(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SS * SS
            alpha = acc[3] / n
            if alpha > 0:
                rgb = [acc[i] / acc[3] for i in range(3)]
            else:
                rgb = [0, 0, 0]
            row += bytes(int(round(max(0, min(1, c)) * 255)) for c in rgb + [alpha])
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def over(top, bottom):
    r1, g1, b1, a1 = top
    r2, g2, b2, a2 = bottom
    a = a1 + a2 * (1 - a1)
    if a == 0:
        return (0, 0, 0, 0)
    return tuple((c1 * a1 + c2 * a2 * (1 - a1)) / a for c1, c2 in zip((r1, g1, b1), (r2, g2, b2))) + (a,)


CLEAR = (0, 0, 0, 0)


def disc(cx, cy, radius, colour, x, y):
    return colour if (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 else CLEAR


def lamp(colour, bright):
    """A round lamp with a dark rim and a highlight; dim frames are darker."""
    k = 1.0 if bright else 0.45

    def pixel(x, y):
        c = 16.0
        d = math.hypot(x - c, y - c)
        p = CLEAR
        if d <= 14.5:
            p = (0.15, 0.15, 0.18, 1)
        if d <= 12.5:
            shade = 1.0 - 0.35 * (d / 12.5)
            p = tuple(ch * k * shade for ch in colour) + (1,)
        if bright and math.hypot(x - 12, y - 11) <= 3.5:
            p = over((1, 1, 1, 0.7), p)
        return p

    return pixel


def ring(lit):
    def pixel(x, y):
        c = 16.0
        p = disc(c, c, 14.5, (0.12, 0.14, 0.2, 1), x, y)
        for i in range(8):
            ang = -math.pi / 2 + i * math.pi / 4
            dx, dy = c + 9.5 * math.cos(ang), c + 9.5 * math.sin(ang)
            if i == lit:
                col, r = (1.0, 0.8, 0.15, 1), 3.6
            elif i == (lit - 1) % 8:
                col, r = (0.75, 0.55, 0.1, 1), 3.0
            else:
                col, r = (0.35, 0.38, 0.45, 1), 2.4
            q = disc(dx, dy, r, col, x, y)
            if q[3]:
                p = q
        return p

    return pixel


def tick_on(base):
    def pixel(x, y):
        p = base(x, y)
        # Two strokes: (9,16)-(14,21) and (14,21)-(23,11), 2.2 px wide.
        for (x1, y1, x2, y2) in ((9, 16, 14, 21), (14, 21, 23, 11)):
            vx, vy = x2 - x1, y2 - y1
            t = max(0, min(1, ((x - x1) * vx + (y - y1) * vy) / (vx * vx + vy * vy)))
            if math.hypot(x - (x1 + t * vx), y - (y1 + t * vy)) <= 2.2:
                p = (1, 1, 1, 1)
        return p

    return pixel


def icon_of(size):
    """The program icon at size x size: a dark dial with a gold lamp ring and a clock hand at
    the bid moment."""
    s = size / 32.0

    def pixel(x, y):
        u, v = x / s, y / s
        p = ring(0)(u, v)
        c = 16.0
        # The hand from the centre to the lit dot.
        if abs(u - c) <= 1.1 and 7.5 <= v <= c:
            p = (1, 1, 1, 1)
        if math.hypot(u - c, v - c) <= 2.0:
            p = (1, 0.8, 0.15, 1)
        return p

    return pixel


icon = icon_of(64)
ICON_SIZES = (16, 32, 48, 64, 128, 256)


def main():
    os.makedirs(os.path.join(HERE, "lamps"), exist_ok=True)
    pictures = [ring(i) for i in range(8)]
    pictures += [lamp((0.2, 0.85, 0.3), True), lamp((0.2, 0.85, 0.3), False)]
    pictures += [lamp((0.95, 0.2, 0.2), True), lamp((0.95, 0.2, 0.2), False)]
    pictures += [tick_on(lamp((0.25, 0.5, 0.95), True))]
    for i, pixel in enumerate(pictures):
        png(os.path.join(HERE, "lamps", "lamp%02d.png" % i), 32, pixel)
    png(os.path.join(HERE, "quorvin.png"), 64, icon)
    for size in ICON_SIZES:
        folder = os.path.join(HERE, "icons", "%dx%d" % (size, size))
        os.makedirs(folder, exist_ok=True)
        png(os.path.join(folder, "quorvin.png"), size, icon_of(size))


if __name__ == "__main__":
    main()
