/*
 * Feeds hand-made mouse, wheel and text input to BetterSlider and checks the values, notifications
 * and host gestures that result. Sliders are bound to the parameters of a real processor and work
 * in normalised values, while the tests think in logical ones, so expectations usually go through
 * the parameter's own conversion or snap list. Events are passed straight to the slider's handlers
 * and values are set without notification, so a Recorder hears only what the input caused. The
 * gesture test adds EditorPath, which carries slider notifications into the processor, and
 * HostLog, which hears what reaches the host. The processor must outlive the sliders bound to its
 * parameters.
 */
#include "editor/BetterSlider.h"

#include "../lookandfeel/LookAndFeelTestSupport.h"
#include "../processor/ProductTestHome.h"

#include "params/DiscreteParameter.h"
#include "processor/KVP.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
using juce::ModifierKeys;

// Plain ints, so that modifiers and buttons can be combined with | and masked out again before a
// ModifierKeys is made.
constexpr int ctrl = ModifierKeys::ctrlModifier;
constexpr int shift = ModifierKeys::shiftModifier;
constexpr int alt = ModifierKeys::altModifier;
constexpr int left = ModifierKeys::leftButtonModifier;
constexpr int right = ModifierKeys::rightButtonModifier;

// The component is both receiver and originator, so pos and downPos are in its own coordinates. A
// drag passes the press position as downPos so that the slider can work out the distance moved.
juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> pos, int mods, juce::Point<float> downPos,
                             bool dragged = false, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, ModifierKeys (mods),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downPos,
                             now, clicks, dragged);
}

// Positive dy turns the wheel up. Smooth marks a trackpad-like device that sends many small
// movements instead of notches.
juce::MouseWheelDetails wheel (float dy, bool smooth = false, bool reversed = false)
{
    juce::MouseWheelDetails w;
    w.deltaX = 0.0f;
    w.deltaY = dy;
    w.isReversed = reversed;
    w.isSmooth = smooth;
    w.isInertial = false;
    return w;
}

// Everything a slider tells its listeners, in order.
struct Recorder : juce::Slider::Listener
{
    // The value is written with six decimals after the word, so tests can count such events by
    // prefix without knowing the number.
    void sliderValueChanged (juce::Slider* s) override { events.push_back ("value " + juce::String (s->getValue(), 6).toStdString()); }
    void sliderDragStarted (juce::Slider*) override { events.push_back ("start"); }
    void sliderDragEnded (juce::Slider*) override { events.push_back ("end"); }
    // rfind with position 0 can match only at the start, so "value" counts "value 0.250000" and an
    // empty list gives 0.
    int count (const std::string& prefix) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.rfind (prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    std::vector<std::string> events;
};
} // namespace

// A real product processor; the sliders bind to its parameters as the editor binds them.
class BetterSliderTest : public ProductTest
{
protected:
    // The base class goes first here and last in TearDown, so the processor lives entirely inside
    // the environment ProductTest provides.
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

    // Refers into the processor, so it is valid only between SetUp and TearDown.
    DadoParamManager& manager() { return processor->m_dado_param_manager; }
    Parameter* param (int index) { return manager().getParameter (index); }
    // The result is a float while the slider holds doubles, which is why many comparisons allow
    // 1e-6.
    float normalized (int index, double logical) { return param (index)->logicalToNormalized (logical); }
    // A parameter at a logical value, as the host writes it.
    void setParam (int index, double logical) { manager().setParameterFromHost (index, normalized (index, logical)); }

    // A horizontal slider of 200 x 20 bound to `index`.
    std::unique_ptr<BetterSlider> makeSlider (int index)
    {
        // The slider keeps a bare pointer to the parameter, so it must be gone before TearDown
        // releases the processor.
        auto s = std::make_unique<BetterSlider> ("slider");
        s->setSliderStyle (juce::Slider::LinearHorizontal);
        s->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        s->setBounds (0, 0, 200, 20);
        // Ctrl must not also switch JUCE's drag to velocity mode here.
        s->setVelocityModeParameters (1.0, 1, 0.0, false);
        s->setParameterInfo (param (index), index);
        return s;
    }

    // The pointer rests at the centre of the slider, so only the wheel can change the value.
    void wheelOver (BetterSlider& s, float dy, int mods = 0, bool smooth = false, bool reversed = false)
    {
        s.mouseWheelMove (mouseEvent (s, { 100.0f, 10.0f }, mods, { 100.0f, 10.0f }), wheel (dy, smooth, reversed));
    }

