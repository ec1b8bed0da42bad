#pragma once

#include "params/Parameter.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A component bound to one parameter index. The editor recognises bound
// controls by this interface and reads their index from it.
class ParamManagerComponent
{
public:
    virtual ~ParamManagerComponent() = default;

    virtual void setParameterInfo (Parameter* p, int index) = 0;

    Parameter* parameter = nullptr; // not owned
    int parameterIndex = -1;
};

// The editor's slider for one parameter. Its value is the parameter's
// normalized value within the parameter's visual range; it shows and parses
// the parameter's own texts, returns to the range default on double-click or
// Alt-click, lands on the parameter's snap values while dragged with the stepped
// button (right button or Ctrl, swapped by the slider setting), and walks the
// snap list or steps continuously with the wheel.
//
// The slider never writes its parameter: its owner listens to it and turns value
// changes and drags into parameter changes and host gestures. One wheel event is
// one complete drag (start, value, end).
class BetterSlider : public juce::Slider, public ParamManagerComponent
{
public:
    explicit BetterSlider (const juce::String& name);
    ~BetterSlider() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void visibilityChanged() override {}
    void paint (juce::Graphics&) override {}
    void paintOverChildren (juce::Graphics& g) override;
    void modifierKeysChanged (const juce::ModifierKeys&) override {}
    void resized() override;
    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;
    double snapValue (double value, juce::Slider::DragMode dragMode) override;
    void setParameterInfo (Parameter* p, int index) override;

    // The value a wheel event moves the slider to: a pure function of the
    // parameter, the slider's range and the wheel, so it is testable on its own.
    // Updates wheelAccumulator for smooth wheels.
    double wheelTarget (const juce::ModifierKeys& mods, const juce::MouseWheelDetails& wheel);

    float scale = 1.0f;
    double wheelStep = 0.05;
    bool swapContinuousStepped = false;
    double wheelAccumulator = 0.0;
    bool mouseActive = false;
    bool fineWheelDisabled = false;
    int lastModifiers = 0;

    // Set by the owner after binding; nothing in the slider reads it.
    bool bound = false;
    // The name the product shell uses for fineWheelDisabled: one flag.
    bool& shiftFineWheelDisabled = fineWheelDisabled;

    // One wheel notch of a smooth wheel, in the units the accumulator counts.
    static constexpr double smoothWheelScale = 25.6;
    static constexpr double smoothWheelThreshold = 1.2;

private:
    bool hasSnapValues() const;
    bool isInverted() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BetterSlider)
};
