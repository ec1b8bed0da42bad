"""The main panel's background, 1838 x 725 design units.

Every position here follows the widget rectangles of the panel layout: the
analyser plot (132, 134, 1076, 482), the handle area (120, 122, 1100, 506), the
value fields, the knobs and buttons. The captions under the knobs sit where a
knob's value box flashes up, so the box covers its caption while it shows.
"""

import math

from artwork import BLACK, TEXT_LABEL, WHITE, logo_mark, vgrad
from svgkit import Font, Svg, num, polar, rounded_rect

W, H = 1838, 725
FFT = (132, 134, 1076, 482)
DIM_LABEL = "#8e8d8e"
FAINT_LABEL = "#6f6e6f"


def x_of_freq(f):
    x, _, w, _ = FFT
    return x + w * math.log(f / 20.0) / math.log(1000.0)


def y_of_db(db):
    # The plot maps 0 dB to 2 % of the height above the plot's top edge and
    # -24 dB to its bottom edge.
    _, y, _, h = FFT
    top = y - 0.02 * h
    return top + (-db / 24.0) * 1.02 * h


def plate(s, x, y, w, h):
    r = 12
    s.path(rounded_rect(x - 1, y + 1, w + 2, h + 3, r + 1), fill=BLACK, fill_opacity=0.5)
    s.path(rounded_rect(x, y, w, h, r), fill=vgrad(s, y, y + h, [(0, "#2b2b2b", 1), (1, "#232323", 1)]))
    s.path(rounded_rect(x + 0.8, y + 0.8, w - 1.6, h - 1.6, r - 0.8), fill="none", stroke_width=1.6,
           stroke=vgrad(s, y, y + h, [(0, WHITE, 0.13), (0.04, WHITE, 0.03), (0.5, WHITE, 0), (0.97, BLACK, 0.1),
                                      (1, BLACK, 0.45)]))
    s.path(rounded_rect(x, y, w, h, r), fill="none", stroke="#0b0b0b", stroke_width=1.2)
    for sx, sy in ((x + 15, y + 15), (x + w - 15, y + 15), (x + 15, y + h - 15), (x + w - 15, y + h - 15)):
        screw(s, sx, sy, angle=(sx * 7 + sy * 13) % 180)


def screw(s, cx, cy, angle):
    s.circle(cx, cy + 0.6, 6.4, fill=BLACK, fill_opacity=0.55)
    s.circle(cx, cy, 5.2, fill=vgrad(s, cy - 5.2, cy + 5.2, [(0, "#6a6a6a", 1), (1, "#2a2a2a", 1)]))
    s.circle(cx, cy, 4.3, fill=vgrad(s, cy - 4.3, cy + 4.3, [(0, "#474747", 1), (1, "#383838", 1)]))
    x0, y0 = polar(cx, cy, 3.6, angle)
    x1, y1 = polar(cx, cy, 3.6, angle + 180)
    s.line(x0, y0, x1, y1, stroke="#151515", stroke_width=1.5, stroke_linecap="round")


def recess(s, x, y, w, h, r, fill="#111111"):
    """A sunken field: dark face, shadow under its upper edge, lit lower lip."""
    s.path(rounded_rect(x - 2, y - 2, w + 4, h + 4, r + 2),
           fill=vgrad(s, y - 2, y + h + 2, [(0, BLACK, 0.6), (0.5, BLACK, 0.2), (1, WHITE, 0.1)]))
    s.path(rounded_rect(x, y, w, h, r), fill=fill)
    s.path(rounded_rect(x, y, w, h, r), fill=vgrad(s, y, y + h, [(0, BLACK, 0.7), (min(0.35, 8.0 / h), BLACK, 0),
                                                                 (1, BLACK, 0)]))


def caption(s, font, text, size, cx, cy, colour=TEXT_LABEL, tracking=0.0):
    """Centred caption whose capitals are centred on cy."""
    s.path(font.outline(text, size, cx, cy + font.cap_height(size) / 2, "middle", tracking=tracking), fill=colour)


