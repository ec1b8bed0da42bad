"""The product's SVG artwork: panel background, buttons, knobs, icons, bars,
captions, curve handles and logo."""

import math

from svgkit import Font, Svg, arc, circle_path, num, polar, poly, rounded_rect

# Recolour keys, written exactly as the asset layers search for them.
RED = "#be2f14"
RED_DARK = "#731a08"
GREEN = "#5a951e"
GREEN_DARK = "#32540d"
GREEN_BRIGHT = "#99ff32"
BLUE = "#4887c6"
BLUE_DARK = "#1e3e5c"
PURPLE = "#a027c6"
PURPLE_DARK = "#54116a"
YELLOW = "#b6811f"
KNOB_1 = "#f0f"      # first knob key, in its short form
KNOB_2 = "#ff00fe"
KNOB_3 = "#fe00fe"

KEYS = [RED, RED_DARK, GREEN, GREEN_DARK, GREEN_BRIGHT, BLUE, BLUE_DARK, PURPLE, PURPLE_DARK,
        YELLOW, KNOB_1, KNOB_2, KNOB_3]

# Fixed colours (never recoloured).
TEXT_LABEL = "#bbbabb"   # labels and the off toolbar icons
LAMP_HOT = "#ffffb2"     # the pale centre of a lit lamp
BLACK = "#000000"
WHITE = "#ffffff"
PANEL = "#1f1f1f"        # the theme background behind everything

# Exact byte sizes for the resources whose length other code states.
FIXED_SIZES = {"drag_handle": 586, "drag_handle_ring": 764, "kv_logo": 1115}


def vgrad(svg, y0, y1, stops):
    return svg.linear(0, y0, 0, y1, stops)


# ---------------------------------------------------------------------------
# Buttons: a family is four layers (well, raised rim, unlit lamp, lit lamp)
# drawn around one lamp outline. The off state shows well + rim + unlit lamp;
# the on state shows well + unlit lamp + lit lamp, so a lit button sits flush
# and glows, an unlit one stands out of its well.

def rr4(x, y, w, h, tl, tr, br, bl):
    """Rectangle with its own radius per corner."""
    d = "M%s %s" % (num(x + tl), num(y))
    d += "H%s" % num(x + w - tr)
    if tr:
        d += "A%s %s 0 0 1 %s %s" % (num(tr), num(tr), num(x + w), num(y + tr))
    d += "V%s" % num(y + h - br)
    if br:
        d += "A%s %s 0 0 1 %s %s" % (num(br), num(br), num(x + w - br), num(y + h))
    d += "H%s" % num(x + bl)
    if bl:
        d += "A%s %s 0 0 1 %s %s" % (num(bl), num(bl), num(x), num(y + h - bl))
    d += "V%s" % num(y + tl)
    if tl:
        d += "A%s %s 0 0 1 %s %s" % (num(tl), num(tl), num(x + tl), num(y))
    return d + "Z"


class RectShape:
    def __init__(self, x, y, w, h, radii):
        self.x, self.y, self.w, self.h = x, y, w, h
        self.radii = radii if isinstance(radii, tuple) else (radii,) * 4

    def d(self, grow=0.0, dy=0.0):
        g = grow
        r = [max(0.0, v + g) if v > 0 else 0.0 for v in self.radii]
        return rr4(self.x - g, self.y - g + dy, self.w + 2 * g, self.h + 2 * g, *r)

    def centre(self):
        return self.x + self.w / 2, self.y + self.h / 2

    def extent(self):
        return max(self.w, self.h) / 2

    def top(self, grow=0.0):
        return self.y - grow

    def bottom(self, grow=0.0):
        return self.y + self.h + grow


class CircleShape:
    def __init__(self, cx, cy, r):
        self.cx, self.cy, self.r = cx, cy, r

    def d(self, grow=0.0, dy=0.0):
        return circle_path(self.cx, self.cy + dy, self.r + grow)

    def centre(self):
        return self.cx, self.cy

    def extent(self):
        return self.r

    def top(self, grow=0.0):
        return self.cy - self.r - grow

    def bottom(self, grow=0.0):
        return self.cy + self.r + grow


