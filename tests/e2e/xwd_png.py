#!/usr/bin/env python3
"""Turns an xwd screenshot of a TrueColor screen (24 or 32 bits a pixel, as Xvfb -screen WxHx24
gives) into a PNG, with nothing but the standard library.

Usage: xwd_png.py IN.xwd OUT.png
"""

import struct
import sys
import zlib

HEADER_FIELDS = 25  # CARD32 each, big-endian


def convert(xwd_path, png_path):
    with open(xwd_path, "rb") as f:
        data = f.read()
    h = struct.unpack(">25I", data[:HEADER_FIELDS * 4])
    header_size, width, height = h[0], h[4], h[5]
    byte_order, bits_per_pixel, bytes_per_line = h[7], h[11], h[12]
    red_mask, green_mask, blue_mask = h[15], h[16], h[17]
    ncolors = h[19]
    if bits_per_pixel not in (24, 32):
        raise ValueError(f"{xwd_path}: {bits_per_pixel} bits per pixel, not 24 or 32")
    size = bits_per_pixel // 8
    pixels = header_size + ncolors * 12
    order = "little" if byte_order == 0 else "big"
    shift = lambda mask: (mask & -mask).bit_length() - 1  # noqa: E731
    shifts = [(m, shift(m)) for m in (red_mask, green_mask, blue_mask)]
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # no filter
        start = pixels + y * bytes_per_line
        for x in range(width):
            value = int.from_bytes(data[start + x * size:start + (x + 1) * size], order)
            rows += bytes((value & m) >> s for m, s in shifts)

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    with open(png_path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 6)))
        f.write(chunk(b"IEND", b""))


if __name__ == "__main__":
    convert(sys.argv[1], sys.argv[2])