def plot(s, semi):
    x, y, w, h = FFT
    # The handle area is the bezel; the screen sits inside it.
    s.path(rounded_rect(120, 122, 1100, 506, 9), fill=vgrad(s, 122, 628, [(0, BLACK, 0.65), (0.5, BLACK, 0.35),
                                                                          (1, WHITE, 0.1)]))
    s.path(rounded_rect(125, 127, 1090, 496, 6), fill="#141414")
    s.path(rounded_rect(125, 127, 1090, 496, 6), fill=vgrad(s, 127, 623, [(0, BLACK, 0.55), (0.035, BLACK, 0),
                                                                          (0.85, WHITE, 0), (1, WHITE, 0.025)]))

    # Frequency grid: decades brightest, labelled lines next, the rest faint.
    labelled = {20: "20", 50: "50", 100: "100", 200: "200", 500: "500", 1000: "1k", 2000: "2k", 5000: "5k",
                10000: "10k", 20000: "20k"}
    for decade in (10, 100, 1000, 10000):
        for m in range(1, 10):
            f = decade * m
            if f < 20 or f > 20000:
                continue
            fx = x_of_freq(f)
            if f in (100, 1000, 10000):
                colour, width = "#393939", 1.5
            elif f in labelled:
                colour, width = "#2d2d2d", 1.2
            else:
                colour, width = "#232323", 1.0
            if f in (20, 20000):
                continue
            s.line(fx, y, fx, y + h, stroke=colour, stroke_width=width)
    # Level grid every 3 dB, stronger every 6 dB.
    for db in range(-3, -24, -3):
        fy = y_of_db(db)
        strong = db % 6 == 0
        s.line(x, fy, x + w, fy, stroke="#2f2f2f" if strong else "#222222", stroke_width=1.2 if strong else 1.0)
    s.path(rounded_rect(x, y, w, h, 1.5), fill="none", stroke="#353535", stroke_width=1.2)

    # Frequency labels under the plot, level labels to its left.
    size = 15
    for f, label in labelled.items():
        caption(s, semi, label, size, x_of_freq(f), 642, DIM_LABEL)
    for db in (-6, -12, -18, -24):
        fy = y_of_db(db)
        s.path(semi.outline(str(db).replace("-", "\u2212"), size, 113, fy + semi.cap_height(size) / 2, "end"),
               fill=DIM_LABEL)
    s.path(semi.outline("dB", size, 113, 142 + semi.cap_height(size) / 2, "end"), fill=DIM_LABEL)
    s.path(semi.outline("Hz", size, 1237, 642 + semi.cap_height(size) / 2, "middle"), fill=FAINT_LABEL)


def knob_scale(s, font, cx, cy, r, travel, low, high):
    size = 12.5
    for angle, label in ((-travel, low), (travel, high)):
        px, py = polar(cx, cy, r, angle)
        caption(s, font, label, size, px, py, FAINT_LABEL)


def panel():
    s = Svg(W, H, comment="Sorvane main panel")
    semi = Font.get("semibold")
    light = Font.get("light")
    s.rect(0, 0, W, H, fill="#1f1f1f")

    plate(s, 14, 12, 1284, 701)
    plate(s, 1314, 12, 298, 701)
    plate(s, 1626, 12, 198, 701)

    # Product name and mark.
    logo_mark(s, 46, 33, 1.3)
    s.path(light.outline("SORVANE", 40, 104, 77, tracking=10), fill="#e6e2dc")
    s.path(semi.outline("DYNAMIC SPECTRAL PROCESSOR", 12, 106, 99, tracking=3.4), fill=DIM_LABEL)

    plot(s, semi)

    # Selected handle: value and frequency fields.
    for (fx, fy, fw, fh), label in (((908, 56, 100, 34), "VALUE"), ((1019, 56, 100, 34), "FREQUENCY")):
        recess(s, fx, fy, fw, fh, 5)
        caption(s, semi, label, 13, fx + fw / 2, 42, DIM_LABEL, tracking=1.4)

    # Curve selectors: the lamps sit in the upper part of each button.
    for cx, label in ((1154, "DEPTH"), (1203, "TIMING"), (1252, "GUARD")):
        caption(s, semi, label, 12.5, cx, 97, DIM_LABEL)

    # Knobs: captions where the value boxes flash, range ends beside the scale.
    knob_caption = 16
    caption(s, semi, "DEPTH", knob_caption, 1469, 315, tracking=2.4)
    knob_scale(s, semi, 1469, 185, 109, 150, "0", "10")
    caption(s, semi, "BANDS/OCTAVE", 14.5, 1469, 535, tracking=0.6)
    knob_scale(s, semi, 1469, 449, 72, 135, "2", "36")
    caption(s, semi, "TIMING", knob_caption, 1404, 659, tracking=2.0)
    knob_scale(s, semi, 1404, 601, 47, 135, "50", "1k")
    caption(s, semi, "GUARD", knob_caption, 1534, 659, tracking=2.0)
    knob_scale(s, semi, 1534, 601, 47, 135, "0", "12")

    # Right column: Active, channel mode and bar, ReTilt, Output.
    caption(s, semi, "ACTIVE", 13.5, 1719, 166, DIM_LABEL, tracking=2.0)
    caption(s, semi, "CHANNEL", 13.5, 1719, 214, DIM_LABEL, tracking=2.0)
    recess(s, 1676, 337, 86, 48, 7, fill="#0f0f0f")
    caption(s, semi, "RETILT", knob_caption, 1713, 568, tracking=1.6)
    knob_scale(s, semi, 1719, 510, 47, 135, "0", "100")
    recess(s, 1661, 603, 116, 34, 5)
    caption(s, semi, "OUTPUT", knob_caption, 1719, 659, tracking=2.0)
    return s.text()
