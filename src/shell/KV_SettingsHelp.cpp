/*
 * Shows a column of link buttons, one for each address passed in, or a note when none of them is
 * usable. The constructor decides once which links exist and records it as the visibility of each
 * button; resized() and the note rely on that flag. Colours and fonts come later through
 * setTheme(), while sizes follow the scale of the shared look-and-feel.
 */
#include "shell/KV_SettingsHelp.h"

#include "shell/KV_SettingsText.h"

#include <algorithm>

using namespace KV_SettingsParts;

KV_HelpSectionBody::KV_HelpSectionBody (KV_SettingsLF* lf, const juce::String& manual, const juce::String& video,
                                        const juce::String& bugReport, const juce::String& store)
    : lookAndFeel (lf), addresses { manual, video, bugReport, store }
{
    heading.setText ("Documentation and Support", juce::dontSendNotification);
    heading.setBorderSize ({ 0, 0, 0, 0 });
    heading.setLookAndFeel (lookAndFeel);
    addAndMakeVisible (heading);

    // Address and caption are paired by index, so the constructor's arguments must keep the order
    // of the buttons in the header.
    for (int i = 0; i < 4; ++i)
    {
        auto& b = buttons[i];
        // Added hidden: an unusable address leaves its button without a click handler and out of
        // the layout.
        addChildComponent (b);
        if (! KV_SettingsLinks::isUsable (addresses[i]))
            continue;
        b.setLookAndFeel (lookAndFeel);
        b.onClick = [address = addresses[i]] { KV_SettingsLinks::open (address); };
        b.setVisible (true);
    }

    noLinksNote.setText ("This build links to no documentation or support pages.", juce::dontSendNotification);
    noLinksNote.setBorderSize ({ 0, 0, 0, 0 });
    noLinksNote.setJustificationType (juce::Justification::topLeft);
    noLinksNote.setLookAndFeel (lookAndFeel);
    addChildComponent (noLinksNote);
    noLinksNote.setVisible (std::none_of (std::begin (buttons), std::end (buttons),
                                          [] (const juce::TextButton& b) { return b.isVisible(); }));
}

KV_HelpSectionBody::~KV_HelpSectionBody() { detachLookAndFeels (*this); }

void KV_HelpSectionBody::setTheme (const KV_SettingsTheme& t)
{
    theme = t;
    const float s = lookAndFeel != nullptr ? lookAndFeel->scale : 1.0f;
    kv_themeLabel (heading, theme, s);
    for (auto& b : buttons)
        kv_themeTextButton (b, theme);
    noLinksNote.setColour (juce::Label::textColourId, theme.secondaryText);
    noLinksNote.setFont (KV_Fonts::getRegular (13.0f * s));
    repaint();
}

void KV_HelpSectionBody::resized()
{
    const float s = lookAndFeel != nullptr ? lookAndFeel->scale : 1.0f;
    auto area = getLocalBounds();
    heading.setBounds (takeTop (area, px (22, s)));
    takeTop (area, px (6, s));
    for (auto& b : buttons)
    {
        // A hidden button takes no space. At scale 1, with only the first and third links usable,
        // those two sit at y = 28 and y = 56.
        if (! b.isVisible())
            continue;
        b.setBounds (takeTop (area, px (22, s)));
        takeTop (area, px (6, s));
    }
    noLinksNote.setBounds (takeTop (area, px (34, s)));
}