def glyph_paint(svg, glyph, colour, opacity):
    for kind, d, width in glyph:
        if kind == "fill":
            svg.path(d, fill=colour, fill_opacity=opacity)
        else:
            svg.path(d, fill="none", stroke=colour, stroke_width=width, stroke_opacity=opacity,
                     stroke_linecap="round", stroke_linejoin="round")


def button_family(prefix, w, h, outline, parts, glyph=(), halo=8.0, well=6.0):
    """outline: the lamp's whole shape; parts: [(shape, off key, on key)]."""
    out = {}

    # Well: a dark recess whose lower lip catches the light.
    s = Svg(w, h)
    s.path(outline.d(well + 1.2), fill=vgrad(s, outline.top(well + 1.2), outline.bottom(well + 1.2),
                                             [(0, BLACK, 0.55), (0.55, BLACK, 0.25), (1, WHITE, 0.09)]))
    s.path(outline.d(well), fill="#0c0c0c")
    s.path(outline.d(well), fill=vgrad(s, outline.top(well), outline.bottom(well),
                                       [(0, BLACK, 0.7), (0.3, BLACK, 0), (1, BLACK, 0)]))
    out[prefix + "_bg_0"] = s.text()

    # Rim: the side walls and cast shadow of the raised lamp.
    s = Svg(w, h)
    s.path(outline.d(1.6, dy=2.6), fill=BLACK, fill_opacity=0.65)
    s.path(outline.d(1.6), fill=vgrad(s, outline.top(1.6), outline.bottom(1.6),
                                      [(0, "#767676", 1), (0.45, "#3a3a3a", 1), (1, "#181818", 1)]))
    out[prefix + "_out_1"] = s.text()

    # Unlit lamp: matte glass in the dark key colour.
    s = Svg(w, h)
    for shape, off_key, _ in parts:
        s.path(shape.d(), fill=off_key)
        s.path(shape.d(), fill=vgrad(s, shape.top(), shape.bottom(),
                                     [(0, WHITE, 0.1), (0.4, BLACK, 0.18), (1, BLACK, 0.5)]))
    s.path(outline.d(-0.6), fill="none", stroke=BLACK, stroke_width=1.2, stroke_opacity=0.4)
    glyph_paint(s, glyph, "#dcdad6", 0.3)
    out[prefix + "_off_2"] = s.text()

    # Lit lamp: key colour with a pale hot centre, a gloss and a halo.
    s = Svg(w, h)
    for shape, _, on_key in parts:
        for g in (halo, halo * 0.7, halo * 0.42, halo * 0.18):
            s.path(shape.d(g), fill=on_key, fill_opacity=0.09)
    for shape, _, on_key in parts:
        s.path(shape.d(), fill=on_key)
        cx, cy = shape.centre()
        s.path(shape.d(), fill=s.radial(cx, cy, shape.extent() * 1.05,
                                        [(0, LAMP_HOT, 0.6), (0.55, LAMP_HOT, 0.18), (1, LAMP_HOT, 0)]))
    for shape, _, _ in parts:
        s.path(shape.d(), fill=vgrad(s, shape.top(), shape.bottom(),
                                     [(0, WHITE, 0.38), (0.42, WHITE, 0.04), (0.6, BLACK, 0), (1, BLACK, 0.24)]))
        s.path(shape.d(-0.6), fill="none", stroke=WHITE, stroke_width=1.2, stroke_opacity=0.14)
    glyph_paint(s, glyph, "#1a1411", 0.72)
    out[prefix + "_on_3"] = s.text()
    return out


def power_glyph(cx, cy, r, width):
    a = arc(cx, cy, r, 38, 322)
    x0, y0 = cx, cy - r - width * 0.6
    return [("stroke", a, width), ("stroke", "M%s %sV%s" % (num(x0), num(y0), num(cy - r * 0.22)), width)]


