#!/usr/bin/python3
"""Writes the product's embedded artwork, texts and pictures.

Run it from anywhere with the system Python (it needs python3-fonttools and the
Open Sans files of fonts-open-sans); it rewrites resources/artwork, resources/text
and resources/pictures. The build embeds the committed results and never runs
this script. presets.xml and the fonts are not written here.

Rules the asset code relies on:
- every SVG root carries width and height in design units (twice the pixels at
  UI scale 1), equal to the rectangle the widget is drawn into;
- a recolourable part is painted in its key colour written exactly as the layer
  searches for it (lower case; "#f0f" for the first knob key), and no other
  colour text starts with a key's text, because the replacement is a plain
  substring search;
- only paths, basic shapes and gradients: no filters, styles, text or masks.

The light falls from above throughout: highlights on upper edges, shadows below.
"""

import logging
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
logging.getLogger("fontTools").setLevel(logging.ERROR)

import artwork  # noqa: E402
import pictures  # noqa: E402
import texts  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def write(rel, data):
    path = os.path.join(ROOT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(path, "wb") as f:
        f.write(data)


def main():
    for name, text in artwork.all_svgs().items():
        write("artwork/%s.svg" % name, text)
    for name, data in texts.all_texts().items():
        write("text/" + name, data)
    for name, data in pictures.all_pictures().items():
        write("pictures/%s.png" % name, data)


if __name__ == "__main__":
    main()
