/*
 * Checks a button that shows either a picture asset with several states or a font glyph on a
 * bevelled body, following a value through state and fades to rendered pixels. The fixture builds
 * small assets and buttons, and its render helper paints them into an off-screen image, so no
 * window is needed. Fades are advanced by calling their timer callbacks directly, which makes tick
 * counts exact and independent of the clock. A button takes its first value without a fade, so
 * tests that need a running fade set a value beforehand. The JUCE GUI initialiser is shared by the
 * suite and has to exist before the first component.
 */
#include "gui/KV_Button.h"

#include "lookandfeel/FontManager.h"
#include "support/TestHome.h"
#include "../lookandfeel/LookAndFeelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace
{
using lnf_test::pixelNear;

// A solid bar of 40 x 20 design units (20 x 10 pixels at scale 1) in one colour.
std::string barSvg (const char* colour)
{
    return std::string (R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20" viewBox="0 0 40 20">)")
           + R"(<rect x="0" y="0" width="40" height="20" fill=")" + colour + R"("/></svg>)";
}

// Counts the repaint requests of the component it is installed on: a visible
// component hands every repaint() to its cached image first.
struct RepaintProbe : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        // Returning true lets JUCE carry on with the repaint after the count; false would end it
        // here.
        ++count;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++count;
        return true;
    }
    void releaseResources() override {}
    int count = 0;
};

// Ticks every state fade of the asset once; returns whether one was still running.
bool tickStates (KV_Asset& asset)
{
    // No message loop runs during a test, so timers do not fire by themselves. The flag is set
    // before the callback, so the tick that finishes a fade still counts as one.
    bool running = false;
    for (auto& s : asset.stacks)
        if (s->fade.isTimerRunning())
        {
            running = true;
            s->fade.timerCallback();
        }
    return running;
}

// All stacks advance together in one tick, so two states that cross-fade over 24 ticks give 24,
// not 48. The final call that finds nothing running is not counted, and the cap of 1000 keeps a
// fade that never stops from hanging the test.
int ticksUntilStill (KV_Asset& asset)
{
    int ticks = 0;
    while (tickStates (asset) && ticks < 1000)
        ++ticks;
    return ticks;
}

class Button : public ::testing::Test
{
protected:
    // Components and timers need JUCE's message manager, so it is created before the first test
    // and destroyed after the last one instead of during static destruction.
    static void SetUpTestSuite() { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { initialiser.reset(); }

    static inline const juce::Colour stateColours[] = { juce::Colour (0xffff0000), juce::Colour (0xff00ff00),
                                                        juce::Colour (0xff0000ff) };

    // An asset whose state i is a solid bar of stateColours[i].
    static std::shared_ptr<KV_Asset> makeAsset (int states, const juce::String& name = "lamp")
    {
        // Same order as stateColours, so that a rendered pixel can be compared by state index.
        // With three entries, states may be 0 to 3.
        static const char* const fills[] = { "#ff0000", "#00ff00", "#0000ff" };
        auto asset = std::make_shared<KV_Asset> (name);
        for (int i = 0; i < states; ++i)
        {
            auto layer = std::make_unique<KV_AssetLayer>();
            // The 0.5 is the alpha that the bypass test expects: full red 255 dims to about 128.
            layer->setSvg (barSvg (fills[i]).c_str(), false, 0.5f);
            auto stack = std::make_unique<KV_AssetStack> (name + "_stack_" + juce::String (i));
            stack->addAssetLayer (std::move (layer));
            asset->addAssetStack (std::move (stack));
        }
        return asset;
    }

    // A button showing a fresh asset, at scale 1.
    static std::unique_ptr<KV_Button> assetButton (int states = 2)
    {
        auto b = std::make_unique<KV_Button> ("b");
        // The asset has to be there before setScale, which takes the button's bounds from it: 40 x
        // 20 design units become 20 x 10 pixels. Without an asset setScale leaves the bounds
        // alone.
        b->setAsset (makeAsset (states));
        b->setScale (1.0f);
        b->setVisible (true);
        return b;
    }

    // Off is red, on is green and the body is a neutral grey. That lets the colour scores below
    // tell glyph pixels from body pixels.
    static std::unique_ptr<KV_Button> glyphButton (int w, int h)
    {
        auto b = std::make_unique<KV_Button> ("g");
        b->iconGlyph = FontAwesomeIcons::cog;
        b->iconOffColour = juce::Colours::red;
        b->iconOnColour = juce::Colour (0xff00ff00);
        b->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff808080));
        b->setBounds (0, 0, w, h);
        b->setVisible (true);
        return b;
    }

    // Paints the component directly into an image of its own size. Wherever the button draws
    // nothing, the background colour remains, which the tests use to detect empty areas.
    static juce::Image render (KV_Button& b, juce::Colour background = juce::Colours::black)
    {
        return lnf_test::render (b.getWidth(), b.getHeight(), [&] (juce::Graphics& g) { b.paintEntireComponent (g, true); },
                                 background);
    }

    // The pixel where `score` is largest (the most saturated glyph pixel).
    static juce::Colour strongest (const juce::Image& image, const std::function<int (juce::Colour)>& score)
    {
        juce::Colour best;
        // Starting at the lowest int means that some pixel is chosen even if all scores are
        // negative. Of equal scores the first in row order wins.
        int bestScore = std::numeric_limits<int>::min();
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (const auto c = image.getPixelAt (x, y); score (c) > bestScore)
                {
                    bestScore = score (c);
                    best = c;
                }
        return best;
    }

    // The bounding box of the pixels in which two images of one size differ.
    static juce::Rectangle<int> differingBounds (const juce::Image& a, const juce::Image& b, int tolerance = 2)
    {
        // Stays empty when the images agree within the tolerance, which callers use as the test
        // for "no difference". The loops follow the size of a, so b must not be smaller.
        juce::Rectangle<int> box;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (! pixelNear (a, x, y, b.getPixelAt (x, y), tolerance))
                    box = box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : box.getUnion ({ x, y, 1, 1 });
        return box;
    }

    // Subtracting blue cancels grey: the body (128, 128, 128) scores 0, pure red scores 255, and
    // an edge pixel half red and half body scores about 127.
    static int redness (juce::Colour c) { return c.getRed() - c.getBlue(); }
    static int greenness (juce::Colour c) { return c.getGreen() - c.getBlue(); }

    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};
} // namespace

