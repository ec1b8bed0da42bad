/*
 * Draws controls through LookAndFeelOverlay into memory images and compares pixels, fonts, sizes
 * and colours with values worked out in the test, or with a reference picture built from plain
 * JUCE calls. A typical test writes the look's scale, renders, then probes single pixels or the
 * bounding box of the ink. The scale has to be set before the drawing or measuring call, because
 * the look applies the value it holds at that moment. Expected positions are cut to whole pixels
 * term by term with trunc, so a changed rounding order shows up at the scales 1.25 and 1.5. Where
 * a component is given the look by hand, the test takes it off again afterwards.
 */
#include "lookandfeel/LookAndFeelOverlay.h"

#include "LookAndFeelTestSupport.h"

#include <cstdlib>
#include <initializer_list>
#include <map>

using lnf_test::inkBounds;
using lnf_test::pixelNear;
using lnf_test::render;
using lnf_test::renderComponent;
using lnf_test::scales;

namespace
{
using lnf_test::boundsWhere;
using lnf_test::trunc;

// Mid-grey lets both halves of embossed text show up: the white copy is lighter than the ground
// and the dark copy darker. On white or black one of the two would vanish.
const juce::Colour grey (0xff808080);

// GoogleTest builds a new fixture for each test, so a scale or colour set on the look in one test
// does not reach the next. The base class holds the JUCE initialiser and is constructed before the
// look and destroyed after it, so JUCE is running for the look's whole life.
class OverlayLookAndFeel : public lnf_test::LookAndFeelTest
{
protected:
    LookAndFeelOverlay lf;
};

// Brightness is the largest channel over 255: the text colour 0xff111111 gives 17 / 255 = 0.07 and
// counts as dark, grey 0x80 gives 0.5 and does not. Transparent black also has brightness 0, so
// this filter needs an image with an opaque background.
bool isDark (juce::Colour c) { return c.getBrightness() < 0.2f; }

// Colour of a vertical gradient from a at y0 to b at y1, sampled at the centre of pixel row `row`.
juce::Colour gradientAt (juce::Colour a, float y0, juce::Colour b, float y1, int row)
{
    // The half pixel moves the sample to the middle of the row, and the clamp keeps the end
    // colours outside y0..y1. From 2 to 36, row 2 gives 0.5 / 34 = 0.015, row 20 gives 18.5 / 34 =
    // 0.54, and row 37 is held at 1. y0 and y1 must differ.
    const float t = juce::jlimit (0.0f, 1.0f, ((float) row + 0.5f - y0) / (y1 - y0));
    return a.interpolatedWith (b, t);
}
} // namespace

//==============================================================================
TEST_F (OverlayLookAndFeel, ColourTableListsItsOwnRowsAndKeepsV2ForTheRest)
{
    // The last four keys are plain numbers because their components live in JUCE modules beyond
    // juce_gui_basics, the module that the test support header includes.
    const std::map<int, juce::uint32> own = {
        { juce::TextButton::buttonColourId, 0xff111111 },
        { juce::TextButton::buttonOnColourId, 0xff111111 },
        { juce::TextButton::textColourOnId, 0xff111111 },
        { juce::TextButton::textColourOffId, 0xff111111 },
        { juce::TextEditor::backgroundColourId, 0xfff2f2f2 },
        { juce::TextEditor::textColourId, 0xff101010 },
        { juce::TextEditor::highlightColourId, 0x20000000 },
        { juce::TextEditor::focusedOutlineColourId, 0x00000000 },
        { juce::TextEditor::shadowColourId, 0x30000000 },
        { juce::ScrollBar::thumbColourId, 0xaa222222 },
        { juce::PopupMenu::backgroundColourId, 0xfff4f4f4 },
        { juce::PopupMenu::textColourId, 0xff101010 },
        { juce::PopupMenu::highlightedTextColourId, 0xff000000 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x30222222 },
        { juce::ComboBox::outlineColourId, 0x00000000 },
        { juce::ComboBox::textColourId, 0xff101010 },
        { juce::ComboBox::backgroundColourId, 0xfff0f0f0 },
        { juce::TextPropertyComponent::outlineColourId, 0x00000000 },
        { juce::ListBox::outlineColourId, 0x00000000 },
        { juce::Slider::thumbColourId, 0x00000000 },
        { juce::Slider::trackColourId, 0x00ffffff },
        { juce::Slider::rotarySliderOutlineColourId, 0x00000000 },
        { juce::Slider::textBoxHighlightColourId, 0x00000000 },
        { juce::Slider::textBoxOutlineColourId, 0x00000000 },
        { juce::AlertWindow::textColourId, 0xff111111 },
        { juce::AlertWindow::outlineColourId, 0xffffffff },
        { juce::TooltipWindow::backgroundColourId, 0xffffffff },
        { juce::DirectoryContentsDisplayComponent::highlightColourId, 0xa0000000 },
        { juce::Label::textWhenEditingColourId, 0xff000000 },
        { 0x1005006, 0xffd3d3d3 }, // MidiKeyboardComponent::shadowColourId
        { 0x1005007, 0xff000000 },
        { 0x1004502, 0x20000000 }, // CodeEditorComponent::highlightColourId
        { 0x1007001, 0xffffffff }, // ColourSelector::labelTextColourId
    };
    // A map silently drops a second entry with the same key. The count therefore catches an id
    // listed twice, and has to be raised along with each new row.
    ASSERT_EQ (own.size(), 33u);

    // A plain V2 look supplies the expected colour for ids missing from the map. The loop walks
    // the ids of StandardColourTable rather than the map, so a row in the map is compared only if
    // that table yields its id.
    const juce::LookAndFeel_V2 v2;
    for (const int id : StandardColourTable::ids())
    {
        SCOPED_TRACE (juce::String::toHexString (id).toStdString());
        const auto it = own.find (id);
        if (it != own.end())
            EXPECT_EQ (lf.findColour (id).getARGB(), it->second);
        else
            EXPECT_EQ (lf.findColour (id), v2.findColour (id));
    }

    // Not listed, so V2's colour wins over the dark V4 scheme.
    EXPECT_EQ (lf.findColour (juce::ToggleButton::textColourId), v2.findColour (juce::ToggleButton::textColourId));
    // Shows that the check before it means something: if V2 and V4 agreed on this colour, matching
    // V2 would not prove that V4's scheme was overridden.
    EXPECT_NE (lf.findColour (juce::ToggleButton::textColourId),
               juce::LookAndFeel_V4().findColour (juce::ToggleButton::textColourId));
}

//==============================================================================
TEST_F (OverlayLookAndFeel, EveryFontResolvesToTheRegularTypeface)
{
    // The typeface is compared by name, so the test holds whatever face FontManager supplies as
    // the regular one. The requested fonts differ in name, height and style to show that none of
    // these changes the result.
    const auto regularName = FontManager::getInstance()->getRegularTypeFace (false)->getName();
    for (const auto& font : { juce::Font (12.0f), juce::Font ("Courier New", 30.0f, juce::Font::bold | juce::Font::italic),
                              juce::Font (juce::Font::getDefaultMonospacedFontName(), 9.0f, juce::Font::plain) })
    {
        auto typeface = lf.getTypefaceForFont (font);
        // Stops the test here on a null typeface, since the next lines dereference it.
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), regularName);
        // The second font asks for bold italic, so this would fail if the look passed the
        // requested style on.
        EXPECT_EQ (typeface->getStyle(), "Regular");
    }

    // Installed as the default look, it decides the face of every font without an explicit typeface.
    juce::LookAndFeel::setDefaultLookAndFeel (&lf);
    // JUCE caches typefaces by name and style. Without clearing, a face found before this look
    // became the default could be returned and the look never asked.
    juce::Typeface::clearTypefaceCache();
    EXPECT_EQ (juce::Font ("Some Missing Face", 20.0f, juce::Font::bold).getTypefacePtr()->getName(), regularName);
    // The default is reset before the fixture destroys the look, and the cache is cleared after
    // that, so faces resolved through this look are not handed to later tests.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();
}

// Text fonts are expected at 14·s, that is 14, 17.5, 21 and 28 px over the four scales, while the
// combo box and the slider's text box keep 14 px at each of them.
TEST_F (OverlayLookAndFeel, TextFontsScaleButComboBoxAndSliderBoxStayAt14)
{
    const auto regularName = FontManager::getInstance()->getRegularTypeFace (false)->getName();
    juce::TextButton button ("b");
    juce::Label label;
    juce::ComboBox box;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft);

    for (const float s : scales)
    {
        SCOPED_TRACE (s);
        lf.scale = s;
        for (const auto& font : { lf.getTextButtonFont (button), lf.getLabelFont (label), lf.getPopupMenuFont(),
                                  lf.getAlertWindowFont(), lf.getAlertWindowMessageFont() })
        {
            EXPECT_FLOAT_EQ (font.getHeight(), 14.0f * s);
            EXPECT_EQ (font.getTypefaceName(), regularName);
            EXPECT_FALSE (font.isBold() || font.isItalic());
        }
        EXPECT_FLOAT_EQ (lf.getComboBoxFont (box).getHeight(), 14.0f);
        EXPECT_EQ (lf.getComboBoxFont (box).getTypefaceName(), regularName);

        // The look returns a newly created label that the caller owns, hence the unique_ptr. Its
        // bounds are already 50 x 20 when it arrives and, like its font, do not follow the scale.
        std::unique_ptr<juce::Label> sliderBox (lf.createSliderTextBox (slider));
        EXPECT_FLOAT_EQ (sliderBox->getFont().getHeight(), 14.0f);
        EXPECT_EQ (sliderBox->getBounds(), juce::Rectangle<int> (0, 0, 50, 20));
    }
}

