/*
 * Runs the overlay looks' drawing methods on a software image and checks both the pixels and the
 * glyphs that come out. The path is the same in nearly all tests: a widget is given the look under
 * test, draw() calls one look method through a RecordingRenderer, and the returned Drawing is
 * split into passes that helpers such as hasFont, isEmbossedBy and centreX judge. Sizes and font
 * heights are mostly multiplied by a scale, so a look's scale must be set before it draws. The
 * fixtures delete the shared FontManager after each test, so nothing obtained from it may be kept
 * between tests.
 */
#include "LookAndFeelTestSupport.h"

#include "lookandfeel/LookAndFeelOverlayButton.h"
#include "lookandfeel/LookAndFeelOverlayVariants.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

// The flat overlay buttons and labels, and the overlay look's variants for
// symbol buttons, dialog text fields, the help bubble, check boxes and the
// combo-style buttons. Text is checked through the glyphs each pass draws
// (position, font, colour); shapes through pixel probes.
namespace
{
using juce::Colour;
using lnf_test::scales;

using lnf_test::trunc;

//==============================================================================
// Drawing that records every glyph: where its origin lies, in which font and
// at which colour (alpha including the context's opacity and any
// transparency layers it is composited through).

struct Glyph
{
    // The glyph's index within its own typeface, not a character code. Equal numbers mean the same
    // shape only when the fonts share a typeface.
    int number;
    // The translation of the transform handed to drawGlyph, so y is the text baseline. An origin
    // moved on the context itself is not included.
    float x, y;
    juce::Font font;
    Colour colour;
};

// The distinct baselines of a run of glyphs: one per line of text.
std::vector<float> baselinesOf (const std::vector<Glyph>& glyphs)
{
    // Only the latest baseline is compared, so a run that returned to an earlier line would count
    // that line twice. Text laid out line by line from the top gives one entry per line, and no
    // glyphs give an empty list.
    std::vector<float> ys;
    for (const auto& glyph : glyphs)
        if (ys.empty() || std::abs (ys.back() - glyph.y) > 0.01f)
            ys.push_back (glyph.y);
    return ys;
}

// Consecutive glyphs in the same colour and font: one call's worth of text.
struct Pass
{
    // Both values are copied from the first glyph of the run. Drawing::passes() adds that glyph as
    // soon as it creates the pass, so the glyph list is not empty there and front() in the
    // accessors below is valid.
    Colour colour;
    juce::Font font;
    std::vector<Glyph> glyphs;

    // The origin of the first glyph drawn, not the leftmost inked pixel. It equals the left edge
    // of the text only for one line laid out from left to right.
    float left() const { return glyphs.front().x; }
    // Takes the first line only. centreY() builds on it, so for wrapped text that describes the
    // first line: with baseline 21, ascent 11 and height 14 the line box starts at 10 and its
    // centre is 17.
    float baseline() const { return glyphs.front().y; }
    // The vertical centre of the line box JUCE justifies text by.
    float centreY() const { return baseline() - font.getAscent() + font.getHeight() * 0.5f; }
    std::vector<float> baselines() const { return baselinesOf (glyphs); }
};

// Shadows the renderer's state stack with its own, holding just the colour and the layer opacity.
// Each override that pushes or pops here also calls the base, so the two stacks stay in step; a
// new override that touches saved state must do the same.
class RecordingRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using Base = juce::LowLevelGraphicsSoftwareRenderer;

    // Draws into the given image as usual, so a single run yields both pixels to probe and glyphs
    // to inspect.
    explicit RecordingRenderer (const juce::Image& image) : Base (image) {}

    // In drawing order, which is what lets a test tell a copy painted underneath from the text
    // painted over it.
    std::vector<Glyph> glyphs;

    void saveState() override
    {
        // The new entry starts as a copy of the current one, because a saved graphics state
        // inherits the colour and opacity in force until something changes them.
        states.push_back (states.back());
        Base::saveState();
    }
    void restoreState() override
    {
        // Drops whatever colour was set since the matching saveState(). Calls must be balanced, as
        // popping the seed entry would leave back() without an element.
        states.pop_back();
        Base::restoreState();
    }
    void beginTransparencyLayer (float opacity) override
    {
        // A layer gets its own entry because endTransparencyLayer() pops one, which also restores
        // the colour in force before the layer began.
        states.push_back (states.back());
        // Multiplying makes nested layers combine: a 0.5 layer inside another 0.5 layer gives
        // 0.25.
        states.back().layerAlpha *= opacity;
        Base::beginTransparencyLayer (opacity);
    }
    void endTransparencyLayer() override
    {
        states.pop_back();
        Base::endTransparencyLayer();
    }
    // A fill's opacity is the alpha of its colour; a gradient or image fill
    // records as transparent.
    void setFill (const juce::FillType& fill) override
    {
        // Only the colour is replaced. The layer opacity stays as it was and is applied when a
        // glyph is recorded, so setting a new colour inside a layer does not lose the layer's
        // effect.
        states.back().colour = fill.isColour() ? fill.colour : Colour();
        Base::setFill (fill);
    }
    void setOpacity (float opacity) override
    {
        // Replaces the alpha instead of multiplying it, so calling this with 0.5 twice still
        // leaves 0.5.
        states.back().colour = states.back().colour.withAlpha (opacity);
        Base::setOpacity (opacity);
    }
    void drawGlyph (int number, const juce::AffineTransform& t) override
    {
        const auto& s = states.back();
        // The font is read from the context at this moment, since later calls may change it. The
        // colour's alpha is multiplied by the layer opacity: a fill at alpha 0.5 within a 0.5
        // layer is recorded at 0.25, which is what reaches the image.
        glyphs.push_back ({ number, t.getTranslationX(), t.getTranslationY(), getFont(),
                            s.colour.withMultipliedAlpha (s.layerAlpha) });
        Base::drawGlyph (number, t);
    }

private:
    struct State
    {
        // Opaque black matches the fill a fresh software context starts with, so text drawn before
        // any setFill() is recorded in the right colour.
        Colour colour { juce::Colours::black };
        float layerAlpha = 1.0f;
    };
    // Seeded with one entry so that back() is valid before the first saveState().
    std::vector<State> states { State {} };
};

// The result of one draw() call. It owns its data, so it can be examined after the renderer is
// gone.
struct Drawing
{
    juce::Image image;
    std::vector<Glyph> glyphs;

    std::vector<Pass> passes() const
    {
        // A new pass starts only where colour or font changes. Glyphs coloured white, white,
        // black, black give two passes, but two separate calls in the same colour and font merge
        // into one, so the pass count is a count of changes and not of draw calls.
        std::vector<Pass> result;
        for (const auto& glyph : glyphs)
        {
            // The empty check comes first because back() needs an element.
            if (result.empty() || result.back().colour != glyph.colour || result.back().font != glyph.font)
                result.push_back ({ glyph.colour, glyph.font, {} });
            result.back().glyphs.push_back (glyph);
        }
        return result;
    }
};

// Paints once into a fresh image and hands back the image with the recorded glyphs. The callback
// sees a context with its default font and black fill, and the background is in place before it
// runs.
Drawing draw (int w, int h, const std::function<void (juce::Graphics&)>& paint,
              Colour background = juce::Colours::transparentBlack)
{
    // At least one pixel each way, as an image of zero width or height is not valid to draw on.
    // The image is cleared first, and the software type gives the renderer plain pixel memory to
    // work on.
    Drawing d { juce::Image (juce::Image::ARGB, std::max (1, w), std::max (1, h), true, juce::SoftwareImageType()), {} };
    {
        // The inner block ends the renderer's life before the image is returned, so the glyphs
        // have to be copied out while it still exists.
        RecordingRenderer context (d.image);
        juce::Graphics g (context);
        // Filling with an explicit colour saves and restores the context around itself, so the
        // callback still starts with black. The test for edited labels depends on this for its
        // disabled case.
        g.fillAll (background);
        paint (g);
        d.glyphs = context.glyphs;
    }
    return d;
}

bool isBlank (const juce::Image& image, Colour background = juce::Colours::transparentBlack)
{
    // With a tolerance of 0, one pixel off by a single level already makes the image count as not
    // blank. The check therefore proves that a fill is flat as well as that nothing was drawn.
    return ! lnf_test::anyPixelDiffers (image, image.getBounds(), background, 0);
}

