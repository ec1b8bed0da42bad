#pragma once

#include "editor/AbstractOverlay.h"
#include "lookandfeel/LookAndFeelOverlayVariants.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A rectangle of the editor with the key of its help text.
struct HelpArea
{
    juce::Rectangle<int> bounds;
    juce::String key;
    int arrowSide = -1; // 0 below, 1 left, 2 above, 3 right, 4 below the centre, -1 automatic
    int option = -1;    // stored only
};

class DynamicHelpOverlay;

// The bubble that shows the help text of the area under the mouse.
// For now it holds its scale and text field only; it shows nothing yet.
class DynamicHelpTip : public juce::Component
{
public:
    explicit DynamicHelpTip (DynamicHelpOverlay* owner);
    ~DynamicHelpTip() override;

    void paint (juce::Graphics&) override {}
    void resized() override {}

    LfBubbleTextEditor bubbleLookAndFeel;
    juce::TextEditor bubbleText;
    juce::String title;
    int arrowSide = -1;
    juce::Rectangle<int> targetArea;
    int maxWidth = 300;
    DynamicHelpOverlay* owner = nullptr;
    float tipScale = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicHelpTip)
};

// The hover help: a transparent layer over the whole editor that lets every
// click through and holds the help areas the editor registers. Finding the
// area under the mouse and showing its text are still to come.
class DynamicHelpOverlay : public AbstractOverlay, public juce::Timer
{
public:
    DynamicHelpOverlay();
    ~DynamicHelpOverlay() override;

    void paint (juce::Graphics&) override {}
    void resized() override {}
    void setScale (float s) override;
    void timerCallback() override {}

    void addHelpArea (juce::Rectangle<int> bounds, const juce::String& key, int arrowSide, int option);
    void clearHelpAreas();
    const juce::Array<HelpArea>& getHelpAreas() const noexcept { return helpAreas; }

    DynamicHelpTip tip { this };
    float helpScaleFactor = 1.0f;

private:
    juce::Array<HelpArea> helpAreas;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicHelpOverlay)
};
