#!/usr/bin/env python3
"""Writes the small bitmaps and the icon that test.rc embeds. Every pixel follows pixel() below,
which resource_api_test.cpp repeats, so the tests can check each one."""
import struct
from pathlib import Path

HERE = Path(__file__).resolve().parent


def pixel(x, y):
    return (x * 40 + 10) & 0xFF, (y * 60 + 20) & 0xFF, ((x + y) * 7 + 3) & 0xFF  # R, G, B


def dib(width, height, bits, top_down=False, rows=None, mask=False):
    """BITMAPINFOHEADER and pixels; for an icon the height is doubled and an AND mask follows."""
    rows = rows if rows is not None else height
    out = b""
    order = range(rows) if top_down else range(rows - 1, -1, -1)
    for y in order:
        line = b""
        for x in range(width):
            r, g, b = pixel(x, y)
            line += bytes([b, g, r]) + (bytes([0x80 + x]) if bits == 32 else b"")
        out += line + b"\0" * (-len(line) % 4)
    if mask:
        stride = ((width + 31) // 32) * 4
        for y in range(rows - 1, -1, -1):
            bits_row = 0
            for x in range(width):
                if (x + y) % 5 == 0:  # transparent where the mask bit is set
                    bits_row |= 1 << (stride * 8 - 1 - x)
            out += bits_row.to_bytes(stride, "big")
    header_height = -height if top_down else height
    header = struct.pack("<IiiHHIIiiII", 40, width, header_height, 1, bits, 0, len(out), 2835, 2835, 0, 0)
    return header + out


def bmp_file(name, width, height, bits, top_down=False):
    body = dib(width, height, bits, top_down)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(body), 0, 0, 14 + 40)
    (HERE / name).write_bytes(head + body)


def ico_file(name, images):
    dibs = [dib(w, 2 * w, bits, rows=w, mask=True) for w, bits in images]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (w, bits), data in zip(images, dibs):
        out += struct.pack("<BBBBHHII", w, w, 0, 0, 1, bits, len(data), offset)
        offset += len(data)
    (HERE / name).write_bytes(out + b"".join(dibs))


bmp_file("bottom_up24.bmp", 5, 3, 24)
bmp_file("top_down24.bmp", 3, 2, 24, top_down=True)
bmp_file("bits32.bmp", 2, 2, 32)
ico_file("test.ico", [(16, 24), (32, 32)])
