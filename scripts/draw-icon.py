#!/usr/bin/env python3
"""Draws the TAVRIMAIL application icon (a white envelope on a blue rounded
square) as a 256x256 PNG, using only the standard library."""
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

def png(path):
    raw = bytearray()
    for y in range(SIZE):
        raw.append(0)
        for x in range(SIZE):
            raw.extend(pixel(x, y))
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)

if __name__ == "__main__":
    png(sys.argv[1] if len(sys.argv) > 1 else "assets/branding/tavrimail-icon.png")
