#pragma once

#include "shell/KV_SettingsWidgets.h"

class QuendalEditor;

// The settings dialog's Drawing section: the user interface scale. The body
// owns its widgets, keeps its own copy of the theme and reads the scale of the
// dialog's look-and-feel; with a null
// editor its buttons do nothing.
class KV_DrawingSectionBody : public juce::Component
{
public:
    KV_DrawingSectionBody (KV_SettingsLF*, QuendalEditor*, float uiScale);
    ~KV_DrawingSectionBody() override;
    void setTheme (const KV_SettingsTheme&);
    void resized() override;

    // Reads the editor's UI scale and shows its button.
    void refreshFromEditor();
    void showScale (float uiScale);

    static constexpr float scaleValues[4] = { 1.0f, 1.25f, 1.5f, 2.0f };
    // The button that stands for a UI scale.
    static int buttonFor (float uiScale);

    QuendalEditor* editor;
    float scale;
    KV_SettingsLF* lookAndFeel;
    juce::Label heading;
    juce::ToggleButton scaleButtons[4] { juce::ToggleButton ("100%"), juce::ToggleButton ("125%"),
                                         juce::ToggleButton ("150%"), juce::ToggleButton ("200%") };
    KV_SettingsTheme theme;
};