//==============================================================================
// Asset button: what is shown and when.

TEST_F (Button, FirstValueShowsAtOnceAndLaterValuesCrossFadeOver400ms)
{
    auto b = assetButton();
    auto& asset = *b->getAsset();
    EXPECT_EQ (b->getBounds(), juce::Rectangle<int> (0, 0, 20, 10));
    // -1 stands for "no value yet", although the asset already shows its state 0.
    EXPECT_EQ (b->getValue(), -1);

    // addAssetStack showed state 0; the first value jumps to state 1 without a fade.
    b->setValue (1.0f);
    EXPECT_EQ (b->getValue(), 1);
    EXPECT_FALSE (asset.stacks[0]->fade.isTimerRunning() || asset.stacks[1]->fade.isTimerRunning());
    EXPECT_TRUE (pixelNear (render (*b), 10, 5, stateColours[1]));

    b->setValue (0.0f);
    EXPECT_EQ (b->getValue(), 0);
    EXPECT_TRUE (pixelNear (render (*b), 10, 5, stateColours[1])) << "the fade has not ticked yet";

    // 400 ms at 60 ticks a second: the states meet half-way after 12 ticks.
    for (int i = 0; i < 12; ++i)
        tickStates (asset);
    EXPECT_NEAR (asset.stacks[0]->alpha, 0.5f, 1.0e-4f);
    EXPECT_NEAR (asset.stacks[1]->alpha, 0.5f, 1.0e-4f);
    // Red at 0.5 over black, then green at 0.5 over that.
    EXPECT_TRUE (pixelNear (render (*b), 10, 5, juce::Colour (64, 128, 0), 4));

    // 400 ms at 60 ticks a second is 24 ticks, of which 12 have already run.
    EXPECT_EQ (12 + ticksUntilStill (asset), 24);
    // Compared exactly: a finished fade has to land on its target, since a remainder would leave a
    // trace of the old state in the picture.
    EXPECT_EQ (asset.stacks[0]->alpha, 1.0f);
    EXPECT_EQ (asset.stacks[1]->alpha, 0.0f);
    EXPECT_TRUE (pixelNear (render (*b), 10, 5, stateColours[0]));
}

TEST_F (Button, ValueOfTheStateShownChangesNothingNotEvenARepaint)
{
    auto b = assetButton();
    b->setValue (1.0f);
    b->setValue (0.0f);
    // The fade back to state 0 has to run out first, or the timer check below would find it still
    // going.
    ticksUntilStill (*b->getAsset());

    // The button takes ownership of the probe. Passing nullptr at the end deletes it, so the
    // pointer must not be used after that.
    auto* probe = new RepaintProbe();
    b->setCachedComponentImage (probe);
    probe->count = 0; // installing it repaints once
    b->setValue (0.4f); // rounds to the state shown
    EXPECT_EQ (probe->count, 0);
    EXPECT_FALSE (b->getAsset()->stacks[0]->fade.isTimerRunning());

    b->setValue (1.0f);
    // At least one, because a single change of state may ask for several repaints.
    EXPECT_GE (probe->count, 1);
    b->setCachedComponentImage (nullptr);
}

