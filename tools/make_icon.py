#!/usr/bin/env python3
"""Writes resources/windows/quorix.ico: the program's icon (a white "Q" on a
blue rounded square, as app/app_icon.cpp paints it for the window) for the
Windows resources, whose compilers want an .ico file. Standard library only.

    tools/make_icon.py [OUTPUT]
"""
import math
import struct
import sys

BLUE = (0x1F, 0x6F, 0xB2)


def coverage(size, x, y):
    """0..1: how much of pixel (x, y) the blue square covers, and how much of
    it the white letter covers (4x4 supersampling)."""
    blue = white = 0
    r = size / 6.0
    for sy in range(4):
        for sx in range(4):
            px, py = x + (sx + 0.5) / 4, y + (sy + 0.5) / 4
            # Rounded square.
            dx = max(r - px, 0, px - (size - r))
            dy = max(r - py, 0, py - (size - r))
            if dx * dx + dy * dy > r * r:
                continue
            blue += 1
            # The "Q": a ring and a tail towards the lower right.
            cx = cy = size / 2.0
            d = math.hypot(px - cx, py - cy)
            ring = size * 0.30 - size * 0.09 <= d <= size * 0.30
            tx, ty = px - cx, py - cy
            along = (tx + ty) / math.sqrt(2)
            across = abs(tx - ty) / math.sqrt(2)
            tail = size * 0.12 <= along <= size * 0.45 and across <= size * 0.06
            if ring or tail:
                white += 1
    return blue / 16.0, white / 16.0


def image(size):
    rows = []
    for y in range(size - 1, -1, -1):  # bottom-up, as in a BMP
        row = b""
        for x in range(size):
            a, w = coverage(size, x, y)
            if a == 0:
                row += b"\0\0\0\0"
                continue
            rgb = [round(c * (1 - w / a) + 255 * (w / a)) for c in BLUE]
            row += bytes((rgb[2], rgb[1], rgb[0], round(255 * a)))
        rows.append(row)
    xor = b"".join(rows)
    mask_row = ((size + 31) // 32) * 4
    and_mask = b"\0" * (mask_row * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(and_mask),
                         0, 0, 0, 0)
    return header + xor + and_mask


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "resources/windows/quorix.ico"
    sizes = (16, 32, 48, 64)
    images = [image(s) for s in sizes]
    data = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, img in zip(sizes, images):
        data += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    data += b"".join(images)
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
