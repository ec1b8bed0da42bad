"""The embedded texts: help documents, the control-surface page table, the two
shaders and the debugger visualiser."""

import json
from xml.sax.saxutils import quoteattr

XML_HEAD = '<?xml version="1.0" encoding="UTF-8"?>\n'

# ---------------------------------------------------------------------------
# Hover help of the product's controls, by help key. Each description says what
# the control does to the sound, its range and a tip.

HELP = [
    ("button_active", "Active",
     "When enabled, the spectral processing is applied to your audio signal. When disabled, the signal passes "
     "through unprocessed."
     "\n\nSwitch it off and on to compare the processed with the original sound."),
    ("button_lr", "Channel Mode L/R",
     "Analyzes and processes the left and the right channel. Use it for most stereo material, and for sources "
     "whose resonances differ between the two sides."
     "\n\nThe Link L/R bar below sets how much the two channels share their gain reduction."),
    ("button_ms", "Channel Mode M/S",
     "Analyzes and processes the mid (sum) and the side (difference) signal instead of left and right. This tames "
     "resonances in the center of the image separately from those in the stereo width."
     "\n\nThe Weight M/S bar below balances the processing between mid and side."),
    ("button_depth", "Depth Curve",
     "Shows the Depth curve in the spectrum display so that you can edit it. The curve scales the amount of "
     "reduction per frequency region, from 0 (no reduction) to 10."
     "\n\nThe Depth knob moves all active points of this curve together."),
    ("button_timing", "Timing Curve",
     "Shows the Timing curve in the spectrum display so that you can edit it. The curve sets the response time per "
     "frequency region, from 50 ms to 1000 ms."
     "\n\nTip: faster timing in the upper range catches short sibilant peaks, slower timing in the low range keeps "
     "the bass steady."),
    ("button_guard", "Guard Curve",
     "Shows the Guard curve in the spectrum display so that you can edit it. The curve sets, per frequency region, "
     "how far a peak must stand out (0 dB to 12 dB) before it is reduced."
     "\n\nRaise it where the sound has wanted character that should be left alone."),
    ("button_retilt", "ReTilt Active",
     "Switches the tonal compensation on or off. When on, the overall tilt of the spectrum that the processing "
     "takes away is put back, so the sound keeps its brightness and loudness."
     "\n\nSwitch it off to hear the raw reduction."),
    ("button_delta", "Delta Mode",
     "Outputs only the difference between the original and the processed signal, so you hear exactly what is being "
     "removed. It is a listening aid: switch it off before you bounce."
     "\n\nReTilt and Output gain are not part of the difference."),
    ("button_sidechain", "Sidechain",
     "Lets the sidechain input drive the analysis while the processing still acts on the main input. Use it to "
     "carve room in one signal where another one has its energy, for example a pad under a vocal."
     "\n\nRoute a signal to the plugin's sidechain input in your host first."),
    ("button_theme", "Theme",
     "Opens the list of color themes. A theme changes the colors of the controls, the curves and the spectrum "
     "display; the sound is not affected."
     "\n\nThe choice applies to every open instance and is remembered for the next session."),
    ("slider_depth", "Depth",
     "The amount of resonance reduction, from 0 (none) to 10 (strongest). The knob shows the average of all active "
     "points of the Depth curve and moves them together."
     "\n\nStart low and raise it until the harsh peaks calm down; hold SHIFT while dragging to scale the points "
     "in proportion."),
    ("slider_bands", "Bands/Octave",
     "The frequency resolution of the analysis, from 2 to 36 bands per octave. More bands follow narrow resonances "
     "more closely; fewer bands act broader and smoother."
     "\n\n12 suits most material; go higher for whistling, ringing tones."),
    ("slider_timing", "Timing",
     "How fast the processing reacts, from 50 ms to 1000 ms. Short times catch brief peaks; long times act like a "
     "gentle, slowly moving equalizer. The knob moves all active points of the Timing curve together."
     "\n\nHold SHIFT while dragging to scale the points in proportion."),
    ("slider_guard", "Guard Band",
     "A protection threshold from 0 dB to 12 dB: a resonance must rise at least this far above its surroundings "
     "before it is reduced. Higher values leave gentle spectral features untouched. The knob moves all active "
     "points of the Guard curve together."
     "\n\nHold SHIFT while dragging to scale the points in proportion."),
    ("slider_retilt", "ReTilt",
     "How much of the tonal balance and loudness lost by the processing is restored, from 0 % to 100 %. 50 % is a "
     "good setting to leave on; higher values compensate more strongly."
     "\n\nOnly acts while ReTilt Active is on."),
    ("slider_output", "Output",
     "The output gain after all processing, from -6 dB to +6 dB. Use it to match the level of the processed "
     "signal to the original before you compare them."),
    ("slider_handle_freq", "Handle Frequency",
     "The frequency of the selected curve point, from 20 Hz to 20 kHz. Drag the field or type a value; dragging "
     "the point in the display updates it."
     "\n\nShown while exactly one point is selected."),
    ("slider_handle_value", "Handle Value",
     "The value of the selected curve point: depth from 0 to 10, timing from 50 ms to 1000 ms or guard from 0 dB to "
     "12 dB, depending on the curve shown. Drag the field or type a value."
     "\n\nShown while exactly one point is selected."),
    ("slider_chLink", "Link L/R",
     "How much the left and right channels share their gain reduction, from 0 % (each channel on its own) to "
     "100 % (both reduced alike)."
     "\n\nRaise it when the stereo image starts to wander."),
    ("slider_chWeight", "Weight M/S",
     "Balances the processing between mid and side, from -100 % (side only) through 0 % (both alike) to +100 % "
     "(mid only)."
     "\n\nTip: move toward mid to tame a harsh lead vocal without dulling the width of the mix."),
    ("spectrum_area", "Spectrum Display",
     "Shows the gain reduction over frequency in real time, from 0 dB at the top to -24 dB at the bottom, "
     "together with the selected curve."
     "\n\nDrag a point to move it; SHIFT keeps its frequency, ALT keeps its value. CTRL-click selects several "
     "points, dragging on the background draws a selection, and a double-click adds or removes a point."),
]


