#include "gui/KV_Button.h"

#include "lookandfeel/FontManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

//==============================================================================
std::optional<int> KV_ButtonMath::stateForValue (float value, int onValue) noexcept
{
    if (std::isnan (value))
        return std::nullopt;

    // Nearest whole number, halves to the even neighbour, whatever rounding
    // mode the host left the FPU in. From 2^23 up every float is whole already.
    float rounded = std::round (value);
    if (std::fabs (rounded - value) == 0.5f)
        rounded = 2.0f * std::round (value * 0.5f);

    // float (INT_MAX) is 2^31: anything from there on (infinity too) would not
    // convert, so it is held at the ends of the int range.
    int number;
    if (rounded >= 2147483648.0f)
        number = std::numeric_limits<int>::max();
    else if (rounded <= -2147483648.0f)
        number = std::numeric_limits<int>::min();
    else
        number = static_cast<int> (rounded);

    if (onValue != -1)
        return number == onValue ? 1 : 0;
    return number;
}

int KV_ButtonMath::nextState (int current, int numStates) noexcept
{
    // With no states there is nothing to cycle through: stay on state 0 rather
    // than divide by zero. 64 bits keep current + 1 from overflowing.
    const long long n = std::max (numStates, 1);
    return static_cast<int> (((static_cast<long long> (current) + 1) % n + n) % n);
}

juce::Rectangle<int> KV_ButtonMath::hitArea (int w, int h, float paddingX, float paddingY) noexcept
{
    if (w <= 0 || h <= 0)
        return {};

    auto inset = [] (int size, float padding)
    {
        const float p = std::isnan (padding) ? 0.0f : std::clamp (padding, 0.0f, 1.0f);
        return static_cast<int> (static_cast<float> (size) * p); // truncates towards zero
    };
    const int dx = inset (w, paddingX);
    const int dy = inset (h, paddingY);
    return { dx, dy, std::max (0, w - 2 * dx), std::max (0, h - 2 * dy) };
}

//==============================================================================
KV_Button::KV_Button (const juce::String& name)
    : juce::Button (name)
{
    setLookAndFeel (&sharedLookAndFeel.get());
    setClickingTogglesState (true);
    setTriggeredOnMouseDown (true);
    setWantsKeyboardFocus (false);
    setRepaintsOnMouseActivity (false);
    setBufferedToImage (false);
    setInterceptsMouseClicks (true, false);
}

KV_Button::~KV_Button()
{
    colourFade.stopTimedFade();
    colourFade.onValue = nullptr;
    if (asset != nullptr)
        asset->listeners.remove (this);
    setLookAndFeel (nullptr);
    // The members go in reverse order: the shared look-and-feel (deleted with
    // the last button), the colour fade, and last this button's share of the asset.
}

void KV_Button::setAsset (std::shared_ptr<KV_Asset> newAsset)
{
    if (asset != nullptr)
        asset->listeners.remove (this);

    asset = std::move (newAsset);
    if (asset == nullptr)
        return;

    setName (asset->getName());
    asset->listeners.add (this); // a second add is ignored
    numStates = asset->getNumStacks();
}

void KV_Button::setParamIndex (int newParamIndex, int newOnValue)
{
    paramIndex = newParamIndex;
    onValue = newOnValue;
}

void KV_Button::setValue (float value)
{
    const auto mapped = KV_ButtonMath::stateForValue (value, onValue);
    if (! mapped.has_value() || *mapped == currentState)
        return;

    const int state = *mapped;

    // A state beyond the asset's last goes through as it is: the asset then
    // shows none of its states.
    if (asset != nullptr)
    {
        if (currentState == -1)
            asset->setStack (state, true);
        else
            asset->crossFadeToStack (state, static_cast<float> (crossFadeMs));
    }

    // The first value leaves the glyph colour where the owner primed it.
    if (iconGlyph != 0 && currentState >= 0)
    {
        colourFade.onValue = [this] (float) { repaint(); };
        colourFade.retargetTimedFade (state > 0 ? 1.0f : 0.0f, static_cast<float> (colourFadeMs), 0.0f, fadeRateHz);
    }

    currentState = state;
    repaint();
}

int KV_Button::toggleState()
{
    setValue (static_cast<float> (KV_ButtonMath::nextState (currentState, numStates)));
    return currentState;
}

void KV_Button::setHitTestPadding (float x, float y)
{
    hitPaddingX = x;
    hitPaddingY = y;
}

juce::Rectangle<int> KV_Button::getHitBounds() const
{
    return KV_ButtonMath::hitArea (getWidth(), getHeight(), hitPaddingX, hitPaddingY) + getPosition();
}

