/*
 * Builds slider groups by hand, binds them to a real processor's parameters and checks geometry,
 * naming, binding, the flashing value box and the rendered result. Control runs the way the
 * product would use it: addSlider makes a new entry current, the setters style that entry,
 * setParamManager binds the whole group, and setScale moves everything to pixels. Most fade and
 * delay tests call the timer callbacks directly, so they need no real time; a few go through a
 * desktop window or the message loop. The tests read the group's internals (entries, flashCounter,
 * labelFade), so a change to those members shows up here too.
 */
#include "gui/KV_Slider.h"

#include "KVLookAndFeelFixture.h"
#include "gui/KV_Colours.h"
#include "support/MessagePump.h"
#include "../lookandfeel/LookAndFeelTestSupport.h"
#include "../processor/ProductTestHome.h"

#include "processor/KVP.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
using Rect = juce::Rectangle<float>;

// Builds a synthetic event with `c` as both the event component and the originator, at local point
// (2, 2), counted as one click without a drag. `mods` takes raw juce::ModifierKeys flags; the
// default 0 means no button and no key is down.
juce::MouseEvent mouseEvent (juce::Component& c, int mods = 0)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> at { 2.0f, 2.0f };
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys (mods),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at, now, 1,
                             false);
}

// A one-layer asset of w x h design units, placed at `core`.
std::shared_ptr<KV_Asset> makeBar (const juce::String& name, Rect core, const juce::Colour& colour)
{
    auto a = kv_lnf_fixture::makeThumb (name, colour);
    a->setCoreBounds (core);
    return a;
}

// Counts repaint requests of the (visible) component it is installed on,
// which owns it.
struct RepaintProbe : juce::CachedComponentImage
{
    // The probe takes the place of the component's cached image, so a component carrying one
    // paints nothing. Take it off before looking at pixels.
    void paint (juce::Graphics&) override {}
    // The comma expression counts first and then returns true, which tells JUCE to pass the
    // repaint on to the window as usual.
    bool invalidateAll() override { return ++count, true; }
    bool invalidate (const juce::Rectangle<int>&) override { return ++count, true; }
    void releaseResources() override {}
    int count = 0;
};

// Every value change a slider reports.
struct ValueCounter : juce::Slider::Listener
{
    void sliderValueChanged (juce::Slider*) override { ++count; }
    // Counts callbacks, not distinct values: a synchronous change sent to a group of two sliders
    // adds 2.
    int count = 0;
};
} // namespace

//==============================================================================
// Layout and naming, without a display

TEST (SliderMath, LabelBoxSitsCentredUnderTheCore)
{
    // The box is centred on the core, then shifted. Here the centre is x = 130, less half the
    // width 42 and the offset 8, which gives 80; the top is 200 + 60 + 5 = 265.
    EXPECT_EQ (KV_SliderMath::labelBoundsBelow ({ 100, 200, 60, 60 }, -8, 5, 84, 28), Rect (80, 265, 84, 28));
    EXPECT_EQ (KV_SliderMath::labelBoundsBelow ({ 0, 0, 100, 40 }, 0, 16, 96, 28), Rect (2, 56, 96, 28));
}

