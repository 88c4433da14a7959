#!/usr/bin/env python3
"""Draws the TAVRIMAIL application icon (a white envelope on a blue rounded
square) as a PNG, using only the standard library.

    draw-icon.py [OUT.png]               the 256x256 master icon
    draw-icon.py --size N OUT.png        the same drawing at N x N pixels,
                                         each pixel averaged over 4x4 samples"""
import struct, sys, zlib

SIZE = 256
BLUE = (31, 78, 140, 255)
WHITE = (255, 255, 255, 255)
FLAP = (200, 216, 238, 255)
CLEAR = (0, 0, 0, 0)

def inside_rounded(x, y, r=48):
    cx = min(max(x, r), SIZE - 1 - r)
    cy = min(max(y, r), SIZE - 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r

def pixel(x, y):
    if not inside_rounded(x, y):
        return CLEAR
    left, right, top, bottom = 48, 208, 72, 184
    if left <= x <= right and top <= y <= bottom:
        # The flap: two lines from the top corners meeting in the middle.
        mid = (left + right) / 2
        flap_y = top + (abs(x - mid) * -1 + (mid - left)) * 0.7
        if abs(y - flap_y) <= 5:
            return FLAP
        return WHITE
    return BLUE

def scaled_pixel(x, y, size):
    """The pixel (x, y) of a size x size icon: the mean of 4x4 samples of the
    256-pixel drawing over its area (colours weighted by their opacity)."""
    steps = 4
    total = [0, 0, 0, 0]
    for j in range(steps):
        for i in range(steps):
            sx = int((x + (i + 0.5) / steps) * SIZE / size)
            sy = int((y + (j + 0.5) / steps) * SIZE / size)
            r, g, b, a = pixel(sx, sy)
            total[0] += r * a
            total[1] += g * a
            total[2] += b * a
            total[3] += a
    alpha = total[3]
    if alpha == 0:
        return CLEAR
    return (round(total[0] / alpha), round(total[1] / alpha), round(total[2] / alpha),
            round(alpha / (steps * steps)))

def png(path, size=SIZE):
    draw = pixel if size == SIZE else lambda x, y: scaled_pixel(x, y, size)
    raw = bytearray()
    for y in range(size):
        raw.append(0)
        for x in range(size):
            raw.extend(draw(x, y))
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)

if __name__ == "__main__":
    args = sys.argv[1:]
    size = SIZE
    if args[:1] == ["--size"]:
        size = int(args[1])
        args = args[2:]
    png(args[0] if args else "assets/branding/tavrimail-icon.png", size)
