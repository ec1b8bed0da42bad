#pragma once

#include "shell/KV_SettingsWidgets.h"

// The settings dialog's Help section: links to documentation and support. The
// body owns its widgets, keeps its own copy of the theme and reads the scale of
// the dialog's look-and-feel.
class KV_HelpSectionBody : public juce::Component
{
public:
    KV_HelpSectionBody (KV_SettingsLF*, const juce::String& manual, const juce::String& video,
                        const juce::String& bugReport, const juce::String& store);
    ~KV_HelpSectionBody() override;
    void setTheme (const KV_SettingsTheme&);
    void resized() override;

    KV_SettingsLF* lookAndFeel;
    juce::Label heading;
    juce::TextButton buttons[4] { juce::TextButton ("User manual"), juce::TextButton ("Official video tutorial"),
                                  juce::TextButton ("Report a bug"), juce::TextButton ("Support") };
    // Shown instead of the buttons when the build links to no page at all.
    juce::Label noLinksNote;
    juce::String addresses[4];
    KV_SettingsTheme theme;
};
