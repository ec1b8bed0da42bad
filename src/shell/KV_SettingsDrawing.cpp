/*
 * Offers the editor's UI scale as four radio buttons. A click passes the chosen value to the
 * editor, and the selection is set from the editor's scale through showScale, so the editor
 * remains the source of the value. Font and row sizes come from the look-and-feel's scale, not
 * from the `scale` member.
 */
#include "shell/KV_SettingsDrawing.h"

#include "editor/QuendalEditor.h"

#include <algorithm>

using namespace KV_SettingsParts;

KV_DrawingSectionBody::KV_DrawingSectionBody (KV_SettingsLF* lf, QuendalEditor* e, float uiScale)
    : editor (e), scale (uiScale), lookAndFeel (lf)
{
    heading.setText ("User Interface Scale", juce::dontSendNotification);
    heading.setBorderSize ({ 0, 0, 0, 0 });
    heading.setLookAndFeel (lookAndFeel);
    addAndMakeVisible (heading);

    for (int i = 0; i < 4; ++i)
    {
        auto& b = scaleButtons[i];
        b.setRadioGroupId (22);
        b.getProperties().set ("kv_style", "radio_circle");
        b.setLookAndFeel (lookAndFeel);
        b.onClick = [this, i]
        {
            if (editor != nullptr)
                editor->chooseScaleByUser (scaleValues[i]);
        };
        addAndMakeVisible (b);
    }
    showScale (scale);
}

KV_DrawingSectionBody::~KV_DrawingSectionBody() { detachLookAndFeels (*this); }

int KV_DrawingSectionBody::buttonFor (float u)
{
    // Each limit belongs to the button above it: 1.25 gives button 1, 1.4 already gives 2, and 1.8
    // or more gives 3.
    if (u < 1.2f)
        return 0;
    if (u < 1.4f)
        return 1;
    if (u < 1.8f)
        return 2;
    return 3;
}

void KV_DrawingSectionBody::showScale (float u)
{
    scale = u;
    const int on = buttonFor (u);
    for (int i = 0; i < 4; ++i)
        scaleButtons[i].setToggleState (i == on, juce::dontSendNotification);
}

void KV_DrawingSectionBody::refreshFromEditor()
{
    if (editor != nullptr)
        showScale (editor->scale);
}

void KV_DrawingSectionBody::setTheme (const KV_SettingsTheme& t)
{
    theme = t;
    kv_themeLabel (heading, theme, lookAndFeel != nullptr ? lookAndFeel->scale : 1.0f);
    for (auto& b : scaleButtons)
        kv_themeToggle (b, theme);
    repaint();
}

void KV_DrawingSectionBody::resized()
{
    const float s = lookAndFeel != nullptr ? lookAndFeel->scale : 1.0f;
    auto area = getLocalBounds();
    heading.setBounds (takeTop (area, px (22, s)));
    takeTop (area, px (8, s));
    for (int i = 0; i < 4; ++i)
    {
        if (i > 0)
            takeTop (area, px (8, s) / 2);
        scaleButtons[i].setBounds (takeTop (area, px (22, s)));
    }
}
