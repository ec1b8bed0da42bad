#include "gui/KV_Asset.h"
#include "gui/KV_Colours.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace
{
// A lamp: state 0 unlit, state 1 lit, each a 40 x 20 design-unit bar in a key
// colour that the theme replaces (20 x 10 pixels at scale 1).
const char* const unlitSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20" viewBox="0 0 40 20">)"
                             R"(<rect x="0" y="0" width="40" height="20" fill="#ff00fe"/></svg>)";
const char* const litSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20" viewBox="0 0 40 20">)"
                           R"(<rect x="0" y="0" width="40" height="20" fill="#f0f"/></svg>)";

// A knob of 80 x 80 design units in three layers: a body, a pointer right of
// the centre that turns, and a cap in the middle. Each layer spans the whole
// picture (transparent where it draws nothing), as the knob artwork does, so
// that all three are fitted alike.
const char* const bodySvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="80" height="80" viewBox="0 0 80 80">)"
                            R"(<rect x="0" y="0" width="80" height="80" fill="#ff00fe"/></svg>)";
const char* const pointerSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="80" height="80" viewBox="0 0 80 80">)"
                               R"(<rect x="0" y="0" width="80" height="80" fill="#000000" fill-opacity="0"/>)"
                               R"(<rect x="56" y="32" width="20" height="16" fill="#f0f"/></svg>)";
const char* const capSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="80" height="80" viewBox="0 0 80 80">)"
                           R"(<rect x="0" y="0" width="80" height="80" fill="#000000" fill-opacity="0"/>)"
                           R"(<rect x="30" y="30" width="20" height="20" fill="#fe00fe"/></svg>)";

struct RepaintRecorder : KV_Asset::Listener
{
    void assetNeedsRepaint (KV_Asset* a) override
    {
        ++count;
        last = a;
        if (onCall)
            onCall();
    }
    int count = 0;
    KV_Asset* last = nullptr;
    std::function<void()> onCall;
};

class Asset : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { initialiser.reset(); }

    // Theme colours the fixtures' keys are linked to; tests change them.
    juce::Colour primary { 0xff40c040 };   // REPLACE1
    juce::Colour secondary { 0xff3060d0 }; // REPLACE2
    juce::Colour tertiary { 0xffd0a020 };  // REPLACE3

    std::unique_ptr<KV_AssetLayer> themedLayer (const char* svg, bool turns = false, float bypassAlpha = 1.0f)
    {
        auto layer = std::make_unique<KV_AssetLayer>();
        layer->setSvgWithThemeColors (svg, (int) std::strlen (svg), { KV::REPLACE1, KV::REPLACE2, KV::REPLACE3 },
                                      { &primary, &secondary, &tertiary }, turns, bypassAlpha);
        return layer;
    }

    static std::unique_ptr<KV_AssetStack> stackOf (const juce::String& name, std::vector<std::unique_ptr<KV_AssetLayer>> layers)
    {
        auto stack = std::make_unique<KV_AssetStack> (name);
        for (auto& l : layers)
            stack->addAssetLayer (std::move (l));
        return stack;
    }

    static std::unique_ptr<KV_AssetLayer> plainLayer (const char* svg)
    {
        auto layer = std::make_unique<KV_AssetLayer>();
        layer->setSvg (svg, true, 1.0f);
        return layer;
    }

    std::unique_ptr<KV_Asset> makeLamp()
    {
        auto asset = std::make_unique<KV_Asset> ("lamp");
        std::vector<std::unique_ptr<KV_AssetLayer>> unlit, lit;
        unlit.push_back (themedLayer (unlitSvg));
        lit.push_back (themedLayer (litSvg));
        asset->addAssetStack (stackOf ("unlit", std::move (unlit)));
        asset->addAssetStack (stackOf ("lit", std::move (lit)));
        return asset;
    }

    std::unique_ptr<KV_Asset> makeKnob()
    {
        auto asset = std::make_unique<KV_Asset> ("knob");
        std::vector<std::unique_ptr<KV_AssetLayer>> layers;
        layers.push_back (themedLayer (bodySvg, false, 1.0f));
        layers.push_back (themedLayer (pointerSvg, true, 0.25f));
        layers.push_back (themedLayer (capSvg, false, 0.5f));
        asset->addAssetStack (stackOf ("knob", std::move (layers)));
        return asset;
    }

    // Paints the asset the way the component tree does, over black, into an
    // image of its own (rounded) bounds.
    static juce::Image render (KV_Asset& asset)
    {
        juce::Image image (juce::Image::ARGB, asset.getWidth(), asset.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        asset.paintEntireComponent (g, true);
        return image;
    }

    static bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance
               && std::abs (a.getGreen() - b.getGreen()) <= tolerance
               && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    // The colour c drawn over black at opacity a.
    static juce::Colour overBlack (juce::Colour c, float a) { return juce::Colours::black.interpolatedWith (c, a); }

    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};
} // namespace