// These three return plain pointers that are compared by identity and not stored, so they add no
// owner that could outlast the shared fonts.
juce::Typeface* boldFace() { return FontManager::getInstance()->getBoldTypeFace (false).get(); }
juce::Typeface* regularFace() { return FontManager::getInstance()->getRegularTypeFace (false).get(); }
juce::Typeface* iconFace() { return FontAwesomeIcons::getTypeface().get(); }

::testing::AssertionResult hasFont (const Pass& pass, juce::Typeface* face, float height)
{
    // Comparing the typeface object itself is stricter than comparing names: a substitute font
    // that reports the same name still fails.
    if (pass.font.getTypefacePtr().get() != face)
        return ::testing::AssertionFailure() << "drawn in " << pass.font.getTypefaceName() << " "
                                             << pass.font.getTypefaceStyle();
    // The tolerance only absorbs float rounding in products such as 14 * s. A font height rounded
    // to whole pixels would fail at a fractional scale.
    if (std::abs (pass.font.getHeight() - height) > 1.0e-4f)
        return ::testing::AssertionFailure() << "height " << pass.font.getHeight() << ", expected " << height;
    return ::testing::AssertionSuccess();
}

// A white copy one pixel below the text, glyph for glyph.
::testing::AssertionResult isEmbossedBy (const Pass& white, const Pass& text)
{
    // The comparison includes alpha, so a half-transparent white copy fails here.
    if (white.colour != juce::Colours::white)
        return ::testing::AssertionFailure() << "the copy is " << white.colour.toDisplayString (true);
    // Checked before the loop, which indexes both lists with the same counter.
    if (white.glyphs.size() != text.glyphs.size())
        return ::testing::AssertionFailure() << white.glyphs.size() << " copy glyphs for " << text.glyphs.size();
    // The x positions must agree and the copy must lie exactly one pixel lower. The one pixel is
    // not multiplied by the look's scale.
    for (size_t i = 0; i < text.glyphs.size(); ++i)
        if (white.glyphs[i].number != text.glyphs[i].number || std::abs (white.glyphs[i].x - text.glyphs[i].x) > 1.0e-3f
            || std::abs (white.glyphs[i].y - text.glyphs[i].y - 1.0f) > 1.0e-3f)
            return ::testing::AssertionFailure() << "glyph " << i << " copy at (" << white.glyphs[i].x << ", "
                                                 << white.glyphs[i].y << "), text at (" << text.glyphs[i].x << ", "
                                                 << text.glyphs[i].y << ")";
    return ::testing::AssertionSuccess();
}

// The horizontal centre of a one-line pass, from its first glyph and the
// width of the text in the drawn font.
float centreX (const Pass& pass, const juce::String& text)
{
    // Valid for a single line whose first glyph is its leftmost. With the first glyph at 20 and a
    // text width of 60, the centre is 50.
    return pass.left() + pass.font.getStringWidthFloat (text) * 0.5f;
}

void expectColour (Colour actual, Colour expected)
{
    // Red, green and blue must match exactly. Alpha is compared separately because 0.5 has no
    // exact 8-bit value; one step is about 0.004, so 0.01 allows for rounding once or twice but
    // not for a visibly different opacity.
    EXPECT_EQ (actual.getARGB() & 0x00ffffffu, expected.getARGB() & 0x00ffffffu)
        << actual.toDisplayString (true) << " vs " << expected.toDisplayString (true);
    EXPECT_NEAR (actual.getFloatAlpha(), expected.getFloatAlpha(), 0.01f)
        << actual.toDisplayString (true) << " vs " << expected.toDisplayString (true);
}

// A widget that takes its colours from `lf`, as it does once its owner sets
// the look on it.
template <typename Widget>
struct Styled : Widget
{
    // The look is held by reference to the caller's object and the remaining arguments go to the
    // widget's own constructor. Declare the look before the widget, so that the widget is
    // destroyed first.
    template <typename... Args>
    explicit Styled (juce::LookAndFeel& lf, Args&&... args) : Widget (std::forward<Args> (args)...)
    {
        this->setLookAndFeel (&lf);
    }
    // Detaches the look while the widget is still whole, because JUCE objects to a look being
    // deleted while a component still uses it.
    ~Styled() override { this->setLookAndFeel (nullptr); }
};

std::string scaleName (float s) { return "scale " + std::to_string (s); }

// A one-character string for an icon, usable both as button text and for looking up the expected
// glyph.
juce::String glyphText (int codePoint) { return juce::String::charToString (static_cast<juce::juce_wchar> (codePoint)); }

// The colour ids of the 98-row table with their row numbers (from 1).
std::map<int, int> rowOf()
{
    // Used to name the failing row in messages. Lookups use at(), which throws for an unknown id,
    // so the tests only pass ids that come from the same table.
    std::map<int, int> rows;
    for (int i = 0; i < StandardColourTable::numRows; ++i)
        rows[StandardColourTable::ids()[static_cast<size_t> (i)]] = i + 1;
    return rows;
}

// Each test ends as the last processor does: by deleting the shared fonts.
class OverlayButtonLnf : public lnf_test::LookAndFeelTest
{
protected:
    // Runs after the test body has returned, when the body's looks and widgets are already
    // destroyed.
    void TearDown() override { FontManager::deleteInstance(); }
};

// Adds nothing of its own; it keeps the font clean-up and puts the variant tests in their own
// suite.
class OverlayVariantLnf : public OverlayButtonLnf
{
};

// A label inside a window on the (virtual) screen: its editor takes the
// keyboard focus when shown, which only a showing component can.
struct OnScreen
{
    // Borrows the child without taking ownership. Declare this after the child, so that the window
    // is torn down while the child still exists.
    explicit OnScreen (juce::Component& child)
    {
        // Sized from the child's right and bottom edges plus a margin, so the child must already
        // have its final bounds.
        window.setSize (child.getRight() + 10, child.getBottom() + 10);
        window.addAndMakeVisible (child);
        window.addToDesktop (0);
        window.setVisible (true);
    }
    ~OnScreen()
    {
        // Detaches the child without deleting it, since the test that created it still owns it.
        window.removeAllChildren();
        window.removeFromDesktop();
    }
    juce::Component window;
};

//==============================================================================
// Flat overlay buttons and labels

TEST_F (OverlayButtonLnf, ColourTablesListTheirOwnRowsOverV2)
{
    using namespace juce;
    // Only the ids that depart from the V2 defaults are listed, as ARGB values. An id missing here
    // is expected to have its V2 colour, so a row added to the look by accident fails just as a
    // wrong value does.
    const std::map<int, std::uint32_t> buttonRows {
        { TextButton::buttonColourId, 0xffffffff },
        { TextButton::buttonOnColourId, 0xffffffff },
        { TextButton::textColourOnId, 0xffffffff },
        { TextButton::textColourOffId, 0xffffffff },
        { TextEditor::highlightColourId, 0xff000000 },
        { TextEditor::highlightedTextColourId, 0xffffffff },
        { TextEditor::focusedOutlineColourId, 0xffffffff },
        { PopupMenu::backgroundColourId, 0xff383838 },
        { PopupMenu::textColourId, 0xffffffff },
        { PopupMenu::headerTextColourId, 0x66ffffff },
        { PopupMenu::highlightedBackgroundColourId, 0x99222222 },
        { ComboBox::outlineColourId, 0x99808080 },
        { ComboBox::textColourId, 0xffffffff },
        { ComboBox::backgroundColourId, 0xff000000 },
        { TextPropertyComponent::outlineColourId, 0x99808080 },
        { ListBox::outlineColourId, 0x99808080 },
        { Slider::thumbColourId, 0xffffffff },
        { Slider::textBoxHighlightColourId, 0xff000000 },
        { Slider::textBoxOutlineColourId, 0x99808080 },
        { TooltipWindow::backgroundColourId, 0xffffffff },
        { DirectoryContentsDisplayComponent::highlightColourId, 0xff000000 },
        { Label::textWhenEditingColourId, 0xff000000 },
        { 0x1005006, 0xffd3d3d3 },
        { 0x1005007, 0xff000000 },
        { 0x1004502, 0xff000000 },
        { 0x1007001, 0xffffffff },
    };
    // The dark table is the same apart from the two text colours: opaque black when on, and black
    // at alpha 0xaa, about two thirds, when off.
    auto darkRows = buttonRows;
    darkRows[TextButton::textColourOnId] = 0xff000000;
    darkRows[TextButton::textColourOffId] = 0xaa000000;

    LookAndFeelOverlayButton button;
    LookAndFeelOverlayButtonDark dark;
    const auto rows = rowOf();
    using Table = std::pair<LookAndFeel*, const std::map<int, std::uint32_t>*>;
    // Walks the full id list for each look rather than just the listed rows, which is how unlisted
    // ids are checked too.
    for (const auto& [lf, own] : { Table { &button, &buttonRows }, Table { &dark, &darkRows } })
        for (const int id : StandardColourTable::ids())
        {
            // A listed id takes its own value, any other falls back to V2.
            const auto it = own->find (id);
            const auto expected = it != own->end() ? Colour (it->second) : StandardColourTable::v2Colour (id);
            EXPECT_EQ (lf->findColour (id).getARGB(), expected.getARGB())
                << (lf == &button ? "button" : "dark") << " row " << rows.at (id);
        }

    // The big label has no table: it keeps V4's colours.
    LookAndFeelBigLabel big;
    LookAndFeel_V4 v4;
    // Both looks must agree on whether an id is specified before the colours are compared, because
    // JUCE asserts when findColour() is asked for an id that nobody has set.
    for (const int id : StandardColourTable::ids())
    {
        ASSERT_EQ (big.isColourSpecified (id), v4.isColourSpecified (id)) << "row " << rows.at (id);
        if (v4.isColourSpecified (id))
        {
            EXPECT_EQ (big.findColour (id).getARGB(), v4.findColour (id).getARGB()) << "row " << rows.at (id);
        }
    }
}