TEST_F (Button, StateBeyondTheAssetsLastShowsNone)
{
    auto b = assetButton();
    // The state is stored as 5 although the asset only has 0 and 1. As a first value it takes
    // effect without a fade, so the background shows at once.
    b->setValue (5.0f);
    EXPECT_EQ (b->getValue(), 5);
    EXPECT_TRUE (pixelNear (render (*b), 10, 5, juce::Colours::black));
}

TEST_F (Button, RepaintsWhileItsAssetFadesAndStopsListeningWhenLetGo)
{
    auto b = assetButton();
    // This shared pointer keeps the old asset alive after setAsset replaces it, so its fade can
    // still be ticked to see whether the button listens.
    auto first = b->getAsset();
    b->setValue (0.0f);
    b->setValue (1.0f);

    auto* probe = new RepaintProbe();
    b->setCachedComponentImage (probe);
    tickStates (*first);
    EXPECT_GE (probe->count, 1);

    // A new asset: its name and number of states, and the old one is no longer heard.
    b->setAsset (makeAsset (3, "selector"));
    EXPECT_EQ (b->getName(), "selector");
    EXPECT_EQ (b->numStates, 3);
    // Cleared again, because setAsset may have asked for repaints of its own.
    probe->count = 0;
    tickStates (*first);
    EXPECT_EQ (probe->count, 0);
    b->setCachedComponentImage (nullptr);

    // An asset that outlives its button fades on without it.
    auto second = b->getAsset();
    // Starts a fade that is still running when the button is destroyed. The ticks that follow must
    // not call back into the deleted button, and the full 24 show that the asset does not depend
    // on it.
    b->setValue (2.0f);
    b.reset();
    EXPECT_EQ (ticksUntilStill (*second), 24);
}

TEST_F (Button, BypassDimsTheAssetAndIsHarmlessWithoutOne)
{
    auto b = assetButton();
    b->setValue (0.0f);
    b->setBypass (true, 100);
    EXPECT_TRUE (b->getAsset()->bypassed);
    // Bypass is driven by the layer's own fade, which tickStates does not touch, so it is run to
    // its end separately.
    auto& layer = *b->getAsset()->stacks[0]->layers[0];
    while (layer.fade.isTimerRunning())
        layer.fade.timerCallback();
    EXPECT_TRUE (pixelNear (render (*b), 10, 5, juce::Colour (128, 0, 0), 4)); // bypass alpha 0.5

    KV_Button bare ("bare");
    bare.setBypass (true, 100);
    bare.setValue (1.0f);
    EXPECT_EQ (bare.getValue(), 1);
}

//==============================================================================
// Values, states and toggling.

TEST_F (Button, SetValueRoundsHalvesToEvenAndMapsOnValue)
{
    struct Case
    {
        int onValue;
        float value;
        int state;
    };
    // The value is rounded before it is compared with onValue: 2.5 and 1.5 both go to 2 and match,
    // while 2.6 goes to 3 and does not. In the last row the value is held at the largest int,
    // which differs from onValue 0, so the state is off. An onValue of -1 means that none is set.
    const Case cases[] = {
        // onValue 2: the number that equals it is on, every other is off.
        { 2, 2.0f, 1 }, { 2, 2.4f, 1 }, { 2, 2.5f, 1 }, { 2, 1.5f, 1 }, { 2, 1.0f, 0 }, { 2, 3.0f, 0 }, { 2, 2.6f, 0 },
        { 2, 0.5f, 0 },
        // Without onValue the number is the state.
        { -1, 2.5f, 2 }, { -1, 3.5f, 4 }, { -1, 0.5f, 0 }, { -1, -2.5f, -2 }, { -1, 1.49f, 1 }, { -1, 16777216.0f, 16777216 },
        // Beyond the int range: held at its ends, not undefined.
        { -1, 1.0e10f, std::numeric_limits<int>::max() }, { -1, -1.0e10f, std::numeric_limits<int>::min() },
        { -1, std::numeric_limits<float>::infinity(), std::numeric_limits<int>::max() },
        { 0, 1.0e10f, 0 },
    };
    for (const auto& c : cases)
    {
        KV_Button b ("b");
        // Set before the value, because setValue maps with onValue. The index 7 only serves to
        // show that setValue leaves it alone.
        b.setParamIndex (7, c.onValue);
        b.setValue (c.value);
        EXPECT_EQ (b.getValue(), c.state) << "onValue " << c.onValue << ", value " << c.value;
        EXPECT_EQ (b.getParamIndex(), 7);
    }

    // Not a number has no state: what is shown stays.
    KV_Button b ("b");
    // Tried on a fresh button, where -1 must stay, and again after a real value, where 1 must
    // stay.
    b.setValue (std::nanf (""));
    EXPECT_EQ (b.getValue(), -1);
    b.setValue (1.0f);
    b.setValue (std::nanf (""));
    EXPECT_EQ (b.getValue(), 1);
}

