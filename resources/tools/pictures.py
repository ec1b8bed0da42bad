"""The four small PNG pictures, written with zlib only."""

import math
import random
import struct
import zlib

from artwork import LOGO_BARS


def png(width, height, rows, colour_type):
    """rows: one bytes object per row (samples already interleaved).
    colour_type 0 grey, 4 grey + alpha, 6 RGBA; 8 bits per sample."""
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xffffffff)
    raw = b"".join(b"\0" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def clamp8(v):
    return max(0, min(255, int(round(v))))


def knob_noise(size=96):
    """Grey grain with faint concentric turning marks, laid over a knob face at low opacity."""
    rnd = random.Random(7)
    rings = [rnd.uniform(-1, 1) for _ in range(size)]
    rows = []
    c = (size - 1) / 2
    for y in range(size):
        row = bytearray()
        for x in range(size):
            r = math.hypot(x - c, y - c)
            ring = rings[min(int(r * 1.6), size - 1)]
            row.append(clamp8(128 + 26 * ring + rnd.gauss(0, 22)))
        rows.append(bytes(row))
    return png(size, size, rows, 0)


def metallic_highlight(size=128):
    """White with two opposite bright sectors, the sheen of a turned metal cap."""
    rows = []
    c = (size - 1) / 2
    for y in range(size):
        row = bytearray()
        for x in range(size):
            dx, dy = x - c, y - c
            r = math.hypot(dx, dy) / c
            a = math.atan2(dy, dx)
            sheen = abs(math.cos(a - math.radians(-60))) ** 6
            edge = max(0.0, min(1.0, (1.0 - r) * c))        # anti-aliased disc edge
            alpha = (0.08 + 0.55 * sheen) * edge * (0.6 + 0.4 * r)
            row += bytes((255, 255, 255, clamp8(255 * alpha)))
        rows.append(bytes(row))
    return png(size, size, rows, 6)


def soft_mask(size=64):
    """A white disc that fades out towards its rim."""
    rows = []
    c = (size - 1) / 2
    for y in range(size):
        row = bytearray()
        for x in range(size):
            r = math.hypot(x - c, y - c) / (c + 0.5)
            t = max(0.0, min(1.0, (1.0 - r) / 0.45))
            row += bytes((255, clamp8(255 * t * t * (3 - 2 * t))))
        rows.append(bytes(row))
    return png(size, size, rows, 4)


def company_logo(size=64):
    """The bar mark on a dark rounded tile, four times supersampled."""
    bars = [(bx, max(top, 12)) for bx, top in LOGO_BARS]
    scale = size / 44.0
    ox, oy = (44 - 31) / 2, (44 - 38) / 2
    tile = (32, 32, 32)
    light = (228, 224, 218)
    accent = (212, 137, 42)

    def sample(px, py):
        # tile corners
        u, v = px / scale, py / scale
        k = 8.0
        cu = min(max(u, k), 44 - k)
        cv = min(max(v, k), 44 - k)
        if math.hypot(u - cu, v - cv) > k:
            return None
        lu, lv = u - ox, v - oy
        if 1 <= lu <= 30 and 7.5 <= lv <= 10.1:
            return accent
        for bx, top in bars:
            if bx <= lu <= bx + 5 and top <= lv <= 36:
                return light
        return tile

    n = 4
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for j in range(n):
                for i in range(n):
                    c = sample(x + (i + 0.5) / n, y + (j + 0.5) / n)
                    if c is not None:
                        acc[0] += c[0]
                        acc[1] += c[1]
                        acc[2] += c[2]
                        acc[3] += 1
            if acc[3]:
                row += bytes((clamp8(acc[0] / acc[3]), clamp8(acc[1] / acc[3]), clamp8(acc[2] / acc[3]),
                              clamp8(255 * acc[3] / (n * n))))
            else:
                row += bytes((0, 0, 0, 0))
        rows.append(bytes(row))
    return png(size, size, rows, 6)


def all_pictures():
    return {
        "Knob_Metallic_Highlight": metallic_highlight(),
        "Knob_Noise": knob_noise(),
        "softMask": soft_mask(),
        "companylogo": company_logo(),
    }
