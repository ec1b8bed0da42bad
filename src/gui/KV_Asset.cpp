/*
 * Composes a widget's picture from stacked layers, passing scale, bounds, angle and placement down
 * the ownership tree while repaint requests climb back up through listener lists. Opacity is
 * multiplied on the way down, so asset, state and layer fades can run independently. Each fade
 * timer writes its value into the owner's alpha through a callback that holds a raw this pointer,
 * which is why both destructors stop and detach the timer first. Setting an opacity directly stops
 * the running fade and brings the timer into line with it.
 */
#include "gui/KV_Asset.h"

//==============================================================================
KV_AssetStack::KV_AssetStack (juce::String name)
    : juce::Component (name)
{
    setInterceptsMouseClicks (false, false);
    fade.setName (name.toStdString());
    fade.resetTo (alpha);
}

KV_AssetStack::~KV_AssetStack()
{
    fade.stopTimedFade();
    fade.onValue = nullptr;
    // Members are destroyed in reverse order of declaration, so left to themselves the layers
    // would outlive the listener list that their requests are forwarded to.
    layers.clear(); // each layer stops its own fade
}

void KV_AssetStack::addAssetLayer (std::unique_ptr<KV_AssetLayer> layer)
{
    if (layer == nullptr)
        return;
    // Registration comes before the move, which leaves the local pointer null.
    layer->listeners.add (this); // ListenerList::add ignores a second add
    layers.push_back (std::move (layer));
}

void KV_AssetStack::setScale (float s)
{
    KV_Rescale::setScale (s);
    for (auto& l : layers)
        l->setScale (s);
    // Skipped until the state has been placed, when there is no rectangle to hand on yet.
    if (floatBounds.getWidth() > 0.0f && floatBounds.getHeight() > 0.0f)
        for (auto& l : layers)
            l->setBoundsFloat (floatBounds);
}

void KV_AssetStack::setBoundsFloat (juce::Rectangle<float> r)
{
    floatBounds = r;
    for (auto& l : layers)
        l->setBoundsFloat (r);
}

void KV_AssetStack::paint (juce::Graphics& g, float parentAlpha)
{
    // An asset at 0.5 holding a state at 0.4 hands its layers 0.2.
    const float a = parentAlpha * alpha;
    for (auto& l : layers)
        l->paint (g, a);
}

void KV_AssetStack::setRectanglePlacement (juce::RectanglePlacement p)
{
    for (auto& l : layers)
        l->setRectanglePlacement (p);
}

void KV_AssetStack::setAngle (float degrees)
{
    for (auto& l : layers)
        l->setAngle (degrees);
}

void KV_AssetStack::fadeToAlpha (float target, float milliseconds)
{
    fade.onValue = [this] (float v)
    {
        alpha = v;
        notify();
    };
    fade.retargetTimedFade (target, milliseconds, 0.0f, 60);
}

void KV_AssetStack::setAlphaDirect (float a)
{
    // Stopped first so that no later tick overwrites the new value; the timer is then set to it
    // too, so the next fade ramps from here.
    fade.stopTimedFade();
    alpha = a;
    fade.setValue (a);
}

void KV_AssetStack::layerNeedsRepaint (KV_AssetLayer*)
{
    notify();
}

// GCC takes juce::ListenerList::call's guard, which the list holds only while
// the call runs, for a pointer that outlives it (-Wdangling-pointer).
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
void KV_AssetStack::notify()
{
    listeners.call ([this] (Listener& l) { l.stackNeedsRepaint (this); });
}
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic pop
#endif

//==============================================================================
KV_Asset::KV_Asset (juce::String name)
    : juce::Component (name)
{
    // The member is inherited, so it can't go in the initialiser list.
    scale = 1.0f;
    setInterceptsMouseClicks (false, false);
    fade.setName (name.toStdString());
    fade.resetTo (alpha);
}

KV_Asset::~KV_Asset()
{
    fade.stopTimedFade();
    fade.onValue = nullptr;
    // The states go before the listener list; nobody is told.
    stacks.clear();
}

void KV_Asset::addAssetStack (std::unique_ptr<KV_AssetStack> stack)
{
    if (stack == nullptr)
        return;
    stack->listeners.add (this);
    // Refers to the state itself, not to its vector slot, so it stays valid when the vector grows.
    auto& added = *stacks.emplace_back (std::move (stack));

    if (! (coreBounds.getWidth() > 0.0f && coreBounds.getHeight() > 0.0f))
    {
        // The first state needs its layers before it is added: without one the core rectangle
        // stays empty and the next add tries again.
        if (const auto* first = firstLayer (0))
            setCoreBounds ({ 0.0f, 0.0f, first->contentWidth, first->contentHeight });
    }
    else
    {
        // A state joining a placed asset draws where its siblings draw, at once:
        // otherwise it would stay invisible until the next rescale.
        added.setScale (scale);
        added.setBoundsFloat (stacks.front()->floatBounds);
    }

    // Runs on every add, so a state added during a cross-fade, or while another state shows, snaps
    // the asset back to state 0.
    setStack (0, true);
}