TEST_F (Asset, SizesItselfFromItsFirstStatesFirstLayer)
{
    const char* big = R"(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="80"><rect width="120" height="80"/></svg>)";
    const char* other = R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="40"><rect width="200" height="40"/></svg>)";

    KV_Asset asset ("a");
    EXPECT_EQ (asset.scale, 1.0f);
    bool clicks = true, childClicks = true;
    asset.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks);

    std::vector<std::unique_ptr<KV_AssetLayer>> first;
    first.push_back (plainLayer (big));
    asset.addAssetStack (stackOf ("s0", std::move (first)));
    EXPECT_EQ (asset.coreBounds, juce::Rectangle<float> (0, 0, 120, 80));
    EXPECT_EQ (asset.getBounds(), juce::Rectangle<int> (0, 0, 60, 40));
    EXPECT_EQ (asset.getWidth (0), 60.0f);
    EXPECT_EQ (asset.getHeight (0), 40.0f);
    EXPECT_EQ (asset.stacks[0]->layers[0]->floatBounds, juce::Rectangle<float> (0, 0, 60, 40));

    // A later state leaves the core rectangle alone and draws where the first
    // one draws, at once.
    asset.setModifiedBounds ({ 0, 0, 61, 41 }, true);
    std::vector<std::unique_ptr<KV_AssetLayer>> second;
    second.push_back (plainLayer (other));
    asset.addAssetStack (stackOf ("s1", std::move (second)));
    asset.addAssetStack (std::make_unique<KV_AssetStack> ("empty"));
    EXPECT_EQ (asset.coreBounds, juce::Rectangle<float> (0, 0, 120, 80));
    EXPECT_EQ (asset.getBounds(), juce::Rectangle<int> (0, 0, 60, 40));
    EXPECT_EQ (asset.stacks[1]->layers[0]->floatBounds, juce::Rectangle<float> (0, 0, 61, 41));
    EXPECT_EQ (asset.stacks[1]->layers[0]->scale, 1.0f);

    asset.setScale (1.25f);
    EXPECT_EQ (asset.getBounds(), juce::Rectangle<int> (0, 0, 75, 50));
    EXPECT_EQ (asset.getWidth (0), 75.0f);
    EXPECT_EQ (asset.getWidth (1), 125.0f) << "each state reports its own artwork's size";
    EXPECT_EQ (asset.getHeight (1), 25.0f);
    EXPECT_EQ (asset.stacks[1]->layers[0]->floatBounds, juce::Rectangle<float> (0, 0, 75, 50));
    EXPECT_EQ (asset.stacks[1]->layers[0]->scale, 1.25f);
    for (int i : { -1, 2, 3 })
    {
        EXPECT_EQ (asset.getWidth (i), 0.0f) << i;
        EXPECT_EQ (asset.getHeight (i), 0.0f) << i;
    }

    // Each value is rounded by itself, halves to even; the states get the
    // unrounded rectangle at the origin.
    asset.setScale (1.0f);
    asset.setCoreBounds ({ 10, 20, 121, 61 });
    EXPECT_EQ (asset.getBounds(), juce::Rectangle<int> (5, 10, 60, 30));
    EXPECT_EQ (asset.stacks[0]->floatBounds, juce::Rectangle<float> (0, 0, 60.5f, 30.5f));
    asset.setScale (1.5f);
    EXPECT_EQ (asset.getBounds(), juce::Rectangle<int> (8, 15, 91, 46));
    EXPECT_EQ (asset.stacks[2]->floatBounds, juce::Rectangle<float> (0, 0, 90.75f, 45.75f));
    for (float unset : { 0.0f, -2.0f })
    {
        asset.setScale (unset);
        EXPECT_EQ (asset.getBounds(), juce::Rectangle<int> (5, 10, 60, 30)) << unset;
        EXPECT_EQ (asset.getWidth (0), 60.0f) << unset;
    }

    // A widget drawing the asset into its own graphics places the states itself.
    asset.setModifiedBounds ({ 3, 4, 50, 20 }, false);
    EXPECT_EQ (asset.stacks[1]->layers[0]->floatBounds, juce::Rectangle<float> (3, 4, 50, 20));
    EXPECT_EQ (asset.getBounds(), juce::Rectangle<int> (5, 10, 60, 30)) << "the component stays where it is";
    asset.setModifiedBounds ({ 3, 4, 50, 20 }, true);
    EXPECT_EQ (asset.stacks[1]->floatBounds, juce::Rectangle<float> (0, 0, 50, 20));
}

