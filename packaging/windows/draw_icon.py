#!/usr/bin/env python3
"""Draws srednia's icon: three grades as bars, and their mean as a line across them.

    draw_icon.py OUTPUT.ico        writes the icon
    draw_icon.py --check ICON.ico  checks that the icon holds what this script draws

The icon holds the sizes Explorer shows: 16, 32 and 48 pixels as 32-bit bitmaps, and 256 pixels
as a PNG image, as Windows Vista and later read it. Every size is drawn from the same shapes,
with each pixel's colour the average of 4 x 4 samples inside it. Only the standard library is
used; the PNG's compressed bytes depend on the zlib version, so --check compares the pixels.
"""

import struct
import sys
import zlib

SIZES = (16, 32, 48, 256)
SAMPLES = 4

BACKGROUND = (0x1F, 0x5F, 0xAF)  # a school-notebook blue
BARS = (0xFF, 0xFF, 0xFF)
MEAN = (0xFF, 0xB0, 0x00)

# In sixteenths of the icon's side, y downwards: every edge falls on a pixel's edge at 16, 32, 48
# and 256 pixels, so that no size is blurred.
CORNER = 3 / 16
BAR_LEFTS = (3 / 16, 7 / 16, 11 / 16)
BAR_WIDTH = 2 / 16
BAR_BOTTOM = 14 / 16
GRADES = (4, 5, 3)
GRADE_HEIGHT = 2 / 16  # for each point of a grade
MEAN_LEFT = 2 / 16
MEAN_RIGHT = 14 / 16
MEAN_THICKNESS = 1 / 16


def inside_rounded_square(x, y):
    if CORNER <= x <= 1 - CORNER or CORNER <= y <= 1 - CORNER:
        return 0 <= x <= 1 and 0 <= y <= 1
    cx = CORNER if x < CORNER else 1 - CORNER
    cy = CORNER if y < CORNER else 1 - CORNER
    return (x - cx) ** 2 + (y - cy) ** 2 <= CORNER**2


def grade_top(grade):
    return BAR_BOTTOM - GRADE_HEIGHT * grade


def colour_at(x, y):
    """The colour of the point, or None where the icon is transparent."""
    if not inside_rounded_square(x, y):
        return None
    mean_top = grade_top(sum(GRADES) / len(GRADES))
    if MEAN_LEFT <= x <= MEAN_RIGHT and mean_top <= y <= mean_top + MEAN_THICKNESS:
        return MEAN
    for left, grade in zip(BAR_LEFTS, GRADES):
        if left <= x <= left + BAR_WIDTH and grade_top(grade) <= y <= BAR_BOTTOM:
            return BARS
    return BACKGROUND


def draw(size):
    """The icon's pixels at this size: rows from the top, each pixel (red, green, blue, alpha)."""
    rows = []
    for row in range(size):
        pixels = []
        for column in range(size):
            red = green = blue = covered = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    colour = colour_at((column + (sx + 0.5) / SAMPLES) / size,
                                       (row + (sy + 0.5) / SAMPLES) / size)
                    if colour is not None:
                        red += colour[0]
                        green += colour[1]
                        blue += colour[2]
                        covered += 1
            if covered == 0:
                pixels.append((0, 0, 0, 0))
            else:
                pixels.append((round(red / covered), round(green / covered),
                               round(blue / covered), round(255 * covered / SAMPLES**2)))
        rows.append(pixels)
    return rows


def bitmap(rows):
    """An icon bitmap: the header, the colours from the bottom row up, then the 1-bit mask."""
    size = len(rows)
    colours = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_row_bytes = (size + 31) // 32 * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_row_bytes)
        for column, (_, _, _, alpha) in enumerate(row):
            if alpha == 0:
                bits[column // 8] |= 0x80 >> (column % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0,
                         len(colours) + len(mask), 0, 0, 0, 0)
    return header + colours + bytes(mask)


def png_rows(rows):
    return b"".join(b"\0" + bytes(value for pixel in row for value in pixel) for row in rows)


def png(rows):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data)))

    size = len(rows)
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(png_rows(rows), 9)) + chunk(b"IEND", b""))


def icon():
    images = [png(draw(size)) if size == 256 else bitmap(draw(size)) for size in SIZES]
    offset = 6 + 16 * len(images)
    directory = b""
    for size, image in zip(SIZES, images):
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image),
                                 offset)
        offset += len(image)
    return struct.pack("<HHH", 0, 1, len(images)) + directory + b"".join(images)


def check(path):
    """Whether the icon at path holds this script's drawing in every size, and nothing else."""
    with open(path, "rb") as file:
        data = file.read()
    _, kind, count = struct.unpack_from("<HHH", data, 0)
    if kind != 1 or count != len(SIZES):
        return False
    for index, size in enumerate(SIZES):
        width, height, _, _, _, _, length, offset = struct.unpack_from("<BBBBHHII", data,
                                                                       6 + 16 * index)
        image = data[offset:offset + length]
        if (width, height) != (size % 256, size % 256):
            return False
        if not image.startswith(b"\x89PNG"):
            if image != bitmap(draw(size)):
                return False
            continue
        position, pixels = 8, b""
        while position < len(image):
            (length,) = struct.unpack_from(">I", image, position)
            chunk_kind = image[position + 4:position + 8]
            if chunk_kind == b"IDAT":
                pixels += image[position + 8:position + 8 + length]
            position += 12 + length
        if zlib.decompress(pixels) != png_rows(draw(size)):
            return False
    return True


def main(arguments):
    if len(arguments) == 2 and arguments[0] == "--check":
        if not check(arguments[1]):
            print(f"{arguments[1]} is not what draw_icon.py draws: run it again", file=sys.stderr)
            return 1
        return 0
    if len(arguments) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    with open(arguments[0], "wb") as file:
        file.write(icon())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
