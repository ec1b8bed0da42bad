#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "shell/KV_SettingsWidgets.h"

#include <memory>

// The settings dialog's About section: the product name, build and credits. The
// body owns its widgets, keeps its own copy of the theme and reads the scale of
// the dialog's look-and-feel.
class KV_AboutSectionBody : public juce::Component
{
public:
    KV_AboutSectionBody (KV_SettingsLF*, const juce::String& name, const void* logoData, int logoSize,
                         const juce::String& websiteAddress, const juce::String& socialAddress,
                         const juce::String& creditsText, juce::AudioProcessor::WrapperType);
    ~KV_AboutSectionBody() override;

    void setInfoText (const juce::String& credits);
    void setTheme (const KV_SettingsTheme&);
    // Sizes the body for dialog scale c: 280 wide, as tall as its text needs.
    void setScale (float c);
    void resized() override;
    void paint (juce::Graphics&) override;
    // The height the body needs at `width` at the current scale.
    int heightForWidth (int width) const;

    juce::String infoText;
    std::unique_ptr<juce::Drawable> logo;
    int wrapperType;
    KV_SettingsLF* lookAndFeel;
    juce::Label nameLabel;
    juce::TextButton websiteButton, socialButton;
    KV_InstructionsText textView;
    KV_SettingsTheme theme;

private:
    int textHeight (int width) const;
    juce::String websiteAddress, socialAddress;
};