TEST_F (Asset, WithoutALayerInStateZeroItKeepsNoSize)
{
    KV_Asset asset ("a");
    asset.addAssetStack (std::make_unique<KV_AssetStack> ("bare"));
    std::vector<std::unique_ptr<KV_AssetLayer>> layers;
    layers.push_back (plainLayer (unlitSvg));
    asset.addAssetStack (stackOf ("s1", std::move (layers)));

    EXPECT_TRUE (asset.coreBounds.isEmpty()) << "only state 0's first layer sizes the asset";
    asset.setScale (2.0f);
    EXPECT_EQ (asset.getBounds(), juce::Rectangle<int>());
    EXPECT_EQ (asset.getWidth (0), 0.0f);
    EXPECT_EQ (asset.getWidth (1), 40.0f);
    EXPECT_EQ (asset.stacks[0]->alpha, 1.0f);
    EXPECT_EQ (asset.stacks[1]->alpha, 0.0f);
}

TEST_F (Asset, SetStackShowsStatesAtOnceWithoutNotifying)
{
    auto lamp = makeLamp();
    RepaintRecorder recorder;
    lamp->listeners.add (&recorder);
    ASSERT_EQ (lamp->getBounds(), juce::Rectangle<int> (0, 0, 20, 10));

    EXPECT_EQ (lamp->stacks[0]->alpha, 1.0f);
    EXPECT_EQ (lamp->stacks[1]->alpha, 0.0f);
    EXPECT_TRUE (near (render (*lamp).getPixelAt (10, 5), secondary));

    // Without allStates state 0 stays lit beneath state 1.
    lamp->setStack (1, false);
    EXPECT_EQ (lamp->stacks[0]->alpha, 1.0f);
    EXPECT_EQ (lamp->stacks[1]->alpha, 1.0f);
    EXPECT_TRUE (near (render (*lamp).getPixelAt (10, 5), primary));

    lamp->setStack (7, false);
    EXPECT_EQ (lamp->stacks[0]->alpha, 1.0f);
    EXPECT_EQ (lamp->stacks[1]->alpha, 1.0f);

    lamp->setStack (0, true);
    EXPECT_EQ (lamp->stacks[1]->alpha, 0.0f);
    lamp->setStack (-1, true);
    EXPECT_EQ (lamp->stacks[0]->alpha, 0.0f);
    EXPECT_EQ (lamp->stacks[1]->alpha, 0.0f);
    EXPECT_TRUE (near (render (*lamp).getPixelAt (10, 5), juce::Colours::black)) << "hidden states paint nothing";

    EXPECT_EQ (recorder.count, 0);
    lamp->listeners.remove (&recorder);
}