//==============================================================================
TEST_F (OverlayLookAndFeel, RaisedBodyShadesFrameAndGradientPerState)
{
    struct State
    {
        const char* what;
        bool over, down;
        juce::uint32 top, bottom;
    };
    // The colours are the top and bottom of the body's gradient. The last row sets both flags and
    // expects the colours of "down", which fixes the priority between the two states.
    const State states[] = { { "normal", false, false, 0xffeaeaea, 0xffdddddd },
                             { "over", true, false, 0xfff9f9f9, 0xffebebeb },
                             { "down", false, true, 0xffe7e7e7, 0xffd9d9d9 },
                             { "down wins over over", true, true, 0xffe7e7e7, 0xffd9d9d9 } };
    // With h = 40 the gradient ends at y = 36, which leaves row 37 as a probe for the held end
    // colour, above the frame and shade along the bottom.
    const int w = 90, h = 40;
    const auto shade = juce::Colour (0x33000000);

    for (const float s : scales)
        for (const auto& state : states)
        {
            SCOPED_TRACE (std::to_string (s) + " " + state.what);
            lf.scale = s;
            const auto image = render (w, h, [&] (juce::Graphics& g) {
                lf.drawAwesomeButtonBackground (g, 0, 0, (float) w, (float) h, state.over, state.down, true);
            }, juce::Colours::white);

            // The gradient runs from y = 2 to y = h - 4 whatever the scale; the rows below hold its end colour.
            EXPECT_TRUE (pixelNear (image, w / 2, 2, gradientAt (juce::Colour (state.top), 2, juce::Colour (state.bottom), h - 4.0f, 2), 2));
            // Row 20 lies at 18.5 / 34 = 0.54 of the gradient, so the normal body is expected near
            // 234 - 13 · 0.54 = 227.
            EXPECT_TRUE (pixelNear (image, w / 2, h / 2, gradientAt (juce::Colour (state.top), 2, juce::Colour (state.bottom), h - 4.0f, h / 2), 2));
            EXPECT_TRUE (pixelNear (image, w / 2, h - 3, juce::Colour (state.bottom), 2));
            // White frame one pixel inside, the shade outside it.
            EXPECT_TRUE (pixelNear (image, w / 2, 1, juce::Colours::white, 2));
            // The shade 0x33000000 takes a fifth off white, giving 204. A raised body adds a
            // second shade at half strength here, giving about 184. For a pressed body the second
            // layer is a transparent colour, which leaves 204 as it is.
            EXPECT_TRUE (pixelNear (image, w / 2, 0, juce::Colours::white.overlaidWith (shade).overlaidWith (state.down ? juce::Colour() : shade.withMultipliedAlpha (0.5f)), 3));
            // Below and right of the body only the raised (not down) body casts its offset shade.
            const auto bottomEdge = juce::Colours::white.overlaidWith (shade).overlaidWith (state.down ? juce::Colour() : shade);
            // Along the bottom and right edges the second shade counts in full: 255 becomes 204
            // and then about 163 for a raised body, while a pressed one stays at 204.
            EXPECT_TRUE (pixelNear (image, w / 2, h - 1, bottomEdge, 3));
            EXPECT_TRUE (pixelNear (image, w - 1, h / 2, bottomEdge, 3));
            // The corners round off with 3·s.
            EXPECT_TRUE (pixelNear (image, 0, 0, juce::Colours::white, 40));
            // With the corner at (0, 0) and radius 3·s, the arc's centre is (3·s, 3·s). At scale 2
            // the middle of pixel (1, 1) is 6.4 away from it, beyond the radius 6, so it stays
            // nearly white. At 1.5 the distance is 4.2 against a radius of 4.5, so the pixel is
            // shaded.
            EXPECT_EQ (pixelNear (image, 1, 1, juce::Colours::white, 8), s >= 2.0f);
        }
}

TEST_F (OverlayLookAndFeel, DisabledBodyIsTheEnabledBodyAtFortyPercent)
{
    const int w = 60, h = 30;
    for (const float s : scales)
    {
        SCOPED_TRACE (s);
        lf.scale = s;
        const auto enabled = render (w, h, [&] (juce::Graphics& g) { lf.drawAwesomeButtonBackground (g, 0, 0, (float) w, (float) h, true, false, true); });
        const auto disabled = render (w, h, [&] (juce::Graphics& g) { lf.drawAwesomeButtonBackground (g, 0, 0, (float) w, (float) h, true, false, false); }, grey);
        for (const auto& p : { juce::Point<int> (w / 2, h / 2), { w / 2, 1 }, { w / 2, 0 }, { w - 1, h / 2 }, { 1, 1 } })
            EXPECT_TRUE (pixelNear (disabled, p.x, p.y, grey.overlaidWith (enabled.getPixelAt (p.x, p.y).withMultipliedAlpha (0.4f)), 3));
    }
}

TEST_F (OverlayLookAndFeel, TooSmallBodiesAndTickBoxesDrawNothingOutsideTheirArea)
{
    lf.scale = 2.0f;
    juce::ToggleButton toggle;
    // Insets larger than the size would turn into negative sizes that spill to the left and top.
    const auto body = render (40, 40, [&] (juce::Graphics& g) { lf.drawAwesomeButtonBackground (g, 20, 20, 3, 3, false, false, true); });
    // The top left corner of the ink must be exactly the requested origin. A body that drew
    // nothing would fail too, because inkBounds then returns an empty rectangle at (0, 0).
    EXPECT_EQ (inkBounds (body, juce::Colour(), 0).getTopLeft(), juce::Point<int> (20, 20));

    for (const bool ticked : { false, true })
    {
        const auto tick = render (60, 60, [&] (juce::Graphics& g) { lf.drawTickBox (g, toggle, 30, 30, 0, 0, ticked, true, false, false); });
        const auto ink = inkBounds (tick, juce::Colour(), 0);
        // With a size of 0 at scale 2 the tick box still measures 0 + 2·s = 4 and starts s below
        // the given y, so it spans 30..34 across and 32..36 down. Ink is accepted from one pixel
        // inside that corner. No ink at all would give x = 0 and fail as well.
        EXPECT_GE (ink.getX(), 31);
        EXPECT_GE (ink.getY(), 33);
        EXPECT_LE (ink.getRight(), 35);
    }

    // At scale 1 the next check shows insets of 2 left, 6 right and 10 above and below. Doubled,
    // they need 16 of a width of 10 and about 40 of a height of 20, so both sizes must stop at 0
    // instead of turning negative.
    EXPECT_EQ (OverlayGeometry::comboBoxArrowArea (100, 0, 10, 20, 2.0f), juce::Rectangle<int> (104, 21, 0, 0));
    EXPECT_EQ (OverlayGeometry::comboBoxArrowArea (100, 0, 30, 60, 1.0f), juce::Rectangle<int> (102, 10, 22, 40));
}

//==============================================================================
TEST_F (OverlayLookAndFeel, TransparentButtonColourLeavesOnlyTheText)
{
    // Pixel (4, 4) lies on the body but away from the centred text. It therefore has the body's
    // colour first and must be fully transparent once the button colour is.
    juce::TextButton button ("Apply");
    button.setSize (100, 30);
    const auto withBody = renderComponent (button, lf);
    EXPECT_TRUE (pixelNear (withBody, 4, 4, juce::Colour (0xffeaeaea), 20));

    button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    const auto textOnly = renderComponent (button, lf);
    EXPECT_TRUE (pixelNear (textOnly, 4, 4, juce::Colour(), 0));
    EXPECT_FALSE (inkBounds (textOnly, juce::Colour(), 0).isEmpty());
}