    // A member of the fixture, so JUCE is running before SetUp makes the processor and until after
    // TearDown has released it.
    juce::ScopedJuceInitialiser_GUI juceGui;
    std::unique_ptr<SorvaneProcessor> processor;
};

//==============================================================================
// Binding

TEST_F (BetterSliderTest, BindingTakesTheVisualRangeStepsValueWheelStepAndDefault)
{
    // A visual range narrower than the full range: the slider spans only it.
    manager().setNewVisualRange (KVP.timing, 100.0, 800.0, 500.0, 0);
    setParam (KVP.timing, 250.0);

    // Five values from 0 to 4 with default 2, made here to cover a step count the product
    // parameters in the table do not have.
    DiscreteParameter fiveSteps ("five", "Five", "", 0, 4, 2, "", 0);

    // For n steps over the normalised range the interval is 1 / (n - 1): two steps give 1, three
    // give 0.5 and five give 0.25. Continuous parameters have 0.
    struct Case
    {
        const char* what;
        Parameter* p;
        int index;
        double interval;
    };
    const Case cases[] = {
        { "continuous with snaps", param (KVP.depth), KVP.depth, 0.0 },
        { "continuous in a visual range", param (KVP.timing), KVP.timing, 0.0 },
        { "two steps", param (KVP.ch_mode), KVP.ch_mode, 1.0 },
        { "three steps", param (KVP.curve_selection), KVP.curve_selection, 0.5 },
        { "five steps", &fiveSteps, 0, 0.25 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BetterSlider s ("s");
        s.setTextBoxStyle (juce::Slider::TextBoxBelow, true, 60, 18); // read-only until bound
        Recorder rec;
        // Joined before the binding, so a notification sent while binding would be caught.
        s.addListener (&rec);
        s.setParameterInfo (c.p, c.index);

        float low = 0, high = 0;
        c.p->getVisualRangeNormalized (low, high);
        EXPECT_EQ (s.parameter, c.p);
        EXPECT_EQ (s.parameterIndex, c.index);
        EXPECT_FLOAT_EQ ((float) s.getMinimum(), low);
        EXPECT_FLOAT_EQ ((float) s.getMaximum(), high);
        EXPECT_DOUBLE_EQ (s.getInterval(), c.interval);
        EXPECT_NEAR (s.getValue(), c.p->getNormalizedValue(), 1e-6);
        EXPECT_FLOAT_EQ ((float) s.wheelStep, c.p->getIncrement (true));
        EXPECT_TRUE (s.isDoubleClickReturnEnabled());
        // Compared with the original default, not the current one, which can be moved while the
        // program runs.
        EXPECT_FLOAT_EQ ((float) s.getDoubleClickReturnValue(), c.p->logicalToNormalized (c.p->getOriginalDefault()));
        // Only a continuous parameter makes the text box editable.
        EXPECT_EQ (s.isTextBoxEditable(), c.interval == 0.0);
        EXPECT_TRUE (rec.events.empty()) << "binding must not notify";
        EXPECT_FALSE (s.bound); // the owner sets it
        s.removeListener (&rec);
    }

    // The visual range of timing is 100..800 of 50..1000.
    BetterSlider s ("s");
    // The loop compares the slider with what the parameter reports; this ties both to the numbers
    // set at the top of the test.
    s.setParameterInfo (param (KVP.timing), KVP.timing);
    EXPECT_NEAR (s.getMinimum(), normalized (KVP.timing, 100.0), 1e-6);
    EXPECT_NEAR (s.getMaximum(), normalized (KVP.timing, 800.0), 1e-6);
    EXPECT_NEAR (s.getValue(), normalized (KVP.timing, 250.0), 1e-6);
}

TEST_F (BetterSliderTest, RebindingReplacesRangeValueAndDefaultWithoutNotifying)
{
    // Starts from a two-step parameter, so an interval of 1 left over from the first binding would
    // show.
    auto s = makeSlider (KVP.ch_mode);
    Recorder rec;
    s->addListener (&rec);
    // Set away from the default of 0, so that taking over the value and taking over the default
    // can be told apart.
    setParam (KVP.output, 3.0);
    s->setParameterInfo (param (KVP.output), KVP.output);
    EXPECT_EQ (s->parameterIndex, KVP.output);
    EXPECT_DOUBLE_EQ (s->getInterval(), 0.0);
    EXPECT_NEAR (s->getValue(), normalized (KVP.output, 3.0), 1e-6);
    EXPECT_NEAR (s->getDoubleClickReturnValue(), normalized (KVP.output, 0.0), 1e-6);
    EXPECT_TRUE (rec.events.empty());
    s->removeListener (&rec);
}

TEST_F (BetterSliderTest, DoubleClickAndAltClickReturnToTheRangeDefault)
{
    // A preset moving the default must not move the slider's reset target.
    param (KVP.timing)->setDefaultValueLogical (800.0);
    for (const bool altClick : { false, true })
    {
        SCOPED_TRACE (altClick ? "alt-click" : "double-click");
        // Bound after the default was moved to 800, so even a fresh binding has to find the
        // original 500.
        auto s = makeSlider (KVP.timing);
        // Far from 500, so the reset has to move the value visibly.
        s->setValue (0.9, juce::dontSendNotification);
        const auto at = juce::Point<float> (150.0f, 10.0f);
        if (altClick)
        {
            // The reset is asked for by Alt together with the button press; the release that
            // follows must not move the value away again.
            s->mouseDown (mouseEvent (*s, at, alt | left, at));
            s->mouseUp (mouseEvent (*s, at, alt, at));
        }
        else
        {
            // The handler is called directly with a click count of 2, without the presses that
            // would precede it on a real desktop.
            s->mouseDoubleClick (mouseEvent (*s, at, left, at, false, 2));
        }
        EXPECT_NEAR (s->getValue(), normalized (KVP.timing, 500.0), 1e-6);
    }
}

//==============================================================================
// Texts

TEST_F (BetterSliderTest, TextsComeFromTheParameterAndBadTextChangesNothing)
{
    auto s = makeSlider (KVP.timing);
    // makeSlider() hides the text box, so an editable one is put back here, and the bounds are
    // made taller to give it room.
    s->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 20);
    s->setBounds (0, 0, 200, 40);
    const double before = normalized (KVP.timing, 500.0);
    s->setValue (before, juce::dontSendNotification);
    EXPECT_EQ (s->getTextFromValue (before), param (KVP.timing)->normalizedToTextLabel ((float) before));

    // JUCE builds the text box as a Label child of the slider and offers no accessor for it, so it
    // is found by type.
    juce::Label* box = nullptr;
    for (auto* child : s->getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child))
            box = l;
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (box->isEditable());

    struct Case
    {
        const char* typed;
        bool accepted;
        double logical;
    };
    // The number has to come first: leading blanks and a trailing unit are accepted, but "ms 300"
    // is refused like plain words and empty text.
    const Case cases[] = {
        { "250", true, 250.0 },
        { "  750 ms", true, 750.0 },
        { "abc", false, 0.0 },
        { "", false, 0.0 },
        { "ms 300", false, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // Puts the value back before each case, so a refused text must leave exactly this value
        // behind.
        s->setValue (before, juce::dontSendNotification);
        Recorder rec;
        s->addListener (&rec);
        // The synchronous notification runs the slider's text handling inside this call, so the
        // outcome can be checked on the next lines.
        box->setText (c.typed, juce::sendNotificationSync);
        s->removeListener (&rec);

        const double expected = c.accepted ? normalized (KVP.timing, c.logical) : before;
        EXPECT_NEAR (s->getValue(), expected, 1e-6);
        EXPECT_EQ (rec.count ("value"), c.accepted ? 1 : 0);
        // Whatever was typed, the box shows the slider's value again.
        EXPECT_EQ (box->getText(), s->getTextFromValue (s->getValue()));
    }

    // Unbound: plain numbers with two decimals, and text is not parsed.
    BetterSlider unbound ("u");
    // A slider without a parameter keeps its value when text is entered: "7" gives back the
    // current 3.0.
    unbound.setValue (3.0, juce::dontSendNotification);
    EXPECT_EQ (unbound.getTextFromValue (0.5), "0.50");
    EXPECT_DOUBLE_EQ (unbound.getValueFromText ("7"), 3.0);
}

