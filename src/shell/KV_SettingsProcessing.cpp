/*
 * Shows the processor's latency and sample rate as a heading above a report text. The constructor
 * fills the report once; later values appear when refreshText is called again, as nothing here
 * follows the processor. Fonts and colours wait for setTheme, which the constructor does not call,
 * and positions come from resized.
 */
#include "shell/KV_SettingsProcessing.h"

#include "processor/QuendalProcessor.h"
#include "shell/KV_SettingsText.h"

#include <algorithm>

using namespace KV_SettingsParts;

KV_ProcessingSectionBody::KV_ProcessingSectionBody (KV_SettingsLF* lf, QuendalAudioProcessor* p)
    : processor (p), lookAndFeel (lf)
{
    heading.setText ("Processing", juce::dontSendNotification);
    heading.setBorderSize ({ 0, 0, 0, 0 });
    setUpStaticText (report);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &heading, &report })
    {
        c->setLookAndFeel (lookAndFeel);
        addAndMakeVisible (c);
    }
    refreshText();
}

KV_ProcessingSectionBody::~KV_ProcessingSectionBody() { detachLookAndFeels (*this); }

void KV_ProcessingSectionBody::refreshText()
{
    if (processor == nullptr)
        return;
    report.setText (KV_SettingsText::processingReport (processor->getLatencySamples(), processor->getSampleRate()), false);
}

void KV_ProcessingSectionBody::setTheme (const KV_SettingsTheme& t)
{
    theme = t;
    const float s = lookAndFeel != nullptr ? lookAndFeel->scale : 1.0f;
    kv_themeLabel (heading, theme, s);
    kv_themeTextEditor (report, theme, s);
    repaint();
}

void KV_ProcessingSectionBody::resized()
{
    const float s = lookAndFeel != nullptr ? lookAndFeel->scale : 1.0f;
    auto area = getLocalBounds();
    heading.setBounds (takeTop (area, px (22, s)));
    // Halved after scaling, in whole pixels: at scale 1.2 the 8 becomes 9, then 4.
    takeTop (area, px (8, s) / 2);
    report.setBounds (takeTop (area, px (36, s)));
}
