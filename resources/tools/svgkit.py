"""Small helpers for writing the product's SVG artwork by code.

Everything is written as plain shapes, paths and gradients in the root's own
coordinates (no transforms on shapes with gradients: JUCE's parser maps a
userSpaceOnUse gradient after the element's transform). Colours are lower-case
six-digit hex; the recolour keys are passed in by the caller exactly as the
asset layers search for them.
"""

import math
import os

from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont

OPEN_SANS_DIR = "/usr/share/fonts/truetype/open-sans"


def num(v):
    """A number as short as it can be written with two decimals."""
    s = "%.2f" % v
    s = s.rstrip("0").rstrip(".")
    if s in ("-0", ""):
        s = "0"
    return s


def poly(points):
    """A closed polygon as path data."""
    return "M" + "L".join("%s %s" % (num(x), num(y)) for x, y in points) + "Z"


class Svg:
    def __init__(self, width, height, comment=None):
        self.width = width
        self.height = height
        self.comment = comment
        self.defs = []
        self.body = []
        self.ids = 0

    # ---- definitions -------------------------------------------------------

    def _stops(self, stops):
        out = []
        for offset, colour, opacity in stops:
            o = ' stop-opacity="%s"' % num(opacity) if opacity < 1 else ""
            out.append('<stop offset="%s" stop-color="%s"%s/>' % (num(offset), colour, o))
        return "".join(out)

    def linear(self, x1, y1, x2, y2, stops):
        self.ids += 1
        gid = "g%d" % self.ids
        self.defs.append('<linearGradient id="%s" gradientUnits="userSpaceOnUse" x1="%s" y1="%s" x2="%s" y2="%s">%s</linearGradient>'
                         % (gid, num(x1), num(y1), num(x2), num(y2), self._stops(stops)))
        return "url(#%s)" % gid

    def radial(self, cx, cy, r, stops):
        self.ids += 1
        gid = "g%d" % self.ids
        self.defs.append('<radialGradient id="%s" gradientUnits="userSpaceOnUse" cx="%s" cy="%s" r="%s">%s</radialGradient>'
                         % (gid, num(cx), num(cy), num(r), self._stops(stops)))
        return "url(#%s)" % gid

    # ---- shapes ------------------------------------------------------------

    def add(self, tag, **attrs):
        parts = []
        for k, v in attrs.items():
            if v is None:
                continue
            k = k.rstrip("_").replace("_", "-")
            if isinstance(v, float) or isinstance(v, int):
                v = num(v)
            parts.append('%s="%s"' % (k, v))
        self.body.append("<%s %s/>" % (tag, " ".join(parts)))

    def rect(self, x, y, w, h, rx=0, **paint):
        self.add("rect", x=x, y=y, width=w, height=h, rx=rx if rx else None, **paint)

    def circle(self, cx, cy, r, **paint):
        self.add("circle", cx=cx, cy=cy, r=r, **paint)

    def ellipse(self, cx, cy, rx, ry, **paint):
        self.add("ellipse", cx=cx, cy=cy, rx=rx, ry=ry, **paint)

    def path(self, d, **paint):
        if d:
            self.add("path", d=d, **paint)

    def line(self, x1, y1, x2, y2, **paint):
        self.add("line", x1=x1, y1=y1, x2=x2, y2=y2, **paint)

    def text(self):
        head = '<?xml version="1.0" encoding="UTF-8"?>\n'
        if self.comment:
            head += "<!-- %s -->\n" % self.comment
        head += ('<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="%s" height="%s" viewBox="0 0 %s %s">\n'
                 % (num(self.width), num(self.height), num(self.width), num(self.height)))
        out = head
        # JUCE fits a drawing by the bounds of its content, not by its viewBox:
        # an invisible frame over the whole box keeps every layer of an asset
        # at the same scale and place.
        out += '<rect width="%s" height="%s" fill="none"/>\n' % (num(self.width), num(self.height))
        if self.defs:
            out += "<defs>\n" + "\n".join(self.defs) + "\n</defs>\n"
        out += "\n".join(self.body) + "\n</svg>\n"
        return out


# ---- path geometry ---------------------------------------------------------