TEST_F (Button, ToggleStateCyclesThroughTheStates)
{
    struct Case
    {
        const char* what;
        int numStates;
        int onValue;
        float start; // NaN: no value before toggling
        std::vector<int> sequence;
    };
    const float none = std::nanf ("");
    // The sequences follow current + 1 modulo the number of states, passed through the onValue
    // mapping. With three states 7 gives 8 mod 3 = 2, and the initial -1 gives 0. With onValue 0
    // showing state 0 the next number is 1, which does not equal onValue and so maps back to 0.
    // The largest int plus one is 2147483648, an even number, hence 0 for two states.
    const Case cases[] = {
        { "fresh two-state button", 2, -1, none, { 0, 1, 0, 1 } },
        { "three states", 3, -1, none, { 0, 1, 2, 0 } },
        { "last state goes to 0", 3, -1, 2.0f, { 0, 1 } },
        { "beyond the last state", 3, -1, 7.0f, { 2, 0 } },
        { "onValue 0 showing 0 stays there", 2, 0, 1.0f, { 0, 0, 0 } },
        { "onValue 1 alternates", 2, 1, 0.0f, { 1, 0, 1 } },
        { "one state", 1, -1, none, { 0, 0, 0 } },
        // Mended: fewer than one state counts as one instead of dividing by zero.
        { "no states", 0, -1, 1.0f, { 0, 0 } },
        { "negative number of states", -3, -1, none, { 0, 0 } },
        // current + 1 must not overflow.
        { "largest state", 2, -1, 1.0e10f, { 0, 1 } },
    };
    for (const auto& c : cases)
    {
        KV_Button b ("b");
        b.numStates = c.numStates;
        b.setParamIndex (0, c.onValue);
        // Needs isnan, since NaN compares unequal even to itself.
        if (! std::isnan (c.start))
            b.setValue (c.start);
        std::vector<int> got;
        for (size_t i = 0; i < c.sequence.size(); ++i)
        {
            got.push_back (b.toggleState());
            EXPECT_EQ (got.back(), b.getValue());
        }
        EXPECT_EQ (got, c.sequence) << c.what;
    }

    // A one-state asset sets numStates to 1.
    auto b = assetButton (1);
    EXPECT_EQ (b->numStates, 1);
    EXPECT_EQ (b->toggleState(), 0);
    EXPECT_EQ (b->toggleState(), 0);
}

TEST_F (Button, ClickTogglesOnMouseDownAndHoverChangesNothing)
{
    // The owner's listener steps the state on each click, as a panel does.
    struct Owner : juce::Button::Listener
    {
        // The button leaves its state to the listener. If the click stepped it as well, this call
        // would move on from there and not return 1 for a button that started at 0.
        void buttonClicked (juce::Button* b) override { written.push_back (static_cast<KV_Button*> (b)->toggleState()); }
        std::vector<int> written;
    } owner;

    auto b = glyphButton (40, 22);
    b->addListener (&owner);
    b->setValue (0.0f);
    // Both flags start as the opposite of what is expected, so a call that left them untouched
    // would fail the checks.
    bool clicks = false, childClicks = true;
    b->getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_TRUE (clicks);
    EXPECT_FALSE (childClicks);
    EXPECT_FALSE (b->getWantsKeyboardFocus());
    EXPECT_TRUE (dynamic_cast<TransparentButtonLookAndFeel*> (&b->getLookAndFeel()) != nullptr);

    // Builds a single left click that has not been dragged. The handlers are called directly with
    // it, so hitTest plays no part here.
    auto mouse = [&] (juce::Point<float> at)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, b.get(), b.get(),
                                 juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false);
    };

    // A plain juce::Button would change to buttonOver here.
    b->mouseEnter (mouse ({ 20.0f, 11.0f }));
    EXPECT_EQ (b->getState(), juce::Button::buttonNormal);

    b->mouseDown (mouse ({ 20.0f, 11.0f }));
    // No mouseUp has been sent, which is when a juce::Button fires by default.
    EXPECT_EQ (owner.written, std::vector<int> ({ 1 })) << "the click fires on mouse-down";
    EXPECT_TRUE (b->getToggleState());

    // Set by hand so that mouseExit has a state it could wrongly clear; x = 60 lies outside the 40
    // pixel width.
    b->setState (juce::Button::buttonOver);
    b->mouseExit (mouse ({ 60.0f, 11.0f }));
    EXPECT_EQ (b->getState(), juce::Button::buttonOver) << "leaving does nothing";
    b->removeListener (&owner);
}

