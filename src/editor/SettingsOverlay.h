#pragma once

#include "editor/QVLDialog.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class DadoParamManager;
class QuendalEditor;

// The framework's settings dialog. For now it holds the settings the editor
// reads back when the dialog reports a change, and the last update status;
// its sections, layout and drawing are still to come.
class SettingsOverlay : public WindowOverlay
{
public:
    SettingsOverlay (const juce::String& title, juce::AudioProcessor::WrapperType wrapperType,
                     DadoParamManager* manager, QuendalEditor* editor);
    ~SettingsOverlay() override;

    void setScale (float s) override;

    // Puts the current settings into the controls, without notifications.
    void reset (int sliderMode, int mouseSensitivity, int incrementMode, bool checkForUpdate, bool showNotifications,
                float scale, int latencySamples, double sampleRate, bool highestQuality);
    void reset (int sliderMode, int mouseSensitivity, bool checkForUpdate, bool showNotifications, float scale,
                int latencySamples, double sampleRate, bool highestQuality);

    // The result of an update check: empty on success, else what went wrong.
    void refreshProductUpdateText (const juce::String& error);

    int getSelectedSliderMode() const;
    int getSelectedSliderIncrementMode() const;
    float getSelectedScale() const;
    int getSelectedMouseSensitivity() const;

    juce::ToggleButton linearButton { "Linear" }, velocityButton { "Velocity" };
    juce::Slider sensitivitySlider;
    juce::ToggleButton mouseButton, invertButton { "Invert Left/Right Buttons" };
    juce::ToggleButton scaleButtons[4] { juce::ToggleButton ("100%"), juce::ToggleButton ("125%"),
                                         juce::ToggleButton ("150%"), juce::ToggleButton ("200%") };
    juce::Slider framerateSlider;
    juce::ToggleButton autoCheckButton { "Check for updates (once per day)" };
    juce::ToggleButton highestQualityButton { "Highest quality rendering" };

    // What the last update check reported (empty: success), and how often.
    juce::String lastUpdateError;
    int updateReports = 0;

    int latencySamples = 0;
    double sampleRate = 0.0;
    const juce::AudioProcessor::WrapperType wrapperType;
    DadoParamManager* const paramManager;
    QuendalEditor* const editor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsOverlay)
};