def rounded_rect(x, y, w, h, r):
    r = min(r, w / 2, h / 2)
    if r <= 0:
        return "M%s %sH%sV%sH%sZ" % (num(x), num(y), num(x + w), num(y + h), num(x))
    return ("M%s %sH%sA%s %s 0 0 1 %s %sV%sA%s %s 0 0 1 %s %sH%sA%s %s 0 0 1 %s %sV%sA%s %s 0 0 1 %s %sZ"
            % (num(x + r), num(y), num(x + w - r), num(r), num(r), num(x + w), num(y + r),
               num(y + h - r), num(r), num(r), num(x + w - r), num(y + h),
               num(x + r), num(r), num(r), num(x), num(y + h - r),
               num(y + r), num(r), num(r), num(x + r), num(y)))


def polar(cx, cy, r, deg):
    """Point at angle deg, measured clockwise from twelve o'clock."""
    a = math.radians(deg)
    return cx + r * math.sin(a), cy - r * math.cos(a)


def arc(cx, cy, r, a0, a1):
    """An open arc from angle a0 to a1 (clockwise, degrees from twelve o'clock)."""
    x0, y0 = polar(cx, cy, r, a0)
    x1, y1 = polar(cx, cy, r, a1)
    large = 1 if (a1 - a0) % 360 > 180 else 0
    return "M%s %sA%s %s 0 %d 1 %s %s" % (num(x0), num(y0), num(r), num(r), large, num(x1), num(y1))


def circle_path(cx, cy, r, clockwise=True):
    s = 1 if clockwise else 0
    return ("M%s %sA%s %s 0 1 %d %s %sA%s %s 0 1 %d %s %sZ"
            % (num(cx - r), num(cy), num(r), num(r), s, num(cx + r), num(cy), num(r), num(r), s, num(cx - r), num(cy)))


# ---- text as outlines ------------------------------------------------------

class Font:
    cache = {}

    def __init__(self, file_name):
        self.font = TTFont(os.path.join(OPEN_SANS_DIR, file_name))
        self.glyphs = self.font.getGlyphSet()
        self.cmap = self.font.getBestCmap()
        self.upm = self.font["head"].unitsPerEm
        self.hmtx = self.font["hmtx"]
        self.kern = {}
        if "kern" in self.font:
            for table in self.font["kern"].kernTables:
                self.kern.update(table.kernTable)

    @classmethod
    def get(cls, style):
        names = {"regular": "OpenSans-Regular.ttf", "semibold": "OpenSans-Semibold.ttf",
                 "bold": "OpenSans-Bold.ttf", "light": "OpenSans-Light.ttf",
                 "extrabold": "OpenSans-ExtraBold.ttf"}
        if style not in cls.cache:
            cls.cache[style] = Font(names[style])
        return cls.cache[style]

    def _layout(self, text, size, tracking):
        s = size / self.upm
        x = 0.0
        placed = []
        prev = None
        for ch in text:
            g = self.cmap[ord(ch)]
            if prev is not None:
                x += self.kern.get((prev, g), 0) * s
            placed.append((g, x))
            x += self.hmtx[g][0] * s + tracking
            prev = g
        return placed, x - (tracking if text else 0)

    def width(self, text, size, tracking=0.0):
        return self._layout(text, size, tracking)[1]

    def outline(self, text, size, x, y, anchor="start", tracking=0.0, rotate=0):
        """Path data of text whose baseline starts at (x, y). anchor: start,
        middle or end. rotate=-90 runs the text upwards from (x, y)."""
        placed, total = self._layout(text, size, tracking)
        shift = {"start": 0.0, "middle": -total / 2, "end": -total}[anchor]
        s = size / self.upm
        pen = SVGPathPen(self.glyphs, ntos=num)
        for g, gx in placed:
            lx = gx + shift
            if rotate == 0:
                t = (s, 0, 0, -s, x + lx, y)
            elif rotate == -90:
                # the text's x axis points up the page, its y axis to the right
                t = (0, -s, -s, 0, x, y - lx)
            else:
                raise ValueError("rotation")
            self.glyphs[g].draw(TransformPen(pen, t))
        return pen.getCommands()

    def cap_height(self, size):
        os2 = self.font["OS/2"]
        return getattr(os2, "sCapHeight", 1462) * size / self.upm