void KV_Asset::setScale (float s)
{
    KV_Geometry::setScale (s); // re-places the component when coreBounds has an area
    for (auto& st : stacks)
        st->setScale (s);
}

void KV_Asset::updateBounds()
{
    setBounds (KV_GeometryMath::pixelBounds (coreBounds, scale));
    // The component's bounds already carry the position and it paints relative to its own corner,
    // so keeping the offset here would apply it twice.
    setModifiedBounds (KV_GeometryMath::toPixels (coreBounds, scale), true);
}

void KV_Asset::setModifiedBounds (juce::Rectangle<float> r, bool atOrigin)
{
    const auto target = atOrigin ? r.withPosition (0.0f, 0.0f) : r;
    for (auto& st : stacks)
        st->setBoundsFloat (target);
}

void KV_Asset::paint (juce::Graphics& g)
{
    for (auto& st : stacks)
        st->paint (g, alpha);
}

const KV_AssetLayer* KV_Asset::firstLayer (int i) const noexcept
{
    if (i < 0 || i >= getNumStacks() || stacks[(size_t) i]->layers.empty())
        return nullptr;
    return stacks[(size_t) i]->layers.front().get();
}

float KV_Asset::getWidth (int i) const noexcept
{
    const auto* l = firstLayer (i);
    // A content width of 80 at an effective scale of 1.5 gives 60.
    return l != nullptr ? l->contentWidth * effectiveScale() * 0.5f : 0.0f;
}

float KV_Asset::getHeight (int i) const noexcept
{
    const auto* l = firstLayer (i);
    return l != nullptr ? l->contentHeight * effectiveScale() * 0.5f : 0.0f;
}

void KV_Asset::setRectanglePlacement (juce::RectanglePlacement p)
{
    for (auto& st : stacks)
        st->setRectanglePlacement (p);
}

void KV_Asset::setAngle (float degrees)
{
    for (auto& st : stacks)
        st->setAngle (degrees);
}

void KV_Asset::setStack (int i, bool allStates)
{
    for (int j = 0; j < getNumStacks(); ++j)
    {
        // An index out of range matches no state: with allStates everything is hidden, without it
        // nothing changes.
        if (j == i)
            stacks[(size_t) j]->setAlphaDirect (1.0f);
        else if (allStates)
            stacks[(size_t) j]->setAlphaDirect (0.0f);
    }
    repaint();
}

void KV_Asset::crossFadeToStack (int i, float milliseconds)
{
    // With both states at 0.5, opaque layers cover 1 - 0.5 × 0.5 = 0.75 of what lies behind them.
    for (int j = 0; j < getNumStacks(); ++j)
        stacks[(size_t) j]->fadeToAlpha (j == i ? 1.0f : 0.0f, milliseconds);
}

void KV_Asset::fadeToAlpha (float target, float milliseconds)
{
    // Restarting on every repeated request would keep stretching the ramp. The target is kept
    // after the fade ends, so repeats are ignored then too; the initial -1 matches no opacity, so
    // a first request gets through.
    if (target == fadeTarget)
        return;

    fadeTarget = target;
    fade.onValue = [this] (float v)
    {
        alpha = v;
        notify();
        repaint();
    };
    fade.retargetTimedFade (target, milliseconds, 0.0f, 60);
}

void KV_Asset::setAlphaDirect (float a)
{
    fade.stopTimedFade();
    alpha = a;
    fade.setValue (a);
    // The direct value replaces whatever was requested before: a later request
    // for the old target must fade again rather than be ignored.
    fadeTarget = -1.0f;
    notify();
    repaint();
}

void KV_Asset::setBypass (bool isBypassed, int milliseconds)
{
    if (isBypassed == bypassed)
        return;

    bypassed = isBypassed;
    // Leaves the opacities of states and asset alone. A layer with a bypassAlpha of 0.4 fades to
    // 0.4 and later back to 1, whatever it had before.
    for (auto& st : stacks)
        for (auto& l : st->layers)
            l->fadeToAlpha (bypassed ? l->bypassAlpha : 1.0f, static_cast<float> (milliseconds));
}

void KV_Asset::updateTheme()
{
    for (auto& st : stacks)
        for (auto& l : st->layers)
            l->updateTheme();
    notify();
}

void KV_Asset::stackNeedsRepaint (KV_AssetStack*)
{
    // Only listeners are told; the asset doesn't repaint itself here, so whoever shows it must act
    // on the call.
    notify();
}

#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
void KV_Asset::notify()
{
    listeners.call ([this] (Listener& l) { l.assetNeedsRepaint (this); });
}
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic pop
#endif
