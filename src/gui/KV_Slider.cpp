/*
 * Builds one control out of several sliders (knob, bar, value boxes) that are tied to the same
 * parameter. Set-up runs entry by entry: addSlider appends an entry, the current-entry setters
 * then act on it, and setParamManager follows once the entries exist, since it binds and names
 * those present at that moment. Knob and bar assets are merged into coreBounds, against which
 * offset labels are placed, and updateBounds turns each entry's own rectangle into pixels. In use,
 * mouse events, flashDelay and labelFade show and hide the flashing boxes, with mouseOver and
 * editorOpen deciding when a fade may start.
 */
#include "gui/KV_Slider.h"

#include "editor/NativeWindow.h"

#include "params/DadoParamManager.h"

#include <utility>

namespace KV_SliderMath
{
// Rectangles without width or height are skipped. If none is usable the result is empty, which
// calculateCombinedBounds takes as a sign to keep the old coreBounds.
juce::Rectangle<float> combinedBounds (const std::vector<juce::Rectangle<float>>& rects) noexcept
{
    juce::Rectangle<float> result;
    for (const auto& r : rects)
    {
        if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
            continue;
        // The first usable rectangle replaces result, because a union with the default rectangle
        // at 0, 0 would stretch the bounds to the origin.
        if (result.getWidth() <= 0.0f || result.getHeight() <= 0.0f)
            result = r;
        else
            result = result.getUnion (r);
    }
    return result;
}

// Centres the label under the core, then shifts it. A core at x = 10 that is 40 wide, with a label
// 60 wide and dx = 0, gives x = 10 + 20 - 30 = 0; dy is the gap below the core's bottom edge.
juce::Rectangle<float> labelBoundsBelow (juce::Rectangle<float> core, float dx, float dy, float w, float h) noexcept
{
    return { core.getX() + 0.5f * core.getWidth() - 0.5f * w + dx, core.getBottom() + dy, w, h };
}

// Reduces the group name to the start it shares with the new asset's name: "Gain_L" followed by
// "Gain_R" leaves "Gain_", trimmed to "Gain". Names with nothing in common leave current as it is,
// so a name once set does not become empty.
juce::String mergedGroupName (const juce::String& current, const juce::String& assetName)
{
    if (current.isEmpty())
        return assetName;

    juce::String prefix;
    auto a = current.getCharPointer();
    auto b = assetName.getCharPointer();
    while (! a.isEmpty() && ! b.isEmpty() && *a == *b)
    {
        prefix << juce::String::charToString (*a);
        ++a;
        ++b;
    }

    prefix = prefix.trimEnd().trimCharactersAtEnd ("_");
    return prefix.isEmpty() ? current : prefix;
}

// k counts from 1: a group "Gain" of two entries gives "Gain#1" and "Gain#2", while a lone entry
// keeps the plain name.
juce::String entryName (const juce::String& groupName, int numEntries, int k)
{
    return numEntries == 1 ? groupName : groupName + "#" + juce::String (k);
}

// An asset takes precedence and uses its own scale; a label rectangle uses the group's. With
// neither, nullopt tells updateBounds to leave the slider where it is.
std::optional<juce::Rectangle<int>> entryPixelBounds (bool hasAsset, juce::Rectangle<float> assetCore, float assetScale,
                                                      juce::Rectangle<float> labelBounds, float groupScale) noexcept
{
    if (hasAsset)
        return KV_GeometryMath::pixelBounds (assetCore, assetScale);
    if (labelBounds.getWidth() > 0.0f && labelBounds.getHeight() > 0.0f)
        return KV_GeometryMath::pixelBounds (labelBounds, groupScale);
    return std::nullopt;
}
} // namespace KV_SliderMath

//==============================================================================
KV_Slider::KV_Slider()
{
    // Each tick sets the opacity of the flashing boxes; the end hides them.
    labelFade.onValue = [this] (float v)
    {
        for (auto& e : entries)
            if (e.type == flashingValueBox)
                e.slider->setAlpha (v);
    };
    labelFade.onFinished = [this] { setLabelVisible (false, false); };

    flashDelay.onElapsed = [this]
    {
        // While the mouse is over the group the box stays up after the flash; mouseExit starts the
        // fade instead.
        if (! mouseOver)
            labelFade.startTimedFade (1.0f, 0.0f, fadeMs, 0.0f, fadeRateHz);
    };
}

