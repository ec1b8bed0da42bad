/*
 * Gives a look-and-feel a complete set of JUCE colours, so that ids it does not list take V2's
 * colour rather than the one its base class set. The fixed id list drives everything: the V2
 * colours are read once for those ids and cached, then each row is written to the target, with the
 * caller's own colour winning over V2's. Both ways of applying the table share one loop, and the
 * cached tables are not changed after they are built.
 */
#include "lookandfeel/ScalableLookAndFeel.h"

#include <map>

namespace juce
{
ScalableLookAndFeel::ScalableLookAndFeel() = default;
ScalableLookAndFeel::~ScalableLookAndFeel() = default;
} // namespace juce

namespace StandardColourTable
{
const std::array<int, numRows>& ids()
{
    // A row's position matters as much as its id, because applyExcept skips by position: inserting
    // or moving an entry shifts the ranges its callers pass. One entry too many fails to compile,
    // but one too few leaves a 0 id at the end.
    static const std::array<int, numRows> table = {
        0x1000100, 0x1000101, 0x1000103, 0x1000102, // TextButton
        0x1006501,                                   // ToggleButton text
        0x1000200, 0x1000201, 0x1000202, 0x1000203, 0x1000205, 0x1000206, 0x1000207, // TextEditor
        0x1000204,                                   // caret
        0x1000280, 0x1000281, 0x1000282,             // Label
        0x1000300, 0x1000400,                        // ScrollBar
        0x1000501, 0x1000500, 0x1000502,             // TreeView
        0x1000700, 0x1000600, 0x1000601, 0x1000800, 0x1000900, // PopupMenu
        0x1000d00, 0x1000c00, 0x1000a00, 0x1000b00, 0x1000e00, // ComboBox
        0x100e401, 0x100e402, 0x100e403,             // TextPropertyComponent
        0x1002800, 0x1002810, 0x1002820,             // ListBox
        0x1001200, 0x1001300, 0x1001310, 0x1001311, 0x1001312, 0x1001400, 0x1001500, 0x1001600, 0x1001700, // Slider
        0x1005700,                                   // ResizableWindow
        0x1001800, 0x1001810, 0x1001820,             // AlertWindow
        0x1001900, 0x1001a00,                        // ProgressBar
        0x1001b00, 0x1001c00, 0x1001c10,             // TooltipWindow
        0x1005800, 0x1005801,                        // TabbedComponent
        0x1005812, 0x1005814,                        // TabbedButtonBar
        0x1003200, 0x1003210, 0x1003220, 0x1003230, 0x1003240, 0x1003250, // Toolbar
        0x1004010, 0x1004013, 0x1004011, 0x1004012, // DrawableButton
        0x1001f00,                                   // HyperlinkButton
        0x1005400, 0x1005410,                        // GroupComponent
        0x1000af0, 0x1000af1,                        // BubbleComponent
        0x1000540, 0x1000541,                        // DirectoryContentsDisplayComponent
        0x1000284,                                   // Label text when editing
        0x1000440, 0x1000441,                        // LassoComponent
        0x1005000, 0x1005001, 0x1005002, 0x1005003, 0x1005004, 0x1005005, 0x1005006, // MidiKeyboardComponent
        0x1005007,                                   // an id without a JUCE name
        0x1004500, 0x1004502, 0x1004503, 0x1004504, 0x1004505, // CodeEditorComponent
        0x1007000, 0x1007001,                        // ColourSelector
        0x100ad00, 0x100ad01,                        // KeyMappingEditorComponent
        0x1004100,                                   // FileSearchPathListComponent
        0x1000850,                                   // FileChooserDialogBox title
    };
    return table;
}

juce::Colour v2Colour (int id)
{
    // V2's own constructor fills its table; an id it does not know reads as
    // transparent black.
    static const std::map<int, juce::uint32> colours = [] {
        juce::LookAndFeel_V2 v2;
        std::map<int, juce::uint32> m;
        // Asking first matters: findColour on an id that was never set asserts and returns opaque
        // black, not the transparent 0 wanted here.
        for (const int id : ids())
            m[id] = v2.isColourSpecified (id) ? v2.findColour (id).getARGB() : 0u;
        return m;
    }();
    // An id outside the table also gives transparent black, even if V2 has a colour for it.
    const auto it = colours.find (id);
    return juce::Colour (it != colours.end() ? it->second : 0u);
}

void apply (juce::LookAndFeel& lf, const std::vector<std::pair<int, std::uint32_t>>& ownRows)
{
    // The range -1..-1 skips nothing, as rows start at 0.
    applyExcept (lf, ownRows, -1, -1);
}

void applyExcept (juce::LookAndFeel& lf, const std::vector<std::pair<int, std::uint32_t>>& ownRows, int firstSkipped,
                  int lastSkipped)
{
    for (int row = 0; row < numRows; ++row)
    {
        // With 4 and 6, rows 4, 5 and 6 are left alone, even where ownRows lists their ids.
        if (row >= firstSkipped && row <= lastSkipped)
            continue;
        const int id = ids()[static_cast<size_t> (row)];
        juce::Colour colour = v2Colour (id);
        // The search runs to the end, so the last of several rows with the same id wins; an id
        // missing from the table has no effect.
        for (const auto& [ownId, argb] : ownRows)
            if (ownId == id)
                colour = juce::Colour (static_cast<juce::uint32> (argb));
        lf.setColour (id, colour);
    }
}
} // namespace StandardColourTable