// The text is checked twice: first its vertical position against plainly centred text, then pixel
// by pixel against a rebuilt embossed pair. The transparent button colour removes the body, so
// only text lies on the grey.
TEST_F (OverlayLookAndFeel, ButtonTextIsEmbossedAndSitsBelowTheCentre)
{
    juce::TextButton button ("Apply");
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);

    for (const float s : scales)
    {
        SCOPED_TRACE (s);
        lf.scale = s;
        const int w = trunc (110 * s), h = trunc (30 * s);
        button.setSize (w, h);
        const auto image = renderComponent (button, lf, grey);
        const auto font = FontManager::getRegularFont (14.0f * s, false);

        // The same text plainly centred in the whole button: the dark copy sits trunc(1.5·s) - 1 lower.
        const auto plain = render (w, h, [&] (juce::Graphics& g) {
            g.setFont (font);
            g.setColour (juce::Colour (0xff111111));
            g.drawFittedText ("Apply", 1, 0, w - 2, h, juce::Justification::centred, 2, 0.0f);
        }, grey);
        // On grey only the dark copy passes isDark, so the white copy does not disturb the
        // measured centre.
        const auto expected = boundsWhere (plain, isDark);
        ASSERT_FALSE (expected.isEmpty());
        // The expected shift is 0, 0, 1 and 2 pixels for the four scales, because 1.5·s is
        // truncated to 1, 1, 2 and 3 before the 1 is taken off.
        EXPECT_NEAR (boundsWhere (image, isDark).getCentreY(), expected.getCentreY() + trunc (1.5f * s) - 1, 1);

        // White copy at top = trunc(1.5·s) + yIndent, the coloured copy one pixel higher.
        const int yIndent = std::min (4, button.proportionOfHeight (0.3f));
        // At scale 1 the button is 30 high: 30 % of that is 9, limited to 4, so top = 1 + 4 = 5
        // and the text area is 22 high. Its centre is at 16 and the dark copy's at 15, the middle
        // of the button. At scale 2 top is 7, and the dark copy centres on 32 instead of 30.
        const int top = trunc (1.5f * s) + yIndent;
        const auto embossed = render (w, h, [&] (juce::Graphics& g) {
            g.setFont (font);
            g.setColour (juce::Colours::white);
            g.drawFittedText ("Apply", 1, top, w - 2, h - 2 * yIndent, juce::Justification::centred, 2, 0.0f);
            g.setColour (juce::Colour (0xff111111));
            g.drawFittedText ("Apply", 1, top - 1, w - 2, h - 2 * yIndent, juce::Justification::centred, 2, 0.0f);
        }, grey);
        // ASSERT leaves the test at the first wrong pixel, where EXPECT would report thousands of
        // them.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_TRUE (pixelNear (image, x, y, embossed.getPixelAt (x, y), 2));
    }
}

// Scale 2 gives a 28 px font, whose strokes are wide enough to contain fully covered pixels. The
// limits near 255 rely on that, as edge pixels blend with the black ground.
TEST_F (OverlayLookAndFeel, ButtonTextColourFollowsToggleStateAndHalvesWhenDisabled)
{
    lf.scale = 2.0f;
    juce::TextButton button ("HELLO");
    button.setSize (220, 60);
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff0000ff));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffff0000));

    // Returns the highest value that `channel` yields over the image, or 0 when no pixel
    // qualifies. Passing the channel as a function lets one scan serve all three colour filters.
    auto strongest = [] (const juce::Image& image, auto channel) {
        int best = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                best = std::max (best, channel (image.getPixelAt (x, y)));
        return best;
    };
    // A channel's value where the other two stay low (the white copy raises all three).
    auto blue = [] (juce::Colour c) { return c.getRed() < 8 && c.getGreen() < 8 ? (int) c.getBlue() : 0; };
    auto red = [] (juce::Colour c) { return c.getBlue() < 8 && c.getGreen() < 8 ? (int) c.getRed() : 0; };
    // The smallest channel is high only where all three are, so pure red or blue text counts as 0.
    auto white = [] (juce::Colour c) { return (int) std::min ({ c.getRed(), c.getGreen(), c.getBlue() }); };

    auto off = renderComponent (button, lf, juce::Colours::black);
    EXPECT_GT (strongest (off, blue), 245);
    EXPECT_LT (strongest (off, red), 10);

    button.setToggleState (true, juce::dontSendNotification);
    auto on = renderComponent (button, lf, juce::Colours::black);
    EXPECT_GT (strongest (on, red), 245);
    EXPECT_LT (strongest (on, blue), 10);

    button.setToggleState (false, juce::dontSendNotification);
    button.setEnabled (false);
    auto disabled = renderComponent (button, lf, juce::Colours::black);
    // Half-opaque blue over black comes to about 128. The white copy is not dimmed along with it,
    // which the next check fixes.
    EXPECT_NEAR (strongest (disabled, blue), 128, 10);
    EXPECT_GT (strongest (disabled, white), 245);
}

//==============================================================================
TEST_F (OverlayLookAndFeel, TickBoxDrawsRadioMarkWithStateGradient)
{
    juce::ToggleButton toggle;
    for (const float s : scales)
    {
        SCOPED_TRACE (s);
        lf.scale = s;
        const float t = 15.0f * s;
        // Ten spare pixels leave room for the offset of 2, the frame and the shade below the box,
        // so the probes under the box still fall inside the image.
        const int w = trunc (t + 10), h = trunc (t + 10);
        // Centre of the box drawn at (0, 2): x + W/2, y + s + H/2 with W = H = t + 2s.
        const int cx = trunc (t / 2 + s), cy = trunc (2 + s + t / 2 + s);
        auto draw = [&] (bool ticked, bool over, bool down) {
            return render (w, h, [&] (juce::Graphics& g) { lf.drawTickBox (g, toggle, 0, 2, t, t, ticked, true, over, down); });
        };

        struct Case
        {
            bool over, down;
            juce::uint32 top, bottom;
        };
        // The lighter gradient belongs to "over" without "down". A box that is neither hovered nor
        // pressed shares the darker pair with the pressed one.
        for (const auto& c : { Case { true, false, 0xfff9f9f9, 0xffebebeb }, Case { false, false, 0xffe7e7e7, 0xffd9d9d9 },
                               Case { true, true, 0xffe7e7e7, 0xffd9d9d9 } })
        {
            const auto image = draw (false, c.over, c.down);
            // The gradient ends at t - 4, which depends on the scale. At scale 1 it runs from 2 to
            // 11, so the centre row 11 already has the end colour. At scale 2 it runs from 2 to
            // 26, and row 21 lies at 19.5 / 24 = 0.81.
            EXPECT_TRUE (pixelNear (image, cx, cy, gradientAt (juce::Colour (c.top), 2, juce::Colour (c.bottom), t - 4, cy), 2));
        }

        // Ticked: a black dot of radius 2.5·s in the middle, the gradient around it.
        const auto ticked = draw (true, true, false);
        EXPECT_TRUE (pixelNear (ticked, cx, cy, juce::Colours::black, 4));
        // Four scaled pixels left of the centre is outside the dot's radius of 2.5·s but still on
        // the box's face. At scale 1 this is column 4, with the centre at column 8.
        const int ring = cx - trunc (4 * s);
        EXPECT_TRUE (pixelNear (ticked, ring, cy, gradientAt (juce::Colour (0xfff9f9f9), 2, juce::Colour (0xffebebeb), t - 4, cy), 3));
        // Below the white ring the two 0x22000000 shades overlap (probed where the edges fall on whole pixels).
        if (s == 1.0f || s == 2.0f)
        {
            const auto shade = juce::Colour (0x22000000);
            // At scale 1 this is row 18. The box ends at 2 + s + (t + 2·s) = 20, so row 17 is
            // still the white ring, row 18 carries both shades and row 20 is untouched. At scale 2
            // the rows are 35, 36 and 38.
            const int belowWhite = trunc (2 + s + t + 2 * s - 2);
            EXPECT_TRUE (pixelNear (ticked, cx, belowWhite, shade.overlaidWith (shade), 5));
            EXPECT_TRUE (pixelNear (ticked, cx, belowWhite - 1, juce::Colours::white, 12));
            EXPECT_TRUE (pixelNear (ticked, cx, belowWhite + 2, juce::Colour(), 0));
        }
    }
}