// Draws the button in four states and demands identical glyphs each time. The state is partly
// passed as arguments and partly set on the button, because the look can read it from either
// place.
TEST_F (OverlayButtonLnf, TextButtonDrawsBoldEmbossedTextTheSameInEveryStateAndNoBody)
{
    const juce::String text ("Save preset");
    for (const float s : scales)
    {
        SCOPED_TRACE (scaleName (s));
        LookAndFeelOverlayButton lf;
        lf.scale = s;
        Styled<juce::TextButton> button (lf, text);
        button.setSize (trunc (160 * s), trunc (30 * s));
        // Colours that a body or a state-dependent text would show.
        button.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
        // On and off get different colours, neither of them the expected 0xff111111, so a look
        // that took its text colour from the button would fail in at least one state.
        button.setColour (juce::TextButton::textColourOnId, juce::Colours::green);
        button.setColour (juce::TextButton::textColourOffId, juce::Colours::blue);

        struct State
        {
            const char* what;
            bool highlighted, down, toggled, enabled;
        };
        const State states[] = { { "normal", false, false, false, true },
                                 { "pressed", true, true, false, true },
                                 { "toggled on", false, false, true, true },
                                 { "disabled", false, false, false, false } };

        // Filled by the first state and compared with the later ones. It is declared inside the
        // scale loop because glyph positions differ from one scale to the next.
        std::vector<Glyph> normal;
        for (const auto& state : states)
        {
            SCOPED_TRACE (state.what);
            button.setToggleState (state.toggled, juce::dontSendNotification);
            button.setEnabled (state.enabled);
            const auto d = draw (button.getWidth(), button.getHeight(), [&] (juce::Graphics& g) {
                lf.drawButtonBackground (g, button, juce::Colours::red, state.highlighted, state.down);
                lf.drawButtonText (g, button, state.highlighted, state.down);
            });
            const auto passes = d.passes();
            // An assertion and not an expectation, since the lines below index both passes. The
            // white copy comes first and so lies beneath the text.
            ASSERT_EQ (passes.size(), 2u);
            EXPECT_TRUE (isEmbossedBy (passes[0], passes[1]));
            EXPECT_EQ (passes[1].colour, Colour (0xff111111));
            EXPECT_TRUE (hasFont (passes[1], boldFace(), 14 * s));
            // Half a pixel leaves room for the baseline being placed on a whole pixel; the
            // horizontal check below allows a whole one.
            EXPECT_NEAR (passes[1].centreY(), button.getHeight() / 2.0f, 0.5f);
            EXPECT_NEAR (centreX (passes[1], text), button.getWidth() / 2.0f, 1.0f);

            if (normal.empty())
                normal = d.glyphs;
            // The sizes must match before the loop indexes both lists. Positions are then compared
            // without tolerance, so a pressed button may not shift its text even slightly.
            ASSERT_EQ (d.glyphs.size(), normal.size());
            for (size_t i = 0; i < normal.size(); ++i)
                EXPECT_TRUE (d.glyphs[i].colour == normal[i].colour && d.glyphs[i].y == normal[i].y
                             && d.glyphs[i].x == normal[i].x);
        }

        // Without text nothing at all is drawn, whatever the button's colour.
        button.setButtonText ({});
        button.setEnabled (true);
        // Red is still set as the button's colour, so a body of any kind would leave pixels
        // behind.
        EXPECT_TRUE (isBlank (lnf_test::renderComponent (button, lf)));
        button.setButtonText (text);
    }
}

// Hover is passed as an argument, so no real mouse position is involved. Of the four combinations
// only the one that is neither hovered nor on stays grey.
TEST_F (OverlayButtonLnf, TextToggleTurnsBlackUnderTheMouseAndWhenOn)
{
    const juce::String text ("Show tips");
    struct Case
    {
        bool highlighted, toggled;
        juce::uint32 colour;
    };
    const Case cases[] = { { false, false, 0xff999999 }, { true, false, 0xff000000 }, { false, true, 0xff000000 },
                           { true, true, 0xff000000 } };
    for (const float s : scales)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (scaleName (s) + (c.highlighted ? " highlighted" : "") + (c.toggled ? " on" : " off"));
            LookAndFeelOverlayButton lf;
            lf.scale = s;
            Styled<juce::ToggleButton> toggle (lf, text);
            toggle.setSize (trunc (150 * s), trunc (24 * s));
            toggle.setToggleState (c.toggled, juce::dontSendNotification);

            const auto d = draw (toggle.getWidth(), toggle.getHeight(),
                                 [&] (juce::Graphics& g) { lf.drawToggleButton (g, toggle, c.highlighted, false); });
            const auto passes = d.passes();
            ASSERT_EQ (passes.size(), 2u);
            EXPECT_TRUE (isEmbossedBy (passes[0], passes[1]));
            EXPECT_EQ (passes[1].colour, Colour (c.colour));
            EXPECT_TRUE (hasFont (passes[1], boldFace(), 16 * s));
            // The text begins at the very left edge, which leaves no room for a tick box in front
            // of it.
            EXPECT_FLOAT_EQ (passes[1].left(), 0.0f);
            EXPECT_NEAR (passes[1].centreY(), toggle.getHeight() / 2.0f, 0.5f);
        }

    // No tick box: a toggle without text draws nothing.
    LookAndFeelOverlayButton lf;
    Styled<juce::ToggleButton> empty (lf);
    empty.setSize (60, 24);
    // Switched on, because a look that did draw a box would then show a tick as well.
    empty.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (isBlank (lnf_test::renderComponent (empty, lf)));
}

// Uses a coloured text on a grey background so that dimmed text, the white copy and the background
// can be told apart.
TEST_F (OverlayButtonLnf, BoldLabelUsesItsColourAtHalfAlphaWhenDisabledOverAFullWhiteCopy)
{
    const Colour textColour (0xff3366cc), background (0xff808080);
    for (const float s : scales)
        for (const bool enabled : { true, false })
        {
            SCOPED_TRACE (scaleName (s) + (enabled ? " enabled" : " disabled"));
            LookAndFeelOverlayButton lf;
            lf.scale = s;
            Styled<juce::Label> label (lf, juce::String(), "Preset");
            label.setSize (trunc (140 * s), trunc (26 * s));
            // With no border the insets are zero, so the text is expected at the label's exact
            // vertical middle. Insets have their own test below.
            label.setBorderSize ({});
            label.setJustificationType (juce::Justification::centredLeft);
            label.setFont (juce::Font (40.0f)); // the label's own font is ignored
            label.setColour (juce::Label::textColourId, textColour);
            label.setColour (juce::Label::backgroundColourId, background);
            label.setEnabled (enabled);

            const auto d = draw (label.getWidth(), label.getHeight(), [&] (juce::Graphics& g) { lf.drawLabel (g, label); });
            const auto passes = d.passes();
            ASSERT_EQ (passes.size(), 2u);
            EXPECT_TRUE (isEmbossedBy (passes[0], passes[1]));
            // Disabling the label dims the coloured pass only; the copy beneath it stays opaque.
            EXPECT_EQ (passes[0].colour.getAlpha(), 255);
            expectColour (passes[1].colour, textColour.withAlpha (enabled ? 1.0f : 0.5f));
            EXPECT_TRUE (hasFont (passes[1], boldFace(), 16 * s));
            EXPECT_NEAR (passes[1].centreY(), label.getHeight() / 2.0f, 0.5f);
            // Probes near the bottom right corner, which the short left-aligned text does not
            // reach, so the pixel shows the plain background.
            EXPECT_TRUE (lnf_test::pixelNear (d.image, label.getWidth() - 2, label.getHeight() - 2, background, 0));
        }
}