def help_json():
    doc = {"help": {key: {"title": title, "description": text} for key, title, text in HELP}}
    return json.dumps(doc, indent=2, ensure_ascii=False) + "\n"


def help_xml():
    return XML_HEAD + "<help/>\n"


# The editor framework's own toolbar help. Line breaks inside the texts are CR LF.
DEFAULT_HELP = [
    ("abStates", "A/B States",
     "A/B allows to switch between two parameter states, i.e. quickly compare alternative control settings."
     "\r\n\r\nA>B or B<A copies one state to another."),
    ("help", "Dynamic help mode",
     "Shows detailed information tooltips for all elements of the user interface.\r\n\r\nHover the mouse cursor "
     "over the control of interest to show additional information. Clicking the help button again hides the "
     "tooltips."),
    ("presetManagement", "Preset management",
     "Preset list. Alternatively, up/down buttons can be used to cycle through the list.\r\n\r\nRight click opens "
     "a context menu with advanced options for the creation of user defined presets and more."),
    ("settings", "Settings",
     "Opens the settings dialog, which gives access to the various plugin settings and to the import and export "
     "of data."),
    ("undoRedo", "Undo/Redo",
     "The undo/redo buttons allow to navigate previous control states. A detailed description of the event is "
     "shown in a tooltip.\r\n\r\nNote: Certain controls are not being tracked by the undo history (e.g. "
     "\"Bypass\")."),
]


def default_help_xml():
    out = XML_HEAD + "<helpResources>\n"
    for key, title, text in DEFAULT_HELP:
        out += "  <%s title=%s><![CDATA[%s]]></%s>\n" % (key, quoteattr(title), text, key)
    return out + "</helpResources>\n"


# ---------------------------------------------------------------------------
# Control-surface page table: the product's controls on the pages of a
# hardware controller with eight encoders and eight buttons per page.

PAGES = [
    ("Main", [("encoder", 1, "depth", "Depth"), ("encoder", 2, "bands", "Bands/Oct"),
              ("encoder", 3, "timing", "Timing"), ("encoder", 4, "guard", "Guard"),
              ("encoder", 5, "retilt", "ReTilt"), ("encoder", 6, "output", "Output"),
              ("encoder", 7, "ch_link_lr", "Link L/R"), ("encoder", 8, "ch_weight_ms", "Weight M/S"),
              ("button", 1, "active", "Active"), ("button", 2, "retilt_active", "ReTilt On"),
              ("button", 3, "ch_mode", "L/R M/S"), ("button", 4, "delta", "Delta"),
              ("button", 5, "sidechain", "Sidechain"), ("button", 6, "curve_selection", "Curve")]),
]
for family, count, label in (("Depth", 12, "Dp"), ("Timing", 8, "Tm"), ("Guard", 8, "Gd")):
    for first in range(1, count + 1, 4):
        cells = []
        for i, p in enumerate(range(first, min(first + 4, count + 1))):
            cells.append(("encoder", 2 * i + 1, "band%sFreq_%d" % (family, p), "%s%d Hz" % (label, p)))
            cells.append(("encoder", 2 * i + 2, "band%sValue_%d" % (family, p), "%s%d Val" % (label, p)))
            cells.append(("button", i + 1, "band%sActive_%d" % (family, p), "%s%d On" % (label, p)))
        PAGES.append(("%s %d-%d" % (family, first, min(first + 3, count)), cells))


def page_tables():
    manufacturer, product = "Qndl", "Srvn"

    def code(s):
        return sum(ord(c) << (8 * (3 - i)) for i, c in enumerate(s))

    out = XML_HEAD
    out += ('<PageTables version="1" plugin="Sorvane" manufacturerCode="%s" manufacturerId="%d" '
            'pluginCode="%s" pluginId="%d">\n' % (manufacturer, code(manufacturer), product, code(product)))
    for i, (name, cells) in enumerate(PAGES):
        out += '  <Page index="%d" name=%s>\n' % (i, quoteattr(name))
        for kind, slot, param, label in cells:
            out += '    <Cell type="%s" slot="%d" parameter="%s" label=%s/>\n' % (kind, slot, param, quoteattr(label))
        out += "  </Page>\n"
    return out + "</PageTables>\n"