TEST_F (OverlayLookAndFeel, ToggleButtonPlacesEmbossedTextRightOfTheBox)
{
    juce::ToggleButton toggle ("Link");
    toggle.setColour (juce::ToggleButton::textColourId, juce::Colour (0xff111111));

    for (const float s : scales)
    {
        SCOPED_TRACE (s);
        lf.scale = s;
        const int w = trunc (120 * s), h = trunc (24 * s);
        toggle.setSize (w, h);
        const auto image = renderComponent (toggle, lf, grey);

        // The two terms are truncated separately, and the order matters: at scale 1.25 they give 4
        // + 18 = 22, while truncating 18.5·s once would give 23.
        const int left = trunc (3.5f * s) + trunc (15 * s);
        // White at y = 0, the text colour one pixel lower, from left + 4.5·s.
        const auto reference = render (w, h, [&] (juce::Graphics& g) {
            g.setFont (FontManager::getRegularFont (14.0f * s, false));
            g.setColour (juce::Colours::white);
            g.drawFittedText ("Link", left + trunc (4.5f * s), 0, w - left, h, juce::Justification::centredLeft, 10, 0.0f);
            g.setColour (juce::Colour (0xff111111));
            g.drawFittedText ("Link", left + trunc (4.5f * s), 1, w - left, h, juce::Justification::centredLeft, 10, 0.0f);
        }, grey);

        // The comparison starts at `left` because the reference holds text only. The columns
        // before that contain the tick box, which is probed separately below.
        for (int y = 0; y < h; ++y)
            for (int x = left; x < w; ++x)
                ASSERT_TRUE (pixelNear (image, x, y, reference.getPixelAt (x, y), 2));

        // The box is always drawn lit as under the mouse; pressed shows the darker gradient.
        const int cx = trunc (7.5f * s + s), cy = trunc (2 + 9.5f * s);
        // The probe is the centre formula of the tick box test for a box at (0, 2) with side 15·s:
        // x = 7.5·s + s and y = 2 + 9.5·s, which is (8, 11) at scale 1.
        EXPECT_TRUE (pixelNear (image, cx, cy, gradientAt (juce::Colour (0xfff9f9f9), 2, juce::Colour (0xffebebeb), 15 * s - 4, cy), 3));
        const auto down = render (w, h, [&] (juce::Graphics& g) { lf.drawToggleButton (g, toggle, false, true); }, grey);
        EXPECT_TRUE (pixelNear (down, cx, cy, gradientAt (juce::Colour (0xffe7e7e7), 2, juce::Colour (0xffd9d9d9), 15 * s - 4, cy), 3));

        // Disabled: the whole button at half opacity.
        toggle.setEnabled (false);
        // The enabled image from above serves as reference: each probed value should lie halfway
        // between it and the grey ground. The toggle is enabled again at once because the next
        // scale reuses it.
        const auto disabled = renderComponent (toggle, lf, grey);
        toggle.setEnabled (true);
        EXPECT_TRUE (pixelNear (disabled, cx, cy, grey.interpolatedWith (image.getPixelAt (cx, cy), 0.5f), 3));
    }
}

// Only the space for the box follows the scale. The text is measured with a font limited by the
// button's height: 6 px at height 10, 12 px at 20, and 13 px from there on.
TEST_F (OverlayLookAndFeel, ToggleWidthFitsTextPlusScaledBoxSpace)
{
    juce::ToggleButton toggle ("Sidechain listen");
    for (const float s : scales)
        for (const int height : { 10, 20, 30, 40 })
        {
            SCOPED_TRACE (std::to_string (s) + " / " + std::to_string (height));
            lf.scale = s;
            // A starting width of 5 is too small for any expected result, so a call that left the
            // width alone would fail.
            toggle.setSize (5, height);
            lf.changeToggleButtonWidthToFitText (toggle);
            const juce::Font font (std::min (13.0f, 0.6f * (float) height));
            // For height 30 at scale 1.25 the box space is min (24, 30) + 0.5 = 24.5, scaled to
            // 30.6 and cut to 30. The margin 8.5·s gives 10, so the button is 40 wider than its
            // text. The two terms are truncated separately.
            EXPECT_EQ (toggle.getWidth(), font.getStringWidth (toggle.getButtonText())
                                              + trunc (((float) std::min (24, height) + 0.5f) * s) + trunc (8.5f * s));
            EXPECT_EQ (toggle.getHeight(), height);
        }
}

//==============================================================================
TEST_F (OverlayLookAndFeel, ComboBoxTextStays14PxAndKeepsItsInsets)
{
    juce::ComboBox box;
    box.addItem ("Linear phase", 1);
    box.setSelectedId (1, juce::dontSendNotification);
    box.setLookAndFeel (&lf);

    for (const float s : scales)
    {
        SCOPED_TRACE (s);
        lf.scale = s;
        const int w = trunc (160 * s), h = trunc (30 * s);
        box.setBounds (0, 0, w, h);
        // setBounds lays the children out again only if the size changes. The direct call makes
        // the label follow the new scale in any case.
        box.resized();

        juce::Label* label = nullptr;
        // The text label is a private part of ComboBox, so it is looked up among the children by
        // type.
        for (auto* child : box.getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (child))
                label = l;
        ASSERT_NE (label, nullptr);
        // At scale 1 the 160 x 30 box gives the label (8, 2, 136, 26), and at scale 2 the 320 x 60
        // box gives (17, 5, 271, 51). The width and height are what remains after subtracting
        // truncated margins, not scaled sizes themselves.
        EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (trunc (8.5f * s), trunc (2.5f * s), w - trunc (24.5f * s), h - trunc (4.5f * s)));
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), 14.0f);
    }
    box.setLookAndFeel (nullptr);

    std::unique_ptr<juce::Label> textBox (lf.createComboBoxTextBox (box));
    EXPECT_TRUE (textBox->getName().isEmpty() && textBox->getText().isEmpty());
}

// The box is drawn by a direct call, so the button area and the "not pressed" flag are chosen here
// and no child label covers the body.
TEST_F (OverlayLookAndFeel, ComboBoxDrawsBodyAndEmbossedDownArrow)
{
    juce::ComboBox box;
    for (const float s : scales)
    {
        SCOPED_TRACE (s);
        lf.scale = s;
        const int w = trunc (160 * s), h = trunc (40 * s);
        const int bx = w - trunc (30 * s), bw = w - bx;
        const auto image = render (w, h, [&] (juce::Graphics& g) { lf.drawComboBox (g, w, h, false, bx, 0, bw, h, box); }, juce::Colours::white);

        const auto arrow = OverlayGeometry::comboBoxArrowArea (bx, 0, bw, h, s);
        ASSERT_FALSE (arrow.isEmpty());
        // The limit 0xa0 = 160 lies between the arrow's grey of 128 and the darkest edge shade of
        // the body, which is about 163 on white. Drawing on a darker ground would push that edge
        // below the limit and into the measured bounds.
        auto isArrowGrey = [] (juce::Colour c) { return c.getRed() < 0xa0; };
        const auto greyInk = boundsWhere (image, isArrowGrey);
        EXPECT_NEAR (greyInk.getX(), arrow.getX(), 1);
        EXPECT_NEAR (greyInk.getY(), arrow.getY(), 1);
        EXPECT_NEAR (greyInk.getRight(), arrow.getRight(), 1);
        // One more pixel of tolerance than on the other sides, because the apex covers only part
        // of its last rows and may be too light for the filter.
        EXPECT_NEAR (greyInk.getBottom(), arrow.getBottom(), 2);
        EXPECT_TRUE (pixelNear (image, arrow.getCentreX(), arrow.getY() + 2, juce::Colour (0xff808080), 2));
        // It points down: wide at the top, narrow near the apex.
        EXPECT_GT (boundsWhere (image, isArrowGrey, { 0, arrow.getY(), w, 1 }).getWidth(),
                   boundsWhere (image, isArrowGrey, { 0, arrow.getBottom() - 2, w, 1 }).getWidth());
        // The white copy s lower shows as a light rim under the apex, brighter than the body below it.
        const int apexX = arrow.getX() + arrow.getWidth() / 2;
        // Sampled below the reach of the white copy, so it is the bare body at nearly the same
        // height and the gradient hardly affects the comparison.
        const auto body = image.getPixelAt (apexX, arrow.getBottom() + trunc (s) + 3);
        // The rim is thin and its exact row depends on the scale, so the brightest of a few pixels
        // around the apex is taken instead of one fixed probe.
        int rim = 0;
        for (int y = arrow.getBottom() - 1; y <= arrow.getBottom() + trunc (s); ++y)
            for (int x = apexX - 2; x <= apexX + 1; ++x)
                rim = std::max (rim, (int) image.getPixelAt (x, y).getRed());
        EXPECT_GT (rim, body.getRed() + 8);
        // The body around it is the normal (never highlighted) gradient.
        EXPECT_TRUE (pixelNear (image, w / 3, h - 3, juce::Colour (0xffdddddd), 2));
    }
}

//==============================================================================
TEST_F (OverlayLookAndFeel, PopupMenuBackgroundAndSectionHeader)
{
    const auto background = render (50, 30, [&] (juce::Graphics& g) { lf.drawPopupMenuBackground (g, 50, 30); });
    EXPECT_TRUE (pixelNear (background, 25, 15, juce::Colour (0xfff4f4f4), 0));

    const auto header = lf.findColour (juce::PopupMenu::headerTextColourId);
    for (const float s : scales)
    {
        SCOPED_TRACE (s);
        lf.scale = s;
        // The area does not start at (0, 0), so a header that ignored its offset would land in the
        // wrong place and fail.
        const juce::Rectangle<int> area (4, 3, trunc (200 * s), trunc (26 * s));
        const auto image = render (area.getRight() + 4, area.getBottom() + 4, [&] (juce::Graphics& g) { lf.drawPopupMenuSectionHeader (g, area, "Presets"); });
        const auto reference = render (area.getRight() + 4, area.getBottom() + 4, [&] (juce::Graphics& g) {
            g.setFont (FontManager::getBoldFont (14.0f * s, false));
            g.setColour (header);
            g.drawFittedText ("Presets", area.getX() + 12, area.getY(), area.getWidth() - 16, trunc (0.8f * (float) area.getHeight()),
                              juce::Justification::bottomLeft, 1);
        });
        const auto ink = inkBounds (image, juce::Colour(), 0);
        // The reference keeps the text 12 from the left and on the bottom of the upper 80 % of the
        // area. At scale 1 the area is 26 high, so the text's band is trunc (20.8) = 20 high and
        // ends at y = 23.
        EXPECT_EQ (ink, inkBounds (reference, juce::Colour(), 0));
        EXPECT_LE (ink.getBottom(), area.getY() + trunc (0.8f * (float) area.getHeight()));
        EXPECT_GE (ink.getX(), area.getX() + 12);
    }
}

