#pragma once

#include "shell/KV_SettingsWidgets.h"

class QuendalAudioProcessor;

// The settings dialog's Processing section: the latency and sample rate in
// force. The body owns its widgets, keeps its own copy of the theme and reads
// the scale of the dialog's look-and-feel; with a null
// processor it shows no report.
class KV_ProcessingSectionBody : public juce::Component
{
public:
    KV_ProcessingSectionBody (KV_SettingsLF*, QuendalAudioProcessor*);
    ~KV_ProcessingSectionBody() override;
    void setTheme (const KV_SettingsTheme&);
    void refreshText();
    void resized() override;

    QuendalAudioProcessor* processor;
    KV_SettingsLF* lookAndFeel;
    juce::Label heading;
    KV_StaticTextEditor report;
    KV_SettingsTheme theme;
};
