#!/usr/bin/env python3
"""Turns an xwd screenshot of a 24- or 32-bit TrueColor screen (what Xvfb -screen WxHx24 gives)
into a PNG, with nothing but the standard library.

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
    if bits_per_pixel != 32:
        raise ValueError(f"{xwd_path}: {bits_per_pixel} bits per pixel, not 32")
    pixels = header_size + ncolors * 12
    fmt = "<I" if byte_order == 0 else ">I"
    shift = lambda mask: (mask & -mask).bit_length() - 1  # noqa: E731
    shifts = [(m, shift(m)) for m in (red_mask, green_mask, blue_mask)]
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # no filter
        line = data[pixels + y * bytes_per_line:pixels + y * bytes_per_line + width * 4]
        for (value,) in struct.iter_unpack(fmt, line):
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