void KV_Button::setBypass (bool bypassed, int milliseconds)
{
    if (asset != nullptr)
        asset->setBypass (bypassed, milliseconds);
}

void KV_Button::setScale (float newScale)
{
    if (fixedBounds)
        return;

    KV_Rescale::setScale (newScale);
    if (asset == nullptr)
        return;

    asset->setScale (newScale);
    // Exactly the rectangle the asset draws in.
    setBounds (KV_GeometryMath::pixelBounds (asset->coreBounds, asset->scale));
}

void KV_Button::setModifiedBounds (const juce::Rectangle<int>& bounds)
{
    fixedBounds = true;
    setBounds (bounds);
    if (asset != nullptr)
        asset->setModifiedBounds (bounds.toFloat(), true);
}

void KV_Button::mouseDown (const juce::MouseEvent& e)
{
    juce::Button::mouseDown (e);
}

bool KV_Button::hitTest (int x, int y)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return false;
    return KV_ButtonMath::hitArea (getWidth(), getHeight(), hitPaddingX, hitPaddingY).contains (x, y);
}

void KV_Button::paint (juce::Graphics& g)
{
    if (iconGlyph != 0)
    {
        paintGlyph (g);
        return;
    }
    if (asset == nullptr)
        return;

    getLookAndFeel().drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId), isOver(), isDown());
    asset->paint (g);
}

void KV_Button::paintGlyph (juce::Graphics& g)
{
    const float W = static_cast<float> (getWidth());
    const float H = static_cast<float> (getHeight());
    const float corner = 3.0f * effectiveScale();

    // Only the button itself and its look-and-feel are asked, not its parents.
    const auto base = findColour (juce::TextButton::buttonColourId, false);
    juce::Colour c[6] = { base.withMultipliedBrightness (0.52f), base.withMultipliedBrightness (0.34f), base,
                          base.withMultipliedBrightness (0.7f), base.withMultipliedBrightness (0.64f),
                          base.withMultipliedBrightness (0.36f) };

    const bool down = isDown();
    if (down)
        for (auto& colour : c)
            colour = colour.withMultipliedBrightness (0.7f);

    if (! isEnabled())
    {
        c[0] = c[0].withMultipliedAlpha (0.5f);
        for (int i = 1; i < 6; ++i)
            c[i] = c[i].withMultipliedBrightness (0.5f);
    }

    struct Fill
    {
        int from, to;
        float fromY, toY;
        juce::Rectangle<float> area;
    };
    const Fill fills[] = { { 0, 1, 1.0f, H - 1.0f, { 1.0f, 1.0f, W - 2.0f, H - 1.0f } },
                           { 2, 3, 1.0f, H - 3.0f, { 1.0f, 1.0f, W - 4.0f, H - 2.0f } },
                           { 4, 5, 2.0f, H - 3.0f, { 2.0f, 2.0f, W - 4.0f, H - 3.0f } } };
    for (const auto& f : fills)
    {
        g.setGradientFill (juce::ColourGradient (c[f.from], 0.0f, f.fromY, c[f.to], 0.0f, f.toY, false));
        g.fillRoundedRectangle (f.area, corner);
    }

    // A code point that no text can hold draws no glyph, only the body.
    const bool isSurrogate = iconGlyph >= 0xd800 && iconGlyph <= 0xdfff;
    if (iconGlyph < 0 || iconGlyph > 0x10ffff || isSurrogate)
        return;

    const float fontHeight = H * 0.63f;
    if (iconGlyph != cachedGlyph || fontHeight != cachedFontHeight)
    {
        cachedGlyph = iconGlyph;
        cachedFontHeight = fontHeight;
        glyphText = juce::String::charToString (static_cast<juce::juce_wchar> (iconGlyph));
        glyphFont = juce::Font (FontAwesomeIcons::getTypeface()).withHeight (fontHeight);
    }
    g.setFont (glyphFont);

    const int p = std::max (1, static_cast<int> (H / 22.0f + 0.5f));
    const auto textArea = juce::Rectangle<int> (p, p, getWidth() - 2 * p, getHeight() - 2 * p);

    // The shadow marks an idle button that is off.
    if (currentState <= 0 && ! down && ! isOver())
    {
        g.setColour (juce::Colours::black.withAlpha (0.15f));
        g.drawFittedText (glyphText, textArea.translated (1, 1), juce::Justification::centred, 2);
    }

    g.setColour (iconOffColour.interpolatedWith (iconOnColour, colourFade.getValue()));
    g.drawFittedText (glyphText, textArea, juce::Justification::centred, 2);
}
