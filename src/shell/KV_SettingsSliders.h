#pragma once

#include "shell/KV_SettingsWidgets.h"

class QuendalAudioProcessor;
class QuendalEditor;

// The settings dialog's Sliders section: how the knobs and sliders follow the
// mouse. The body owns its widgets, keeps its own copy of the theme and reads
// the scale of the dialog's look-and-feel; with a null processor or editor its
// handlers do nothing.
class KV_SlidersSectionBody : public juce::Component
{
public:
    KV_SlidersSectionBody (KV_SettingsLF*, QuendalAudioProcessor*, QuendalEditor*);
    ~KV_SlidersSectionBody() override;
    void setTheme (const KV_SettingsTheme&);
    void resized() override;

    // The handlers, as the clicks and the slider run them.
    void modeClicked();
    void sensitivityChanged();
    void swapClicked();

    QuendalAudioProcessor* processor;
    QuendalEditor* editor;
    KV_SettingsLF* lookAndFeel;
    juce::Label dragLabel;
    juce::ToggleButton velocityButton { "Velocity" }, linearButton { "Linear" };
    juce::Label sensitivityLabel;
    juce::Slider sensitivitySlider;
    juce::Label mouseLabel;
    juce::Label description;
    juce::ToggleButton swapButton { "Swap continuous / stepped buttons" };
    KV_SettingsTheme theme;

private:
    // Gives every open editor of the process the slider settings at once.
    void applySliderMode (int mode, int sensitivity, int swap);
};
