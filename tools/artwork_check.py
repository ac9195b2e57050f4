#!/usr/bin/env python3
"""Re-reads what tools/artwork.py wrote and stops on the first file a resource
compiler or LoadIcon/LoadBitmap would read differently from what we meant.

    python3 tools/artwork_check.py
"""

import struct
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

ICONS = {
    "loader/res/NrvusbLoader.ico": [(32, 4), (32, 8), (32, 24), (32, 32),
                                    (16, 4), (16, 8), (16, 24), (16, 32)],
    "cpl/res/NrvusbCpl.ico": [(32, 8), (32, 32)],
}
BANNERS = {"loader/res/banner.bmp": (296, 49), "cpl/res/banner.bmp": (347, 49)}


def expect(what, wanted, got):
    if wanted != got:
        raise AssertionError(f"{what}: expected {wanted!r}, got {got!r}")


def stride(width, bits):
    return (width * bits + 31) // 32 * 4


def mask_bit(mask, size, x, y):
    """1 where the pixel (top-down y) is transparent."""
    row = mask[(size - 1 - y) * stride(size, 1):]
    return row[x // 8] >> (7 - x % 8) & 1


def check_icon_image(where, data, size, bits, offset, length):
    header = struct.unpack_from("<IiiHHIIiiII", data, offset)
    expect(f"{where} header (size, width, height, planes, bits, compression)",
           (40, size, 2 * size, 1, bits, 0), header[:6])
    colours = header[9] or (1 << bits if bits <= 8 else 0)
    expect(f"{where} palette entries", 1 << bits if bits <= 8 else 0, colours)
    xor_at = offset + 40 + 4 * colours
    mask_at = xor_at + stride(size, bits) * size
    expect(f"{where} bytes", 40 + 4 * colours + (mask_at - xor_at) + stride(size, 1) * size,
           length)
    mask = data[mask_at:offset + length]
    expect(f"{where} corner transparent in the mask", 1, mask_bit(mask, size, 0, 0))
    expect(f"{where} centre opaque in the mask", 0, mask_bit(mask, size, size // 2, size // 2))
    if bits == 32:
        alphas = {data[xor_at + 4 * i + 3] for i in range(size * size)}
        expect(f"{where} has soft alpha edges", True, any(0 < a < 255 for a in alphas))


def check_icon(path, images):
    data = (ROOT / path).read_bytes()
    expect(f"{path} ICONDIR", (0, 1, len(images)), struct.unpack_from("<HHH", data))
    end = 6 + 16 * len(images)
    for i, (size, bits) in enumerate(images):
        entry = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        where = f"{path} image {i} ({size}x{size} {bits} bpp)"
        expect(f"{where} entry (width, height, colours, reserved, planes, bits)",
               (size, size, 16 if bits == 4 else 0, 0, 1, bits), entry[:6])
        expect(f"{where} offset", end, entry[7])
        check_icon_image(where, data, size, bits, entry[7], entry[6])
        end += entry[6]
    expect(f"{path} length", end, len(data))


def check_banner(path, size):
    data = (ROOT / path).read_bytes()
    width, height = size
    body = stride(width, 24) * height
    expect(f"{path} file header", (b"BM", 54 + body, 0, 0, 54), struct.unpack_from("<2sIHHI", data))
    expect(f"{path} info header (size, width, height, planes, bits, compression, image bytes)",
           (40, width, height, 1, 24, 0, body), struct.unpack_from("<IiiHHII", data, 14))
    expect(f"{path} length", 54 + body, len(data))


def main():
    for path, images in ICONS.items():
        check_icon(path, images)
    for path, size in BANNERS.items():
        check_banner(path, size)
    print(f"artwork: {len(ICONS)} icons and {len(BANNERS)} banners are well formed")


if __name__ == "__main__":
    try:
        main()
    except AssertionError as failure:
        sys.exit(f"artwork: {failure}")
