#!/usr/bin/env python3
"""Draws module/mirelo.ico: a 32x32 icon, three horizontal bands of carmine,
white and carmine in the proportions 2:1:2 with a thin dark border.

usage: make_icon.py OUTPUT.ico
"""
import struct
import sys

W = H = 32
CARMINE = (0x9E, 0x30, 0x39)
WHITE = (0xFF, 0xFF, 0xFF)
BORDER = (0x40, 0x10, 0x14)


def pixel(x, y):
    """Colour at column x, row y (row 0 at the top), as (r, g, b)."""
    if x in (0, W - 1) or y in (4, H - 5):
        return BORDER
    if y < 4 or y > H - 5:
        return None  # transparent margin above and below the flag
    inner = y - 5  # 0..21 inside the border
    return WHITE if 9 <= inner <= 12 else CARMINE


def main(path):
    xor = bytearray()
    mask = bytearray()
    for y in reversed(range(H)):  # bitmaps run bottom-up
        row_mask = 0
        for x in range(W):
            c = pixel(x, y)
            if c is None:
                xor += bytes((0, 0, 0, 0))
                row_mask |= 1 << (31 - x)
            else:
                r, g, b = c
                xor += bytes((b, g, r, 0xFF))
        mask += struct.pack(">I", row_mask)
    header = struct.pack("<IiiHHIIiiII", 40, W, 2 * H, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = header + bytes(xor) + bytes(mask)
    icondir = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", W, H, 0, 0, 1, 32, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(icondir + entry + image)


if __name__ == "__main__":
    main(sys.argv[1])
