#pragma once

#include "dsp/KV_LinearFade.h"
#include "editor/BetterSlider.h"
#include "gui/KV_Asset.h"
#include "gui/KV_Geometry.h"
#include "gui/KV_LookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DadoParamManager;

// The layout and naming rules of the asset slider group, apart from any
// component so that they can be checked without a display.
namespace KV_SliderMath
{
// The union of the rectangles in order, where an empty rectangle (width or
// height 0 or less) joined with another gives the other. Empty when all are.
juce::Rectangle<float> combinedBounds (const std::vector<juce::Rectangle<float>>& rects) noexcept;

// A w x h box centred under `core` and moved by (dx, dy), its top dy below
// the core's bottom edge.
juce::Rectangle<float> labelBoundsBelow (juce::Rectangle<float> core, float dx, float dy, float w, float h) noexcept;

// The group name after an asset called assetName joins a group called
// current: the asset's name for an unnamed group; otherwise the longest common
// prefix of both, without trailing white space and then without trailing
// underscores (slider_x_left + slider_x_right give slider_x). A prefix that
// ends up empty leaves the name as it was.
juce::String mergedGroupName (const juce::String& current, const juce::String& assetName);

// The component name of entry k (counted from 1) of a group of numEntries:
// the group name alone for a single entry, else name#k.
juce::String entryName (const juce::String& groupName, int numEntries, int k);

// Where an entry's slider goes, in pixels within the owner: an entry with an
// asset takes the asset's core rectangle at the asset's scale; one without an
// asset but with a label rectangle of some area takes that at the group's
// scale (a scale of 0 or less counts as 1 in both). Nothing otherwise: the
// slider keeps its bounds.
std::optional<juce::Rectangle<int>> entryPixelBounds (bool hasAsset, juce::Rectangle<float> assetCore, float assetScale,
                                                      juce::Rectangle<float> labelBounds, float groupScale) noexcept;
} // namespace KV_SliderMath

// One parameter control of the toolkit, made of one or more entries, each a
// BetterSlider drawn by its own KV_LookAndFeel: a knob or bar drawn through an
// asset, or a value box whose text shows the value. Every entry of a group is
// bound to the same parameter.
//
// A group may carry a flashing value box: a readout that stays invisible until
// the mouse is over one of the group's sliders, a value is being typed or the
// owner flashes it (flashLabel), and that then fades out (300 ms after the
// mouse leaves, at once when a flash ends; 300 ms long, 20 ticks a second).
//
// The group is not a component. Its owner adds every entry's slider to itself,
// listens to the sliders and writes the help texts; the group places the
// sliders in the owner's coordinates from design-unit rectangles and the UI
// scale. The setters of the building phase act on the most recently added
// entry. Message thread only.
class KV_Slider : public KV_Geometry,
                  public juce::MouseListener,
                  public juce::Label::Listener,
                  public KV_HelpProvider,
                  public KV_Asset::Listener
{
public:
    enum Type
    {
        rotaryKnob = 1,       // rotary, vertical drag, no text box
        verticalBar = 2,      // vertical bar that does not jump to the mouse, no text box
        valueBox = 3,         // vertical bar with an editable text box
        flashingValueBox = 4  // as valueBox, dark box, hidden until shown
    };

    struct data
    {
        BetterSlider* slider = nullptr;          // owned by the group
        KV_LookAndFeel* lookAndFeel = nullptr;   // owned by the group; set on slider
        Type type = rotaryKnob;
        juce::Rectangle<float> labelBounds;      // design units; places an entry without an asset
    };

    // The one-shot delay after which a flash ends. A new flash restarts it, so
    // only the latest flash ever ends; it dies with the group, so it can never
    // reach a destroyed group.
    class FlashDelay : public juce::Timer
    {
    public:
        void timerCallback() override
        {
            stopTimer();
            if (onElapsed)
                onElapsed();
        }
        std::function<void()> onElapsed;
    };

    static constexpr int textBoxWidth = 54;
    static constexpr int textBoxHeight = 18;
    static constexpr float fadeMs = 300.0f;
    static constexpr float hoverFadeWaitMs = 300.0f;
    static constexpr int fadeRateHz = 20;

    KV_Slider();
    ~KV_Slider() override;

    //==============================================================================
    // Building

    // Appends an entry of that type (styled by it; any other value gives an
    // unstyled slider) and makes it current.
    void addSlider (Type type);
    // Gives a non-null asset to the current entry, listens to it for repaints,
    // merges its name into the group name and re-places the group.
    void setAsset (std::shared_ptr<KV_Asset> newAsset);
    void setRotaryParameters (float startAngle, float endAngle, bool stopAtEnd);
    // Note the order: left, right, top, bottom (fractions of width and height).
    void setPadding (float left, float right, float top, float bottom);
    void setLinearDirection (int direction);
    // The group's core rectangle and the current entry's label rectangle.
    void setLabelBounds (juce::Rectangle<float> r);
    // The current entry's label rectangle: width x height, centred under the
    // group's core rectangle, dy below it, moved dx sideways.
    void setLabelBoundsOffset (float dx, float dy, float width, float height);
    // Binds every slider to the parameter at index and shows the group; a
    // negative index (or no manager) hides it instead. May be called again.
    void setParamManager (DadoParamManager* manager, int index);

    //==============================================================================
    // Use

    // While bound, sets every slider to its own snapped form of the value.
    void setValue (float value, juce::NotificationType notification);
    int getParamIndex() const noexcept { return paramIndex; }
    void setVisible (bool shouldBeVisible);
    // True when at least one slider is visible.
    bool isVisible() const;
    void setBypass (bool bypassed, int milliseconds);
    // Shows the flashing value boxes, then fades them out ms milliseconds
    // after the latest flash unless the mouse is over the group by then.
    void flashLabel (int milliseconds);
    // Shows (opacity 1, editable) or hides (opacity 0, editable as given) the
    // flashing value boxes. Showing also stops their fade.
    void setLabelVisible (bool visible, bool editable);

    //==============================================================================
    void setScale (float s) override;
    void updateBounds() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    void editorShown (juce::Label*, juce::TextEditor&) override;
    void editorHidden (juce::Label*, juce::TextEditor&) override;
    void labelTextChanged (juce::Label*) override {}

    void assetNeedsRepaint (KV_Asset*) override;

    //==============================================================================
    std::vector<data> entries; // in the order added; the owner iterates it
    juce::String groupName;
    KV_LinearFade_Timer labelFade; // opacity of the flashing value boxes
    int flashCounter = 0;          // flashLabel calls so far
    std::shared_ptr<KV_Asset> asset; // the asset last given; the group listens to it
    int currentIndex = -1;
    int paramIndex = -1;
    bool hasFlashingLabel = false;
    bool editorOpen = false; // a value box's text editor is open
    bool mouseOver = false;  // the mouse is over a slider or one of its children
    FlashDelay flashDelay;

private:
    data* current(); // null before the first entry
    void calculateCombinedBounds();
    void startHoverFade();
    void setFlashingEditable (bool editable);
    // Joins the text box of every slider as its listener. The slider builds a
    // new text box whenever its look-and-feel changes, so this runs again
    // whenever the mouse comes in (before anything can open an editor).
    void listenToTextBoxes();

    std::vector<std::unique_ptr<BetterSlider>> ownedSliders;
    std::vector<std::unique_ptr<KV_LookAndFeel>> ownedLookAndFeels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KV_Slider)
};