// Both label looks place their text by the border's left and top insets but
// lay it out over the label's full width and height, and a label being
// edited shows only its background.
TEST_F (OverlayButtonLnf, LabelsPlaceTextByTheBorderInsetsOverTheFullSizeAndShowOnlyBackgroundWhileEdited)
{
    // The two looks are shared by all the scales, so their scale is set again inside the loop
    // before anything is drawn.
    LookAndFeelOverlayButton button;
    LookAndFeelBigLabel big;
    struct Look
    {
        const char* what;
        juce::ScalableLookAndFeel* lf;
        float fontHeight;
    };
    const Look looks[] = { { "overlay label", &button, 16 }, { "big label", &big, 24 } };
    const Colour background (0xffc0d0e0);

    for (const float s : scales)
        for (const auto& look : looks)
        {
            SCOPED_TRACE (scaleName (s) + " " + look.what);
            look.lf->scale = s;
            Styled<juce::Label> label (*look.lf, juce::String(), "Title");
            label.setSize (trunc (200 * s), trunc (40 * s));
            // The order is top, left, bottom, right. These insets are plain pixels and do not grow
            // with the scale, which is why the expectations below use 1 and 5 unscaled.
            label.setBorderSize ({ 1, 5, 1, 5 });
            label.setColour (juce::Label::backgroundColourId, background);

            for (const auto justification : { juce::Justification::centredLeft, juce::Justification::centred })
            {
                label.setJustificationType (justification);
                const auto d = draw (label.getWidth(), label.getHeight(),
                                     [&] (juce::Graphics& g) { look.lf->drawLabel (g, label); });
                const auto passes = d.passes();
                ASSERT_EQ (passes.size(), 2u);
                EXPECT_TRUE (isEmbossedBy (passes[0], passes[1]));
                EXPECT_TRUE (hasFont (passes[1], boldFace(), look.fontHeight * s));
                // The full height is centred and then moved down by the top inset. A label 40 high
                // gives 1 + 20 = 21, where centring within the inset area would give 20.
                EXPECT_NEAR (passes[1].centreY(), 1 + label.getHeight() / 2.0f, 0.5f);
                if (justification == juce::Justification::centredLeft)
                {
                    EXPECT_FLOAT_EQ (passes[1].left(), 5.0f);
                }
                else
                {
                    // The same rule across: a label 200 wide gives 5 + 100 = 105, whereas centring
                    // between the two side insets would give 100.
                    EXPECT_NEAR (centreX (passes[1], "Title"), 5 + label.getWidth() / 2.0f, 1.0f);
                }
            }

            // Lives until the end of this iteration, so the label is on screen for as long as its
            // editor is open.
            OnScreen screen (label);
            label.showEditor();
            // Without an open editor the next drawing would show the normal text and the checks
            // after it would test the wrong case.
            ASSERT_TRUE (label.isBeingEdited());
            // Calls the look directly, so the editor, a child component of the label, is not
            // painted and cannot add glyphs of its own.
            const auto edited = draw (label.getWidth(), label.getHeight(),
                                      [&] (juce::Graphics& g) { look.lf->drawLabel (g, label); });
            EXPECT_TRUE (edited.glyphs.empty());
            EXPECT_TRUE (isBlank (edited.image, background));
            // Passing true discards the edit, so the label keeps its text. The editor is closed
            // while the window is still there.
            label.hideEditor (true);
        }
}

// Red text and a disabled label would each change an ordinary label, yet the main pass has to stay
// opaque 0xff111111 in both cases.
TEST_F (OverlayButtonLnf, BigLabelIgnoresTextColourAndEnablement)
{
    for (const float s : scales)
        for (const bool enabled : { true, false })
        {
            SCOPED_TRACE (scaleName (s) + (enabled ? " enabled" : " disabled"));
            LookAndFeelBigLabel lf;
            lf.scale = s;
            Styled<juce::Label> label (lf, juce::String(), "Help");
            label.setSize (trunc (160 * s), trunc (40 * s));
            label.setColour (juce::Label::textColourId, juce::Colours::red);
            label.setEnabled (enabled);

            const auto passes =
                draw (label.getWidth(), label.getHeight(), [&] (juce::Graphics& g) { lf.drawLabel (g, label); }).passes();
            ASSERT_EQ (passes.size(), 2u);
            EXPECT_TRUE (isEmbossedBy (passes[0], passes[1]));
            EXPECT_EQ (passes[1].colour, Colour (0xff111111));
        }
}

TEST_F (OverlayButtonLnf, DarkButtonDrawsOnePassInItsOnOffColourWithoutBody)
{
    struct Case
    {
        bool toggled, enabled;
        Colour colour;
    };
    // When disabled, the alpha is multiplied by 0.7 and not replaced: 0xaa is 170, so the off
    // colour drops to about 119, while the opaque on colour drops to about 178.
    const Case cases[] = { { false, true, Colour (0xaa000000) },
                           { true, true, Colour (0xff000000) },
                           { false, false, Colour (0xaa000000).withMultipliedAlpha (0.7f) },
                           { true, false, Colour (0xff000000).withMultipliedAlpha (0.7f) } };
    const juce::String text ("Apply");
    for (const float s : scales)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (scaleName (s) + (c.toggled ? " on" : " off") + (c.enabled ? "" : " disabled"));
            LookAndFeelOverlayButtonDark lf;
            lf.scale = s;
            Styled<juce::TextButton> button (lf, text);
            button.setSize (trunc (120 * s), trunc (30 * s));
            button.setToggleState (c.toggled, juce::dontSendNotification);
            button.setEnabled (c.enabled);

            // Hover, press and a red background are passed in every case, and none of them may
            // influence the text that results.
            const auto passes = draw (button.getWidth(), button.getHeight(), [&] (juce::Graphics& g) {
                                    lf.drawButtonBackground (g, button, juce::Colours::red, true, true);
                                    lf.drawButtonText (g, button, true, true);
                                }).passes();
            // A single pass means there is no white copy, unlike the lighter button look.
            ASSERT_EQ (passes.size(), 1u);
            expectColour (passes[0].colour, c.colour);
            EXPECT_TRUE (hasFont (passes[0], boldFace(), 14 * s));
            EXPECT_NEAR (passes[0].centreY(), button.getHeight() / 2.0f, 0.5f);
            EXPECT_NEAR (centreX (passes[0], text), button.getWidth() / 2.0f, 1.0f);

            button.setButtonText ({});
            // Checked for each combination of on and enabled, since a body might be drawn in only
            // one of them.
            EXPECT_TRUE (isBlank (lnf_test::renderComponent (button, lf)));
        }
}

//==============================================================================
// Variants of the overlay look