//==============================================================================
// Clickable area and placement.

TEST_F (Button, OnlyTheMiddleHalfTakesClicks)
{
    struct Case
    {
        float padX, padY;
        int x, y;
        bool hit;
    };
    // Padding is a fraction of the size taken off each side. For 40 x 20 and 0.25 that is 10 and
    // 5, so x from 10 to 29 and y from 5 to 14 are hit, the right and bottom edges being
    // exclusive. A padding of 0.6 takes 24 from each side, more than the width of 40.
    const Case cases[] = {
        { 0.25f, 0.25f, 10, 5, true },  { 0.25f, 0.25f, 29, 14, true }, { 0.25f, 0.25f, 9, 5, false },
        { 0.25f, 0.25f, 30, 5, false }, { 0.25f, 0.25f, 10, 15, false }, { 0.25f, 0.25f, 10, 4, false },
        { 0.0f, 0.0f, 0, 0, true },     { 0.0f, 0.0f, 39, 19, true },   { 0.1f, 0.3f, 4, 6, true }, // dx 4, dy 6
        { 0.1f, 0.3f, 3, 6, false },    { 0.1f, 0.3f, 35, 13, true },   { 0.1f, 0.3f, 35, 14, false },
        { 0.6f, 0.25f, 20, 10, false }, // insets wider than the button leave nothing
        { -0.5f, 0.0f, 0, 0, true },    // a negative padding counts as none
    };
    for (const auto& c : cases)
    {
        KV_Button b ("b");
        // The position is not zero, to show that hitTest works in the button's own coordinates.
        b.setBounds (100, 50, 40, 20);
        b.setHitTestPadding (c.padX, c.padY);
        EXPECT_EQ (b.hitTest (c.x, c.y), c.hit) << "padding " << c.padX << ", " << c.padY << " at " << c.x << ", " << c.y;
    }

    KV_Button b ("b");
    b.setBounds (100, 50, 40, 20);
    // getHitBounds answers in the parent's coordinates, 100 + 10 and 50 + 5, and a fresh button
    // has a padding of 0.25 on both axes.
    EXPECT_EQ (b.getHitBounds(), juce::Rectangle<int> (110, 55, 20, 10));
    b.setHitTestPadding (-0.5f, 2.0f);
    // The negative padding counts as 0 and keeps the full width. A vertical padding of 2 would
    // pass the far edge, so the top is held at the bottom edge, 50 + 20 = 70, with height 0 and
    // not a negative one.
    EXPECT_EQ (b.getHitBounds(), juce::Rectangle<int> (100, 70, 40, 0));

    // A click outside the middle reaches what lies underneath.
    juce::Component parent;
    parent.setBounds (0, 0, 200, 100);
    // getComponentAt finds nothing in a hidden component, so the parent has to be visible even
    // without a window.
    parent.setVisible (true);
    KV_Button onTop ("b");
    onTop.setBounds (100, 50, 40, 20);
    parent.addAndMakeVisible (onTop);
    // In the button's coordinates this is (15, 7), inside the clickable middle; the next point is
    // (5, 2), outside it.
    EXPECT_EQ (parent.getComponentAt (115, 57), &onTop);
    EXPECT_EQ (parent.getComponentAt (105, 52), &parent);

    KV_Button empty ("b");
    empty.setSize (0, 20);
    EXPECT_FALSE (empty.hitTest (0, 0));
}