TEST (SliderMath, CombinedBoundsSkipEmptyRectangles)
{
    struct Case
    {
        const char* what;
        std::vector<Rect> rects;
        Rect expected;
    };
    // The result is the smallest rectangle around the non-empty inputs. In the overlapping case
    // the left edge is min(10, 0) = 0, the top 10, the right max(30, 15) = 30 and the bottom
    // max(30, 55) = 55, so the size is 30 x 45. If no input has an area, the result is the empty
    // rectangle.
    const Case cases[] = {
        { "two bars side by side", { { 0, 0, 10, 10 }, { 20, 0, 10, 10 } }, { 0, 0, 30, 10 } },
        { "overlapping", { { 10, 10, 20, 20 }, { 0, 25, 15, 30 } }, { 0, 10, 30, 45 } },
        { "empty first", { { 0, 0, 0, 0 }, { 5, 6, 7, 8 } }, { 5, 6, 7, 8 } },
        { "zero height at the origin is not a point to include", { { 5, 6, 7, 8 }, { 0, 0, 40, 0 } }, { 5, 6, 7, 8 } },
        { "negative width", { { 5, 6, -7, 8 } }, {} },
        { "none", {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (KV_SliderMath::combinedBounds (c.rects), c.expected);
    }
}

TEST (SliderMath, GroupNameIsTheCommonPrefixWithoutTrailingBlanksAndUnderscores)
{
    struct Case
    {
        const char* current;
        const char* asset;
        const char* expected;
    };
    // An empty current name takes the asset's name whole. When trimming leaves nothing, as with
    // "__a" and "__b", the current name is kept. In "bar_ _l" the common prefix "bar_ _" ends in
    // an underscore, so the blank step finds nothing, the underscore goes, and the blank this
    // uncovers stays.
    const Case cases[] = {
        { "", "slider_depth", "slider_depth" },
        { "slider_x_left", "slider_x_right", "slider_x" },
        { "slider_chLink_red", "slider_chLink_green", "slider_chLink" },
        { "knob 1", "knob 2", "knob" },
        { "same", "same", "same" },
        { "slider_depth", "button_active", "slider_depth" }, // nothing in common: unchanged
        { "__a", "__b", "__a" },                              // only underscores in common
        { "bar_ _l", "bar_ _r", "bar_ " },                    // blanks go first, then underscores
        { "slider_handle_freq", "", "slider_handle_freq" },
    };
    for (const auto& c : cases)
    {
        // Starting from a std::string is what makes the + work; two plain char pointers could not
        // be added.
        SCOPED_TRACE (std::string (c.current) + " + " + c.asset);
        EXPECT_EQ (KV_SliderMath::mergedGroupName (c.current, c.asset), juce::String (c.expected));
    }

    // The second argument is the number of entries and the third the entry's position, counted
    // from 1. A lone entry gets no suffix, so its name equals the group's.
    EXPECT_EQ (KV_SliderMath::entryName ("slider_depth", 1, 1), "slider_depth");
    EXPECT_EQ (KV_SliderMath::entryName ("slider_depth", 3, 1), "slider_depth#1");
    EXPECT_EQ (KV_SliderMath::entryName ("slider_depth", 12, 12), "slider_depth#12");
}

TEST (SliderMath, EntryPlacementInPixels)
{
    using KV_SliderMath::entryPixelBounds;
    using IRect = juce::Rectangle<int>;

    // A value box with a label rectangle follows the group's scale.
    EXPECT_EQ (entryPixelBounds (false, {}, 1, { 10, 20, 100, 34 }, 2.0f), std::optional<IRect> (IRect (10, 20, 100, 34)));
    // Pixels are design units times half the scale: 10, 20, 100, 34 at scale 1 become 5, 10, 50,
    // 17. At scale 2 one unit is one pixel.
    EXPECT_EQ (entryPixelBounds (false, {}, 1, { 10, 20, 100, 34 }, 1.0f), std::optional<IRect> (IRect (5, 10, 50, 17)));
    // A scale that is not positive counts as 1, so the result is the same as in the line before
    // and no rectangle is turned inside out.
    EXPECT_EQ (entryPixelBounds (false, {}, 1, { 10, 20, 100, 34 }, -1.0f), std::optional<IRect> (IRect (5, 10, 50, 17)));
    // Halves go to the even neighbour, each value on its own.
    EXPECT_EQ (entryPixelBounds (false, {}, 1, { 1, 3, 5, 7 }, 1.0f), std::optional<IRect> (IRect (0, 2, 2, 4)));

    // An asset entry takes the asset's rectangle at the asset's scale, whatever its label says.
    EXPECT_EQ (entryPixelBounds (true, { 100, 200, 60, 60 }, 1.5f, { 10, 20, 100, 34 }, 2.0f),
               std::optional<IRect> (IRect (75, 150, 45, 45)));
    // The asset's scale 0 falls back to 1, not to the group's 2: 100 becomes 50 and 60 becomes 30.
    // The group's scale plays no part for an entry with an asset.
    EXPECT_EQ (entryPixelBounds (true, { 100, 200, 60, 60 }, 0.0f, {}, 2.0f), std::optional<IRect> (IRect (50, 100, 30, 30)));

    // Neither: the slider keeps its bounds.
    EXPECT_FALSE (entryPixelBounds (false, {}, 1, {}, 1.0f).has_value());
    // A label rectangle without height counts as no rectangle. The empty optional is how callers
    // tell "leave the bounds alone" from "move to 0, 0".
    EXPECT_FALSE (entryPixelBounds (false, {}, 1, { 10, 10, 50, 0 }, 1.0f).has_value());
}

//==============================================================================
// Groups on the product's real parameters

class SliderGroup : public ProductTest
{
protected:
    // The base set-up must run before the processor is built, and TearDown goes the other way
    // round, so the processor lives entirely within what the base class prepares.
    void SetUp() override
    {
        ProductTest::SetUp();
        processor = std::make_unique<SorvaneProcessor>();
    }
    void TearDown() override
    {
        processor.reset();
        ProductTest::TearDown();
    }

    // Points into the processor, so it is valid only until TearDown resets it. Groups in the tests
    // are locals and are gone by then.
    DadoParamManager* manager() { return &processor->m_dado_param_manager; }
    Parameter* param (int index) { return manager()->getParameter (index); }

    // The product's knob: the knob asset at `core`, then its flashing value box.
    void buildKnob (KV_Slider& g, Rect core = { 40, 20, 100, 100 }, const juce::String& name = "slider_depth")
    {
        // The order matters because the setters work on the entry added last. The asset and the
        // angles have to follow the knob's addSlider and come before the value box's.
        g.addSlider (KV_Slider::rotaryKnob);
        auto knob = kv_lnf_fixture::makeKnob (name, theme);
        knob->setCoreBounds (core);
        g.setAsset (knob);
        g.setRotaryParameters (-150.0f, 150.0f, true);
        g.addSlider (KV_Slider::flashingValueBox);
        // This must come last: it needs the value box as current entry and the core rectangle that
        // setAsset gave the group. With the default core (40, 20, 100, 100) the box becomes (42,
        // 136, 96, 28).
        g.setLabelBoundsOffset (0, 16, 96, 28);
    }

    // Returns the first flashing box as a reference into the group's entries. A group without one
    // throws, which GoogleTest reports as a failure of the running test.
    static KV_Slider::data& flashing (KV_Slider& g)
    {
        for (auto& e : g.entries)
            if (e.type == KV_Slider::flashingValueBox)
                return e;
        throw std::runtime_error ("no flashing value box");
    }

    // JUCE keeps a slider's text box as a Label child. The result is null for a slider without a
    // text box, and a look-and-feel change can replace the label, so look it up again after one.
    static juce::Label* textBox (BetterSlider& s)
    {
        for (auto* c : s.getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (c))
                return l;
        return nullptr;
    }

    // The flashing box's opacity after each tick of the label fade, until it stops.
    static std::vector<float> runFade (KV_Slider& g)
    {
        // The limit of 100 ticks turns a fade that does not end into a wrong count instead of an
        // endless loop.
        std::vector<float> alphas;
        while (g.labelFade.isTimerRunning() && alphas.size() < 100)
        {
            // Called by hand, the timer needs no message loop, and one call stands for one 50 ms
            // tick.
            g.labelFade.timerCallback();
            alphas.push_back (flashing (g).slider->getAlpha());
        }
        return alphas;
    }

    // Hidden means alpha 0 with editing off. The slider component itself stays visible to JUCE, so
    // isVisible() would not tell the two states apart.
    static void expectHidden (KV_Slider& g)
    {
        EXPECT_FLOAT_EQ (flashing (g).slider->getAlpha(), 0.0f);
        EXPECT_FALSE (flashing (g).slider->isTextBoxEditable());
    }
    static void expectShown (KV_Slider& g)
    {
        EXPECT_FLOAT_EQ (flashing (g).slider->getAlpha(), 1.0f);
        EXPECT_TRUE (flashing (g).slider->isTextBoxEditable());
    }

    // A fade of `waitTicks` ticks at full opacity, then a ramp of six 50 ms
    // steps down to 0, after which the box is hidden and not editable.
    void expectFade (KV_Slider& g, int waitTicks)
    {
        // A fatal failure in here leaves only this helper, and the calling test goes on. The tick
        // rate of 20 per second is what makes one tick 50 ms.
        ASSERT_TRUE (g.labelFade.isTimerRunning());
        EXPECT_EQ (g.labelFade.getTickRate(), 20);
        const auto alphas = runFade (g);
        // The ticks include the wait: a 300 ms wait gives 6 + 6 = 12 opacities, no wait gives 6.
        ASSERT_EQ (alphas.size(), static_cast<size_t> (waitTicks + 6));
        for (int i = 0; i < waitTicks; ++i)
            EXPECT_FLOAT_EQ (alphas[static_cast<size_t> (i)], 1.0f) << "tick " << i;
        // The ramp runs 5/6, 4/6, 3/6, 2/6, 1/6, 0, so the first tick after the wait already dims
        // the box and the sixth one ends the fade.
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR (alphas[static_cast<size_t> (waitTicks + i)], 1.0f - (i + 1) / 6.0f, 1.0f / 255) // stored as a byte
                << "ramp tick " << i;
        expectHidden (g);
    }

    // Declared before the processor so that JUCE is running before the processor is built and
    // until after it is gone.
    juce::ScopedJuceInitialiser_GUI juceGui;
    std::unique_ptr<SorvaneProcessor> processor;
    juce::Colour theme { KV::YELLOW };
};

TEST_F (SliderGroup, EachTypeStylesItsSliderAndBecomesTheCurrentEntry)
{
    KV_Slider g;
    EXPECT_EQ (g.currentIndex, -1);
    EXPECT_FALSE (g.isVisible()); // no entries

    // The last value, 7, is none of the four named types used here. It checks that an unknown type
    // still yields a working entry instead of being refused.
    const KV_Slider::Type types[] = { KV_Slider::rotaryKnob, KV_Slider::verticalBar, KV_Slider::valueBox,
                                      KV_Slider::flashingValueBox, static_cast<KV_Slider::Type> (7) };
    for (int i = 0; i < 5; ++i)
    {
        g.addSlider (types[i]);
        EXPECT_EQ (g.currentIndex, i);
        ASSERT_EQ (g.entries.size(), static_cast<size_t> (i + 1));
    }

    for (const auto& e : g.entries)
    {
        SCOPED_TRACE (static_cast<int> (e.type));
        // Each slider uses the look stored in its own entry, which is what lets the setters style
        // one entry without touching its neighbours.
        EXPECT_EQ (&e.slider->getLookAndFeel(), e.lookAndFeel);
        EXPECT_EQ (e.slider->getCachedComponentImage(), nullptr) << "not buffered to an image";
        EXPECT_TRUE (e.slider->getName().isEmpty());
        EXPECT_EQ (e.labelBounds, Rect());
    }

    // The entries stand in the order of `types`, so index 0 is the knob, 1 the bar, 2 and 3 the
    // two value boxes and 4 the unknown type.
    auto& knob = *g.entries[0].slider;
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (g.entries[0].lookAndFeel->findColour (juce::Slider::textBoxOutlineColourId), juce::Colour (0x00000000));

    auto& bar = *g.entries[1].slider;
    EXPECT_EQ (bar.getSliderStyle(), juce::Slider::LinearBarVertical);
    EXPECT_EQ (bar.getTextBoxPosition(), juce::Slider::NoTextBox);
    // Without snapping, a click on the bar does not make the value jump to the mouse; a drag
    // changes it from where it was.
    EXPECT_FALSE (bar.getSliderSnapsToMousePosition());
    EXPECT_EQ (g.entries[1].lookAndFeel->findColour (juce::Slider::textBoxOutlineColourId), juce::Colour (0x00000000));

    // Both value boxes share their construction: a vertical bar style with a text box below. They
    // differ in what is checked next, visibility and colours.
    for (int i : { 2, 3 })
    {
        auto& box = *g.entries[static_cast<size_t> (i)].slider;
        EXPECT_EQ (box.getSliderStyle(), juce::Slider::LinearBarVertical);
        EXPECT_EQ (box.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_EQ (box.getTextBoxWidth(), 54);
        EXPECT_EQ (box.getTextBoxHeight(), 18);
        ASSERT_NE (textBox (box), nullptr);
    }
    // The plain value box shows and edits; the flashing one starts hidden, dark.
    EXPECT_FLOAT_EQ (g.entries[2].slider->getAlpha(), 1.0f);
    EXPECT_TRUE (g.entries[2].slider->isTextBoxEditable());
    expectHidden (g);
    EXPECT_TRUE (g.hasFlashingLabel);
    EXPECT_EQ (g.entries[3].lookAndFeel->findColour (juce::Label::backgroundColourId), juce::Colour (0xff1f1f1f));
    EXPECT_EQ (g.entries[3].lookAndFeel->findColour (juce::Label::outlineColourId), juce::Colour (0xff111111));
    // Hiding the flashing boxes leaves a plain value box alone.
    g.setLabelVisible (false, false);
    EXPECT_FLOAT_EQ (g.entries[2].slider->getAlpha(), 1.0f);

    // Another value: a slider without styling.
    EXPECT_EQ (g.entries[4].slider->getTextBoxPosition(), juce::Slider().getTextBoxPosition());
    // Compared with a fresh juce::Slider instead of fixed values, so the check follows JUCE's own
    // defaults.
    EXPECT_EQ (g.entries[4].slider->getSliderStyle(), juce::Slider().getSliderStyle());
}

TEST_F (SliderGroup, BuildingSettersActOnTheCurrentEntryOnly)
{
    KV_Slider g;
    g.addSlider (KV_Slider::rotaryKnob);
    g.addSlider (KV_Slider::verticalBar);
    ASSERT_EQ (g.currentIndex, 1);

    // A bar has no use for rotary angles. They are set on it all the same to show that the setter
    // goes by the current entry and not by its type.
    g.setRotaryParameters (-150.0f, 150.0f, true);
    // Four different values, one of them negative, so that swapped sides or a clamp at zero would
    // be noticed.
    g.setPadding (-0.027f, 0.1f, 0.2f, 0.3f);
    g.setLinearDirection (KV_LookAndFeel::moveLeft);
    g.setAsset (makeBar ("slider_chLink_red", { 10, 20, 24, 40 }, theme));
    g.setLabelBoundsOffset (-8, 5, 84, 28);

    const auto& first = *g.entries[0].lookAndFeel;
    const auto& second = *g.entries[1].lookAndFeel;
    EXPECT_FLOAT_EQ (second.rotaryStartAngle, -150.0f);
    EXPECT_FLOAT_EQ (second.rotaryEndAngle, 150.0f);
    EXPECT_FLOAT_EQ (second.paddingLeft, -0.027f);
    EXPECT_FLOAT_EQ (second.paddingRight, 0.1f);
    EXPECT_FLOAT_EQ (second.paddingTop, 0.2f);
    EXPECT_FLOAT_EQ (second.paddingBottom, 0.3f);
    EXPECT_EQ (second.linearDirection, KV_LookAndFeel::moveLeft);
    EXPECT_TRUE (second.hasAsset());
    // The label box hangs under the group's core rectangle, the asset's.
    EXPECT_EQ (g.entries[1].labelBounds, KV_SliderMath::labelBoundsBelow ({ 10, 20, 24, 40 }, -8, 5, 84, 28));

    // A fresh look supplies the expected defaults, so the first entry is compared with what it had
    // before the setters ran.
    const KV_LookAndFeel untouched;
    EXPECT_FLOAT_EQ (first.rotaryStartAngle, untouched.rotaryStartAngle);
    EXPECT_FLOAT_EQ (first.paddingLeft, 0.0f);
    EXPECT_EQ (first.linearDirection, untouched.linearDirection);
    EXPECT_FALSE (first.hasAsset());
    EXPECT_EQ (g.entries[0].labelBounds, Rect());
}

TEST_F (SliderGroup, TwoBarsNameTheGroupJoinTheirRectanglesAndFollowTheScale)
{
    const juce::Colour red (0xffbe2f14), green (0xff5a951e);
    auto left = makeBar ("slider_x_left", { 0, 0, 10, 10 }, red);
    auto right = makeBar ("slider_x_right", { 20, 0, 10, 10 }, green);

    KV_Slider g;
    g.addSlider (KV_Slider::verticalBar);
    g.setAsset (left);
    // With no name yet the group takes the first asset's name whole; it is cut to the common part
    // "slider_x" when the second asset arrives.
    EXPECT_EQ (g.groupName, "slider_x_left");
    EXPECT_EQ (g.coreBounds, Rect (0, 0, 10, 10));
    EXPECT_TRUE (left->listeners.contains (&g));

    g.addSlider (KV_Slider::verticalBar);
    g.setAsset (right);
    EXPECT_EQ (g.groupName, "slider_x");
    EXPECT_EQ (g.labelFade.getName(), "slider_x");
    EXPECT_EQ (g.coreBounds, Rect (0, 0, 30, 10));
    // The group listens to the asset it was given last.
    EXPECT_FALSE (left->listeners.contains (&g));
    EXPECT_TRUE (right->listeners.contains (&g));

    // Placed at each asset's rectangle, at scale 1 until told otherwise.
    EXPECT_EQ (g.entries[0].slider->getBounds(), juce::Rectangle<int> (0, 0, 5, 5));
    // Scale 1 halves the design units: x = 20 becomes 10 and the 10 x 10 bar 5 x 5.
    EXPECT_EQ (g.entries[1].slider->getBounds(), juce::Rectangle<int> (10, 0, 5, 5));

    g.setScale (2.0f);
    EXPECT_EQ (g.entries[0].slider->getBounds(), juce::Rectangle<int> (0, 0, 10, 10));
    EXPECT_EQ (g.entries[1].slider->getBounds(), juce::Rectangle<int> (20, 0, 10, 10));
    for (auto& e : g.entries)
    {
        // The group's scale has to reach both the look that draws and the asset it draws, since
        // the asset's own scale decides the entry's pixel bounds.
        EXPECT_FLOAT_EQ (e.lookAndFeel->scale, 2.0f);
        EXPECT_FLOAT_EQ (e.lookAndFeel->asset->scale, 2.0f);
    }

    // A repaint request of the asset repaints every slider of the group.
    g.setParamManager (manager(), KVP.ch_link_lr); // makes the sliders visible
    std::vector<RepaintProbe*> probes;
    for (auto& e : g.entries)
    {
        probes.push_back (new RepaintProbe()); // the slider owns it
        // The slider takes ownership of the probe; the raw pointers in `probes` are only for
        // reading the counts.
        e.slider->setCachedComponentImage (probes.back());
    }
    right->updateTheme();
    EXPECT_GT (probes[0]->count, 0);
    EXPECT_GT (probes[1]->count, 0);
    // This deletes the probes, so it has to come after the last read of their counts.
    for (auto& e : g.entries)
        e.slider->setCachedComponentImage (nullptr);

    // Bypass reaches the asset of every entry.
    g.setBypass (true, 0);
    // The group no longer listens to the left asset, yet bypass still reaches it, because bypass
    // goes through the entries and not through the listener link.
    EXPECT_TRUE (left->bypassed);
    EXPECT_TRUE (right->bypassed);
}

TEST_F (SliderGroup, ValueBoxFollowsTheScaleFromItsLabelRectangle)
{
    KV_Slider g;
    g.addSlider (KV_Slider::valueBox);
    g.setLabelBounds ({ 10, 20, 100, 34 });
    // Without an asset the label rectangle itself serves as the group's core rectangle.
    EXPECT_EQ (g.coreBounds, Rect (10, 20, 100, 34));

    g.setScale (2.0f);
    EXPECT_EQ (g.entries[0].slider->getBounds(), juce::Rectangle<int> (10, 20, 100, 34));
    g.setScale (1.0f);
    EXPECT_EQ (g.entries[0].slider->getBounds(), juce::Rectangle<int> (5, 10, 50, 17));

    // A knob group places its value box under the knob at the same scale.
    KV_Slider knob;
    buildKnob (knob, { 100, 200, 60, 60 });
    knob.setScale (2.0f);
    EXPECT_EQ (knob.entries[0].slider->getBounds(), juce::Rectangle<int> (100, 200, 60, 60));
    // The box follows from the knob: 100 + 30 - 48 = 82 across and 200 + 60 + 16 = 276 down. Scale
    // 2 keeps design units as they are.
    EXPECT_EQ (knob.entries[1].slider->getBounds(), juce::Rectangle<int> (82, 276, 96, 28));
}

TEST_F (SliderGroup, BindingNamesTheSlidersAfterTheParameter)
{
    // Read before binding, so the check below shows that binding brings the parameter's current
    // value into the sliders and does not alter it.
    const float depth = param (KVP.depth)->getNormalizedValue();

    KV_Slider three;
    for (auto t : { KV_Slider::verticalBar, KV_Slider::verticalBar, KV_Slider::flashingValueBox })
        three.addSlider (t);
    three.setParamManager (manager(), KVP.depth);
    EXPECT_EQ (three.groupName, "slider_depth");
    EXPECT_EQ (three.labelFade.getName(), "slider_depth");
    EXPECT_EQ (three.getParamIndex(), KVP.depth);
    // The suffix counts from 1 while the entries count from 0, so entry 0 is called
    // "slider_depth#1".
    for (int k = 0; k < 3; ++k)
    {
        auto& s = *three.entries[static_cast<size_t> (k)].slider;
        EXPECT_EQ (s.getName(), "slider_depth#" + juce::String (k + 1));
        EXPECT_EQ (s.parameter, param (KVP.depth));
        EXPECT_EQ (s.parameterIndex, KVP.depth);
        EXPECT_TRUE (s.bound);
        EXPECT_TRUE (s.isVisible());
        EXPECT_NEAR (s.getValue(), depth, 1e-6);
    }

    KV_Slider one;
    one.addSlider (KV_Slider::valueBox);
    one.setParamManager (manager(), KVP.depth);
    EXPECT_EQ (one.entries[0].slider->getName(), "slider_depth");

    // A name given before binding stays, also when the group is bound again
    // to another parameter.
    KV_Slider field;
    field.addSlider (KV_Slider::valueBox);
    field.groupName = "slider_handle_freq";
    field.setParamManager (manager(), KVP.bandDepthFreq[0]);
    EXPECT_EQ (field.entries[0].slider->getName(), "slider_handle_freq");
    // Rebinding changes the parameter but not the name. The given name has no common part with a
    // parameter here; it simply wins because it was there first.
    field.setParamManager (manager(), KVP.bandDepthFreq[3]);
    EXPECT_EQ (field.entries[0].slider->getName(), "slider_handle_freq");
    EXPECT_EQ (field.entries[0].slider->parameterIndex, KVP.bandDepthFreq[3]);
    EXPECT_EQ (field.getParamIndex(), KVP.bandDepthFreq[3]);

    // A knob takes its name from its asset.
    KV_Slider knob;
    buildKnob (knob, { 0, 0, 100, 100 }, "slider_bands");
    knob.setParamManager (manager(), KVP.bands);
    EXPECT_EQ (knob.entries[0].slider->getName(), "slider_bands#1");
    EXPECT_EQ (knob.entries[1].slider->getName(), "slider_bands#2");
}

TEST_F (SliderGroup, NegativeIndexHidesTheGroupAndABindingShowsItAgain)
{
    KV_Slider g;
    buildKnob (g);
    g.setParamManager (manager(), KVP.depth);
    ASSERT_TRUE (g.isVisible());

    ValueCounter counter;
    for (auto& e : g.entries)
        e.slider->addListener (&counter);

    // Bound: every slider takes the value, with the notification asked for.
    g.setValue (0.25f, juce::sendNotificationSync);
    for (auto& e : g.entries)
        EXPECT_NEAR (e.slider->getValue(), 0.25, 1e-6);
    // Two sliders with one synchronous notification apiece make 2. The count must stay there
    // through the silent change and through both unbound rounds.
    EXPECT_EQ (counter.count, 2);
    g.setValue (0.5f, juce::dontSendNotification);
    EXPECT_NEAR (g.entries[0].slider->getValue(), 0.5, 1e-6);
    EXPECT_EQ (counter.count, 2);

    // Two ways to unbind: a valid manager with index -1, and no manager with a valid index. Both
    // must leave the group in the same state, reporting -1.
    for (auto* m : { manager(), static_cast<DadoParamManager*> (nullptr) })
    {
        SCOPED_TRACE (m == nullptr ? "no manager" : "index -1");
        // Read anew in each round, since binding again at the end of the previous one may have set
        // the slider back to the parameter's value.
        const double before = g.entries[0].slider->getValue();
        g.setParamManager (m, m == nullptr ? KVP.depth : -1);
        EXPECT_EQ (g.getParamIndex(), -1);
        EXPECT_FALSE (g.isVisible());
        for (auto& e : g.entries)
        {
            EXPECT_FALSE (e.slider->isVisible());
            EXPECT_FALSE (e.slider->bound);
        }
        // Unbound, a value changes nothing.
        g.setValue (0.9f, juce::sendNotificationSync);
        EXPECT_EQ (g.entries[0].slider->getValue(), before);
        EXPECT_EQ (counter.count, 2);

        g.setParamManager (manager(), KVP.depth);
        EXPECT_TRUE (g.isVisible());
        EXPECT_EQ (g.getParamIndex(), KVP.depth);
    }

    // setVisible: one visible slider makes the group visible.
    g.setVisible (false);
    EXPECT_FALSE (g.isVisible());
    // One slider is shown directly, behind the group's back, so the group's visibility has to be
    // worked out from its sliders and not from a stored flag.
    g.entries[1].slider->setVisible (true);
    EXPECT_TRUE (g.isVisible());

    // The counter is declared after the group and so is destroyed first; left registered, it would
    // be a dangling listener.
    for (auto& e : g.entries)
        e.slider->removeListener (&counter);
}

//==============================================================================
// The flashing value box

TEST_F (SliderGroup, FlashShowsTheBoxAndFadesItWithoutWaitWhenTheLatestFlashEnds)
{
    KV_Slider g;
    buildKnob (g);
    g.setParamManager (manager(), KVP.depth);
    g.setLabelVisible (false, false); // binding a continuous parameter made it editable
    expectHidden (g);

    g.flashLabel (1000);
    expectShown (g);
    EXPECT_EQ (g.flashCounter, 1);

    // A second flash (say 500 ms later) restarts the delay: one pending end,
    // the full time after the second call.
    g.flashLabel (1000);
    // The counter counts every flash, while the single timer holds only one pending end. That is
    // why the first flash cannot cut the second one short.
    EXPECT_EQ (g.flashCounter, 2);
    EXPECT_TRUE (g.flashDelay.isTimerRunning());
    EXPECT_EQ (g.flashDelay.getTimerInterval(), 1000);
    EXPECT_FALSE (g.labelFade.isTimerRunning());

    // Fires the end of the flash by hand. The mouse is not over the group, so the fade begins at
    // once and with no wait.
    g.flashDelay.timerCallback();
    EXPECT_FALSE (g.flashDelay.isTimerRunning()) << "one-shot";
    EXPECT_FLOAT_EQ (g.labelFade.getWaitTime(), 0.0f);
    expectFade (g, 0);
}

TEST_F (SliderGroup, FlashWhileHoveredWaitsForTheMouseToLeave)
{
    KV_Slider g;
    buildKnob (g);
    g.setParamManager (manager(), KVP.depth);
    auto& knob = *g.entries[0].slider;

    // Hovering alone shows the box and makes it editable, without a flash or a timer.
    g.mouseEnter (mouseEvent (knob));
    EXPECT_TRUE (g.mouseOver);
    expectShown (g);

    g.flashLabel (1000);
    // The flash ends under the mouse. It must not start a fade, or the box would vanish while the
    // user is about to use it.
    g.flashDelay.timerCallback();
    EXPECT_FALSE (g.labelFade.isTimerRunning()) << "no fade while the mouse is over the group";
    expectShown (g);

    // Leaving: 300 ms at full opacity (six 50 ms ticks), then the fade.
    g.mouseExit (mouseEvent (knob));
    EXPECT_FALSE (g.mouseOver);
    expectFade (g, 6);
}

TEST_F (SliderGroup, HoverStopsARunningFadeAndLeavingWhileTypingKeepsTheBox)
{
    KV_Slider g;
    buildKnob (g);
    g.setParamManager (manager(), KVP.depth);
    auto& box = *flashing (g).slider;
    auto* label = textBox (box);
    ASSERT_NE (label, nullptr);
    // The editor callbacks take a reference to an editor. This one is never attached to the label;
    // only the calls matter.
    juce::TextEditor editor;

    // Coming back halfway through a fade shows the box fully again.
    g.flashLabel (10);
    g.flashDelay.timerCallback();
    g.labelFade.timerCallback();
    g.labelFade.timerCallback();
    // Two ticks of the ramp have passed, so the alpha is about 4/6, and the hover has a half-faded
    // box to restore.
    EXPECT_LT (box.getAlpha(), 1.0f);
    g.mouseEnter (mouseEvent (box));
    EXPECT_FALSE (g.labelFade.isTimerRunning());
    expectShown (g);

    // Typing: leaving starts nothing; closing the editor outside starts the fade.
    g.editorShown (label, editor);
    EXPECT_TRUE (g.editorOpen);
    // The open editor holds the box although the mouse has gone. The fade is then owed and starts,
    // with its full wait, when the editor closes.
    g.mouseExit (mouseEvent (box));
    EXPECT_FALSE (g.labelFade.isTimerRunning());
    expectShown (g);
    g.editorHidden (label, editor);
    EXPECT_FALSE (g.editorOpen);
    expectFade (g, 6);

    // Closing the editor with the mouse still over the group starts nothing.
    g.mouseEnter (mouseEvent (box));
    g.editorShown (label, editor);
    g.editorHidden (label, editor);
    // Now the mouse is what holds the box. Fading needs both conditions gone: no open editor and
    // no mouse over the group.
    EXPECT_FALSE (g.labelFade.isTimerRunning());
    expectShown (g);
}

TEST_F (SliderGroup, AltClickKeepsTheBoxFromOpeningItsEditor)
{
    KV_Slider g;
    buildKnob (g);
    g.setParamManager (manager(), KVP.depth);
    auto& box = *flashing (g).slider;
    // Hover first, since the box is editable only while it is shown; otherwise the Alt check could
    // pass on a box that was not editable anyway.
    g.mouseEnter (mouseEvent (box));

    g.mouseDown (mouseEvent (box, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (box.isTextBoxEditable()) << "a plain click may edit";
    // The label opens its editor on a click if it is editable, so the group switches editing off
    // at mouse-down and gives it back at mouse-up.
    g.mouseDown (mouseEvent (box, juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));
    EXPECT_FALSE (box.isTextBoxEditable());
    g.mouseUp (mouseEvent (box));
    EXPECT_TRUE (box.isTextBoxEditable());
}

TEST_F (SliderGroup, WithoutFlashingBoxNothingFlashesOrFades)
{
    KV_Slider g;
    g.addSlider (KV_Slider::valueBox);
    g.setLabelBounds ({ 0, 0, 100, 34 });
    g.setParamManager (manager(), KVP.output);
    auto& box = *g.entries[0].slider;

    g.flashLabel (1000);
    // The flash is refused at the start: neither the counter nor the delay moves. The plain box
    // keeps its full opacity and its editing through hover, leave and Alt-click.
    EXPECT_EQ (g.flashCounter, 0);
    EXPECT_FALSE (g.flashDelay.isTimerRunning());
    g.mouseEnter (mouseEvent (box));
    g.mouseExit (mouseEvent (box));
    g.mouseDown (mouseEvent (box, juce::ModifierKeys::altModifier));
    EXPECT_FALSE (g.labelFade.isTimerRunning());
    EXPECT_FLOAT_EQ (box.getAlpha(), 1.0f);
    EXPECT_TRUE (box.isTextBoxEditable());
}

//==============================================================================
// Through a window: the group hears its sliders and their text boxes as the
// window system delivers the mouse.

TEST_F (SliderGroup, MouseAndEditorReachTheGroupThroughTheWindow)
{
    KV_Slider g;
    buildKnob (g);
    g.setParamManager (manager(), KVP.depth);
    g.setScale (1.0f);

    // A look-and-feel change above the sliders gives them new text boxes; the
    // group must still hear the new one (second round).
    juce::LookAndFeel_V4 other;
    juce::Component window;
    window.setSize (160, 120);
    for (auto& e : g.entries)
        window.addAndMakeVisible (e.slider);
    // Mouse events are fed in through the native peer, which exists only once the component is on
    // the desktop.
    window.addToDesktop (0);
    window.setVisible (true);
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    auto& box = *flashing (g).slider;
    const auto centre = box.getBounds().getCentre().toFloat();
    // Static so that the time keeps growing if the test is repeated in one process; event times
    // must not run backwards.
    static juce::int64 time = juce::Time::currentTimeMillis();
    // Successive events 5 ms apart (a press held longer counts as a drag);
    // each round starts far from the last (never a double click).
    auto send = [&] (juce::Point<float> at, int mods)
    {
        time += 5;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys (mods),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    };
    // The point lies far outside the 160 x 120 window, so JUCE delivers a mouse exit.
    auto leave = [&] { send ({ 1000.0f, 1000.0f }, 0); };

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        time += 10000;
        if (round == 1)
        {
            // The mark tells the old label from a new one: a freshly built text box has no
            // component ID. Sending the events again then shows whether the group listens to the
            // replacement.
            textBox (box)->setComponentID ("old");
            window.setLookAndFeel (&other);
            ASSERT_NE (textBox (box)->getComponentID(), "old") << "the slider built a new text box";
        }

        send (centre, 0);
        EXPECT_TRUE (g.mouseOver);
        expectShown (g);

        // Press and release at the same spot make a click, which opens the label's editor. The
        // group learns of it through its label listener and not by a direct call as in the tests
        // above.
        send (centre, juce::ModifierKeys::leftButtonModifier);
        send (centre, 0);
        auto* label = textBox (box);
        ASSERT_NE (label, nullptr);
        ASSERT_TRUE (label->isBeingEdited());
        EXPECT_TRUE (g.editorOpen);

        leave();
        EXPECT_FALSE (g.mouseOver);
        EXPECT_FALSE (g.labelFade.isTimerRunning()) << "the editor is open";

        label->hideEditor (true);
        EXPECT_FALSE (g.editorOpen);
        ASSERT_TRUE (g.labelFade.isTimerRunning());
        EXPECT_TRUE (g.labelFade.isWaiting());
        // Ends the waiting fade so that the second round starts from rest.
        g.labelFade.stopTimedFade();
    }

    // The group outlives `other`, which was declared after it, so the look is taken off while both
    // still exist.
    window.setLookAndFeel (nullptr);
    window.removeFromDesktop();
    test_pump::pumpMessages();
}

TEST_F (SliderGroup, FlashDelayRunsThroughTheMessageLoop)
{
    KV_Slider g;
    buildKnob (g);
    g.setParamManager (manager(), KVP.depth);

    g.flashLabel (1);
    // Here the delay is a real timer. pumpUntil runs the message loop until the fade has started,
    // which shows that the timer is connected and not merely callable.
    EXPECT_TRUE (test_pump::pumpUntil ([&] { return g.labelFade.isTimerRunning(); }));
    EXPECT_FALSE (g.flashDelay.isTimerRunning());
    g.labelFade.stopTimedFade();
}

TEST_F (SliderGroup, ADestroyedGroupIsNeverReachedByItsFlashOrFade)
{
    // The asset is held outside the inner block so that it outlives the group and can show whether
    // the group has removed itself as a listener.
    auto asset = kv_lnf_fixture::makeKnob ("slider_depth", theme);
    asset->setCoreBounds ({ 0, 0, 100, 100 });
    {
        KV_Slider g;
        g.addSlider (KV_Slider::rotaryKnob);
        g.setAsset (asset);
        g.addSlider (KV_Slider::flashingValueBox);
        g.setParamManager (manager(), KVP.depth);
        g.flashLabel (1);
        // Leaving starts a fade even without an earlier enter. With the flash delay pending as
        // well, both timers are alive when the group is destroyed.
        g.mouseExit (mouseEvent (*g.entries[0].slider)); // a fade under way too
        ASSERT_TRUE (g.labelFade.isTimerRunning());
    }
    // The group has left its asset's listeners; a repaint request reaches no one.
    EXPECT_EQ (asset->listeners.size(), 0);
    asset->updateTheme();

    // Let the delay and several fade ticks come due and be delivered.
    bool later = false;
    // 120 ms is well past the 1 ms delay and covers two 50 ms fade ticks. The flag is captured by
    // reference, so the test has to wait for it before returning.
    juce::Timer::callAfterDelay (120, [&later] { later = true; });
    EXPECT_TRUE (test_pump::pumpUntil ([&] { return later; }));
}

//==============================================================================
// How it looks: the fixture knob with its value box showing, at scales 1 and 2.

TEST_F (SliderGroup, KnobWithItsValueBoxRendersAtBothScales)
{
    const juce::Colour bg (0xff1f1f1f);
    // Room for both pictures: 70 x 80 and 140 x 160, with margins of 5 and a gap of 10. That gives
    // 5 + 70 + 10 + 140 + 5 = 230 across and 170 down.
    juce::Image sheet (juce::Image::ARGB, 230, 170, true, juce::SoftwareImageType());
    int sheetX = 5;

    manager()->setParameterFromHost (KVP.depth, 0.75f);
    juce::Rectangle<int> boxAt1;

    for (float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        KV_Slider g;
        buildKnob (g, { 20, 10, 100, 100 });
        g.setParamManager (manager(), KVP.depth);
        g.setScale (scale);

        juce::Component panel;
        panel.setSize (juce::roundToInt (140 * scale * 0.5f), juce::roundToInt (160 * scale * 0.5f));
        for (auto& e : g.entries)
            panel.addAndMakeVisible (e.slider);

        auto draw = [&] { return lnf_test::render (panel.getWidth(), panel.getHeight(), [&] (juce::Graphics& gr) { panel.paintEntireComponent (gr, true); }, bg); };
        // Text and pointer are told apart by colour: the value text is bright in all three
        // channels, the yellow pointer is strong in red and weak in blue.
        auto isText = [] (juce::Colour c) { return c.getRed() > 150 && c.getGreen() > 150 && c.getBlue() > 150; };
        auto isPointer = [] (juce::Colour c) { return c.getRed() > 120 && c.getBlue() < 80 && c.getRed() - c.getBlue() > 70; };

        const auto knobArea = g.entries[0].slider->getBounds();
        const auto boxArea = flashing (g).slider->getBounds();
        EXPECT_EQ (knobArea, KV_GeometryMath::pixelBounds ({ 20, 10, 100, 100 }, scale));
        // The design box is (22, 126, 96, 28), which is (11, 63, 48, 14) at scale 1. No halves
        // occur, so the box at scale 2 is exactly double.
        EXPECT_EQ (boxArea, KV_GeometryMath::pixelBounds (KV_SliderMath::labelBoundsBelow ({ 20, 10, 100, 100 }, 0, 16, 96, 28), scale));
        if (scale == 1.0f)
            boxAt1 = boxArea;
        else
            EXPECT_EQ (boxArea, boxAt1 * 2);

        // Hidden: no value text anywhere.
        const auto hidden = draw();
        EXPECT_TRUE (lnf_test::boundsWhere (hidden, isText, boxArea).isEmpty());

        g.flashLabel (1000);
        const auto image = draw();

        // The knob stays in its rectangle, its pointer showing.
        const auto knobInk = lnf_test::inkBounds (image.getClippedImage (image.getBounds().withTrimmedBottom (image.getHeight() - boxArea.getY())), bg, 6);
        EXPECT_TRUE (knobArea.contains (knobInk)) << knobInk.toString() << " in " << knobArea.toString();
        EXPECT_GT (knobInk.getWidth(), knobArea.getWidth() * 3 / 4);
        // Searched within the knob's area only. At 0.75 the angle is -150 + 0.75 * 300 = 75, a
        // positive one and so to the right of the top.
        const auto pointer = lnf_test::boundsWhere (image, isPointer, knobArea);
        EXPECT_FALSE (pointer.isEmpty());
        // At 0.75 of -150..150 the pointer leans right of the centre.
        EXPECT_GT (pointer.getCentreX(), knobArea.getCentreX());

        // The value text, inside the box; the box fill is the panel's colour.
        const auto text = lnf_test::boundsWhere (image, isText, boxArea);
        EXPECT_FALSE (text.isEmpty());
        EXPECT_TRUE (boxArea.contains (text));
        // Two pixels in from the left edge is past the outline and well short of the centred text,
        // so the sample is pure fill.
        EXPECT_TRUE (lnf_test::pixelNear (image, boxArea.getX() + 2, boxArea.getCentreY(), bg, 6));
        EXPECT_TRUE (lnf_test::pixelNear (image, boxArea.getX(), boxArea.getY(), juce::Colour (0xff111111), 20)) << "outline";

        juce::Graphics sg (sheet);
        if (scale == 1.0f)
            sg.fillAll (bg);
        sg.drawImageAt (image, sheetX, 5);
        sheetX += image.getWidth() + 10;
        // The one-second delay from flashLabel is still pending; it is stopped before the group
        // goes out of scope.
        g.flashDelay.stopTimer();
    }

    const auto out = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("gui_slider_group.png");
    // A juce::FileOutputStream appends to an existing file, so an old picture has to be removed
    // first or the new one would follow it in the same file.
    out.deleteFile();
    juce::FileOutputStream stream (out);
    ASSERT_TRUE (stream.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, stream));
}