TEST_F (OverlayVariantLnf, ColourTablesDifferFromTheOverlayLookOnlyInTheirRows)
{
    using namespace juce;
    // Rows where the dialog text-field look departs from the overlay look.
    const std::map<int, std::uint32_t> textField {
        { TextButton::buttonColourId, 0xffffffff },
        { TextButton::buttonOnColourId, 0xffffffff },
        { TextEditor::backgroundColourId, 0xffe3e3e3 },
        { TextEditor::textColourId, 0xff111111 },
        { TextEditor::highlightedTextColourId, 0xff111111 },
        { TextEditor::shadowColourId, 0x50000000 },
        { CaretComponent::caretColourId, 0xff111111 },
        { Label::textColourId, 0xff111111 },
        { PopupMenu::backgroundColourId, 0xff383838 },
        { PopupMenu::textColourId, 0xffffffff },
        { PopupMenu::headerTextColourId, 0x66ffffff },
        { PopupMenu::highlightedTextColourId, 0xffffffff },
        { PopupMenu::highlightedBackgroundColourId, 0x99222222 },
        { ComboBox::textColourId, 0xffffffff },
        { ComboBox::backgroundColourId, 0xff000000 },
        { Slider::thumbColourId, 0xffffffff },
        { Slider::trackColourId, 0x7fffffff },
        { Slider::rotarySliderOutlineColourId, 0x66000000 },
        { Slider::textBoxHighlightColourId, 0x20000000 },
        { AlertWindow::textColourId, 0xff000000 },
        { AlertWindow::outlineColourId, 0xff666666 },
        { DirectoryContentsDisplayComponent::highlightColourId, 0x20000000 },
    };
    // The bubble look has the same rows as the dialog one except that its text is pure black
    // instead of 0xff111111.
    auto bubble = textField;
    bubble[TextEditor::textColourId] = 0xff000000;
    bubble[Label::textColourId] = 0xff000000;
    // Looks tied to this empty map must match the overlay look for every id in the table.
    const std::map<int, std::uint32_t> none;

    // The reference for rows that are not listed. Expected values are read from it at run time, so
    // a deliberate change to its table needs no change here.
    LookAndFeelOverlay overlay;
    LookAndFeelOverlaySymbol symbol;
    LfTextEditor textEditor;
    LfBubbleTextEditor bubbleEditor;
    LookAndFeelOverlayCheckbox checkbox;
    LfColourComboButton colourCombo;
    LookAndFeelOverlayComboButton comboButton;
    struct Look
    {
        const char* what;
        LookAndFeel* lf;
        const std::map<int, std::uint32_t>* rows;
    };
    // The check box look shares the dialog text-field rows, so changing one of those looks' tables
    // without the other fails here.
    const Look looks[] = { { "symbol", &symbol, &none },         { "text editor", &textEditor, &textField },
                           { "bubble", &bubbleEditor, &bubble }, { "checkbox", &checkbox, &textField },
                           { "colour combo", &colourCombo, &none }, { "combo button", &comboButton, &none } };

    const auto rows = rowOf();
    for (const auto& look : looks)
        for (const int id : StandardColourTable::ids())
        {
            const auto it = look.rows->find (id);
            const auto expected = it != look.rows->end() ? Colour (it->second) : overlay.findColour (id);
            EXPECT_EQ (look.lf->findColour (id).getARGB(), expected.getARGB()) << look.what << " row " << rows.at (id);
        }
}

// Toggling chooses between two clearly different colours, and disabling halves the alpha of the
// chosen one without touching the white copy.
TEST_F (OverlayVariantLnf, SymbolButtonDrawsItsGlyphEmbossedWithHalfAlphaOnlyOnTheColouredPass)
{
    const auto text = glyphText (FontAwesomeIcons::cog);
    const Colour on (0xffcc2200), off (0xff2255aa);
    struct Case
    {
        bool toggled, enabled;
        Colour colour;
    };
    const Case cases[] = { { false, true, off }, { true, true, on }, { false, false, off.withAlpha (0.5f) },
                           { true, false, on.withAlpha (0.5f) } };

    // The expected glyph number comes from the icon typeface itself. Requiring exactly one makes
    // sure the icon exists as a single glyph before drawings are compared with it.
    juce::Array<int> glyphNumbers;
    juce::Array<float> offsets;
    FontAwesomeIcons::getTypeface()->getGlyphPositions (text, glyphNumbers, offsets);
    ASSERT_EQ (glyphNumbers.size(), 1);

    for (const float s : scales)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (scaleName (s) + (c.toggled ? " on" : " off") + (c.enabled ? "" : " disabled"));
            LookAndFeelOverlaySymbol lf;
            lf.scale = s;
            Styled<juce::TextButton> button (lf, text);
            button.setSize (trunc (30 * s), trunc (30 * s));
            button.setColour (juce::TextButton::textColourOnId, on);
            button.setColour (juce::TextButton::textColourOffId, off);
            button.setToggleState (c.toggled, juce::dontSendNotification);
            button.setEnabled (c.enabled);

            const auto passes = draw (button.getWidth(), button.getHeight(),
                                      [&] (juce::Graphics& g) { lf.drawButtonText (g, button, false, false); })
                                    .passes();
            ASSERT_EQ (passes.size(), 2u);
            // The text lies one pixel above the white copy. Since the copy's centre is checked
            // further down, this fixes the vertical position of the coloured glyph too.
            EXPECT_TRUE (isEmbossedBy (passes[0], passes[1]));
            EXPECT_EQ (passes[0].colour.getAlpha(), 255);
            expectColour (passes[1].colour, c.colour);
            EXPECT_TRUE (hasFont (passes[1], iconFace(), 14 * s));
            ASSERT_EQ (passes[1].glyphs.size(), 1u);
            EXPECT_EQ (passes[1].glyphs[0].number, glyphNumbers[0]);
            // The white copy is centred 1.5·s lower than the button's middle.
            EXPECT_NEAR (passes[0].centreY(), trunc (1.5f * s) + button.getHeight() / 2.0f, 0.5f);
            EXPECT_NEAR (centreX (passes[1], text), button.getWidth() / 2.0f, 1.0f);
        }
}

// The smaller height depends on the whole text being one of five icons. Two arrows in a row
// therefore get the ordinary 11, although each alone would get 10, and so does the downward caret.
TEST_F (OverlayVariantLnf, SymbolToggleDrawsArrowsAndUpCaretSmallerAndNoTickBox)
{
    struct Case
    {
        juce::String text;
        float height;
    };
    const Case cases[] = {
        { glyphText (FontAwesomeIcons::arrowLeft), 10 },
        { glyphText (FontAwesomeIcons::arrowRight), 10 },
        { glyphText (FontAwesomeIcons::arrowUp), 10 },
        { glyphText (FontAwesomeIcons::arrowDown), 10 },
        { glyphText (FontAwesomeIcons::caretUp), 10 },
        { glyphText (FontAwesomeIcons::caretDown), 11 },
        { glyphText (FontAwesomeIcons::cog), 11 },
        { glyphText (FontAwesomeIcons::arrowLeft) + glyphText (FontAwesomeIcons::arrowRight), 11 },
        { "A", 11 },
    };
    const Colour on (0xffcc2200), off (0xff2255aa);

    for (const float s : scales)
        for (const auto& c : cases)
        {
            // Shows only the first character's code, so the two-arrow case has the same trace as
            // the single left arrow; the expected height tells them apart.
            SCOPED_TRACE (scaleName (s) + " text U+" + juce::String::toHexString ((int) c.text[0]).toStdString());
            LookAndFeelOverlaySymbol lf;
            lf.scale = s;
            Styled<juce::ToggleButton> toggle (lf, c.text);
            toggle.setSize (trunc (40 * s), trunc (24 * s));
            // The look takes a toggle's colours from the text button ids, so these are the ones to
            // set even though the widget is a ToggleButton.
            toggle.setColour (juce::TextButton::textColourOnId, on);
            toggle.setColour (juce::TextButton::textColourOffId, off);

            for (const bool toggled : { false, true })
            {
                toggle.setToggleState (toggled, juce::dontSendNotification);
                // Hover is passed as true throughout and must leave both the colour and the size
                // alone.
                const auto passes = draw (toggle.getWidth(), toggle.getHeight(),
                                          [&] (juce::Graphics& g) { lf.drawToggleButton (g, toggle, true, false); })
                                        .passes();
                // Toggles are drawn without the white copy that symbol buttons get.
                ASSERT_EQ (passes.size(), 1u);
                EXPECT_EQ (passes[0].colour, toggled ? on : off);
                EXPECT_TRUE (hasFont (passes[0], iconFace(), c.height * s));
                EXPECT_NEAR (passes[0].centreY(), toggle.getHeight() / 2.0f, 0.5f);
                EXPECT_NEAR (centreX (passes[0], c.text), toggle.getWidth() / 2.0f, 1.0f);
            }
        }

    // A disabled toggle is composited at half opacity and its colour halved again.
    LookAndFeelOverlaySymbol lf;
    Styled<juce::ToggleButton> toggle (lf, glyphText (FontAwesomeIcons::cog));
    toggle.setSize (40, 24);
    toggle.setColour (juce::TextButton::textColourOffId, off);
    toggle.setEnabled (false);
    const auto passes =
        draw (40, 24, [&] (juce::Graphics& g) { lf.drawToggleButton (g, toggle, false, false); }).passes();
    ASSERT_EQ (passes.size(), 1u);
    // The recorder multiplies the layer opacity into the glyph's alpha, so 0.5 for the layer and
    // 0.5 for the colour read as 0.25.
    expectColour (passes[0].colour, off.withAlpha (0.25f));

    // Set back to enabled and switched on, the state in which a tick box would be most visible.
    toggle.setButtonText ({});
    toggle.setEnabled (true);
    toggle.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (isBlank (lnf_test::renderComponent (toggle, lf)));
}