TEST_F (Button, ScaleTakesTheAssetsRectangleUntilBoundsAreFixed)
{
    auto b = assetButton();
    auto& asset = *b->getAsset();
    // Odd design units fall on halves at scale 1 and come out exact at scale 2. Size is rounded
    // separately from position: a width of 20.5 gives 20, where rounding the two edges would give
    // 23 - 2 = 21.
    asset.setCoreBounds ({ 5.0f, 7.0f, 41.0f, 21.0f });

    // Halves go to the even neighbour: 2.5 -> 2, 3.5 -> 4, 20.5 -> 20, 10.5 -> 10.
    b->setScale (1.0f);
    EXPECT_EQ (b->getBounds(), juce::Rectangle<int> (2, 4, 20, 10));
    b->setScale (2.0f);
    EXPECT_EQ (b->getBounds(), juce::Rectangle<int> (5, 7, 41, 21));
    EXPECT_EQ (b->scale, 2.0f);

    // From here on the bounds are fixed, and setScale changes neither them nor the scale of the
    // button and its asset, which stays at 2.
    b->setModifiedBounds ({ 30, 40, 24, 12 });
    b->setScale (1.5f);
    EXPECT_EQ (b->getBounds(), juce::Rectangle<int> (30, 40, 24, 12));
    EXPECT_EQ (b->scale, 2.0f);
    EXPECT_EQ (asset.scale, 2.0f);

    // The asset fills the button from its origin.
    b->setValue (1.0f);
    // The image is 24 x 12, so the two corners show that the asset is fitted to the fixed bounds,
    // not drawn at its own 41 x 21 size and offset.
    const auto image = render (*b);
    EXPECT_TRUE (pixelNear (image, 0, 0, stateColours[1]));
    EXPECT_TRUE (pixelNear (image, 23, 11, stateColours[1]));

    // Without an asset only the scale is kept.
    KV_Button bare ("bare");
    bare.setBounds (1, 2, 3, 4);
    bare.setScale (2.0f);
    EXPECT_EQ (bare.scale, 2.0f);
    EXPECT_EQ (bare.getBounds(), juce::Rectangle<int> (1, 2, 3, 4));
}

//==============================================================================
// Glyph button.

TEST_F (Button, GlyphColourStaysOnTheFirstValueAndFadesOver300msLater)
{
    // At this size the glyph has fully covered pixels, which the checks for pure colours need.
    auto b = glyphButton (120, 88);
    b->setValue (1.0f);
    EXPECT_FALSE (b->colourFade.isTimerRunning()) << "the owner primes the first colour";
    EXPECT_EQ (b->colourFade.getValue(), 0.0f);
    EXPECT_TRUE (pixelNear (render (*b), 0, 0, juce::Colours::black, 2)) << "outside the body";

    // State 1 is set, yet the glyph is still red: the first value does not move the colour fade
    // away from 0, its off end.
    auto off = strongest (render (*b), redness);
    EXPECT_NEAR (off.getRed(), 255, 8);
    EXPECT_NEAR (off.getGreen(), 0, 8);

    b->setValue (0.0f); // back to the off target: already there
    b->setValue (2.0f);
    EXPECT_TRUE (b->colourFade.isTimerRunning());
    // 300 ms at 60 ticks a second is 18 ticks, so 9 are half-way and mix red and green to about
    // 128 each.
    for (int i = 0; i < 9; ++i)
        b->colourFade.timerCallback();
    // Neither redness nor greenness alone suits the mixture. This score gives 256 for (128, 128,
    // 0) and 0 for grey.
    const auto mid = strongest (render (*b), [] (juce::Colour c) { return c.getRed() + c.getGreen() - 2 * c.getBlue(); });
    EXPECT_NEAR (mid.getRed(), 128, 8);
    EXPECT_NEAR (mid.getGreen(), 128, 8);

    int ticks = 9;
    while (b->colourFade.isTimerRunning() && ticks < 100)
    {
        b->colourFade.timerCallback();
        ++ticks;
    }
    EXPECT_EQ (ticks, 18);
    EXPECT_EQ (b->colourFade.getValue(), 1.0f);
    const auto on = strongest (render (*b), greenness);
    EXPECT_NEAR (on.getGreen(), 255, 8);
    EXPECT_NEAR (on.getRed(), 0, 8);
}