# ---------------------------------------------------------------------------
# Shaders: one text each, vertex part first, split at the marker lines.

BACKGROUND_SHADER = """#vertex___
#version 330 core
// A full-screen quad; the texture coordinates run from 0 at the bottom left to 1.
layout (location = 0) in vec2 position;
out vec2 uv;

void main()
{
    uv = position * 0.5 + 0.5;
    gl_Position = vec4 (position, 0.0, 1.0);
}
#fragment___
#version 330 core
// The plot's screen: a dark vertical gradient with a soft vignette and a faint
// scan line, so that the curves stand out from a matte surface.
in vec2 uv;
out vec4 colour;

uniform vec4 topColour;
uniform vec4 bottomColour;
uniform vec2 resolution;

void main()
{
    vec4 base = mix (bottomColour, topColour, uv.y);
    vec2 centred = uv - 0.5;
    float vignette = 1.0 - 0.35 * dot (centred, centred) * 2.0;
    float line = 0.985 + 0.015 * step (0.5, fract (gl_FragCoord.y * 0.5));
    colour = vec4 (base.rgb * vignette * line, base.a);
}
"""

PLOT_SHADER = """#vertex___
#version 330 core
// One curve as a triangle strip: each point arrives twice with the side (-1 or
// +1) in z; the strip is widened along the normal to the line.
layout (location = 0) in vec3 point;
layout (location = 1) in vec2 normal;
uniform vec2 resolution;
uniform float thickness;
out float side;

void main()
{
    vec2 pixel = point.xy + normal * point.z * thickness * 0.5;
    vec2 clip = pixel / resolution * 2.0 - 1.0;
    side = point.z;
    gl_Position = vec4 (clip.x, -clip.y, 0.0, 1.0);
}
#fragment___
#version 330 core
// Solid core with anti-aliased edges.
in float side;
out vec4 colour;
uniform vec4 curveColour;
uniform float thickness;

void main()
{
    float edge = 1.0 - smoothstep (1.0 - 1.5 / max (thickness, 1.0), 1.0, abs (side));
    colour = vec4 (curveColour.rgb, curveColour.a * edge);
}
"""

# ---------------------------------------------------------------------------
# Debugger view of the linear-algebra library's matrices and vectors (column-
# major storage, hence the backward direction for two-dimensional views).

NATVIS = """<?xml version="1.0" encoding="utf-8"?>
<AutoVisualizer xmlns="http://schemas.microsoft.com/vstudio/debugger/natvis/2010">
  <Type Name="arma::Col&lt;*&gt;">
    <DisplayString>{{ column, {n_elem} elements }}</DisplayString>
    <Expand>
      <Item Name="[size]">n_elem</Item>
      <ArrayItems>
        <Size>n_elem</Size>
        <ValuePointer>mem</ValuePointer>
      </ArrayItems>
    </Expand>
  </Type>
  <Type Name="arma::Row&lt;*&gt;">
    <DisplayString>{{ row, {n_elem} elements }}</DisplayString>
    <Expand>
      <Item Name="[size]">n_elem</Item>
      <ArrayItems>
        <Size>n_elem</Size>
        <ValuePointer>mem</ValuePointer>
      </ArrayItems>
    </Expand>
  </Type>
  <Type Name="arma::Mat&lt;*&gt;">
    <DisplayString>{{ {n_rows} x {n_cols} }}</DisplayString>
    <Expand>
      <Item Name="[rows]">n_rows</Item>
      <Item Name="[cols]">n_cols</Item>
      <ArrayItems Condition="n_elem != 0">
        <Direction>Backward</Direction>
        <Rank>2</Rank>
        <Size>$i == 0 ? n_rows : n_cols</Size>
        <ValuePointer>mem</ValuePointer>
      </ArrayItems>
    </Expand>
  </Type>
  <Type Name="arma::Cube&lt;*&gt;">
    <DisplayString>{{ {n_rows} x {n_cols} x {n_slices} }}</DisplayString>
    <Expand>
      <Item Name="[rows]">n_rows</Item>
      <Item Name="[cols]">n_cols</Item>
      <Item Name="[slices]">n_slices</Item>
      <ArrayItems Condition="n_elem != 0">
        <Direction>Backward</Direction>
        <Rank>3</Rank>
        <Size>$i == 0 ? n_rows : ($i == 1 ? n_cols : n_slices)</Size>
        <ValuePointer>mem</ValuePointer>
      </ArrayItems>
    </Expand>
  </Type>
</AutoVisualizer>
"""


def all_texts():
    return {
        "help.xml": help_xml(),
        "help.json": help_json(),
        "defaultHelp.xml": default_help_xml(),
        "KV Sorvane.xml": page_tables(),
        "BackgroundShader.shader": BACKGROUND_SHADER,
        "PlotShader.shader": PLOT_SHADER,
        "Armadillo.natvis": NATVIS,
    }