KV_Slider::~KV_Slider()
{
    // The timers first, so that nothing of the group runs during teardown.
    flashDelay.stopTimer();
    labelFade.stopTimer();

    // The asset is shared and may outlive the group, so it must not keep a pointer to it.
    if (asset != nullptr)
        asset->listeners.remove (this);

    for (auto& e : entries)
    {
        e.slider->removeMouseListener (this);
        for (auto* child : e.slider->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                label->removeListener (this);
        e.slider->setLookAndFeel (nullptr);
    }

    // The sliders go before the look-and-feels they were drawn with.
    ownedSliders.clear();
    ownedLookAndFeels.clear();
    entries.clear();
}

// Gives the entry added last. The pointer goes into the entries vector, so it must not be kept
// across addSlider, which may reallocate it.
KV_Slider::data* KV_Slider::current()
{
    // The current-entry setters need an entry; before the first one they do nothing.
    if (currentIndex < 0 || currentIndex >= static_cast<int> (entries.size()))
        return nullptr;
    return &entries[static_cast<size_t> (currentIndex)];
}

//==============================================================================
// Building

void KV_Slider::addSlider (Type type)
{
    ++currentIndex;

    auto slider = std::make_unique<BetterSlider> (juce::String());
    auto lookAndFeel = std::make_unique<KV_LookAndFeel>();
    auto* s = slider.get();
    auto* lf = lookAndFeel.get();
    ownedSliders.push_back (std::move (slider));
    ownedLookAndFeels.push_back (std::move (lookAndFeel));
    // The entry only borrows both pointers; the owned vectors keep the objects alive. It has to be
    // listed before the switch, because setLabelVisible walks entries and must find the new box.
    entries.push_back ({ s, lf, type, {} });

    // The knob and bar sliders repaint on every value; an image cache would only
    // double the work.
    s->setBufferedToImage (false);

    const auto transparent = juce::Colour (0x00000000);
    switch (type)
    {
        case rotaryKnob:
            s->setSliderStyle (juce::Slider::RotaryVerticalDrag);
            s->setTextBoxStyle (juce::Slider::NoTextBox, true, textBoxWidth, textBoxHeight);
            lf->setColour (juce::Slider::textBoxOutlineColourId, transparent);
            break;

        case verticalBar:
            s->setSliderStyle (juce::Slider::LinearBarVertical);
            s->setSliderSnapsToMousePosition (false);
            s->setTextBoxStyle (juce::Slider::NoTextBox, true, textBoxWidth, textBoxHeight);
            lf->setColour (juce::Slider::textBoxOutlineColourId, transparent);
            break;

        case valueBox:
            s->setSliderStyle (juce::Slider::LinearBarVertical);
            s->setTextBoxStyle (juce::Slider::TextBoxBelow, false, textBoxWidth, textBoxHeight);
            setLabelVisible (true, true);
            break;

        case flashingValueBox:
            s->setSliderStyle (juce::Slider::LinearBarVertical);
            s->setTextBoxStyle (juce::Slider::TextBoxBelow, false, textBoxWidth, textBoxHeight);
            lf->setColour (juce::Label::backgroundColourId, juce::Colour (0xff1f1f1f));
            lf->setColour (juce::Label::outlineColourId, juce::Colour (0xff111111));
            hasFlashingLabel = true;
            // A new flashing box starts transparent and locked until a hover or a flash shows it.
            setLabelVisible (false, false);
            break;

        default:
            break;
    }

    // Comes after the styles and colours: JUCE rebuilds a slider's text box when its look-and-feel
    // changes, and the new box should pick up the colours set above.
    s->setLookAndFeel (lf);
}

void KV_Slider::setAsset (std::shared_ptr<KV_Asset> newAsset)
{
    auto* entry = current();
    jassert (newAsset != nullptr);
    if (entry == nullptr || newAsset == nullptr)
        return;

    // The destructor unregisters from the current asset only, so the previous one has to be
    // released before it is replaced.
    if (asset != nullptr)
        asset->listeners.remove (this);
    asset = std::move (newAsset);
    asset->listeners.add (this); // ignored when already listening

    entry->lookAndFeel->setAsset (asset, 0);

    groupName = KV_SliderMath::mergedGroupName (groupName, asset->getName());
    labelFade.setName (groupName.toStdString());

    // Needs the asset already in the entry's look-and-feel, since both calls read it from there.
    calculateCombinedBounds();
    updateBounds();
}

void KV_Slider::setRotaryParameters (float startAngle, float endAngle, bool stopAtEnd)
{
    if (auto* entry = current())
        entry->lookAndFeel->setRotaryParameters (startAngle, endAngle, stopAtEnd);
}

void KV_Slider::setPadding (float left, float right, float top, float bottom)
{
    if (auto* entry = current())
        entry->lookAndFeel->setPadding (left, right, top, bottom);
}

void KV_Slider::setLinearDirection (int direction)
{
    if (auto* entry = current())
        entry->lookAndFeel->setLinearDirection (direction);
}

void KV_Slider::setLabelBounds (juce::Rectangle<float> r)
{
    // Also the reference for later setLabelBoundsOffset calls, even when there is no entry yet.
    // The slider itself moves only at the next updateBounds.
    coreBounds = r;
    if (auto* entry = current())
        entry->labelBounds = r;
}

void KV_Slider::setLabelBoundsOffset (float dx, float dy, float width, float height)
{
    // Measured from coreBounds as it is now, so the asset or label bounds that define it must be
    // set first; later changes do not move this label.
    if (auto* entry = current())
        entry->labelBounds = KV_SliderMath::labelBoundsBelow (coreBounds, dx, dy, width, height);
}

void KV_Slider::setParamManager (DadoParamManager* manager, int index)
{
    // Without a manager there is nothing to bind to: the group hides as for a
    // negative index.
    paramIndex = manager != nullptr ? index : -1;

    if (paramIndex < 0)
    {
        for (auto& e : entries)
        {
            e.slider->setVisible (false);
            e.slider->bound = false;
        }
        return;
    }

    // Brings back entries that an earlier negative index had hidden.
    for (auto& e : entries)
        e.slider->setVisible (true);

    auto* parameter = manager->getParameter (index);
    if (groupName.isEmpty() && parameter != nullptr)
        groupName = "slider_" + parameter->getInternalName();
    labelFade.setName (groupName.toStdString());

    const int count = static_cast<int> (entries.size());
    for (int k = 1; k <= count; ++k)
    {
        auto* s = entries[static_cast<size_t> (k - 1)].slider;
        s->setParameterInfo (parameter, index);
        s->bound = true;
        s->setName (KV_SliderMath::entryName (groupName, count, k));

        // The true includes nested children, so hovering or clicking the text box inside a slider
        // counts as well. JUCE ignores a listener that is already registered, so binding again is
        // harmless.
        if (hasFlashingLabel)
            s->addMouseListener (this, true);
    }

    if (hasFlashingLabel)
        listenToTextBoxes();
}

void KV_Slider::listenToTextBoxes()
{
    // Takes the first label of each slider, its text box, so that editorShown and editorHidden
    // arrive here. mouseEnter repeats this because JUCE may have replaced the label since, and a
    // new one has no listener.
    for (auto& e : entries)
        for (auto* child : e.slider->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
            {
                label->addListener (this); // ignored when already listening
                break;
            }
}

void KV_Slider::calculateCombinedBounds()
{
    std::vector<juce::Rectangle<float>> rects;
    for (const auto& e : entries)
        if ((e.type == rotaryKnob || e.type == verticalBar) && e.lookAndFeel->hasAsset())
            rects.push_back (e.lookAndFeel->asset->coreBounds);

    // Value boxes do not count here, so labels hang below the drawn controls. Without any asset, a
    // rectangle given to setLabelBounds survives.
    const auto combined = KV_SliderMath::combinedBounds (rects);
    if (! combined.isEmpty())
        coreBounds = combined;
}

void KV_Slider::updateBounds()
{
    const float s = effectiveScale();
    for (auto& e : entries)
    {
        e.lookAndFeel->setScale (s);

        const auto* a = e.lookAndFeel->asset.get();
        const auto bounds = KV_SliderMath::entryPixelBounds (a != nullptr, a != nullptr ? a->coreBounds : juce::Rectangle<float>(),
                                                             a != nullptr ? a->scale : 1.0f, e.labelBounds, s);
        if (bounds.has_value())
            e.slider->setBounds (*bounds);
    }
}

void KV_Slider::setScale (float s)
{
    KV_Geometry::setScale (s);
}

//==============================================================================
// Use

void KV_Slider::setValue (float value, juce::NotificationType notification)
{
    if (paramIndex < 0)
        return;
    // Snapped per slider, because juce::Slider::setValue does not call snapValue by itself.
    for (auto& e : entries)
        e.slider->setValue (e.slider->snapValue (value, juce::Slider::notDragging), notification);
}

void KV_Slider::setVisible (bool shouldBeVisible)
{
    for (auto& e : entries)
        e.slider->setVisible (shouldBeVisible);
}

bool KV_Slider::isVisible() const
{
    for (const auto& e : entries)
        if (e.slider->isVisible())
            return true;
    return false;
}

void KV_Slider::setBypass (bool bypassed, int milliseconds)
{
    for (auto& e : entries)
        if (e.lookAndFeel->hasAsset())
            e.lookAndFeel->asset->setBypass (bypassed, milliseconds);
}

void KV_Slider::assetNeedsRepaint (KV_Asset*)
{
    for (auto& e : entries)
        e.slider->repaint();
}

//==============================================================================
// The flashing value boxes

void KV_Slider::setFlashingEditable (bool editable)
{
    for (auto& e : entries)
        if (e.type == flashingValueBox)
            e.slider->setTextBoxIsEditable (editable);
}

void KV_Slider::setLabelVisible (bool visible, bool editable)
{
    for (auto& e : entries)
    {
        if (e.type != flashingValueBox)
            continue;
        if (visible)
        {
            // A fade still running would overwrite the full opacity at its next tick.
            labelFade.stopTimedFade();
            e.slider->setAlpha (1.0f);
            e.slider->setTextBoxIsEditable (true);
        }
        else
        {
            // Hidden through opacity rather than setVisible, because a transparent JUCE component
            // still receives the mouse and a hover can bring the box back.
            e.slider->setAlpha (0.0f);
            e.slider->setTextBoxIsEditable (editable);
        }
    }
}

void KV_Slider::flashLabel (int milliseconds)
{
    if (! hasFlashingLabel)
        return;

    // Shown at once and held for the given time; then flashDelay starts the fade, and the end of
    // that fade hides and locks the box.
    setLabelVisible (true, false);
    ++flashCounter;
    // Restarting the delay drops the end of any earlier flash.
    flashDelay.startTimer (milliseconds);
}

void KV_Slider::startHoverFade()
{
    labelFade.startTimedFade (1.0f, 0.0f, fadeMs, hoverFadeWaitMs, fadeRateHz);
}

void KV_Slider::mouseEnter (const juce::MouseEvent&)
{
    // Set first, so a flash that runs out during the hover leaves the box alone.
    mouseOver = true;
    listenToTextBoxes();
    setLabelVisible (true, true);
    labelFade.stopTimedFade();
}

void KV_Slider::mouseExit (const juce::MouseEvent&)
{
    mouseOver = false;
    // An open editor lies inside the slider and would fade with it, so editorHidden starts the
    // fade once editing ends.
    if (! editorOpen && hasFlashingLabel)
        startHoverFade();
}

void KV_Slider::mouseDown (const juce::MouseEvent& e)
{
    // Alt-click resets the value; the box under the mouse must not open its
    // editor for the same click.
    if (hasFlashingLabel && e.mods.isAltDown())
        setFlashingEditable (false);
}

void KV_Slider::mouseUp (const juce::MouseEvent&)
{
    // Undoes the lock that an Alt-click set in mouseDown; after any other click the boxes are made
    // editable too.
    if (hasFlashingLabel)
        setFlashingEditable (true);
}

void KV_Slider::editorShown (juce::Label*, juce::TextEditor& field)
{
    editorOpen = true;
    // The one thing in the editor that takes the keyboard from the host.
    NativeWindow::beginTextEditing (field);
}

void KV_Slider::editorHidden (juce::Label*, juce::TextEditor& field)
{
    editorOpen = false;
    NativeWindow::endTextEditing (field);
    // With the mouse still over the group the box stays, and mouseExit fades it now that
    // editorOpen is false.
    if (! mouseOver && hasFlashingLabel)
        startHoverFade();
}
