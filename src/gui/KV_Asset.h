#pragma once

#include "dsp/KV_LinearFade.h"
#include "gui/KV_AssetLayer.h"
#include "gui/KV_Geometry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// One state of an asset: an ordered set of layers painted first to last, with
// an opacity of its own that a cross-fade ramps. A new state is invisible until
// the asset shows it. Like its layers it never joins a component tree.
// Message thread only.
class KV_AssetStack : public juce::Component,
                      public KV_Rescale,
                      public KV_AssetLayer::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void stackNeedsRepaint (KV_AssetStack*) = 0;
    };

    explicit KV_AssetStack (juce::String name);
    ~KV_AssetStack() override;

    // Takes the layer and listens to it; bounds and scale come later.
    void addAssetLayer (std::unique_ptr<KV_AssetLayer> layer);

    // Passes the scale to every layer, then hands them the state's bounds again.
    void setScale (float s) override;
    void setBoundsFloat (juce::Rectangle<float> r);

    using juce::Component::paint;
    // Every layer, first to last, at parentAlpha × alpha (path layers also when
    // that is 0; a drawing at 0 is skipped, as it would change no pixel).
    void paint (juce::Graphics& g, float parentAlpha);

    void setRectanglePlacement (juce::RectanglePlacement p);
    void setAngle (float degrees);

    // Ramps alpha from where it stands, 60 ticks a second, notifying on each tick.
    void fadeToAlpha (float target, float milliseconds);
    // Stops any fade and sets alpha at once; sends nothing.
    void setAlphaDirect (float a);

    void layerNeedsRepaint (KV_AssetLayer*) override;

    std::vector<std::unique_ptr<KV_AssetLayer>> layers;
    float alpha = 0.0f;
    juce::Rectangle<float> floatBounds;
    KV_LinearFade_Timer fade;
    juce::ListenerList<Listener> listeners;

private:
    void notify();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KV_AssetStack)
};

// The picture of one widget: an ordered set of states. Which states show is a
// matter of their opacities (setStack, crossFadeToStack). The asset takes its
// size from the declared size of its first state's first layer, follows the UI
// scale, fades as a whole, fades its layers to their bypass opacities, and
// re-renders its theme colours.
//
// Repaint requests travel layer -> state -> asset -> the asset's listeners (the
// widgets sharing it). An asset is either a child component painted at its own
// bounds, or drawn by a widget into the widget's graphics (setModifiedBounds
// with atOrigin false, then paint). Message thread only.
class KV_Asset : public juce::Component,
                 public KV_Geometry,
                 public KV_AssetStack::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void assetNeedsRepaint (KV_Asset*) = 0;
    };

    explicit KV_Asset (juce::String name);
    ~KV_Asset() override;

    // Takes the state, sizes the asset from state 0's first layer while it has
    // no core rectangle yet (a state added later takes the others' bounds and
    // scale), and shows state 0 alone.
    void addAssetStack (std::unique_ptr<KV_AssetStack> stack);

    void setScale (float s) override;
    // Component bounds: coreBounds in pixels, each value rounded half to even.
    // The states get the unrounded rectangle at the origin.
    void updateBounds() override;
    // Places every state at r, or at (0, 0) with r's size when atOrigin is true.
    void setModifiedBounds (juce::Rectangle<float> r, bool atOrigin) override;

    void paint (juce::Graphics& g) override;

    int getNumStacks() const noexcept { return static_cast<int> (stacks.size()); }
    // Unrounded pixel size of state i's first layer; 0 for an index out of
    // range or a state without layers.
    float getWidth (int i) const noexcept;
    float getHeight (int i) const noexcept;
    using juce::Component::getHeight;
    using juce::Component::getWidth;

    void setRectanglePlacement (juce::RectanglePlacement p);
    void setAngle (float degrees);

    // Shows state i at once. With allStates the others are hidden, otherwise
    // they keep their opacity. Tells no listener: the caller repaints.
    void setStack (int i, bool allStates);
    // Fades state i in and every other state out.
    void crossFadeToStack (int i, float milliseconds);

    // Fades the overall opacity. A request for the target of the fade already
    // under way is ignored, so that an owner may repeat it every tick.
    void fadeToAlpha (float target, float milliseconds);
    // Sets the overall opacity at once, dropping any fade and its target.
    void setAlphaDirect (float a);

    // Fades every layer to its bypass opacity, or back to 1.
    void setBypass (bool isBypassed, int milliseconds);

    // Re-renders every theme-coloured layer, then notifies once.
    void updateTheme();

    void stackNeedsRepaint (KV_AssetStack*) override;

    std::vector<std::unique_ptr<KV_AssetStack>> stacks;
    juce::ListenerList<Listener> listeners;
    float alpha = 1.0f;
    float fadeTarget = -1.0f; // target of the last fade request; -1: none
    KV_LinearFade_Timer fade;
    bool bypassed = false;

private:
    void notify();
    const KV_AssetLayer* firstLayer (int i) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KV_Asset)
};