// The method reports its result through w and h, which are reused from call to call. A standard
// height of 0 means that none is given, and the item then takes its height from the scale or, for
// separators, a fixed 10.
TEST_F (OverlayLookAndFeel, IdealPopupItemSizes)
{
    const juce::String text ("Copy settings");
    for (const float s : scales)
    {
        SCOPED_TRACE (s);
        lf.scale = s;
        int w = 0, h = 0;
        lf.getIdealPopupMenuItemSize ({}, true, 0, w, h);
        EXPECT_EQ (w, trunc (50.5f * s));
        EXPECT_EQ (h, 10);
        lf.getIdealPopupMenuItemSize ({}, true, 24, w, h);
        // Given a standard height, a separator takes half of it, here 24 / 2, and the scale plays
        // no part.
        EXPECT_EQ (h, 12);

        lf.getIdealPopupMenuItemSize (text, false, 0, w, h);
        const auto font = FontManager::getRegularFont (14.0f * s, false);
        EXPECT_EQ (h, juce::roundToInt (14.0f * s * 1.3f));
        // The margin beside the text is one item height on each side. At scale 1 the height is 14
        // · 1.3 = 18.2, rounded to 18, so the item is 36 wider than its text.
        EXPECT_EQ (w, font.getStringWidth (text) + 2 * h);

        // A standard height too small for the font shrinks the font to height / 1.3.
        lf.getIdealPopupMenuItemSize (text, false, 16, w, h);
        EXPECT_EQ (h, 16);
        // 16 / 1.3 = 12.3 px is below the font height at each scale, so the width must come from
        // the smaller font. Measuring with the full 14·s font would make the item too wide.
        EXPECT_EQ (w, font.withHeight (16.0f / 1.3f).getStringWidth (text) + 32);
        // A roomy one keeps the font.
        lf.getIdealPopupMenuItemSize (text, false, 60, w, h);
        // 60 / 1.3 = 46 px exceeds even the 28 px of scale 2, so the font is left alone, while the
        // margin still grows to twice the item's height.
        EXPECT_EQ (w, font.getStringWidth (text) + 120);
    }
}

TEST_F (OverlayLookAndFeel, PopupScrollArrowsFadeAwayFromTheirTip)
{
    const int w = 100, h = 20;
    const auto half = juce::Colour (0xfff4f4f4).overlaidWith (juce::Colour (0xff101010).withAlpha (0.5f));
    for (const bool up : { true, false })
    {
        SCOPED_TRACE (up ? "up" : "down");
        const auto image = render (w, h, [&] (juce::Graphics& g) { lf.drawPopupMenuUpDownArrow (g, w, h, up); }, juce::Colours::black);
        // The solid side is the one the arrow points to: near the top for "up" (row 2 solid, row
        // 18 faded), near the bottom for "down" (row 17 solid, row 1 faded). The black ground
        // makes the fading visible as darkness.
        const int solidRow = up ? 2 : h - 3, fadedRow = up ? h - 2 : 1;
        EXPECT_TRUE (pixelNear (image, 5, solidRow, juce::Colour (0xfff4f4f4), 2));
        EXPECT_LT (image.getPixelAt (5, fadedRow).getBrightness(), 0.2f);
        EXPECT_TRUE (pixelNear (image, 0, h / 2, juce::Colours::black, 0));
        // The triangle in half-alpha text colour, pointing to the solid side.
        EXPECT_TRUE (pixelNear (image, w / 2, trunc (0.45f * h), half, 4));
        // The rows cut the triangle near its two ends. With h = 20 they are 11 and 6, and they
        // change places with the direction.
        const int baseRow = up ? trunc (0.55f * h) : trunc (0.32f * h), tipRow = up ? trunc (0.32f * h) : trunc (0.55f * h);
        // Half-mixed text and background give (244 + 16) / 2 = 130, inside the accepted band. The
        // plain background at 244 and the black ground fall outside it.
        auto darkWidth = [&] (int row) { return boundsWhere (image, [] (juce::Colour c) { return c.getRed() < 0xa0 && c.getRed() > 0x40; }, { 20, row, 60, 1 }).getWidth(); };
        EXPECT_GT (darkWidth (baseRow), darkWidth (tipRow));
    }
}

// Covers the variant of drawPopupMenuItem that takes separate flags. After the size they are:
// separator, active, highlighted, ticked, has a submenu.
TEST_F (OverlayLookAndFeel, OldStylePopupItemDrawsSeparatorAndHighlightedItem)
{
    const int w = 160, h = 20;
    const auto separator = render (w, h, [&] (juce::Graphics& g) {
        lf.drawPopupMenuItem (g, w, h, true, true, false, false, false, {}, {}, nullptr, nullptr);
    }, grey);
    const auto ink = inkBounds (separator, grey, 2);
    EXPECT_NEAR (ink.getCentreY(), h / 2, 1);
    EXPECT_LE (ink.getHeight(), 3);
    EXPECT_LT (separator.getPixelAt (w / 2, h / 2 - 1).getBrightness(), grey.getBrightness());

    const auto item = render (w, h, [&] (juce::Graphics& g) {
        lf.drawPopupMenuItem (g, w, h, false, true, true, true, true, "Item", "Ctrl+C", nullptr, nullptr);
    }, juce::Colours::white);
    // The highlight colour has alpha 0x30, so white drops only to about 213. The corner pixel
    // stays pure white because the highlight does not reach the edge of the item.
    EXPECT_TRUE (pixelNear (item, 2, 2, juce::Colours::white.overlaidWith (juce::Colour (0x30222222)), 2));
    EXPECT_TRUE (pixelNear (item, 0, 0, juce::Colours::white, 0));
    // The tick's column is 5/4 of the item's height, here 25 pixels, and the text starts right of
    // it. Splitting the item into strips shows that each part is present in its own place.
    EXPECT_FALSE (boundsWhere (item, isDark, { 0, 0, (h * 5) / 4, h }).isEmpty());           // tick
    EXPECT_FALSE (boundsWhere (item, isDark, { (h * 5) / 4, 0, 40, h }).isEmpty());          // text
    EXPECT_FALSE (boundsWhere (item, isDark, { w - trunc (h * 0.6f), 0, 10, h }).isEmpty()); // submenu arrow
}

//==============================================================================
TEST_F (OverlayLookAndFeel, LabelUsesItsLookFontAndColourButNoOutline)
{
    juce::Label label ({}, "Gain");
    // The label's own 40 px font and its red outline are there to be ignored: the reference uses
    // the look's 14·s font, and the edge pixels must have exactly the background colour.
    label.setFont (juce::Font (40.0f));
    label.setColour (juce::Label::backgroundColourId, juce::Colour (0xff204060));
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setColour (juce::Label::outlineColourId, juce::Colours::red);
    label.setJustificationType (juce::Justification::centredLeft);

    for (const float s : scales)
    {
        SCOPED_TRACE (s);
        lf.scale = s;
        label.setSize (trunc (100 * s), trunc (40 * s));
        const auto image = renderComponent (label, lf);
        const auto reference = render (label.getWidth(), label.getHeight(), [&] (juce::Graphics& g) {
            g.fillAll (juce::Colour (0xff204060));
            g.setFont (FontManager::getRegularFont (14.0f * s, false));
            g.setColour (juce::Colours::white);
            g.drawFittedText ("Gain", label.getLocalBounds(), juce::Justification::centredLeft, 1, 1.0f);
        });
        // The bounding boxes of the text are compared, not single pixels. This fixes the font
        // size, the justification and the absence of a border inset together.
        EXPECT_EQ (inkBounds (image, juce::Colour (0xff204060)), inkBounds (reference, juce::Colour (0xff204060)));
        EXPECT_TRUE (pixelNear (image, 0, 0, juce::Colour (0xff204060), 0));
        EXPECT_TRUE (pixelNear (image, label.getWidth() - 1, label.getHeight() / 2, juce::Colour (0xff204060), 0));
    }

    // With white text on black, the red channel alone gives the text's opacity: close to 1 when
    // enabled and 0.5 when disabled.
    auto brightest = [] (const juce::Image& image) {
        float best = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                best = std::max (best, image.getPixelAt (x, y).getFloatRed());
        return best;
    };
    lf.scale = 2.0f;
    label.setSize (200, 80);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::black);
    EXPECT_GT (brightest (renderComponent (label, lf)), 0.97f);
    label.setEnabled (false);
    EXPECT_NEAR (brightest (renderComponent (label, lf)), 0.5f, 0.02f);
}

