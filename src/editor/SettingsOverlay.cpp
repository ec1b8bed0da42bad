#include "editor/SettingsOverlay.h"

SettingsOverlay::SettingsOverlay (const juce::String& title, juce::AudioProcessor::WrapperType wrapper,
                                  DadoParamManager* manager, QuendalEditor* editorToUse)
    : WindowOverlay (title), wrapperType (wrapper), paramManager (manager), editor (editorToUse)
{
    linearButton.setRadioGroupId (1);
    velocityButton.setRadioGroupId (1);
    for (auto& b : scaleButtons)
        b.setRadioGroupId (22);

    sensitivitySlider.setRange (1.0, 200.0, 1.0);
    sensitivitySlider.setValue (100.0, juce::dontSendNotification);
    framerateSlider.setRange (1.0, 100.0, 1.0);
    framerateSlider.setValue (100.0, juce::dontSendNotification);
    framerateSlider.setEnabled (false);

    setScale (1.0f);
}

SettingsOverlay::~SettingsOverlay() = default;

void SettingsOverlay::setScale (float s)
{
    WindowOverlay::setScale (s);
    dialogLookAndFeel.scale = s;
    bigLabelLookAndFeel.scale = s;
    setSize (static_cast<int> (460.5f * s), static_cast<int> (360.5f * s));
}

void SettingsOverlay::reset (int sliderMode, int mouseSensitivity, int incrementMode, bool checkForUpdate, bool,
                             float scale, int latency, double rate, bool highestQuality)
{
    if (sliderMode == 0 || sliderMode == 1)
    {
        velocityButton.setToggleState (sliderMode == 0, juce::dontSendNotification);
        linearButton.setToggleState (sliderMode == 1, juce::dontSendNotification);
    }

    const float choices[] = { 1.0f, 1.25f, 1.5f, 2.0f };
    for (int i = 0; i < 4; ++i)
        scaleButtons[i].setToggleState (scale == choices[i], juce::dontSendNotification);

    mouseButton.setToggleState (incrementMode == 0, juce::dontSendNotification);
    invertButton.setToggleState (incrementMode != 0, juce::dontSendNotification);
    sensitivitySlider.setValue (mouseSensitivity, juce::dontSendNotification);
    autoCheckButton.setToggleState (checkForUpdate, juce::dontSendNotification);
    highestQualityButton.setToggleState (highestQuality, juce::dontSendNotification);
    latencySamples = latency;
    sampleRate = rate;
}

void SettingsOverlay::reset (int sliderMode, int mouseSensitivity, bool checkForUpdate, bool showNotifications,
                             float scale, int latency, double rate, bool highestQuality)
{
    reset (sliderMode, mouseSensitivity, 0, checkForUpdate, showNotifications, scale, latency, rate, highestQuality);
}

void SettingsOverlay::refreshProductUpdateText (const juce::String& error)
{
    lastUpdateError = error;
    ++updateReports;
}

int SettingsOverlay::getSelectedSliderMode() const { return linearButton.getToggleState() ? 1 : 0; }

int SettingsOverlay::getSelectedSliderIncrementMode() const { return mouseButton.getToggleState() ? 1 : 0; }

float SettingsOverlay::getSelectedScale() const
{
    if (scaleButtons[1].getToggleState())
        return 1.25f;
    if (scaleButtons[2].getToggleState())
        return 1.5f;
    if (scaleButtons[3].getToggleState())
        return 2.0f;
    return 1.0f;
}

int SettingsOverlay::getSelectedMouseSensitivity() const { return static_cast<int> (sensitivitySlider.getValue()); }