TEST_F (OverlayVariantLnf, TextFieldLooksFillTheirFieldFlatAndDrawNoOutline)
{
    LfTextEditor dialog;
    LfBubbleTextEditor bubble;
    // A plain editor that does not use either look itself; it is only passed to them as the
    // argument they may query.
    juce::TextEditor editor;
    editor.setSize (80, 24);
    // Red for both the resting and the focused outline, so a line in either colour would break the
    // exact flat-colour check below.
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::red);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::red);

    for (const bool enabled : { true, false })
    {
        SCOPED_TRACE (enabled ? "enabled" : "disabled");
        editor.setEnabled (enabled);
        // The background and the outline go into one image, so comparing each pixel with the fill
        // colour covers both methods at once.
        const auto dialogField = draw (80, 24, [&] (juce::Graphics& g) {
            dialog.fillTextEditorBackground (g, 80, 24, editor);
            dialog.drawTextEditorOutline (g, 80, 24, editor);
        });
        // The flat fill is 0xffeeeeee and not the 0xffe3e3e3 that the colour table lists for the
        // editor background, so changing that row does not change this field.
        EXPECT_TRUE (isBlank (dialogField.image, Colour (0xffeeeeee)));

        const auto bubbleField = draw (80, 24, [&] (juce::Graphics& g) {
            bubble.fillTextEditorBackground (g, 80, 24, editor);
            bubble.drawTextEditorOutline (g, 80, 24, editor);
        });
        EXPECT_TRUE (isBlank (bubbleField.image, juce::Colours::white));
    }
}

// The label's own font size of 40 must be ignored, while its colours are respected, with the text
// at half alpha when disabled.
TEST_F (OverlayVariantLnf, DialogLabelDrawsRegularTextInItsColourAndABlackFrame)
{
    const Colour textColour (0xff3366cc), background (0xffc0d0e0);
    for (const float s : scales)
        for (const bool enabled : { true, false })
        {
            SCOPED_TRACE (scaleName (s) + (enabled ? " enabled" : " disabled"));
            LfTextEditor lf;
            lf.scale = s;
            Styled<juce::Label> label (lf, juce::String(), "Name");
            label.setSize (trunc (120 * s), trunc (24 * s));
            label.setFont (juce::Font (40.0f));
            label.setJustificationType (juce::Justification::centredLeft);
            label.setColour (juce::Label::textColourId, textColour);
            label.setColour (juce::Label::backgroundColourId, background);
            label.setEnabled (enabled);
            const int w = label.getWidth(), h = label.getHeight();

            const auto d = draw (w, h, [&] (juce::Graphics& g) { lf.drawLabel (g, label); });
            const auto passes = d.passes();
            ASSERT_EQ (passes.size(), 1u);
            expectColour (passes[0].colour, textColour.withAlpha (enabled ? 1.0f : 0.5f));
            EXPECT_TRUE (hasFont (passes[0], regularFace(), 15 * s));
            // The border is left at JUCE's default, which has a left inset, yet the text starts at
            // 0. This look lays text out over the whole label, unlike the two embossed label
            // looks.
            EXPECT_FLOAT_EQ (passes[0].left(), 0.0f);
            EXPECT_NEAR (passes[0].centreY(), h / 2.0f, 0.5f);

            // One point on each edge: left, right, top and bottom. The label's outline colour is
            // not set here, and the frame is black whether or not the label is enabled.
            const std::pair<int, int> frame[] = { { 0, h / 2 }, { w - 1, h / 2 }, { w / 2, 0 }, { w - 3, h - 1 } };
            for (const auto& [x, y] : frame)
                EXPECT_TRUE (lnf_test::pixelNear (d.image, x, y, juce::Colours::black, 0));
            // Two pixels in from the bottom right corner the background shows again, so the frame
            // is only a thin line.
            EXPECT_TRUE (lnf_test::pixelNear (d.image, w - 3, h - 3, background, 0));
        }
}

// Both text-field looks draw a label that is being edited as a one-pixel
// frame in its outline colour (when enabled), without text.
TEST_F (OverlayVariantLnf, EditedLabelsShowOnlyTheFrame)
{
    // Background and outline get distinct colours, so the frame, a filled interior and an
    // untouched one can be told apart by single pixels.
    LfTextEditor dialog;
    LfBubbleTextEditor bubble;
    const Colour background (0xffc0d0e0), outline (0xffdd3322);
    struct Look
    {
        const char* what;
        juce::LookAndFeel* lf;
        bool fillsBackground;
    };
    // The looks differ in the interior only: the dialog one fills it with the label's background,
    // the bubble one leaves it transparent.
    for (const auto& look : { Look { "dialog", &dialog, true }, Look { "bubble", &bubble, false } })
        for (const bool enabled : { true, false })
        {
            SCOPED_TRACE (std::string (look.what) + (enabled ? " enabled" : " disabled"));
            Styled<juce::Label> label (*look.lf, juce::String(), "Name");
            label.setSize (100, 24);
            label.setColour (juce::Label::backgroundColourId, background);
            label.setColour (juce::Label::outlineColourId, outline);
            OnScreen screen (label);
            // The editor is opened while the label is still enabled and the label is disabled
            // afterwards. The assertion then confirms that the editor survived, as otherwise the
            // look would draw the normal label.
            label.showEditor();
            label.setEnabled (enabled);
            ASSERT_TRUE (label.isBeingEdited());

            const auto d = draw (100, 24, [&] (juce::Graphics& g) { look.lf->drawLabel (g, label); });
            EXPECT_TRUE (d.glyphs.empty());
            // A disabled label keeps the context's colour, black by default.
            const auto frame = enabled ? outline : juce::Colours::black;
            EXPECT_TRUE (lnf_test::pixelNear (d.image, 0, 12, frame, 0));
            EXPECT_TRUE (lnf_test::pixelNear (d.image, 99, 12, frame, 0));
            EXPECT_TRUE (lnf_test::pixelNear (d.image, 50, 23, frame, 0));
            // Clips away one pixel on each side, leaving 98 by 22. Requiring that area to be flat
            // shows that the frame is exactly one pixel wide and that no text is drawn.
            EXPECT_TRUE (isBlank (d.image.getClippedImage ({ 1, 1, 98, 22 }),
                                  look.fillsBackground ? background : juce::Colours::transparentBlack));
            label.hideEditor (true);
        }
}

// Two rules are checked: the height decides how many lines are used, and the label's minimum
// horizontal scale decides how far a line may be squeezed.
TEST_F (OverlayVariantLnf, DialogLabelFitsAsManyLinesAsItsHeightHoldsWithTheLabelsMinimumScale)
{
    const juce::String text ("A rather long description that cannot fit on one line");
    for (const float s : scales)
    {
        SCOPED_TRACE (scaleName (s));
        LfTextEditor lf;
        lf.scale = s;
        const float fontHeight = 15 * s;
        Styled<juce::Label> label (lf, juce::String(), text);
        // Anchored at the top left, so vertical centring plays no part in how the lines are
        // placed.
        label.setJustificationType (juce::Justification::topLeft);

        // Far too wide to be squeezed onto one line. Two lines fit in 2.5
        // font heights; in 1.9 only one does.
        const int width = trunc (FontManager::getRegularFont (fontHeight, false).getStringWidthFloat (text) * 0.45f);
        label.setSize (width, trunc (2.5f * fontHeight));
        auto d = draw (label.getWidth(), label.getHeight(), [&] (juce::Graphics& g) { lf.drawLabel (g, label); });
        // At a font height of 15 the label is about 37 high, which holds two lines of 15 but not
        // three.
        EXPECT_EQ (baselinesOf (d.glyphs).size(), 2u);

        label.setSize (width, trunc (1.9f * fontHeight));
        d = draw (label.getWidth(), label.getHeight(), [&] (juce::Graphics& g) { lf.drawLabel (g, label); });
        // At the same font height the label is now about 28 high, and 28 / 15 leaves room for one
        // line, so the remaining text is not wrapped onto another.
        EXPECT_EQ (baselinesOf (d.glyphs).size(), 1u);

        // A line a little too wide is squeezed when the label allows it, and
        // never when its minimum horizontal scale is 1.
        const juce::String wide ("Slightly too wide");
        label.setText (wide, juce::dontSendNotification);
        // Fitting needs a scale of 0.85, chosen to lie between the two minimums tried below:
        // permitted with 0.7 and forbidden with 1.0. The height of 1.5 lines rules out wrapping as
        // a way round it.
        label.setSize (trunc (FontManager::getRegularFont (fontHeight, false).getStringWidthFloat (wide) * 0.85f),
                       trunc (1.5f * fontHeight));
        for (const float minimumScale : { 0.7f, 1.0f })
        {
            label.setMinimumHorizontalScale (minimumScale);
            const auto passes =
                draw (label.getWidth(), label.getHeight(), [&] (juce::Graphics& g) { lf.drawLabel (g, label); }).passes();
            ASSERT_FALSE (passes.empty());
            // Squeezing shows up in the font of the recorded glyphs, as a horizontal scale below
            // 1, and not in their transforms.
            const float drawnScale = passes[0].font.getHorizontalScale();
            if (minimumScale < 1.0f)
            {
                EXPECT_NEAR (drawnScale, 0.85f, 0.03f);
            }
            else
            {
                EXPECT_FLOAT_EQ (drawnScale, 1.0f);
            }
        }
    }
}