TEST_F (OverlayLookAndFeel, LabelBeingEditedShowsOnlyItsBackground)
{
    juce::Label label ({}, "Gain");
    label.setEditable (true);
    label.setSize (100, 30);
    label.setColour (juce::Label::backgroundColourId, juce::Colour (0xff204060));
    label.setColour (juce::Label::outlineColourId, juce::Colours::red);
    label.setLookAndFeel (&lf);
    label.showEditor();
    ASSERT_TRUE (label.isBeingEdited());

    // drawLabel is called directly because painting the whole component would also draw the open
    // editor, a child of the label, over the background that is tested here.
    const auto image = render (100, 30, [&] (juce::Graphics& g) { lf.drawLabel (g, label); });
    EXPECT_FALSE (lnf_test::anyPixelDiffers (image, image.getBounds(), juce::Colour (0xff204060), 0));
    // The editor is closed, with its contents discarded, before the label loses the look it was
    // opened under.
    label.hideEditor (true);
    label.setLookAndFeel (nullptr);
}

//==============================================================================
TEST_F (OverlayLookAndFeel, TextEditorBackgroundAndOutline)
{
    juce::TextEditor editor;
    editor.setLookAndFeel (&lf);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::red);
    const int w = 80, h = 24;
    auto draw = [&] {
        return render (w, h, [&] (juce::Graphics& g) {
            lf.fillTextEditorBackground (g, w, h, editor);
            lf.drawTextEditorOutline (g, w, h, editor);
        }, grey);
    };

    const auto enabled = draw();
    const auto shadow = juce::Colour (0x30000000);
    // An enabled editor is filled with pure white, not with the 0xfff2f2f2 that the colour table
    // gives for the editor's background.
    EXPECT_TRUE (pixelNear (enabled, w / 2, h / 2, juce::Colours::white, 0));
    // Outline at 3/4 alpha, then the two-pixel bevel in the shadow colour (sharp edge outside).
    EXPECT_TRUE (pixelNear (enabled, w / 2, 0, juce::Colours::white.overlaidWith (juce::Colours::red.withMultipliedAlpha (0.75f)).overlaidWith (shadow), 2));
    // The outline is one pixel wide, so the second row shows the bevel alone: half of alpha 0x30
    // over white comes to about 231.
    EXPECT_TRUE (pixelNear (enabled, w / 2, 1, juce::Colours::white.overlaidWith (shadow.withMultipliedAlpha (0.5f)), 2));
    EXPECT_TRUE (pixelNear (enabled, 0, h / 2, juce::Colours::white.overlaidWith (juce::Colours::red.withMultipliedAlpha (0.75f)).overlaidWith (shadow.withMultipliedAlpha (0.75f)), 2));
    // The bevel's bottom is drawn one pixel lower than the box, so its inner half lands on the last row.
    EXPECT_TRUE (pixelNear (enabled, w / 2, h - 1, juce::Colours::white.overlaidWith (juce::Colours::red.withMultipliedAlpha (0.75f)).overlaidWith (shadow.withMultipliedAlpha (0.5f)), 2));

    editor.setEnabled (false);
    const auto disabled = draw();
    // A disabled editor gets neither fill nor outline, so the grey ground must come through
    // unchanged, with tolerance 0.
    EXPECT_FALSE (lnf_test::anyPixelDiffers (disabled, disabled.getBounds(), grey, 0));
    editor.setLookAndFeel (nullptr);
}

// The look chooses the outline by keyboard focus, which a component can have only inside a window
// on the desktop. That is why this test, unlike the previous one, opens a real window.
TEST_F (OverlayLookAndFeel, FocusedEditableTextEditorUsesTheFocusedOutline)
{
    juce::Component window;
    juce::TextEditor editor;
    window.setSize (120, 40);
    window.addAndMakeVisible (editor);
    editor.setBounds (10, 10, 80, 24);
    editor.setLookAndFeel (&lf);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::red);
    // The colour table makes the focused outline fully transparent, so an explicit blue is needed
    // to tell it from the red ordinary one.
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::blue);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (lnf_test::takeKeyboardFocus (editor));

    // Draws the outline alone on a transparent image and reads the middle of the left edge, away
    // from the corners.
    auto edge = [&] {
        return render (80, 24, [&] (juce::Graphics& g) { lf.drawTextEditorOutline (g, 80, 24, editor); }).getPixelAt (0, 12);
    };
    const auto focused = edge();
    EXPECT_GT (focused.getBlue(), 100);
    EXPECT_EQ (focused.getRed(), 0);

    // The focus is not given up here. The editor only becomes read-only, and that alone must bring
    // the ordinary outline back.
    editor.setReadOnly (true);
    const auto readOnly = edge();
    EXPECT_GT (readOnly.getRed(), 100);
    EXPECT_EQ (readOnly.getBlue(), 0);
    window.removeFromDesktop();
    editor.setLookAndFeel (nullptr);
}

//==============================================================================
TEST_F (OverlayLookAndFeel, LinearSliderDrawsOnlyAFrameAndItsTextBoxIsPlain)
{
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lf);
    slider.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::red);
    const auto image = render (100, 20, [&] (juce::Graphics& g) {
        lf.drawLinearSlider (g, 7, 3, 100, 20, 50, 0, 100, juce::Slider::LinearHorizontal, slider);
    }, juce::Colours::white);
    // The slider's position lies in the middle of its range, so a track or thumb would cross this
    // pixel.
    EXPECT_TRUE (pixelNear (image, 50, 10, juce::Colours::white, 0));
    // The frame shows in row 1 although the slider's area is passed as starting at y = 3, so it
    // does not follow that offset. It takes its colour from the text editor's focused outline: red
    // stays high while green drops.
    EXPECT_GT (image.getPixelAt (50, 1).getRed(), 200);
    EXPECT_LT (image.getPixelAt (50, 1).getGreen(), 230);

    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::green);
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::yellow);
    slider.setColour (juce::Label::textColourId, juce::Colours::orange);
    for (const auto style : { juce::Slider::LinearBar, juce::Slider::LinearHorizontal })
    {
        // The comma expression sets the style first and then passes the slider on, because the
        // look reads the style while it creates the box.
        std::unique_ptr<juce::Label> box (lf.createSliderTextBox ((slider.setSliderStyle (style), slider)));
        const bool bar = style == juce::Slider::LinearBar;
        EXPECT_EQ (box->getJustificationType(), juce::Justification::centred);
        // The label shows the orange of Label::textColourId. The slider's own text box colour,
        // yellow, goes only to the editor that opens when the value is typed.
        EXPECT_EQ (box->findColour (juce::Label::textColourId), juce::Colours::orange);
        EXPECT_EQ (box->findColour (juce::Label::backgroundColourId), bar ? juce::Colours::transparentBlack : juce::Colours::green);
        EXPECT_EQ (box->findColour (juce::Label::outlineColourId), juce::Colours::transparentBlack);
        EXPECT_EQ (box->findColour (juce::TextEditor::textColourId), juce::Colours::yellow);
        // On a bar slider the label lies over the bar and has no background of its own, so the
        // editor gets one at 70 % opacity. Other styles use the solid colour for both.
        EXPECT_EQ (box->findColour (juce::TextEditor::backgroundColourId), juce::Colours::green.withAlpha (bar ? 0.7f : 1.0f));
        EXPECT_EQ (box->findColour (juce::TextEditor::outlineColourId), juce::Colours::transparentBlack);
    }
    slider.setLookAndFeel (nullptr);
}

//==============================================================================
TEST_F (OverlayLookAndFeel, TooltipBoundsAreAnchoredAtOriginAndWrapAt300s)
{
    const juce::String shortTip ("Bypass");
    const auto longTip = juce::String::repeatedString ("Reduces resonances above the threshold. ", 6);
    for (const float s : scales)
    {
        SCOPED_TRACE (s);
        lf.scale = s;
        // The two calls differ in mouse position and parent area but must agree: the result is
        // only a size at (0, 0), and placing the tip is left to the caller.
        const auto a = lf.getTooltipBounds (shortTip, { 500, 400 }, { 0, 0, 1600, 1200 });
        const auto b = lf.getTooltipBounds (shortTip, { 3, 1190 }, { 100, 100, 200, 200 });
        EXPECT_EQ (a, b);
        EXPECT_EQ (a.getPosition(), juce::Point<int> (0, 0));
        const auto layout = lf.layoutTooltipText (shortTip, juce::Colours::black);
        EXPECT_EQ (a.getWidth(), trunc (layout.getWidth()));
        EXPECT_EQ (a.getHeight(), trunc (layout.getHeight()));
        EXPECT_EQ (layout.getNumLines(), 1);

        const auto wrapped = lf.getTooltipBounds (longTip, { 0, 0 }, {});
        // The wrapping width is 300.5·s, cut to 300, 375, 450 and 601 pixels. The lower bound of
        // half that width rules out a tip wrapped far too early.
        EXPECT_LE (wrapped.getWidth(), trunc (300.5f * s));
        EXPECT_GT (wrapped.getWidth(), trunc (300.5f * s) / 2);
        EXPECT_GE (lf.layoutTooltipText (longTip, juce::Colours::black).getNumLines(), 3);
    }
}

