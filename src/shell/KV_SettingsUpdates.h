#pragma once

#include "editor/AsyncUrl.h"

#include "shell/KV_SettingsWidgets.h"

class QuendalAudioProcessor;
class QuendalEditor;

// The settings dialog's Updates section: whether a newer version exists. The
// body owns its widgets, keeps its own copy of the theme and reads the scale of
// the dialog's look-and-feel; with a null processor or editor its handlers do
// nothing.
class KV_UpdatesSectionBody : public juce::Component,
                              public juce::Timer,
                              private AsyncUrl::Listener
{
public:
    KV_UpdatesSectionBody (KV_SettingsLF*, QuendalEditor*, QuendalAudioProcessor*);
    ~KV_UpdatesSectionBody() override;
    void setTheme (const KV_SettingsTheme&);
    void resized() override;

    // The status from what the last successful check stored.
    void refreshUpdateText();
    // Starts a check and shows that it runs until its answer arrives.
    void checkClicked();
    void downloadClicked();
    void dailyToggled();
    // While a check runs: notices a request that ended without an answer.
    void timerCallback() override;

    bool isWaiting() const noexcept { return waiting; }
    static constexpr int watchIntervalMs = 500;

    QuendalEditor* editor;
    QuendalAudioProcessor* processor;
    KV_SettingsLF* lookAndFeel;
    juce::Label heading;
    KV_StaticTextEditor status;
    juce::TextButton checkButton { "Check for updates" };
    juce::TextButton downloadButton { "Download latest version" };
    juce::Label autoHeading;
    juce::ToggleButton dailyToggle { "Check for updates (once per day)" };
    KV_SettingsTheme theme;

private:
    // The answer of the editor's version request, after the editor stored it.
    void asyncUrlResult (AsyncUrl*, const juce::String& body) override;
    void asyncUrlFault (AsyncUrl*, const juce::String& statusText) override;
    void showFailure (const juce::String& reason);
    void setStatusText (const juce::String& text);
    void finishWaiting();

    bool waiting = false;
};