TEST_F (Button, GlyphBodyIsABevelThatDarkensWhenDownOrDisabled)
{
    auto b = glyphButton (60, 22);
    b->setValue (0.0f);
    const juce::Colour base (0xff808080);
    const float H = 22.0f;

    // Probes left of the glyph: the middle fill's top row, the outer fill's
    // right-hand rim and bottom row, and the inner fill.
    auto inner = [&] (float k, int y)
    {
        // The inner fill is a vertical gradient that starts at y = 2 and is 17 pixels high,
        // sampled at the pixel centre. For y = 5 and k = 1, t is 3.5 / 17, about 0.21, which gives
        // a grey of about 75; y = 17 gives about 49.
        const float t = ((float) y + 0.5f - 2.0f) / (H - 5.0f);
        return base.withMultipliedBrightness (0.64f * k).interpolatedWith (base.withMultipliedBrightness (0.36f * k), t);
    };
    // k scales the brightness of the whole body: 1 when idle, 0.7 when down and 0.5 when disabled.
    // The tolerances are wider at the rims than inside the inner fill.
    auto expectBody = [&] (const juce::Image& image, float k, const char* what)
    {
        SCOPED_TRACE (what);
        EXPECT_TRUE (pixelNear (image, 8, 1, base.withMultipliedBrightness (k), 10));
        EXPECT_TRUE (pixelNear (image, 8, 5, inner (k, 5), 6));
        EXPECT_TRUE (pixelNear (image, 8, 17, inner (k, 17), 6));
        // Row 11 is about half-way down the outer gradient, so the factor is the mean of 0.52 and
        // 0.34, which is 0.43 or a grey of about 55.
        EXPECT_TRUE (pixelNear (image, 58, 11, base.withMultipliedBrightness (0.52f * k).interpolatedWith (base.withMultipliedBrightness (0.34f * k), 0.5f), 12));
        EXPECT_TRUE (pixelNear (image, 30, 21, base.withMultipliedBrightness (0.34f * k), 10));
        EXPECT_TRUE (pixelNear (image, 0, 11, juce::Colours::black, 2));
    };

    expectBody (render (*b), 1.0f, "idle");
    b->setState (juce::Button::buttonDown);
    expectBody (render (*b), 0.7f, "down");
    // Back to normal first, so that the darkening checked next comes from being disabled alone.
    b->setState (juce::Button::buttonNormal);

    b->setEnabled (false);
    const auto disabled = render (*b);
    EXPECT_TRUE (pixelNear (disabled, 8, 5, inner (0.5f, 5), 6));
    EXPECT_TRUE (pixelNear (disabled, 30, 21, base.withMultipliedBrightness (0.17f), 10));
}

TEST_F (Button, GlyphShadowOnlyWhileOffAndIdle)
{
    // Off and on colours alike: the shadow is all that tells the states apart.
    auto b = glyphButton (60, 22);
    b->iconOnColour = b->iconOffColour;
    b->setValue (0.0f);
    const auto offIdle = render (*b);
    // This may start the colour fade, but between two equal colours it cannot show, so any
    // difference comes from the shadow.
    b->setValue (1.0f);
    const auto onIdle = render (*b);

    // Measured on the image without a shadow. The grey body has equal red and green, so the
    // threshold of 60 picks out the glyph alone.
    const auto glyph = lnf_test::boundsWhere (onIdle, [] (juce::Colour c) { return c.getRed() - c.getGreen() > 60; });
    ASSERT_FALSE (glyph.isEmpty());

    // The pixels that differ reach one pixel further right and down than the glyph.
    const auto shadow = differingBounds (offIdle, onIdle);
    ASSERT_FALSE (shadow.isEmpty()) << "no shadow while off and idle";
    EXPECT_NEAR (shadow.getRight(), glyph.getRight() + 1, 1);
    EXPECT_NEAR (shadow.getBottom(), glyph.getBottom() + 1, 1);
    // The shadow lies to the right of and below the glyph, so nothing may differ beyond its left
    // or top edge.
    EXPECT_GE (shadow.getX(), glyph.getX());
    EXPECT_GE (shadow.getY(), glyph.getY());

    // Down or over: no shadow in either state.
    for (auto state : { juce::Button::buttonDown, juce::Button::buttonOver })
    {
        b->setState (state);
        b->setValue (0.0f);
        const auto offBusy = render (*b);
        b->setValue (1.0f);
        const auto onBusy = render (*b);
        EXPECT_TRUE (differingBounds (offBusy, onBusy).isEmpty()) << "state " << (int) state;
    }
}

TEST_F (Button, GlyphReplacesTheAssetAndNothingIsDrawnWithoutEither)
{
    auto b = assetButton();
    b->setValue (1.0f);
    b->iconGlyph = FontAwesomeIcons::check;
    b->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff808080));
    const auto image = render (*b);
    // The wide tolerance makes this check stricter: the pixel has to be more than 60 away from the
    // asset's green.
    EXPECT_FALSE (pixelNear (image, 10, 1, stateColours[1], 60)) << "the asset is not drawn";

    // A code point no text can hold draws the body but no glyph.
    b->setBounds (0, 0, 40, 22);
    // Both colours are red, so the glyph's colour does not depend on how far the fade has run.
    b->iconOffColour = b->iconOnColour = juce::Colours::red;
    auto reddish = [] (juce::Colour c) { return c.getRed() - c.getGreen() > 40; };
    EXPECT_FALSE (lnf_test::boundsWhere (render (*b), reddish).isEmpty());
    // The values are one past the last Unicode code point, the first surrogate, and a negative
    // number.
    for (int glyph : { 0x110000, 0xd800, -5 })
    {
        b->iconGlyph = glyph;
        const auto body = render (*b);
        EXPECT_TRUE (lnf_test::boundsWhere (body, reddish).isEmpty()) << glyph;
        EXPECT_FALSE (pixelNear (body, 20, 11, juce::Colours::black, 8)) << glyph;
    }

    KV_Button bare ("bare");
    bare.setBounds (0, 0, 20, 10);
    bare.setVisible (true);
    bare.setValue (1.0f);
    EXPECT_FALSE (lnf_test::anyPixelDiffers (render (bare), { 0, 0, 20, 10 }, juce::Colours::black, 0));
}