TEST_F (OverlayLookAndFeel, TooltipDrawsBackgroundOutlineAndText)
{
    lf.setColour (juce::TooltipWindow::outlineColourId, juce::Colours::red);
    lf.setColour (juce::TooltipWindow::textColourId, juce::Colours::blue);
    for (const float s : scales)
    {
        SCOPED_TRACE (s);
        lf.scale = s;
        // Measuring and drawing must use the same scale: the bounds are the bare size of the text
        // layout, so a tip drawn at another scale would not fit its image.
        const auto bounds = lf.getTooltipBounds ("Output gain", {}, {});
        const auto image = render (bounds.getWidth(), bounds.getHeight(), [&] (juce::Graphics& g) { lf.drawTooltip (g, "Output gain", bounds.getWidth(), bounds.getHeight()); });
        EXPECT_TRUE (pixelNear (image, bounds.getWidth() / 2, 0, juce::Colours::red, 0));
        EXPECT_TRUE (pixelNear (image, bounds.getWidth() / 2, bounds.getHeight() - 1, juce::Colours::red, 0));
        EXPECT_TRUE (pixelNear (image, 1, 1, juce::Colours::white, 0));
        // High blue with low red picks out the text, since the white background and the red
        // outline both have full red.
        const auto text = boundsWhere (image, [] (juce::Colour c) { return c.getBlue() > 200 && c.getRed() < 60; });
        EXPECT_GT (text.getWidth(), bounds.getWidth() / 2);
    }
}

//==============================================================================
TEST_F (OverlayLookAndFeel, AlertWindowIsTransparentWithV2Buttons)
{
    for (const float s : scales)
    {
        lf.scale = s;
        // The heights come to 22, 28, 33 and 45 pixels, truncated from 22.5·s.
        EXPECT_EQ (lf.getAlertWindowButtonHeight(), trunc (22.5f * s));
    }
    EXPECT_EQ (lf.getAlertBoxWindowFlags(), 0);

    auto make = [&] (int n, const char* b1, const char* b2, const char* b3) {
        return std::unique_ptr<juce::AlertWindow> (lf.createAlertWindow ("Title", "Message", b1, b2, b3, juce::MessageBoxIconType::NoIcon, n, nullptr));
    };
    // Finds a button by its text and returns null if there is none. The number of buttons is
    // asserted before its results are used.
    auto buttonOf = [] (juce::AlertWindow& w, const char* text) -> juce::Button* {
        for (auto* child : w.getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == text)
                return b;
        return nullptr;
    };
    const juce::KeyPress escape (juce::KeyPress::escapeKey), enter (juce::KeyPress::returnKey);

    auto one = make (1, "OK", "", "");
    EXPECT_FALSE (one->isOpaque());
    ASSERT_EQ (one->getNumButtons(), 1);
    auto* ok = buttonOf (*one, "OK");
    // AlertWindow keeps the value a button returns as its command id. A single button returns 0;
    // with two or three, the last one returns 0 and the others count up from 1.
    EXPECT_EQ (ok->getCommandID(), 0);
    EXPECT_TRUE (ok->isRegisteredForShortcut (escape) && ok->isRegisteredForShortcut (enter));

    auto two = make (2, "Save", "Skip", "");
    ASSERT_EQ (two->getNumButtons(), 2);
    auto* save = buttonOf (*two, "Save");
    auto* skip = buttonOf (*two, "Skip");
    EXPECT_EQ (save->getCommandID(), 1);
    EXPECT_TRUE (save->isRegisteredForShortcut (enter) && save->isRegisteredForShortcut (juce::KeyPress ('s')));
    EXPECT_EQ (skip->getCommandID(), 0);
    EXPECT_TRUE (skip->isRegisteredForShortcut (escape));
    // Both captions start with "s". The first button takes the letter as its shortcut and the
    // second must go without, or one key press would match two buttons.
    EXPECT_FALSE (skip->isRegisteredForShortcut (juce::KeyPress ('s')));

    auto three = make (3, "Yes", "No", "Cancel");
    ASSERT_EQ (three->getNumButtons(), 3);
    EXPECT_EQ (buttonOf (*three, "Yes")->getCommandID(), 1);
    EXPECT_TRUE (buttonOf (*three, "Yes")->isRegisteredForShortcut (juce::KeyPress ('y')));
    EXPECT_EQ (buttonOf (*three, "No")->getCommandID(), 2);
    EXPECT_TRUE (buttonOf (*three, "No")->isRegisteredForShortcut (juce::KeyPress ('n')));
    EXPECT_EQ (buttonOf (*three, "Cancel")->getCommandID(), 0);
    EXPECT_TRUE (buttonOf (*three, "Cancel")->isRegisteredForShortcut (escape));
}

TEST_F (OverlayLookAndFeel, AlertBoxShadesBelowTheTitleBandFourLinesAtOneFiveAbove)
{
    const juce::Colour band (0xffeeeeee);
    for (const float s : scales)
    {
        SCOPED_TRACE (s);
        lf.scale = s;
        std::unique_ptr<juce::AlertWindow> alert (lf.createAlertWindow ("Title", "Message", "OK", {}, {}, juce::MessageBoxIconType::NoIcon, 1, nullptr));
        alert->setSize (trunc (300 * s), trunc (200 * s));
        const int W = alert->getWidth(), H = alert->getHeight();
        // With an empty layout no message text can cover the probed pixels.
        juce::TextLayout empty;
        const auto image = render (W, H, [&] (juce::Graphics& g) { lf.drawAlertBox (g, *alert, { 10, 10, 50, 20 }, empty); }, grey);

        const auto lines = OverlayGeometry::alertTitleShadingLines (s);
        EXPECT_EQ (lines.size(), s == 1.0f ? 4 : 5);
        const int first = trunc (lines.getFirst().y);
        // The first line lies at row 34, 42, 50 and 66 for the four scales. The later probes are
        // counted from it.
        EXPECT_EQ (first, 2 + trunc (32 * s));
        // The white line covers the darkest one; below it each line darkens the panel by its alpha. The
        // panel starts at 2 + 33·s, so the first of those rows partly shows the band's end colour.
        EXPECT_TRUE (pixelNear (image, W / 2, first, juce::Colours::white, 2));
        for (int i = 1; i < lines.size(); ++i)
        {
            const int row = trunc (lines[i].y);
            // The share of this row that the panel covers. At scale 1.25 the panel starts at
            // 43.25, so row 43 is covered by 44 - 43.25 = 0.75 and the rest shows the band's end
            // colour. At scale 2 row 67 gives 0, and at scale 1 row 35 gives 1.
            const float panel = juce::jlimit (0.0f, 1.0f, (float) row + 1.0f - (2.0f + 33.0f * s));
            const auto under = juce::Colour (0xffd1d1d1).interpolatedWith (band, panel);
            EXPECT_TRUE (pixelNear (image, W / 2, row, under.overlaidWith (lines[i].colour), 2)) << "line " << i;
        }
        EXPECT_TRUE (pixelNear (image, W / 2, trunc (lines.getLast().y) + 1, band, 1));
        // The lines stop short of the frame.
        EXPECT_TRUE (pixelNear (image, 2, first + 1, juce::Colours::white, 2));

        // Frame: outer shade, white ring, panel; title band gradient to 0xffd1d1d1.
        EXPECT_TRUE (pixelNear (image, 1, H / 2, grey.overlaidWith (juce::Colour (0x22000000)), 2));
        EXPECT_TRUE (pixelNear (image, 2, H / 2, juce::Colours::white, 2));
        EXPECT_TRUE (pixelNear (image, W / 2, H / 2, band, 1));
        EXPECT_TRUE (pixelNear (image, W / 2, first - 1, juce::Colour (0xffd1d1d1), 3));
        // The band's gradient begins at 6.5·s below the frame, so the row just above that still
        // has the start colour, which equals the panel's.
        EXPECT_TRUE (pixelNear (image, W / 2, 2 + trunc (6.5f * s) - 1, band, 2));
    }
}

