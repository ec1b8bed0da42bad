#pragma once

// Fixture artwork for the asset look-and-feel's tests and its gallery: a
// five-layer knob (100 x 100 design units, 50 pixels at scale 1) and a small
// slider thumb, both carrying the key colour REPLACE1 ("#f0f") where the theme
// colour goes.

#include "gui/KV_AssetManager.h"
#include "gui/KV_Colours.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

namespace kv_lnf_fixture
{
#define KV_FIXTURE_SVG_OPEN R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">)svg"
// Every knob layer spans the whole picture (transparent where it draws
// nothing), so that all layers are fitted alike.
#define KV_FIXTURE_SVG_FRAME R"svg(<rect x="0" y="0" width="100" height="100" fill="#000000" fill-opacity="0"/>)svg"

// Layer 0, still: the drop shadow, the bezel and the matte face, lit from above.
inline const char* const knobBase =
    KV_FIXTURE_SVG_OPEN
    R"svg(<defs>)svg"
    R"svg(<radialGradient id="shadow" cx="50" cy="53" r="48" gradientUnits="userSpaceOnUse">)svg"
    R"svg(<stop offset="0.8" stop-color="#000000" stop-opacity="0.6"/><stop offset="1" stop-color="#000000" stop-opacity="0"/>)svg"
    R"svg(</radialGradient>)svg"
    R"svg(<linearGradient id="bezel" x1="0" y1="8" x2="0" y2="92" gradientUnits="userSpaceOnUse">)svg"
    R"svg(<stop offset="0" stop-color="#505050"/><stop offset="1" stop-color="#0c0c0c"/>)svg"
    R"svg(</linearGradient>)svg"
    R"svg(<linearGradient id="face" x1="0" y1="11" x2="0" y2="89" gradientUnits="userSpaceOnUse">)svg"
    R"svg(<stop offset="0" stop-color="#3c3c3c"/><stop offset="1" stop-color="#1c1c1c"/>)svg"
    R"svg(</linearGradient>)svg"
    R"svg(</defs>)svg"
    KV_FIXTURE_SVG_FRAME
    R"svg(<circle cx="50" cy="53" r="48" fill="url(#shadow)"/>)svg"
    R"svg(<circle cx="50" cy="50" r="42" fill="url(#bezel)"/>)svg"
    R"svg(<circle cx="50" cy="50" r="39" fill="url(#face)"/>)svg"
    R"svg(</svg>)svg";

// Layer 1, turns: the grip notches around the rim of the face.
inline const char* knobGrip()
{
    static const std::string svg = []
    {
        std::ostringstream out;
        out << KV_FIXTURE_SVG_OPEN KV_FIXTURE_SVG_FRAME << R"svg(<path d=")svg";
        for (int i = 0; i < 36; ++i)
        {
            const double a = i * 3.14159265358979 * 2.0 / 36.0;
            const double sx = std::sin (a), cy = -std::cos (a);
            out << "M" << 50.0 + 35.5 * sx << " " << 50.0 + 35.5 * cy << " L" << 50.0 + 39.0 * sx << " "
                << 50.0 + 39.0 * cy << " ";
        }
        out << R"svg(" fill="none" stroke="#101010" stroke-width="1.6" stroke-opacity="0.9"/></svg>)svg";
        return out.str();
    }();
    return svg.c_str();
}

// Layer 2, turns: the dark groove the pointer sits in, pointing up at angle 0.
inline const char* const knobGroove =
    KV_FIXTURE_SVG_OPEN KV_FIXTURE_SVG_FRAME
    R"svg(<line x1="50" y1="15" x2="50" y2="36" stroke="#080808" stroke-width="7.5" stroke-linecap="round"/>)svg"
    R"svg(</svg>)svg";

// Layer 3, still: the sheen of the light from the upper left and the lit rim.
inline const char* const knobHighlight =
    KV_FIXTURE_SVG_OPEN
    R"svg(<defs>)svg"
    R"svg(<radialGradient id="sheen" cx="36" cy="28" r="50" gradientUnits="userSpaceOnUse">)svg"
    R"svg(<stop offset="0" stop-color="#ffffff" stop-opacity="0.14"/><stop offset="1" stop-color="#ffffff" stop-opacity="0"/>)svg"
    R"svg(</radialGradient>)svg"
    R"svg(<linearGradient id="rim" x1="0" y1="8" x2="0" y2="60" gradientUnits="userSpaceOnUse">)svg"
    R"svg(<stop offset="0" stop-color="#ffffff" stop-opacity="0.4"/><stop offset="1" stop-color="#ffffff" stop-opacity="0"/>)svg"
    R"svg(</linearGradient>)svg"
    R"svg(</defs>)svg"
    KV_FIXTURE_SVG_FRAME
    R"svg(<circle cx="50" cy="50" r="39" fill="url(#sheen)"/>)svg"
    R"svg(<circle cx="50" cy="50" r="41.4" fill="none" stroke="url(#rim)" stroke-width="1.2"/>)svg"
    R"svg(</svg>)svg";

// Layer 4, turns: the pointer in the theme colour, from 16 to 35 design units
// above the centre at angle 0.
inline const char* const knobPointer =
    KV_FIXTURE_SVG_OPEN KV_FIXTURE_SVG_FRAME
    R"svg(<line x1="50" y1="16" x2="50" y2="35" stroke="#f0f" stroke-width="4" stroke-linecap="round"/>)svg"
    R"svg(</svg>)svg";

// A slider thumb of 24 x 40 design units (12 x 20 pixels at scale 1) in the
// theme colour with a dark centre line.
inline const char* const sliderThumb =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="40" viewBox="0 0 24 40">)svg"
    R"svg(<rect x="0" y="0" width="24" height="40" rx="4" fill="#f0f"/>)svg"
    R"svg(<rect x="10.5" y="6" width="3" height="28" fill="#1a1a1a"/>)svg"
    R"svg(</svg>)svg";

#undef KV_FIXTURE_SVG_OPEN
#undef KV_FIXTURE_SVG_FRAME

inline int sizeOf (const char* svg) { return static_cast<int> (std::strlen (svg)); }

// The knob through the asset manager, its pointer linked to `themeColour`
// (which must outlive the asset).
inline std::shared_ptr<KV_Asset> makeKnob (const juce::String& name, const juce::Colour& themeColour)
{
    const std::vector<juce::Colour> keys { KV::REPLACE1 };
    const std::vector<const juce::Colour*> links { &themeColour };
    return KV_AssetManager::getInstance()->createKnobAsset (
        name,
        knobBase, sizeOf (knobBase), "base", {}, {}, 1.0f,
        knobGrip(), sizeOf (knobGrip()), "grip", {}, {}, 1.0f,
        knobGroove, sizeOf (knobGroove), "groove", {}, {}, 1.0f,
        knobHighlight, sizeOf (knobHighlight), "highlight", 1.0f,
        knobPointer, sizeOf (knobPointer), "pointer", keys, links, 0.4f);
}

// The thumb as a one-layer slider asset in `themeColour`.
inline std::shared_ptr<KV_Asset> makeThumb (const juce::String& name, const juce::Colour& themeColour)
{
    return KV_AssetManager::getInstance()->createSliderAsset (name, sliderThumb, sizeOf (sliderThumb), "thumb",
                                                              { KV::REPLACE1 }, { &themeColour }, 0.4f);
}
} // namespace kv_lnf_fixture