//==============================================================================
// The shared look-and-feel.

TEST_F (Button, SharedLookAndFeelLivesFromTheFirstButtonToTheLast)
{
    auto first = std::make_unique<KV_Button> ("a");
    auto second = std::make_unique<KV_Button> ("b");
    auto& lf = first->getLookAndFeel();
    EXPECT_EQ (&lf, &second->getLookAndFeel());
    {
        // Counts as the third user next to the two buttons. The block ends its life early, since a
        // probe still held would keep the look-and-feel alive after the last button.
        juce::SharedResourcePointer<TransparentButtonLookAndFeel> probe;
        EXPECT_EQ (&probe.get(), &lf);
        EXPECT_EQ (probe.getReferenceCount(), 3);
    }

    // It draws no background.
    const auto image = lnf_test::render (10, 10, [&] (juce::Graphics& g)
                                         { lf.drawButtonBackground (g, *first, juce::Colours::white, true, true); });
    EXPECT_FALSE (lnf_test::anyPixelDiffers (image, image.getBounds(), juce::Colours::transparentBlack, 0));

    // Observes without owning. The reference lf dangles once the second button is gone, so the
    // final check has to go through this.
    juce::WeakReference<juce::LookAndFeel> watch (&lf);
    first.reset();
    EXPECT_EQ (watch.get(), &second->getLookAndFeel());
    second.reset();
    EXPECT_EQ (watch.get(), nullptr) << "deleted with the last button";
}

//==============================================================================

TEST_F (Button, RendersToAPngForALook)
{
    auto a = assetButton();
    a->setScale (4.0f); // 80 x 40
    a->setValue (1.0f);
    auto g = glyphButton (88, 40);
    g->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff3a3a3a));
    g->iconOffColour = KV::TOOLBAR_OFF;
    g->setValue (0.0f);
    auto lit = glyphButton (88, 40);
    lit->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff3a3a3a));
    lit->iconOnColour = juce::Colour (0xffe0a030);
    // The first value does not start the colour fade, so without this step the lit button would be
    // drawn in its off colour.
    lit->colourFade.resetTo (1.0f); // primed by its owner
    lit->setValue (1.0f);

    juce::Image sheet (juce::Image::ARGB, 300, 60, true, juce::SoftwareImageType());
    {
        juce::Graphics gr (sheet);
        gr.fillAll (KV::BG);
        gr.drawImageAt (render (*a, KV::BG), 10, 10);
        gr.drawImageAt (render (*g, KV::BG), 100, 10);
        gr.drawImageAt (render (*lit, KV::BG), 200, 10);
    }

    const char* keep = std::getenv ("SORVANE_TEST_RENDER_DIR");
    const juce::File dir (keep != nullptr && *keep != '\0' ? juce::String (keep) : juce::String (TestHome::path()));
    const auto file = dir.getChildFile ("buttons.png");
    // juce::FileOutputStream appends to an existing file, so an old picture has to go first. The
    // magnified copy below is rewound and truncated for the same reason.
    file.deleteFile();
    {
        // The block closes the stream, so the file is complete before it is read back.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
    }
    if (keep != nullptr && *keep != '\0')
    {
        // Magnified without smoothing, for looking at single pixels.
        juce::FileOutputStream big (dir.getChildFile ("buttons_x4.png"));
        big.setPosition (0);
        big.truncate();
        juce::PNGImageFormat().writeImageToStream (sheet.rescaled (1200, 240, juce::Graphics::lowResamplingQuality), big);
    }

    const auto back = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (back.isValid());
    // The asset button sits at (10, 10) and measures 80 x 40, so (50, 30) is its centre, which
    // shows state 1.
    EXPECT_TRUE (pixelNear (back, 50, 30, stateColours[1]));
}