def buttons():
    out = {}
    # Big rectangle: the Active switch, with a power sign in the lamp.
    lamp = RectShape(22, 22, 66, 66, 11)
    out.update(button_family("button_rect_big", 110, 110, lamp, [(lamp, RED_DARK, RED)],
                             glyph=power_glyph(55, 57, 15, 5.2), halo=11, well=7))
    # Medium rectangle: the curve selectors; a wide lamp in the upper part,
    # the caption is printed on the panel below it.
    lamp = RectShape(16, 19, 40, 22, 5)
    out.update(button_family("button_rect_med", 72, 72, lamp, [(lamp, RED_DARK, RED)], halo=8, well=5))
    # Round LEDs.
    lamp = CircleShape(24, 24, 10.5)
    out.update(button_family("button_round_tiny", 48, 48, lamp, [(lamp, RED_DARK, RED)], halo=7, well=5))
    lamp = CircleShape(30, 30, 13)
    out.update(button_family("button_round_small", 60, 60, lamp, [(lamp, RED_DARK, RED)], halo=9, well=6))

    # Channel mode: one lamp split in two halves with their letters.
    bold = Font.get("bold")
    whole = RectShape(7, 22, 58, 28, 7)
    left = RectShape(7, 22, 28.2, 28, (7, 2, 2, 7))
    right = RectShape(36.8, 22, 28.2, 28, (2, 7, 7, 2))

    def letters(a, b):
        size = 17
        base = 36 + bold.cap_height(size) / 2
        return [("fill", bold.outline(a, size, left.centre()[0], base, "middle"), 0),
                ("fill", bold.outline(b, size, right.centre()[0], base, "middle"), 0)]

    out.update(button_family("button_lr", 72, 72, whole, [(left, GREEN_DARK, GREEN), (right, RED_DARK, RED)],
                             glyph=letters("L", "R"), halo=6, well=5))
    ms = button_family("button_ms", 72, 72, whole, [(left, BLUE_DARK, BLUE), (right, PURPLE_DARK, PURPLE)],
                       glyph=letters("M", "S"), halo=6, well=5)
    out.update(ms)
    # Single lit halves (mid only, side only), drawn like the full lit lamp.
    m = button_family("x", 72, 72, whole, [(left, BLUE_DARK, BLUE)], glyph=letters("M", "")[:1], halo=6, well=5)
    out["button_ms_m_on_3"] = m["x_on_3"]
    s_ = button_family("x", 72, 72, whole, [(right, PURPLE_DARK, PURPLE)], glyph=letters("", "S")[1:], halo=6, well=5)
    out["button_ms_s_on_3"] = s_["x_on_3"]
    return out


# ---------------------------------------------------------------------------
# Knobs: base (scale, still), ring (collar with pointer, turns), body (still,
# so its light stays on top), top (pointer line, turns).

class KnobSpec:
    def __init__(self, size, travel, ticks, tick_r, ring, body, face, pointer):
        self.size = size
        self.travel = travel          # degrees each side of twelve o'clock
        self.ticks = ticks            # number of scale marks
        self.tick_r = tick_r          # (inner radius of a mark, outer radius, width)
        self.ring = ring              # (inner radius, outer radius, pointer tip radius)
        self.body = body
        self.face = face
        self.pointer = pointer        # (inner radius, outer radius, width)


BIG = KnobSpec(200, 150, 11, (87, 95.5, 3.2), (67, 76, 84.5), 62, 54, (17, 47, 4.4))
MEDIUM = KnobSpec(124, 135, 7, (52.5, 59.5, 2.8), (42, 48, 51.6), 38.5, 33, (10, 28, 3.4))
SMALL = KnobSpec(78, 135, 11, (32.5, 37.5, 1.9), (25.5, 29.5, 32.2), 22.5, 19.2, (6, 16, 2.6))


def tick(svg, c, a, r0, r1, width, colour, opacity=1.0):
    x0, y0 = polar(c, c, r0, a)
    x1, y1 = polar(c, c, r1, a)
    svg.line(x0, y0, x1, y1, stroke=colour, stroke_width=width, stroke_linecap="round",
             stroke_opacity=opacity if opacity < 1 else None)