//==============================================================================
// Snapping while dragging

TEST_F (BetterSliderTest, DragSnapsOnlyWithTheSteppedButtonAndTheSwapInvertsIt)
{
    // A drag to x = 87 of 200 lands between the depth snap values (whole numbers).
    const auto down = juce::Point<float> (30.0f, 10.0f);
    const auto to = juce::Point<float> (87.0f, 10.0f);
    // Does a full press, drag and release from value 0 and returns the value seen during the drag.
    // The same start and path make the results comparable between sliders.
    auto dragTo = [&] (BetterSlider& s, int mods)
    {
        s.setValue (0.0, juce::dontSendNotification);
        s.mouseDown (mouseEvent (s, down, mods, down));
        s.mouseDrag (mouseEvent (s, to, mods, down, true));
        const double during = s.getValue();
        EXPECT_TRUE (s.mouseActive);
        // The release carries no button, so the slider must go by what it remembered from the
        // press. The value has to stay where the drag left it.
        s.mouseUp (mouseEvent (s, to, mods & ~(left | right), down, true));
        EXPECT_FALSE (s.mouseActive);
        EXPECT_DOUBLE_EQ (s.getValue(), during);
        return during;
    };

    auto plainSlider = makeSlider (KVP.depth);
    const double free = dragTo (*plainSlider, left);
    const double snapped = param (KVP.depth)->snapNormalizedValue ((float) free);
    // The two outcomes must differ by far more than the 1e-6 used below, or a case could pass with
    // the wrong behaviour.
    ASSERT_GT (std::abs (free - snapped), 0.01) << "the probe position must lie between snap values";

    struct Case
    {
        const char* what;
        int mods;
        bool swap;
        bool snaps;
    };
    // The right button or Ctrl asks for snapping, and the swap turns the answer round: Ctrl-left
    // snaps normally and is free with the swap. Shift plays no part in a drag.
    const Case cases[] = {
        { "left", left, false, false },
        { "right", right, false, true },
        { "ctrl-left", ctrl | left, false, true },
        { "shift-left", shift | left, false, false },
        { "swapped left", left, true, true },
        { "swapped right", right, true, false },
        { "swapped ctrl-left", ctrl | left, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto s = makeSlider (KVP.depth);
        s->swapContinuousStepped = c.swap;
        const double v = dragTo (*s, c.mods);
        EXPECT_NEAR (v, c.snaps ? snapped : free, 1e-6);
        // Still the modifiers of the press, button included, although the release came without the
        // button.
        EXPECT_EQ (s->lastModifiers, c.mods);
    }

    // A parameter without snap values never snaps (every continuous product
    // parameter has some, so a plain one stands in).
    Parameter plain ("plain", "Plain", "", 0.0, 10.0, 0.0, 1, "", 0);
    ASSERT_TRUE (plain.getSnapValueArray().isEmpty());
    for (const bool swap : { false, true })
    {
        // Made with the same size and style, then bound again, so the drag covers the same share
        // of the range and must give the same free value.
        auto s = makeSlider (KVP.depth);
        s->setParameterInfo (&plain, 0);
        s->swapContinuousStepped = swap;
        EXPECT_NEAR (dragTo (*s, right), free, 1e-6);
        EXPECT_NEAR (dragTo (*s, left), free, 1e-6);
    }

    // Outside a mouse press nothing snaps, whatever the last modifiers were.
    auto s = makeSlider (KVP.depth);
    // These modifiers would snap during a press; with no press active they must be ignored.
    s->lastModifiers = right;
    EXPECT_DOUBLE_EQ (s->snapValue (free, juce::Slider::notDragging), free);
}

//==============================================================================
// Wheel

TEST_F (BetterSliderTest, SteppedWheelWalksTheSnapList)
{
    // Output's snap list is unevenly spaced: ..., -0.3, 0, 0.3, 0.7, ...
    const auto& snaps = param (KVP.output)->getSnapValueArray();
    const int zero = snaps.indexOf (0.0);
    // There must be an entry below 0 for the downward cases, and a missing entry would give -1
    // here.
    ASSERT_GT (zero, 0);
    const int last = snaps.size() - 1;
    // Turns an index in the snap list into the slider position of that entry.
    auto at = [&] (int i) { return (double) normalized (KVP.output, snaps[i]); };
    // Enough to be off the entry, yet it must stay smaller than the gap to the neighbours so that
    // no other entry is crossed.
    const double nudge = 0.002;

    struct Case
    {
        const char* what;
        double start;
        float dy;
        double expected;
    };
    // A step goes to the next entry strictly beyond the value in the direction turned. From just
    // below 0 an upward step stops at 0; from 0 or just above it the step goes on to 0.3. At
    // either end the value stays put.
    const Case cases[] = {
        { "up from just below a snap value", at (zero) - nudge, 1.0f, at (zero) },
        { "up from on it", at (zero), 1.0f, at (zero + 1) },
        { "up from just above it", at (zero) + nudge, 1.0f, at (zero + 1) },
        { "down from just above a snap value", at (zero) + nudge, -1.0f, at (zero) },
        { "down from on it", at (zero), -1.0f, at (zero - 1) },
        { "down from just below it", at (zero) - nudge, -1.0f, at (zero - 1) },
        { "up at the top end", at (last), 1.0f, at (last) },
        { "down at the bottom end", at (0), -1.0f, at (0) },
        { "a small notch counts as one", at (zero), 0.01f, at (zero + 1) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto s = makeSlider (KVP.output);
        s->setValue (c.start, juce::dontSendNotification);
        wheelOver (*s, c.dy, ctrl);
        EXPECT_NEAR (s->getValue(), c.expected, 1e-6);
    }

    // Reversed wheels and the swap setting: the swap makes the plain wheel stepped.
    {
        // A reversed wheel turns the meaning of the sign round, so a positive movement steps down
        // one entry.
        auto s = makeSlider (KVP.output);
        s->setValue (at (zero), juce::dontSendNotification);
        wheelOver (*s, 1.0f, ctrl, false, true);
        EXPECT_NEAR (s->getValue(), at (zero - 1), 1e-6);

        s->swapContinuousStepped = true;
        s->setValue (at (zero), juce::dontSendNotification);
        wheelOver (*s, 1.0f);
        EXPECT_NEAR (s->getValue(), at (zero + 1), 1e-6);
        s->setValue (at (zero), juce::dontSendNotification);
        wheelOver (*s, 1.0f, ctrl); // now continuous
        EXPECT_NEAR (s->getValue(), at (zero) + s->wheelStep, 1e-6);
    }

    // Several notches walk the list entry by entry.
    auto s = makeSlider (KVP.output);
    // The gaps in this list differ, so landing on entry zero + k after k notches shows that the
    // wheel moves by entries and not by a fixed distance.
    s->setValue (at (zero), juce::dontSendNotification);
    for (int k = 1; k <= 4; ++k)
    {
        wheelOver (*s, 1.0f, ctrl);
        EXPECT_NEAR (s->getValue(), at (zero + k), 1e-6);
    }
}

TEST_F (BetterSliderTest, SmoothSteppedWheelGathersMovementBeforeStepping)
{
    const auto& snaps = param (KVP.depth)->getSnapValueArray();
    auto at = [&] (int i) { return (double) normalized (KVP.depth, snaps[i]); };

    auto s = makeSlider (KVP.depth);
    // Off the entry on purpose, so that the first movement has something to snap although it does
    // not step.
    s->setValue (at (3) + 0.02, juce::dontSendNotification); // near 3, above it

    // 0.04 x 25.6 = 1.024: no step yet, but the value lands on the nearest snap value.
    wheelOver (*s, 0.04f, ctrl, true);
    EXPECT_NEAR (s->getValue(), at (3), 1e-6);
    EXPECT_NEAR (s->wheelAccumulator, 0.04f * 25.6, 1e-4);
    // 2.048 >= 1.2: one step up, and the sum starts again.
    wheelOver (*s, 0.04f, ctrl, true);
    EXPECT_NEAR (s->getValue(), at (4), 1e-6);
    // The sum goes back to zero rather than keeping the excess of 2.048 over 1.2, so the next step
    // needs the full amount again.
    EXPECT_DOUBLE_EQ (s->wheelAccumulator, 0.0);

    // Entering or leaving the slider drops what was gathered.
    wheelOver (*s, -0.04f, ctrl, true);
    // One movement gives -1.024, which is still short of a step and therefore stays in the sum.
    EXPECT_NE (s->wheelAccumulator, 0.0);
    s->mouseExit (mouseEvent (*s, {}, 0, {}));
    EXPECT_DOUBLE_EQ (s->wheelAccumulator, 0.0);
    wheelOver (*s, -0.04f, ctrl, true);
    s->mouseEnter (mouseEvent (*s, {}, 0, {}));
    EXPECT_DOUBLE_EQ (s->wheelAccumulator, 0.0);
    // Neither downward movement led to a step, because the sum was dropped between them; together
    // they would have reached -2.048.
    EXPECT_NEAR (s->getValue(), at (4), 1e-6);
}

TEST_F (BetterSliderTest, ContinuousWheelStepsAndFineShift)
{
    auto s = makeSlider (KVP.bands);
    const double step = param (KVP.bands)->getIncrement (true);
    // With a step of 0 every case below would pass without the wheel doing anything.
    ASSERT_GT (step, 0.0);
    const double start = 0.5;

    struct Case
    {
        const char* what;
        float dy;
        int mods;
        bool swap; // with the swap, Ctrl selects the continuous wheel
        bool smooth;
        bool reversed;
        bool fineDisabled;
        double change;
    };
    // A notched wheel moves one whole step whatever its size, so -0.3 counts like -1. A smooth
    // wheel scales: 0.05 x 25.6 gives 1.28 steps, and Shift cuts that to 0.128. Shift is fine only
    // without Ctrl and while the fine wheel is enabled.
    const Case cases[] = {
        { "notch up", 1.0f, 0, false, false, false, false, step },
        { "notch down", -0.3f, 0, false, false, false, false, -step },
        { "reversed", 1.0f, 0, false, false, true, false, -step },
        { "shift is fine", 1.0f, shift, false, false, false, false, step * 0.1 },
        { "shift with ctrl is not", 1.0f, shift | ctrl, true, false, false, false, step },
        { "ctrl, swapped", -1.0f, ctrl, true, false, false, false, -step },
        { "shift with fine disabled is not", 1.0f, shift, false, false, false, true, step },
        { "smooth", 0.05f, 0, false, true, false, false, 0.05 * 25.6 * step },
        { "smooth fine", 0.05f, shift, false, true, false, false, 0.05 * 25.6 * step * 0.1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // One slider serves all cases, so both settings are written each time and nothing carries
        // over from the case before.
        s->swapContinuousStepped = c.swap;
        s->fineWheelDisabled = c.fineDisabled;
        s->setValue (start, juce::dontSendNotification);
        wheelOver (*s, c.dy, c.mods, c.smooth, c.reversed);
        EXPECT_NEAR (s->getValue(), start + c.change, 1e-6);
    }
    s->swapContinuousStepped = false;

    // The product shell's flag is the same flag.
    s->fineWheelDisabled = false;
    s->shiftFineWheelDisabled = true;
    EXPECT_TRUE (s->fineWheelDisabled);
    s->setValue (start, juce::dontSendNotification);
    wheelOver (*s, 1.0f, shift);
    // A whole step rather than a tenth, so the flag set under its other name also reaches the
    // wheel handling.
    EXPECT_NEAR (s->getValue(), start + step, 1e-6);

    // The value stays in the slider's range.
    s->setValue (s->getMaximum() - step * 0.5, juce::dontSendNotification);
    // From half a step below the top a full step would overshoot by half a step; the value must
    // stop exactly at the end.
    wheelOver (*s, 1.0f);
    EXPECT_DOUBLE_EQ (s->getValue(), s->getMaximum());
    s->setValue (s->getMinimum() + step * 0.5, juce::dontSendNotification);
    wheelOver (*s, -1.0f);
    EXPECT_DOUBLE_EQ (s->getValue(), s->getMinimum());

    // An inverted parameter turns the other way.
    Parameter inverted ("inv", "Inverted", "", 0.0, 10.0, 5.0, 1, "", ParamFlag::Inverted);
    BetterSlider inv ("inv");
    // The local parameter is declared before the slider, so it outlives the slider that points to
    // it.
    inv.setParameterInfo (&inverted, 0);
    inv.setValue (0.5, juce::dontSendNotification);
    wheelOver (inv, 1.0f);
    EXPECT_NEAR (inv.getValue(), 0.5 - inv.wheelStep, 1e-6);

    // Unbound: the default wheel step over the default range.
    BetterSlider unbound ("u");
    // Ctrl asks for a stepped wheel, but without a parameter there is no snap list and the plain
    // step applies: 1.0 + 0.05 = 1.05.
    unbound.setValue (1.0, juce::dontSendNotification);
    wheelOver (unbound, 1.0f, ctrl);
    EXPECT_NEAR (unbound.getValue(), 1.05, 1e-9);
}

TEST_F (BetterSliderTest, WheelOnASteppedSliderMovesByTheInterval)
{
    auto s = makeSlider (KVP.curve_selection); // interval 0.5
    s->setValue (0.0, juce::dontSendNotification);
    // The size of the notch does not matter here either: 0.2 moves by the full interval of 0.5,
    // just as 1.0 does below.
    wheelOver (*s, 0.2f);
    EXPECT_DOUBLE_EQ (s->getValue(), 0.5);
    wheelOver (*s, 1.0f);
    EXPECT_DOUBLE_EQ (s->getValue(), 1.0);
    wheelOver (*s, -1.0f);
    EXPECT_DOUBLE_EQ (s->getValue(), 0.5);

    // A smooth wheel changes nothing, but is still one whole gesture.
    Recorder rec;
    s->addListener (&rec);
    wheelOver (*s, 0.3f, 0, true);
    s->removeListener (&rec);
    EXPECT_DOUBLE_EQ (s->getValue(), 0.5);
    // The start and end still come as a pair with no value between them, so a listener that opens
    // a gesture on the start also gets to close it.
    EXPECT_EQ (rec.events, (std::vector<std::string> { "start", "end" }));
}

TEST_F (BetterSliderTest, WheelsThatMustNotChangeAnything)
{
    struct Case
    {
        const char* what;
        float dx, dy;
        bool enabled;
    };
    // Only vertical movement counts, and a disabled slider ignores the wheel altogether.
    const Case cases[] = {
        { "horizontal wheel", 1.0f, 0.0f, true },
        { "disabled slider", 0.0f, 1.0f, false },
        { "disabled slider, stepped", 0.0f, -1.0f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto s = makeSlider (KVP.depth);
        s->setValue (0.42, juce::dontSendNotification);
        s->setEnabled (c.enabled);
        Recorder rec;
        s->addListener (&rec);
        auto w = wheel (c.dy, true);
        w.deltaX = c.dx;
        // Without Ctrl the wheel is continuous, with it stepped, so each case tries both ways.
        for (const int mods : { 0, ctrl })
            s->mouseWheelMove (mouseEvent (*s, { 100.0f, 10.0f }, mods, { 100.0f, 10.0f }), w);
        s->removeListener (&rec);
        EXPECT_DOUBLE_EQ (s->getValue(), 0.42);
        // Ignored movement must not be gathered either, or it would count towards a step later.
        EXPECT_DOUBLE_EQ (s->wheelAccumulator, 0.0);
        EXPECT_TRUE (rec.events.empty());
    }
}

//==============================================================================
// Gestures through the editor's path to the processor and the host

namespace
{
// What the editor does with a registered slider's notifications.
struct EditorPath : juce::Slider::Listener
{
    explicit EditorPath (SorvaneProcessor& p) : processor (p) {}
    // The cast to a reference throws std::bad_cast for any other kind of slider, so a wrong
    // registration cannot pass as a parameter index.
    static int indexOf (juce::Slider* s) { return dynamic_cast<BetterSlider&> (*s).parameterIndex; }
    void sliderValueChanged (juce::Slider* s) override
    {
        processor.setParameterNotifyingHost (indexOf (s), (float) s->getValue());
    }
    // The host gesture opens before the parameter is marked as touched, and the end undoes the two
    // in reverse order. The touch therefore lies wholly inside the gesture.
    void sliderDragStarted (juce::Slider* s) override
    {
        processor.beginParameterChangeGesture (indexOf (s));
        processor.m_dado_param_manager.touchParameterFromUI (indexOf (s));
    }
    void sliderDragEnded (juce::Slider* s) override
    {
        processor.m_dado_param_manager.releaseParameterFromUI (indexOf (s));
        processor.endParameterChangeGesture (indexOf (s));
    }
    SorvaneProcessor& processor;
};

// What a host hears.
struct HostLog : juce::AudioProcessorListener
{
    // Only the kind of event is logged, because the test is about order and pairing and checks the
    // value separately.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { events.push_back ("value"); }
    // JUCE declares this one pure virtual, so it needs a body although general changes do not
    // matter here.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { events.push_back ("begin"); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { events.push_back ("end"); }
    std::vector<std::string> events;
};
} // namespace

TEST_F (BetterSliderTest, EachWheelEventIsOneWholeHostGesture)
{
    // A parameter the host cannot see would send it no gestures, and the log would stay empty for
    // the wrong reason.
    ASSERT_NE (processor->getHostParameterForIndex (KVP.output), nullptr);
    auto s = makeSlider (KVP.output);
    EditorPath path (*processor);
    HostLog host;
    s->addListener (&path);
    processor->addListener (&host);

    const double start = s->getValue();
    // Four kinds of wheel event in a row: continuous, stepped, fine and with Alt. Each must open
    // and close a gesture of its own.
    wheelOver (*s, 1.0f);
    wheelOver (*s, 1.0f, ctrl);
    wheelOver (*s, -1.0f, shift);
    // Alt with the wheel is no Alt-click: the value does not visit the default first.
    wheelOver (*s, 1.0f, alt);

    const std::vector<std::string> one { "begin", "value", "end" };
    std::vector<std::string> expected;
    // Four times begin, value and end make twelve events. A gesture spanning two events, or a
    // second value inside one, breaks the match.
    for (int k = 0; k < 4; ++k)
        expected.insert (expected.end(), one.begin(), one.end());
    EXPECT_EQ (host.events, expected);
    EXPECT_NE (s->getValue(), start);
    // The parameter has followed the slider, so the notifications really went through the
    // processor.
    EXPECT_NEAR (param (KVP.output)->getNormalizedValue(), s->getValue(), 1e-6);
    EXPECT_TRUE (manager().undoInfo.canUndo());

    // The listeners are locals of this test while the processor lives on until TearDown, so they
    // have to leave here.
    processor->removeListener (&host);
    s->removeListener (&path);
}

TEST_F (BetterSliderTest, WheelWithAHeldButtonSnapsAsADragWould)
{
    // A wheel turned while the right button holds the slider lands on a snap value.
    auto s = makeSlider (KVP.depth);
    const auto at = juce::Point<float> (87.0f, 10.0f);
    s->mouseDown (mouseEvent (*s, at, right, at));
    // Smooth and fine, so 0.01 x 25.6 x 0.1 is about 0.026 of a step. Shift alone would not snap;
    // the held right button has to cause it.
    wheelOver (*s, 0.01f, shift, true); // a continuous step of a fraction
    // A value on the snap list is left unchanged by snapping, so this holds for whichever entry
    // was reached without naming it.
    EXPECT_FLOAT_EQ ((float) s->getValue(), param (KVP.depth)->snapNormalizedValue ((float) s->getValue()));
    s->mouseUp (mouseEvent (*s, at, 0, at));
}

//==============================================================================
// Painting

TEST_F (BetterSliderTest, SliderDrawsOverItsChildren)
{
    using namespace lnf_test;
    juce::LookAndFeel_V4 lf;
    // Strong colours that differ from each other and from the green cover, so the pixels show
    // which part was drawn.
    lf.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xffff2020));
    lf.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xff2040ff));

    BetterSlider s ("knob");
    s.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    s.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 20);
    s.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xff202020));
    s.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
    // With 20 of the 120 pixels taken by the text box below, the knob has the upper 100 x 100, the
    // area the cover fills.
    s.setBounds (0, 0, 100, 120);
    s.setParameterInfo (param (KVP.depth), KVP.depth);
    // At the maximum the coloured arc is at its longest, which gives the width check below the
    // most to measure.
    s.setValue (1.0, juce::dontSendNotification);

    // An opaque child over the whole knob: the knob must still show on top of it.
    struct Cover : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff10a010)); }
    } cover;
    cover.setBounds (0, 0, 100, 100);

    s.setLookAndFeel (&lf);
    s.addAndMakeVisible (cover);
    s.resized();
    // Paints the slider together with its children, so the order between the knob and the cover is
    // part of the image.
    const auto image = render (100, 120, [&] (juce::Graphics& g) { s.paintEntireComponent (g, true); },
                               juce::Colour (0xff1f1f1f));
    // Takes the cover and the local look-and-feel away from the slider before these locals are
    // destroyed.
    s.removeChildComponent (&cover);
    s.setLookAndFeel (nullptr);

    // The limits leave room for blended edges of the arc, while the cover's green and the
    // outline's blue stay well outside them.
    const auto red = boundsWhere (image, [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 90 && c.getBlue() < 90; });
    EXPECT_GT (red.getWidth(), 40);   // the full arc of the value
    // The red must end above the text box, which starts at y = 100.
    EXPECT_TRUE (red.getBottom() <= 100);
    EXPECT_TRUE (pixelNear (image, 3, 3, juce::Colour (0xff10a010), 4)); // the cover where the knob does not draw

    // Saves the image for viewing only if the variable names a directory; the checks above do not
    // depend on it.
    if (const char* dir = std::getenv ("SORVANE_WIDGET_PNG_DIR"))
    {
        auto file = juce::File (dir).getChildFile ("BetterSlider.png");
        // A JUCE FileOutputStream appends to an existing file, so an old image has to go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
}
