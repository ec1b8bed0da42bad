#pragma once

#include "gui/KV_DragableComponent.h"
#include "gui/KV_DragableComponentLine.h"
#include "gui/KV_Geometry.h"
#include "gui/KV_OrderedListeners.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <vector>

// The arithmetic of the handle set, free of any component.
namespace KV_SelectionMath
{
// The rectangle spanned by two corners.
juce::Rectangle<int> rubberBand (juce::Point<int> a, juce::Point<int> b) noexcept;

// Whether the centre of `handle` (integer halves) lies in `band`: the left and
// top edges count as inside, the right and bottom edges do not.
bool centreInside (juce::Rectangle<int> handle, juce::Rectangle<int> band) noexcept;

// The point a double click at `position` (pixels) asks for: normalised to the
// add-point area (or, when that has no size, the handles' movement rectangle),
// both in design units at `scale`, each coordinate limited to 0..1, y = 0 at
// the top. Nothing when the position lies outside the area.
std::optional<juce::Point<float>> addPointFor (juce::Rectangle<float> addPointBounds, juce::Rectangle<float> dcBounds,
                                               float scale, juce::Point<float> position) noexcept;

// The rubber band's border: dashes of 7 and gaps of 3 pixels, 1.2 pixels
// thick, each times the scale (unscaled when the scale is 0 or less).
struct DashPattern
{
    float dash;
    float gap;
    float thickness;
};
DashPattern dashPattern (float scale) noexcept;
} // namespace KV_SelectionMath

// The rubber band: a faint fill with a dashed border. Transparent to the mouse.
class KV_SelectionRectangle : public juce::Component,
                              public KV_Geometry
{
public:
    KV_SelectionRectangle() = default;
    ~KV_SelectionRectangle() override = default;

    void paint (juce::Graphics& g) override;
    void updateBounds() override;

    juce::Colour colour;
};

// The handle set of one curve: a transparent component that owns the curve's
// handles as children, keeps which of them are selected (a handle is selected
// when its look is KV_DragableComponent::selected), selects them by click,
// Ctrl-click and rubber band, moves every selected handle when one of them is
// dragged, and passes delete and add-point requests on to its listeners, which
// decide.
//
// The owner appends the handles (as visible children), registers the set as
// the first listener of each handle, itself as a listener of the set, and
// gives the movement rectangle with setDCBounds. Handles that are not active
// (hidden curve points) take no part in rubber-band selection or group drags.
// Message thread only.
class KV_DragableComponentStack : public juce::Component,
                                  public KV_Geometry,
                                  public KV_DragableComponent::Listener,
                                  public KV_DragableComponentLine::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void dcStackNumPointsChanged (KV_DragableComponentStack* stack) = 0;
        virtual void dcStackRequestDelete (KV_DragableComponentStack* stack, KV_DragableComponent* handle) = 0;
        virtual void dcStackRequestAddPoint (KV_DragableComponentStack* stack, juce::Point<float> point) = 0;
        virtual void dcStackSelectionChanged (KV_DragableComponentStack* stack) = 0;
    };

    KV_DragableComponentStack();
    ~KV_DragableComponentStack() override;

    // Stored for the owner, which checks them when it decides on requests.
    void setMinMaxPoints (int fewest, int most);
    void setSelectionRectangleColor (const juce::Colour& c);
    // The handles' movement rectangle (design units), given to every handle held now.
    void setDCBounds (juce::Rectangle<float> r);
    // Fades the asset of every active handle to the alpha over 200 ms.
    void fadeDragHandles (float alpha);
    // Sets the alpha of every handle's asset at once, active or not.
    void setDragHandlesAlphaDirect (float alpha);
    // Shows or hides handle i; tells the listeners when that changed anything.
    void setPointActive (int i, bool isActive);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    void setScale (float s) override;
    void updateBounds() override;

    void dcValueChanged (KV_DragableComponent* handle, bool follower, bool byMouse) override;
    void dcComponentClicked (KV_DragableComponent* handle) override;
    void dcRequestDelete (KV_DragableComponent* handle) override;
    void lineClickedToAddPoint (juce::Point<float> point) override;

    std::vector<std::unique_ptr<KV_DragableComponent>> handles;
    KV_DragableComponentLine* line = nullptr; // not owned, not used by the set
    KV_SelectionRectangle selectionRectangle;
    juce::Point<int> pressPoint;
    juce::Rectangle<int> selection;
    juce::Rectangle<float> dcBounds;
    juce::Rectangle<float> addPointBounds;
    bool selecting = false;
    int minPoints = 2;
    int maxPoints = 6;
    KV_OrderedListeners<Listener> listeners;

    static constexpr float handleFadeMs = 200.0f;

private:
    template <typename Callback>
    void notify (Callback&& callback)
    {
        const juce::Component::BailOutChecker checker (this);
        listeners.callChecked (checker, std::forward<Callback> (callback));
    }

    void notifySelectionChanged();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KV_DragableComponentStack)
};