def knob_base(k, big=False):
    c = k.size / 2
    s = Svg(k.size, k.size)
    r0, r1, w = k.tick_r
    n = k.ticks
    angles = [-k.travel + 2 * k.travel * i / (n - 1) for i in range(n)]
    # A faint seat around the collar, the same at every angle.
    s.circle(c, c, (k.ring[1] + r0) / 2, fill="none", stroke=BLACK, stroke_width=(r0 - k.ring[0]) * 0.9,
             stroke_opacity=0.12)
    if big:
        # Minor marks between the majors, the majors, and longer end and centre marks.
        for i in range(n - 1):
            a = (angles[i] + angles[i + 1]) / 2
            tick(s, c, a, r0 + 3.5, r1 - 1.5, w * 0.55, KNOB_2)
        for i, a in enumerate(angles):
            if i in (0, n // 2, n - 1):
                tick(s, c, a, r0 - 3, r1 + 1.5, w * 1.05, KNOB_3)
            else:
                tick(s, c, a, r0, r1, w, KNOB_1)
    else:
        for i in range(n - 1):
            a = (angles[i] + angles[i + 1]) / 2
            tick(s, c, a, r0 + (r1 - r0) * 0.35, r1 - (r1 - r0) * 0.1, w * 0.6, "#4a4a4a")
        for a in angles:
            tick(s, c, a, r0, r1, w, KNOB_1)
    return s.text()


def knob_ring(k):
    c = k.size / 2
    s = Svg(k.size, k.size)
    ri, ro, tip = k.ring
    mid = (ri + ro) / 2
    band = ro - ri
    # Soft glow of the collar, then the collar itself.
    s.circle(c, c, mid, fill="none", stroke=KNOB_2, stroke_width=band + 5, stroke_opacity=0.14)
    s.circle(c, c, mid, fill="none", stroke=KNOB_2, stroke_width=band)
    # Round shading: darker edges, the same at every angle so turning keeps the light.
    s.path(circle_path(c, c, ro) + circle_path(c, c, ri, clockwise=False),
           fill=s.radial(c, c, ro, [(ri / ro, BLACK, 0.5), ((ri + band * 0.45) / ro, BLACK, 0.0),
                                    ((ri + band * 0.7) / ro, WHITE, 0.1), (1, BLACK, 0.35)]))
    # The pointer: a tab across the collar that stands out beyond it.
    bw = band * 0.75
    tw = band * 0.16
    y0 = c - ri + 0.4
    s.path(poly([(c - bw, y0), (c + bw, y0), (c + tw, c - tip), (c - tw, c - tip)]), fill=KNOB_1)
    s.line(c, c - ri + 0.2, c, c - ro + band * 0.25, stroke=BLACK, stroke_width=max(1.0, band * 0.2),
           stroke_opacity=0.5, stroke_linecap="round")
    return s.text()


def knob_body(k):
    c = k.size / 2
    s = Svg(k.size, k.size)
    rb, rf = k.body, k.face
    s.circle(c, c + rb * 0.07, rb + rb * 0.12,
             fill=s.radial(c, c + rb * 0.07, rb * 1.12, [(0, BLACK, 0.7), (0.86, BLACK, 0.55), (1, BLACK, 0)]))
    s.circle(c, c, rb, fill=vgrad(s, c - rb, c + rb, [(0, "#4a4a4a", 1), (0.5, "#262626", 1), (1, "#121212", 1)]))
    s.circle(c, c, rb - 0.5, fill="none", stroke=BLACK, stroke_width=1, stroke_opacity=0.6)
    s.circle(c, c, rf, fill=vgrad(s, c - rf, c + rf, [(0, "#343434", 1), (1, "#212121", 1)]))
    s.circle(c, c, rf, fill=s.radial(c, c - rf * 0.55, rf * 1.1, [(0, WHITE, 0.07), (1, WHITE, 0)]))
    s.circle(c, c, rf - 0.6, fill="none", stroke_width=1.3,
             stroke=vgrad(s, c - rf, c + rf, [(0, WHITE, 0.26), (0.45, WHITE, 0.02), (0.6, BLACK, 0.05),
                                              (1, BLACK, 0.45)]))
    return s.text()


def knob_top(k):
    c = k.size / 2
    s = Svg(k.size, k.size)
    r0, r1, w = k.pointer
    s.line(c, c - r0, c, c - r1, stroke="#0a0a0a", stroke_width=w + 2, stroke_linecap="round", stroke_opacity=0.75)
    s.line(c, c - r0, c, c - r1, stroke="#eceae6", stroke_width=w, stroke_linecap="round")
    return s.text()


def knobs():
    out = {}
    for name, k in (("big", BIG), ("medium", MEDIUM)):
        out["knob_%s_0" % name] = knob_base(k, big=(name == "big"))
        out["knob_%s_ring_1" % name] = knob_ring(k)
        out["knob_%s_bg_2" % name] = knob_body(k)
        out["knob_%s_top_3" % name] = knob_top(k)
    out["knob_small_11_270_0"] = knob_base(SMALL)
    seven = KnobSpec(SMALL.size, SMALL.travel, 7, SMALL.tick_r, SMALL.ring, SMALL.body, SMALL.face, SMALL.pointer)
    out["knob_small_7_270_0"] = knob_base(seven)
    out["knob_small_ring_1"] = knob_ring(SMALL)
    out["knob_small_bg_2"] = knob_body(SMALL)
    out["knob_small_top_3"] = knob_top(SMALL)
    return out


# ---------------------------------------------------------------------------
# Toolbar icons, 48 x 44: line drawings, off in the label grey, on in the
# accent key with a soft fill.

def icon(shapes, colour, on):
    s = Svg(48, 44)
    for kind, d in shapes:
        if kind == "area" and on:
            s.path(d, fill=colour, fill_opacity=0.22)
        elif kind == "solid":
            s.path(d, fill=colour)
        elif kind == "line":
            s.path(d, fill="none", stroke=colour, stroke_width=3, stroke_linecap="round", stroke_linejoin="round")
        elif kind == "dot":
            s.path(d, fill=colour)
    return s.text()


def icons():
    delta = "M24 9.5L37.5 34H10.5Z"
    shapes = {
        "delta": [("area", delta), ("line", delta)],
        # Main signal left to right through a detector; the side input rises into it.
        "sidechain": [("line", "M7 14H40"), ("line", "M35 9L40 14L35 19"),
                      ("line", "M7 33H20A6 6 0 0 0 26 27V20"), ("line", "M21.5 24L26 19.5L30.5 24")],
        # Half-filled disc: the look switch.
        "theme": [("line", circle_path(24, 22, 12.5)),
                  ("solid", "M24 9.5A12.5 12.5 0 0 1 24 34.5Z"),
                  ("area", "M24 9.5A12.5 12.5 0 0 0 24 34.5Z")],
        # A sine with sample points, twice as dense as the line suggests.
        "oversampling": [("line", "M8 22" + "".join(
            "L%s %s" % (num(8 + 32 * i / 40), num(22 - 10 * math.sin(2 * math.pi * i / 40))) for i in range(1, 41)))]
        + [("dot", circle_path(8 + 32 * i / 8, 22 - 10 * math.sin(2 * math.pi * i / 8), 2.3)) for i in range(9)],
    }
    out = {}
    for name, sh in shapes.items():
        out[name + "_toolbar_off"] = icon(sh, TEXT_LABEL, False)
        out[name + "_toolbar_on"] = icon(sh, YELLOW, True)
    return out


# ---------------------------------------------------------------------------
# Channel bars: lit blocks that slide (link) or fade (weight) in the slot.

def bar_block(s, x, y, w, h, key):
    d = rounded_rect(x, y, w, h, 4.5)
    s.path(rounded_rect(x - 1.5, y - 1.5, w + 3, h + 3, 6), fill=key, fill_opacity=0.16)
    s.path(d, fill=key)
    s.path(d, fill=vgrad(s, y, y + h, [(0, WHITE, 0.34), (0.45, WHITE, 0.05), (0.6, BLACK, 0), (1, BLACK, 0.3)]))
    s.path(rounded_rect(x + 0.5, y + 0.5, w - 1, h - 1, 4), fill="none", stroke=BLACK, stroke_width=1,
           stroke_opacity=0.35)


def bars():
    out = {}
    for name, key in (("ch_link_green", GREEN_BRIGHT), ("ch_link_red", RED)):
        s = Svg(40, 40)
        bar_block(s, 5, 8, 30, 24, key)
        out[name] = s.text()
    s = Svg(78, 40)
    bar_block(s, 4, 8, 34, 24, BLUE)
    out["ch_weight_blue"] = s.text()
    s = Svg(78, 40)
    bar_block(s, 40, 8, 34, 24, PURPLE)
    out["ch_weight_purple"] = s.text()
    return out


# ---------------------------------------------------------------------------
# Captions as outlines.

def captions():
    out = {}
    semi = Font.get("semibold")
    # Both channel captions at one size, the longer one fitting the bar's width.
    size, tracking = 12.5, 0.6
    size = min(size, size * 74 / semi.width("WEIGHT M/S", size, tracking))
    for name, label in (("ch_link_text", "LINK L/R"), ("ch_weight_text", "WEIGHT M/S")):
        s = Svg(78, 16)
        s.path(semi.outline(label, size, 39, 8 + semi.cap_height(size) / 2, "middle", tracking=tracking),
               fill=TEXT_LABEL)
        out[name] = s.text()
    for name, label, key in (("depth_curve_text", "DEPTH", YELLOW), ("timing_curve_text", "TIMING", BLUE),
                             ("guard_curve_text", "GUARD", PURPLE)):
        s = Svg(36, 496)
        size = 21
        cap = semi.cap_height(size)
        tracking = 5
        length = semi.width(label, size, tracking)
        s.path(semi.outline(label, size, 18 + cap / 2, 248 + length / 2, "start", tracking=tracking, rotate=-90),
               fill=key)
        gap = 16
        s.line(18, 10, 18, 248 - length / 2 - gap, stroke=key, stroke_width=2, stroke_opacity=0.5,
               stroke_linecap="round")
        s.line(18, 248 + length / 2 + gap, 18, 486, stroke=key, stroke_width=2, stroke_opacity=0.5,
               stroke_linecap="round")
        s.circle(18, 10, 3, fill=key)
        s.circle(18, 486, 3, fill=key)
        out[name] = s.text()
    return out


# ---------------------------------------------------------------------------
# Curve handles (a disc and its selection ring) and the logo.

def handles():
    s = Svg(26, 26, comment="curve handle: a disc of radius 8 in the handle key colour")
    s.circle(13, 13, 8, fill=RED)
    disc = s.text()
    s = Svg(26, 26, comment="curve handle selection ring: outer radius 13, width 2.667")
    s.circle(13, 13, 13 - 2.667 / 2, fill="none", stroke=RED, stroke_width="2.667")
    return {"drag_handle": disc, "drag_handle_ring": s.text()}


LOGO_BARS = [(2.5, 25), (9.5, 14), (16.5, 9), (23.5, 19)]   # (x, top) of each bar, 5 wide


def logo_mark(s, x, y, scale, light="#e4e0da", accent="#d4892a"):
    """Four spectrum bars whose peaks are held under one line."""
    for bx, top in LOGO_BARS:
        t = max(top, 12)
        s.path(rounded_rect(x + bx * scale, y + t * scale, 5 * scale, (36 - t) * scale, 1.2 * scale), fill=light)
    s.path(rounded_rect(x + 1 * scale, y + 7.5 * scale, 29 * scale, 2.6 * scale, 1.3 * scale), fill=accent)


def logo():
    s = Svg(31, 38, comment="Sorvane mark")
    logo_mark(s, 0, 0, 1)
    return {"kv_logo": s.text()}


# ---------------------------------------------------------------------------

def all_svgs():
    import background
    out = {}
    out.update(buttons())
    out.update(knobs())
    out.update(icons())
    out.update(bars())
    out.update(captions())
    out.update(handles())
    out.update(logo())
    out["layer_1_bg"] = background.panel()
    for name, size in FIXED_SIZES.items():
        out[name] = pad_to(out[name], size, name)
    return out


def pad_to(text, size, name):
    """Pads the document with a trailing comment to an exact byte count, so a
    reader that was given the length as a number reads exactly the document."""
    n = len(text.encode("utf-8"))
    if n == size:
        return text
    filler = size - n - len("<!---->\n")
    if filler < 0:
        raise SystemExit("%s is %d bytes, more than its stated %d" % (name, n, size))
    return text + "<!--" + " " * filler + "-->\n"
