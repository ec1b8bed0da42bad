#include "editor/BetterSlider.h"

#include "params/ParamFlags.h"

#include <algorithm>

BetterSlider::BetterSlider (const juce::String& name) : juce::Slider (name)
{
    setOpaque (false);
    setBufferedToImage (true);
    setRepaintsOnMouseActivity (false);
}

BetterSlider::~BetterSlider() = default;

bool BetterSlider::hasSnapValues() const
{
    return parameter != nullptr && ! parameter->getSnapValueArray().isEmpty();
}

bool BetterSlider::isInverted() const
{
    return parameter != nullptr && (parameter->getFlags() & ParamFlag::Inverted) != 0;
}

//==============================================================================
// Binding and texts

void BetterSlider::setParameterInfo (Parameter* p, int index)
{
    parameter = p;
    parameterIndex = index;
    if (p == nullptr)
        return;

    float low = 0.0f, high = 1.0f;
    p->getVisualRangeNormalized (low, high);
    const int steps = p->getStepsCount();
    setRange (low, high, steps > 1 ? 1.0 / (steps - 1) : 0.0);

    // Binding shows the parameter; it must never echo a value back to the host.
    setValue (snapValue (p->getNormalizedValue(), notDragging), juce::dontSendNotification);

    wheelStep = p->getIncrement (true);

    // The default that came with the range, not one a preset may have moved.
    setDoubleClickReturnValue (true, p->logicalToNormalized (p->getOriginalDefault()), juce::ModifierKeys::altModifier);

    if (steps == 0)
        setTextBoxIsEditable (true);
}

juce::String BetterSlider::getTextFromValue (double value)
{
    if (parameter != nullptr)
        return parameter->normalizedToTextLabel (static_cast<float> (value));
    return juce::String (value, 2);
}

double BetterSlider::getValueFromText (const juce::String& text)
{
    float normalized = 0.0f;
    if (parameter != nullptr && parameter->textToNormalizedFromUI (text, normalized))
        return normalized;
    // A rejected entry leaves the value as it was.
    return getValue();
}

double BetterSlider::snapValue (double value, juce::Slider::DragMode)
{
    if (! hasSnapValues() || ! mouseActive)
        return value;

    constexpr int steppedButtons = juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::rightButtonModifier;
    const bool stepped = (lastModifiers & steppedButtons) != 0;
    if (stepped != swapContinuousStepped)
        return parameter->snapNormalizedValue (static_cast<float> (value));
    return value;
}

//==============================================================================
// Mouse buttons

void BetterSlider::mouseEnter (const juce::MouseEvent&)
{
    wheelAccumulator = 0.0;
}

void BetterSlider::mouseExit (const juce::MouseEvent&)
{
    wheelAccumulator = 0.0;
}

void BetterSlider::mouseDown (const juce::MouseEvent& e)
{
    mouseActive = true;
    lastModifiers = e.mods.getRawFlags();
    juce::Slider::mouseDown (e);
}

void BetterSlider::mouseDrag (const juce::MouseEvent& e)
{
    mouseActive = true;
    lastModifiers = e.mods.getRawFlags();
    juce::Slider::mouseDrag (e);
}

void BetterSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Component::SafePointer<BetterSlider> self (this);
    juce::Slider::mouseUp (e);
    if (self != nullptr)
        mouseActive = false;
}

//==============================================================================
// Mouse wheel

double BetterSlider::wheelTarget (const juce::ModifierKeys& mods, const juce::MouseWheelDetails& wheel)
{
    const double dy = wheel.deltaY;
    const double current = getValue();
    const bool ctrl = mods.isCtrlDown();

    if (ctrl != swapContinuousStepped && hasSnapValues())
    {
        const auto& snaps = parameter->getSnapValueArray();
        const int last = snaps.size() - 1;
        int i = std::clamp (parameter->snapNormalizedValueToIndex (static_cast<float> (current)), 0, last);
        const double c = parameter->logicalToNormalized (snaps[i]);

        int d = 0;
        if (wheel.isSmooth)
        {
            wheelAccumulator += dy * smoothWheelScale;
            if (std::abs (wheelAccumulator) >= smoothWheelThreshold)
            {
                d = wheelAccumulator > 0.0 ? 1 : -1;
                wheelAccumulator = 0.0;
            }
        }
        else
        {
            d = dy > 0.0 ? 1 : -1;
        }
        if (isInverted() && swapContinuousStepped)
            d = -d;
        if (wheel.isReversed)
            d = -d;

        // Step past the nearest snap value only when the value already sits on
        // it or beyond it in the wheel's direction.
        if (d > 0 && current >= c)
            ++i;
        else if (d < 0 && c >= current)
            --i;
        i = std::clamp (i, 0, last);
        return parameter->logicalToNormalized (snaps[i]);
    }

    const double q = getInterval();
    double change = 0.0;
    if (q != 0.0)
    {
        change = wheel.isSmooth ? 0.0 : (dy > 0.0 ? q : -q);
    }
    else
    {
        change = wheel.isSmooth ? dy * smoothWheelScale : (dy > 0.0 ? 1.0 : -1.0);
        change *= wheelStep;
        if (mods.isShiftDown() && ! ctrl && ! fineWheelDisabled)
            change *= 0.1;
    }
    if (isInverted())
        change = -change;
    if (wheel.isReversed)
        change = -change;
    return current + change;
}

void BetterSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Horizontal wheels are ignored, and a disabled slider must not change.
    if (wheel.deltaY == 0.0f || ! isEnabled())
        return;

    const double low = getMinimum();
    const double high = getMaximum();
    if (! (high > low))
        return;

    double value = wheelTarget (e.mods, wheel);
    value = value < low ? low : std::min (high, value);

    // One wheel event is one whole gesture. The drag is announced directly: the
    // slider base's mouse-down would treat the wheel as a click (Alt resets to
    // the default first, a linear slider jumps to the pointer) before the wheel's
    // value arrives.
    const juce::Slider::ScopedDragNotification drag (*this);
    setValue (snapValue (value, notDragging), juce::sendNotificationSync);
}

//==============================================================================
// Painting and layout

void BetterSlider::paintOverChildren (juce::Graphics& g)
{
    // Drawn over the text box and other children.
    juce::Slider::paint (g);
}

void BetterSlider::resized()
{
    juce::Slider::resized();
}