// Red is set for both text and background and must appear nowhere: this look takes neither colour
// from the label, and disabling the label does not dim the text.
TEST_F (OverlayVariantLnf, BubbleLabelIsAlwaysBlackRegular15OverNoBackground)
{
    for (const float s : scales)
        for (const bool enabled : { true, false })
        {
            SCOPED_TRACE (scaleName (s) + (enabled ? " enabled" : " disabled"));
            LfBubbleTextEditor lf;
            lf.scale = s;
            Styled<juce::Label> label (lf, juce::String(), "Drag to move");
            label.setSize (trunc (160 * s), trunc (24 * s));
            label.setFont (juce::Font (40.0f));
            label.setJustificationType (juce::Justification::centredLeft);
            label.setColour (juce::Label::textColourId, juce::Colours::red);
            label.setColour (juce::Label::backgroundColourId, juce::Colours::red);
            label.setEnabled (enabled);
            const int w = label.getWidth(), h = label.getHeight();

            const auto d = draw (w, h, [&] (juce::Graphics& g) { lf.drawLabel (g, label); });
            const auto passes = d.passes();
            ASSERT_EQ (passes.size(), 1u);
            EXPECT_EQ (passes[0].colour, Colour (0xff000000));
            EXPECT_TRUE (hasFont (passes[0], regularFace(), 15 * s));
            EXPECT_NEAR (passes[0].centreY(), h / 2.0f, 0.5f);
            // The thin black frame is drawn at both sides even though nothing is filled inside it.
            EXPECT_TRUE (lnf_test::pixelNear (d.image, 0, h / 2, juce::Colours::black, 0));
            EXPECT_TRUE (lnf_test::pixelNear (d.image, w - 1, h / 2, juce::Colours::black, 0));
            // Just inside the corner the image is still fully transparent, so the red background
            // was not painted.
            EXPECT_TRUE (lnf_test::pixelNear (d.image, w - 3, h - 3, juce::Colours::transparentBlack, 0));
        }
}

// Compares against the overlay look's own body drawn at the expected place, so the test does not
// depend on how that body looks. A change to the body is followed automatically; a change to the
// offset is not.
TEST_F (OverlayVariantLnf, UntickedCheckboxIsTheRaisedBody3PixelsLowerFollowingTheComponentsEnablement)
{
    struct Case
    {
        bool over, down, componentEnabled;
    };
    const Case cases[] = { { false, false, true }, { true, false, true }, { true, true, true }, { false, false, false } };
    const float x = 4, y = 2;
    for (const float s : scales)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (scaleName (s) + (c.over ? " over" : "") + (c.down ? " down" : "")
                          + (c.componentEnabled ? "" : " disabled"));
            LookAndFeelOverlayCheckbox lf;
            LookAndFeelOverlay overlay;
            // Both looks need the same scale, or the reference body would differ for reasons that
            // have nothing to do with the check box.
            lf.scale = overlay.scale = s;
            Styled<juce::ToggleButton> box (lf);
            box.setEnabled (c.componentEnabled);
            const float t = 15 * s;
            // Leaves a margin around the box, so pixels drawn slightly outside its bounds still
            // land in the image and are compared.
            const int size = trunc (t) + 12;

            // The isEnabled argument says the opposite of the component; the component wins.
            const auto d = draw (size, size + 4, [&] (juce::Graphics& g) {
                // The box is drawn unticked with the enabled argument reversed, so a look that
                // trusted the argument would produce the body of the opposite state.
                lf.drawTickBox (g, box, x, y, t, t, false, ! c.componentEnabled, c.over, c.down);
            });
            const auto body = draw (size, size + 4, [&] (juce::Graphics& g) {
                // Drawn 3 pixels lower and with the component's real enablement, which are the two
                // things the check box is expected to do. The 3 is not scaled.
                overlay.drawAwesomeButtonBackground (g, x, y + 3, t, t, c.over, c.down, c.componentEnabled);
            });
            EXPECT_TRUE (d.glyphs.empty());
            // Guards the comparison below, which two empty images would also pass.
            EXPECT_FALSE (isBlank (d.image));
            bool same = true;
            for (int py = 0; py < d.image.getHeight(); ++py)
                for (int px = 0; px < d.image.getWidth(); ++px)
                    same = same && d.image.getPixelAt (px, py) == body.image.getPixelAt (px, py);
            EXPECT_TRUE (same);
            // Confirms the offset without the reference: with y at 2 the first inked row has to be
            // 5.
            EXPECT_EQ (lnf_test::inkBounds (d.image, juce::Colours::transparentBlack, 0).getY(), trunc (y + 3));
        }
}

// The shadow is the first pass and the black check the second, so the shadow lies beneath. Their
// distance is one pixel each way at any scale.
TEST_F (OverlayVariantLnf, TickedCheckboxDrawsTheCheckGlyphWithAShadowBelowRight)
{
    // Looked up once from the icon typeface and used twice: for the direct calls and for finding
    // the check among the glyphs of a complete toggle button.
    juce::Array<int> checkGlyph;
    juce::Array<float> offsets;
    FontAwesomeIcons::getTypeface()->getGlyphPositions (glyphText (FontAwesomeIcons::check), checkGlyph, offsets);
    ASSERT_EQ (checkGlyph.size(), 1);

    const float x = 3, y = 2;
    for (const float s : scales)
    {
        SCOPED_TRACE (scaleName (s));
        LookAndFeelOverlayCheckbox lf;
        lf.scale = s;
        Styled<juce::ToggleButton> box (lf);
        const float t = 15 * s;
        const int size = trunc (t) + 12;

        const auto passes = draw (size, size + 4, [&] (juce::Graphics& g) {
                                lf.drawTickBox (g, box, x, y, t, t, true, true, false, false);
                            }).passes();
        ASSERT_EQ (passes.size(), 2u);
        EXPECT_EQ (passes[0].colour, Colour (0x22000000));
        EXPECT_EQ (passes[1].colour, Colour (0xff000000));
        ASSERT_EQ (passes[1].glyphs.size(), 1u);
        ASSERT_EQ (passes[0].glyphs.size(), 1u);
        EXPECT_EQ (passes[1].glyphs[0].number, checkGlyph[0]);
        EXPECT_TRUE (hasFont (passes[1], iconFace(), 13 * s));
        EXPECT_FLOAT_EQ (passes[0].glyphs[0].x - passes[1].glyphs[0].x, 1.0f);
        EXPECT_FLOAT_EQ (passes[0].glyphs[0].y - passes[1].glyphs[0].y, 1.0f);
        // The check is centred one pixel right of and below the box's own centre.
        EXPECT_NEAR (centreX (passes[1], glyphText (FontAwesomeIcons::check)), x + 1 + t / 2, 0.5f);
        // With a box side of 15 the centre is expected at 3 + 1 + 7.5 = 11.5 across and 2 + 1 +
        // 7.5 = 10.5 down.
        EXPECT_NEAR (passes[1].centreY(), y + 1 + t / 2, 0.5f);
    }

    // The base look's toggle button reaches this tick box.
    LookAndFeelOverlayCheckbox lf;
    // Goes through drawToggleButton() to show that the inherited method calls the overridden tick
    // box and passes the toggle state on to it.
    Styled<juce::ToggleButton> toggle (lf, "Remember");
    toggle.setSize (120, 24);
    for (const bool on : { false, true })
    {
        toggle.setToggleState (on, juce::dontSendNotification);
        const auto d = draw (120, 24, [&] (juce::Graphics& g) { lf.drawToggleButton (g, toggle, false, false); });
        // The typeface is tested along with the number, because a letter of the label's text may
        // have the same glyph number in its own font.
        const bool drewCheck = std::any_of (d.glyphs.begin(), d.glyphs.end(), [&] (const Glyph& glyph) {
            return glyph.font.getTypefacePtr().get() == iconFace() && glyph.number == checkGlyph[0];
        });
        EXPECT_EQ (drewCheck, on);
    }
}

