#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace juce
{
// The base of every look-and-feel of the plug-in: JUCE's V4 look with the
// current UI scale, which subclasses multiply into every size they draw. Owners
// write `scale` whenever the UI scale changes; nothing derived from it is cached.
class ScalableLookAndFeel : public LookAndFeel_V4
{
public:
    ScalableLookAndFeel();
    ~ScalableLookAndFeel() override;

    float scale = 1.0f;
};
} // namespace juce

// JUCE's alert windows carry a label for screen readers whose text colour is
// fully transparent; look-and-feels that draw label text in colours of their
// own (embossed, shadowed or fixed) must leave such a label blank.
static_assert (JUCE_VERSION == 0x70005, "JUCE update: re-check that an AlertWindow's screen-reader label is the only label with a transparent text colour");
inline bool isInvisibleTextLabel (const juce::Label& label)
{
    return label.findColour (juce::Label::textColourId).isTransparent();
}

// The standard colour table that look-and-feels with colours of their own
// apply in their constructor: 98 colour ids, always in the same order, each
// with the colour JUCE's V2 look gives it unless the look-and-feel lists its
// own. Two ids (Label::textWhenEditingColourId and 0x1005007) have no V2
// colour and are listed by every look-and-feel.
namespace StandardColourTable
{
constexpr int numRows = 98;

// The colour ids, row 1 first.
const std::array<int, numRows>& ids();

// The colour V2 gives an id of the table (transparent black for the two ids without one).
juce::Colour v2Colour (int id);

// Applies the whole table to lf in row order: the listed (id, ARGB) rows
// replace V2's colour of their id.
void apply (juce::LookAndFeel& lf, const std::vector<std::pair<int, std::uint32_t>>& ownRows);

// As apply, but the rows firstSkipped..lastSkipped (0-based, inclusive) are
// not set, so they keep the colours lf has.
void applyExcept (juce::LookAndFeel& lf, const std::vector<std::pair<int, std::uint32_t>>& ownRows, int firstSkipped,
                  int lastSkipped);
} // namespace StandardColourTable