TEST_F (Asset, CrossFadeStepsEveryStateAtSixtyHertz)
{
    auto lamp = makeLamp();
    auto& unlit = *lamp->stacks[0];
    auto& lit = *lamp->stacks[1];
    RepaintRecorder recorder;
    lamp->listeners.add (&recorder);

    lamp->crossFadeToStack (0, 400.0f);
    EXPECT_FALSE (unlit.fade.isTimerRunning() || lit.fade.isTimerRunning()) << "already showing state 0";

    // A listener sees the state's new opacity: the value is stored before the
    // notification travels up.
    std::vector<float> seen;
    recorder.onCall = [&] { seen.push_back (lit.alpha); };
    lamp->crossFadeToStack (1, 400.0f);
    EXPECT_TRUE (unlit.fade.isTimerRunning() && lit.fade.isTimerRunning());
    EXPECT_EQ (lit.fade.getTimerInterval(), 16);

    // 400 ms at 1000/60 ms per tick: 1/24 per tick. Tick the states as their
    // timers would, state 0 first.
    const auto tick = [&]
    {
        unlit.fade.timerCallback();
        lit.fade.timerCallback();
    };
    for (int t = 1; t <= 12; ++t)
        tick();
    EXPECT_NEAR (unlit.alpha, 0.5f, 1.0e-5f);
    EXPECT_NEAR (lit.alpha, 0.5f, 1.0e-5f);
    EXPECT_EQ (recorder.count, 24) << "each state's tick reaches the listeners";
    ASSERT_EQ (seen.size(), 24u);
    EXPECT_NEAR (seen[1], 1.0f / 24.0f, 1.0e-5f);
    // Lit over unlit, each at half: lit × 0.5 over (unlit × 0.5 over black).
    const auto midway = overBlack (secondary, 0.5f).interpolatedWith (primary, 0.5f);
    EXPECT_TRUE (near (render (*lamp).getPixelAt (10, 5), midway, 4)) << render (*lamp).getPixelAt (10, 5).toDisplayString (true);

    for (int t = 13; t <= 24; ++t)
        tick();
    EXPECT_EQ (lit.alpha, 1.0f);
    EXPECT_EQ (unlit.alpha, 0.0f);
    EXPECT_FALSE (unlit.fade.isTimerRunning() || lit.fade.isTimerRunning()) << "done after exactly 24 ticks";
    EXPECT_EQ (recorder.count, 48);
    EXPECT_TRUE (near (render (*lamp).getPixelAt (10, 5), primary));
    tick();
    EXPECT_EQ (recorder.count, 48);

    // Turning back mid-way ramps from where the states stand; a listener that
    // leaves during the call is dropped safely.
    lamp->crossFadeToStack (0, 240.0f); // 1/14.4 per tick
    for (int t = 0; t < 3; ++t)
        tick();
    EXPECT_NEAR (unlit.alpha, 3.0f / 14.4f, 1.0e-5f);
    EXPECT_NEAR (lit.alpha, 1.0f - 3.0f / 14.4f, 1.0e-5f);
    recorder.onCall = [&] { lamp->listeners.remove (&recorder); };
    const int before = recorder.count;
    tick();
    EXPECT_EQ (recorder.count, before + 1);
}

TEST_F (Asset, OverallFadeIgnoresARepeatedRequestForTheSameTarget)
{
    auto lamp = makeLamp();
    RepaintRecorder recorder;
    lamp->listeners.add (&recorder);

    // The curve handles repeat their request on every tick of the panel.
    lamp->fadeToAlpha (0.0f, 200.0f);
    EXPECT_EQ (lamp->fadeTarget, 0.0f);
    for (int t = 1; t <= 12; ++t)
    {
        lamp->fadeToAlpha (0.0f, 200.0f);
        lamp->fade.timerCallback();
        EXPECT_NEAR (lamp->alpha, 1.0f - (float) t / 12.0f, 1.0e-5f) << t;
    }
    // The float sum of twelve steps of 1/12 stops short of 0 by rounding; the
    // fade lands on the target exactly on the next tick.
    EXPECT_NEAR (lamp->alpha, 0.0f, 1.0e-5f);
    lamp->fade.timerCallback();
    EXPECT_EQ (lamp->alpha, 0.0f);
    EXPECT_FALSE (lamp->fade.isTimerRunning()) << "one fade, not restarted";
    EXPECT_EQ (recorder.count, 13);
    EXPECT_TRUE (near (render (*lamp).getPixelAt (10, 5), juce::Colours::black));

    // A direct value notifies once and replaces the remembered target, so the
    // next request for that target fades again.
    lamp->setAlphaDirect (1.0f);
    EXPECT_EQ (recorder.count, 14);
    EXPECT_TRUE (near (render (*lamp).getPixelAt (10, 5), secondary));
    lamp->fadeToAlpha (0.0f, 200.0f);
    EXPECT_TRUE (lamp->fade.isTimerRunning());
    for (int t = 0; t < 6; ++t)
        lamp->fade.timerCallback();
    EXPECT_NEAR (lamp->alpha, 0.5f, 1.0e-5f);

    // A direct value also stops a fade under way.
    lamp->setAlphaDirect (0.8f);
    EXPECT_FALSE (lamp->fade.isTimerRunning());
    EXPECT_EQ (lamp->alpha, 0.8f);
    EXPECT_EQ (lamp->fade.getValue(), 0.8f) << "a later fade starts from the direct value";

    // Asset, state and layer opacities multiply.
    lamp->stacks[0]->layers[0]->alpha = 0.5f;
    lamp->stacks[0]->alpha = 0.5f;
    EXPECT_TRUE (near (render (*lamp).getPixelAt (10, 5), overBlack (secondary, 0.2f), 4));
    lamp->listeners.remove (&recorder);
}