// Uses red text so that it can be told from the greys and black shades of the box. The reference
// draws the same layout directly on the panel's colour, which gives the glyph edges the same
// blending in both images.
TEST_F (OverlayLookAndFeel, AlertBoxDrawsTheTextLayoutHalfAScaleLower)
{
    for (const float s : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (s);
        lf.scale = s;
        std::unique_ptr<juce::AlertWindow> alert (lf.createAlertWindow ("Title", "Message", "OK", {}, {}, juce::MessageBoxIconType::NoIcon, 1, nullptr));
        alert->setSize (300, 200);
        juce::AttributedString text;
        text.append ("Preset saved", FontManager::getRegularFont (14.0f, false), juce::Colours::red);
        juce::TextLayout layout;
        layout.createLayout (text, 200.0f);

        const juce::Rectangle<int> area (20, 90, 200, 40);
        auto redInk = [] (const juce::Image& image) { return boundsWhere (image, [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 120; }); };
        const auto image = render (300, 200, [&] (juce::Graphics& g) { lf.drawAlertBox (g, *alert, area, layout); });
        const auto reference = render (300, 200, [&] (juce::Graphics& g) { layout.draw (g, area.toFloat()); }, juce::Colour (0xffeeeeee));
        // The shift is trunc (0.5·s), so 0 pixels at scale 1 and 1 pixel at scale 2.
        EXPECT_EQ (redInk (image), redInk (reference).translated (0, trunc (0.5f * s)));
    }
}

//==============================================================================
TEST_F (OverlayLookAndFeel, DocumentWindowHasOnlyACloseButtonAtTheRight)
{
    for (const int type : { juce::DocumentWindow::minimiseButton, juce::DocumentWindow::maximiseButton })
        EXPECT_EQ (std::unique_ptr<juce::Button> (lf.createDocumentWindowButton (type)), nullptr);

    std::unique_ptr<juce::Button> close (lf.createDocumentWindowButton (juce::DocumentWindow::closeButton));
    ASSERT_NE (dynamic_cast<juce::ShapeButton*> (close.get()), nullptr);
    EXPECT_EQ (close->getName(), "close");
    close->setSize (20, 20);
    const auto cross = renderComponent (*close, lf, juce::Colours::white);
    // The two arms cross in the middle of the 20 x 20 button and leave the top centre empty, so
    // one dark and one untouched pixel tell a cross from a filled shape.
    EXPECT_TRUE (pixelNear (cross, 10, 10, juce::Colour (0xff050505), 12));
    EXPECT_TRUE (pixelNear (cross, 10, 2, juce::Colours::white, 0));

    for (const float s : scales)
    {
        SCOPED_TRACE (s);
        lf.scale = s;
        juce::DocumentWindow window ("Settings", juce::Colours::grey, juce::DocumentWindow::allButtons, false);
        // The window asks for all three buttons in its constructor. Setting the look makes it
        // build them again through this look, which returns null for two of them. The bar height
        // and size follow afterwards, so the layout comes from this look too.
        window.setLookAndFeel (&lf);
        window.setTitleBarHeight (trunc (40 * s));
        window.setSize (trunc (400 * s), trunc (300 * s));
        ASSERT_NE (window.getCloseButton(), nullptr);
        EXPECT_EQ (window.getMinimiseButton(), nullptr);
        EXPECT_EQ (window.getMaximiseButton(), nullptr);
        const auto bar = window.getTitleBarArea();
        EXPECT_EQ (window.getCloseButton()->getBounds(), OverlayGeometry::closeButtonBounds (bar.getX(), bar.getY(), bar.getWidth(), bar.getHeight(), s));
        window.setLookAndFeel (nullptr);
    }

    // Bar of 40 at (4, 0, 392): bw = 35, bh = trunc (40 / 2.6) = 15.
    EXPECT_EQ (OverlayGeometry::closeButtonBounds (4, 0, 392, 40, 1.0f), juce::Rectangle<int> (4 + 392 - 35 - 8 - 3, 14, 35, 15));
    // The height is trunc (80 / 2.6) = 30. The gaps 17 and 7 are 8.5 and 3.5 times the scale,
    // which truncate to the 8 and 3 of the line above, so x = 396 - 70 - 17 - 7 = 302.
    EXPECT_EQ (OverlayGeometry::closeButtonBounds (4, 2, 392, 80, 2.0f), juce::Rectangle<int> (4 + 392 - 70 - 17 - 7, 31, 70, 30));
}

TEST_F (OverlayLookAndFeel, DocumentTitleBarGradientAndEmbossedTitle)
{
    juce::DocumentWindow window ("Settings", juce::Colours::grey, 0, false);
    // A window without a name draws the same bar with no title. It gives the reference its
    // background, so the pixel comparison below tests the title's font, position and colours
    // alone.
    juce::DocumentWindow nameless ({}, juce::Colours::grey, 0, false);
    for (const float s : scales)
    {
        SCOPED_TRACE (s);
        lf.scale = s;
        const int w = trunc (300 * s), h = trunc (40 * s);
        const int titleX = 30;
        const auto image = render (w, h, [&] (juce::Graphics& g) { lf.drawDocumentWindowTitleBar (window, g, w, h, titleX, 100, nullptr, false); }, grey);

        // This column is far to the right of the title but still on the panel, so the probes read
        // the bare background.
        const int x = w - 3;
        const float y0 = (float) trunc (6.5f * s), y1 = (float) trunc (32.5f * s);
        EXPECT_TRUE (pixelNear (image, x, 1, juce::Colours::white, 1));
        // At scale 1 the gradient runs from 6 to 32, so row 20 lies at 14.5 / 26 = 0.56 and is
        // expected near 255 - 46 · 0.56 = 229.
        EXPECT_TRUE (pixelNear (image, x, trunc (20 * s), gradientAt (juce::Colours::white, y0, juce::Colour (0xffd1d1d1), y1, trunc (20 * s)), 2));
        EXPECT_TRUE (pixelNear (image, x, trunc (33 * s) - 1, juce::Colour (0xffd1d1d1), 2));
        EXPECT_TRUE (pixelNear (image, x, trunc (33 * s) + 2, juce::Colour (0xffeeeeee), 1));
        EXPECT_TRUE (pixelNear (image, w - 1, trunc (33 * s) + 2, juce::Colour (0xffd1d1d1), 1)); // the panel stops 1.5 short of the edge

        // Dark title on top, its white copy one pixel lower, from titleSpaceX + 10.5·s.
        const auto reference = render (w, h, [&] (juce::Graphics& g) {
            lf.drawDocumentWindowTitleBar (nameless, g, w, h, titleX, 100, nullptr, false);
            g.setFont (FontManager::getBoldFont (16.0f * s, false));
            g.setColour (juce::Colours::white);
            g.drawText ("Settings", titleX + trunc (10.5f * s), 1, w, h, juce::Justification::centredLeft, true);
            g.setColour (juce::Colour (0xff111111));
            g.drawText ("Settings", titleX + trunc (10.5f * s), 0, w, h, juce::Justification::centredLeft, true);
        }, grey);
        // Makes sure that a title was drawn at all. The background's white and 0xee differ from
        // 0xd1 by 46 and 29, within the tolerance of 60, so only the dark text can exceed it.
        ASSERT_TRUE (lnf_test::anyPixelDiffers (image, { titleX, 0, w - titleX, h }, juce::Colour (0xffd1d1d1), 60));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_TRUE (pixelNear (image, x, y, reference.getPixelAt (x, y), 2));
    }
}

//==============================================================================
TEST_F (OverlayLookAndFeel, DropShadowIsATightBlackHaloOf1Point5s)
{
    for (const float s : scales)
    {
        SCOPED_TRACE (s);
        lf.scale = s;
        juce::Component parent, child;
        parent.setSize (200, 200);
        parent.addAndMakeVisible (child);
        child.setBounds (50, 60, 80, 40);
        // The shadower creates its strips only for an owner that is showing, so the parent has to
        // be on the desktop and visible before the owner is set.
        parent.addToDesktop (0);
        parent.setVisible (true);

        auto shadower = lf.createDropShadowerForComponent (child);
        ASSERT_NE (shadower, nullptr);
        shadower->setOwner (&child);

        // The halo is 1, 1, 2 and 3 pixels wide over the four scales.
        const int edge = trunc (1.5f * s);
        juce::RectangleList<int> shadows;
        // The child is not a desktop window itself, so its shadow consists of sibling components
        // in the same parent: one strip for each side.
        for (auto* c : parent.getChildren())
            if (c != &child)
                shadows.add (c->getBounds());
        ASSERT_EQ (shadows.getNumRectangles(), 4);
        // Offset (0, 0): the halo is equally wide on all four sides.
        EXPECT_EQ (shadows.getBounds(), child.getBounds().expanded (edge));

        const auto image = render (200, 200, [&] (juce::Graphics& g) { parent.paintEntireComponent (g, true); }, juce::Colours::white);
        EXPECT_LT (image.getPixelAt (50 - 1, 80).getBrightness(), 0.95f);
        // The first pixel beyond the halo must be pure white. At scale 2 that is column 46, with
        // the shadow in columns 47 to 49.
        EXPECT_TRUE (pixelNear (image, 50 - edge - 1, 80, juce::Colours::white, 0));
        // The shadower refers to the child and has placed its strips in the parent, so it is
        // destroyed while both still exist and before the parent leaves the desktop.
        shadower.reset();
        parent.removeFromDesktop();
    }
}