// The button is never switched on, yet its swatch takes the on text colour, so that id holds the
// chosen colour regardless of the toggle state.
TEST_F (OverlayVariantLnf, ColourComboButtonFillsAnInsetRoundedSwatchAndNoText)
{
    const Colour swatch (0xffff2020);
    for (const float s : scales)
    {
        SCOPED_TRACE (scaleName (s));
        LfColourComboButton lf;
        lf.scale = s;
        Styled<juce::TextButton> button (lf, "Red");
        button.setSize (trunc (60 * s), trunc (30 * s));
        button.setColour (juce::TextButton::textColourOnId, swatch);
        const int w = button.getWidth(), h = button.getHeight();
        const float inset = 6 * s;

        const auto d = draw (w, h, [&] (juce::Graphics& g) { lf.drawButtonText (g, button, false, false); });
        EXPECT_TRUE (d.glyphs.empty());
        const auto clear = juce::Colours::transparentBlack;
        // Picks the pixels just inside and just outside the swatch edge and skips one that is
        // partly covered. An inset of 7.5 gives 8 and 6, leaving out pixel 7, which is half
        // filled; a whole inset of 6 gives 6 and 5.
        const int in = (int) std::ceil (inset), out = (int) std::floor (inset) - 1;
        EXPECT_TRUE (lnf_test::pixelNear (d.image, w / 2, h / 2, swatch, 0));
        EXPECT_TRUE (lnf_test::pixelNear (d.image, in, h / 2, swatch, 0));
        EXPECT_TRUE (lnf_test::pixelNear (d.image, w - 1 - in, h / 2, swatch, 0));
        EXPECT_TRUE (lnf_test::pixelNear (d.image, w / 2, in, swatch, 0));
        EXPECT_TRUE (lnf_test::pixelNear (d.image, w / 2, h - 1 - in, swatch, 0));
        // The pixels just beyond the left, right and top edges must be fully transparent, so
        // neither text nor a button body is drawn around the swatch.
        EXPECT_TRUE (lnf_test::pixelNear (d.image, out, h / 2, clear, 0));
        EXPECT_TRUE (lnf_test::pixelNear (d.image, w - 1 - out, h / 2, clear, 0));
        EXPECT_TRUE (lnf_test::pixelNear (d.image, w / 2, out, clear, 0));
        // The corners are rounded by 4·s.
        EXPECT_LT (d.image.getPixelAt (in, in).getAlpha(), 128);
        // Moving in by the corner radius in both directions reaches the centre of the corner's
        // arc, where the swatch must be solid again.
        EXPECT_EQ (d.image.getPixelAt (in + trunc (4 * s), in + trunc (4 * s)).getAlpha(), 255);
    }

    // A button smaller than the insets shows no swatch at all.
    LfColourComboButton lf;
    Styled<juce::TextButton> tiny (lf);
    // At scale 1 the insets take 6 pixels from each side, so a width of 10 would leave 10 - 12 =
    // -2 and there is no area to fill.
    tiny.setSize (10, 10);
    tiny.setColour (juce::TextButton::textColourOnId, swatch);
    EXPECT_TRUE (isBlank (draw (10, 10, [&] (juce::Graphics& g) { lf.drawButtonText (g, tiny, false, false); }).image));
}

// The text is chosen to be much too long, so each run exercises the shortening as well as the
// placement.
TEST_F (OverlayVariantLnf, ComboButtonDrawsOneLeftAlignedLineAndADownArrowInTheComboTextColour)
{
    for (const float s : scales)
        for (const bool ownColour : { false, true })
        {
            SCOPED_TRACE (scaleName (s) + (ownColour ? " own colour" : ""));
            LookAndFeelOverlayComboButton lf;
            lf.scale = s;
            Styled<juce::TextButton> button (lf, "A choice whose name is far too long for this button");
            button.setSize (trunc (140 * s), trunc (28 * s));
            if (ownColour)
                button.setColour (juce::ComboBox::textColourId, Colour (0xff2060c0));
            // Without a colour of its own the button falls back to the one in the look, so both
            // sources of the combo text colour are covered.
            const auto colour = ownColour ? Colour (0xff2060c0) : lf.findColour (juce::ComboBox::textColourId);
            const int w = button.getWidth(), h = button.getHeight();
            // Worked out here independently of the look. At scale 2 the button is 280 by 56, so
            // the area starts at (17, 5), is 280 - 53 = 227 wide and 56 - 13 = 43 high, and leaves
            // 36 pixels on its right for the arrow.
            const juce::Rectangle<int> textArea (trunc (8.5f * s), trunc (2.5f * s), w - trunc (26.5f * s),
                                                 h - trunc (6.5f * s));
            // The shared geometry must agree with the figures above first, because the text and
            // arrow checks below rely on this area.
            ASSERT_EQ (OverlayVariantGeometry::comboButtonTextBounds (w, h, s), textArea);

            const auto d = draw (w, h, [&] (juce::Graphics& g) { lf.drawButtonText (g, button, false, false); });
            const auto passes = d.passes();
            ASSERT_EQ (passes.size(), 1u);
            EXPECT_EQ (passes[0].colour, colour);
            EXPECT_TRUE (hasFont (passes[0], regularFace(), 14 * s));
            EXPECT_FLOAT_EQ (passes[0].left(), (float) textArea.getX());
            EXPECT_NEAR (passes[0].centreY(), textArea.toFloat().getCentreY(), 0.5f);
            // One baseline shows that the long text was not wrapped, and the scale check after it
            // shows that it was not squeezed either.
            EXPECT_EQ (passes[0].baselines().size(), 1u);
            EXPECT_FLOAT_EQ (passes[0].font.getHorizontalScale(), 1.0f);
            // Cut short rather than squeezed, and kept inside the text area.
            const auto& last = passes[0].glyphs.back();
            // A glyph records only where it starts, so the width of a dot, which ends a shortened
            // line, is added to find where the text stops.
            EXPECT_LE (last.x + passes[0].font.getStringWidthFloat ("."), (float) textArea.getRight() + 0.5f);

            // Taken from the shared geometry, so the probes below follow the arrow at each scale
            // instead of using fixed coordinates.
            const auto arrow = OverlayVariantGeometry::comboButtonArrow (w, h, s).getBounds();
            // The arrow has to fit between the end of the text area and the button's right edge,
            // so even the longest text cannot run into it.
            EXPECT_GT (arrow.getX(), (float) textArea.getRight());
            EXPECT_LT (arrow.getRight(), (float) w);
            EXPECT_NEAR (arrow.getCentreY(), textArea.toFloat().getCentreY(), 0.5f);
            // Filled in the text colour, pointing down: wide at the top, narrow below.
            const int cx = juce::roundToInt (arrow.getCentreX() - 0.5f);
            // Near the top of the middle column the triangle is almost solid, so a small tolerance
            // for smoothed edges is enough.
            EXPECT_TRUE (lnf_test::pixelNear (d.image, cx, trunc (arrow.getY() + 1), colour, 16));
            // This pixel sits in the upper left corner, where the slanted side covers only part of
            // it, hence the much wider tolerance.
            EXPECT_TRUE (lnf_test::pixelNear (d.image, trunc (arrow.getX() + 1.5f), trunc (arrow.getY() + 0.5f),
                                              colour, 96));
            // At the bottom left the triangle has already narrowed towards its tip, so the pixel
            // is nearly empty. An arrow pointing up, or a plain rectangle, would fill it.
            EXPECT_LT (d.image.getPixelAt (trunc (arrow.getX() + 1), trunc (arrow.getBottom() - 1)).getAlpha(), 40);
        }
}
} // namespace