TEST_F (Asset, BypassFadesEachLayerToItsOwnOpacityOnce)
{
    auto knob = makeKnob();
    auto& layers = knob->stacks[0]->layers;
    RepaintRecorder recorder;
    knob->listeners.add (&recorder);
    std::vector<float> pointerSeen;
    recorder.onCall = [&] { pointerSeen.push_back (layers[1]->alpha); };
    const auto tick = [&]
    {
        for (auto& l : layers)
            l->fade.timerCallback();
    };

    knob->setBypass (false, 200);
    EXPECT_EQ (recorder.count, 0) << "not bypassed yet: nothing to do";

    knob->setBypass (true, 200);
    EXPECT_FALSE (layers[0]->fade.isTimerRunning()) << "bypass opacity 1: stays";
    EXPECT_TRUE (layers[1]->fade.isTimerRunning());
    for (int t = 0; t < 6; ++t)
        tick();
    knob->setBypass (true, 200); // must not restart the ramp from the midpoint
    for (int t = 6; t < 12; ++t)
        tick();
    EXPECT_EQ (layers[0]->alpha, 1.0f);
    EXPECT_EQ (layers[1]->alpha, 0.25f);
    EXPECT_EQ (layers[2]->alpha, 0.5f);
    EXPECT_FALSE (layers[1]->fade.isTimerRunning() || layers[2]->fade.isTimerRunning());
    EXPECT_EQ (recorder.count, 24) << "each moving layer's tick reaches the listeners";
    ASSERT_FALSE (pointerSeen.empty());
    EXPECT_NEAR (pointerSeen.front(), 1.0f - 0.75f / 12.0f, 1.0e-5f);

    const auto image = render (*knob);
    EXPECT_TRUE (near (image.getPixelAt (3, 3), secondary)) << "the body keeps full strength";
    EXPECT_TRUE (near (image.getPixelAt (34, 20), secondary.interpolatedWith (primary, 0.25f), 4));
    EXPECT_TRUE (near (image.getPixelAt (20, 20), secondary.interpolatedWith (tertiary, 0.5f), 4));

    knob->setBypass (false, 200);
    for (int t = 0; t < 12; ++t)
        tick();
    for (auto& l : layers)
        EXPECT_EQ (l->alpha, 1.0f);
    EXPECT_TRUE (near (render (*knob).getPixelAt (34, 20), primary));
    knob->listeners.remove (&recorder);
}

TEST_F (Asset, ThemeAndAngleReachEveryLayer)
{
    auto knob = makeKnob();
    knob->setScale (2.0f);
    ASSERT_EQ (knob->getBounds(), juce::Rectangle<int> (0, 0, 80, 80));
    RepaintRecorder recorder;
    knob->listeners.add (&recorder);

    auto image = render (*knob);
    EXPECT_TRUE (near (image.getPixelAt (6, 6), secondary));
    EXPECT_TRUE (near (image.getPixelAt (68, 40), primary)) << image.getPixelAt (68, 40).toDisplayString (true);
    EXPECT_TRUE (near (image.getPixelAt (40, 40), tertiary));

    // The links are read when the theme is applied, not before.
    primary = juce::Colour (0xffe04080);
    secondary = juce::Colour (0xff202830);
    tertiary = juce::Colour (0xff80e0e0);
    EXPECT_FALSE (near (render (*knob).getPixelAt (6, 6), secondary));
    knob->updateTheme();
    EXPECT_EQ (recorder.count, 1);
    image = render (*knob);
    EXPECT_TRUE (near (image.getPixelAt (6, 6), secondary));
    EXPECT_TRUE (near (image.getPixelAt (68, 40), primary));
    EXPECT_TRUE (near (image.getPixelAt (40, 40), tertiary));

    // Only the pointer turns; a quarter turn clockwise carries it below the cap.
    knob->setAngle (90.0f);
    image = render (*knob);
    EXPECT_TRUE (near (image.getPixelAt (40, 68), primary));
    EXPECT_TRUE (near (image.getPixelAt (68, 40), secondary));
    EXPECT_TRUE (near (image.getPixelAt (40, 40), tertiary));
    EXPECT_EQ (recorder.count, 1) << "turning notifies nobody";
    knob->listeners.remove (&recorder);
}
