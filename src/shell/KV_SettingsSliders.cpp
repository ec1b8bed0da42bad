/*
 * Lets the user choose velocity or linear dragging, the linear sensitivity and a swap of the mouse
 * buttons, and carries a change to the open editors at once. The constructor shows the stored
 * values without notifications, then connects the handlers. A handler stores its new value,
 * gathers the other two settings and passes all three to applySliderMode. Mode and sensitivity
 * live in the processor's global parameters, which are then saved; the swap is a config entry of
 * its own, written through the parameter manager.
 */
#include "shell/KV_SettingsSliders.h"

#include "editor/QuendalEditor.h"
#include "params/ParamList.h"
#include "processor/QuendalProcessor.h"

#include <algorithm>

using namespace KV_SettingsParts;

KV_SlidersSectionBody::KV_SlidersSectionBody (KV_SettingsLF* lf, QuendalAudioProcessor* p, QuendalEditor* e)
    : processor (p), editor (e), lookAndFeel (lf)
{
    dragLabel.setText ("Continuous Drag", juce::dontSendNotification);
    sensitivityLabel.setText ("Drag Sensitivity", juce::dontSendNotification);
    mouseLabel.setText ("Mouse Configuration", juce::dontSendNotification);
    description.setText ("By default, left click drags continuously while right click steps to snap values. "
                         "Enable swap to invert this.",
                         juce::dontSendNotification);
    description.setJustificationType (juce::Justification::topLeft);

    // One group makes the two modes exclude each other. JUCE looks for group members among the
    // children of the same parent, so id 1 does not reach buttons in another section's body.
    velocityButton.setRadioGroupId (1);
    linearButton.setRadioGroupId (1);
    velocityButton.setTooltip ("Velocity: Control movement depends on mouse speed.");
    linearButton.setTooltip ("Linear: Control movement proportional to mouse movement.");

    sensitivitySlider.setSliderStyle (juce::Slider::LinearBarVertical);
    sensitivitySlider.setRange (1.0, 200.0, 1.0);
    sensitivitySlider.setTextValueSuffix ("%");
    sensitivitySlider.setDoubleClickReturnValue (true, 100.0);
    sensitivitySlider.setTooltip ("Linear mode mouse sensitivity.");

    swapButton.setClickingTogglesState (true);

    for (juce::Component* c : std::initializer_list<juce::Component*> { &dragLabel, &velocityButton, &linearButton,
                                                                        &sensitivityLabel, &sensitivitySlider, &mouseLabel,
                                                                        &description, &swapButton })
    {
        // The widgets do not own the look-and-feel, so the destructor passes this body to
        // detachLookAndFeels while they still exist.
        c->setLookAndFeel (lookAndFeel);
        addAndMakeVisible (c);
    }
    for (auto* l : { &dragLabel, &sensitivityLabel, &mouseLabel, &description })
        l->setBorderSize ({ 0, 0, 0, 0 });

    if (processor != nullptr)
    {
        auto& global = processor->m_global_params;
        const int mode = global[GlobalParamList::sliderMode]->getValueInt();
        // Mode 0 is velocity and 1 is linear; with another stored number both buttons stay off.
        // The slider limits what it shows to its range: a stored 250 appears as 200, while the
        // parameter keeps 250 until the slider is moved.
        velocityButton.setToggleState (mode == 0, juce::dontSendNotification);
        linearButton.setToggleState (mode == 1, juce::dontSendNotification);
        sensitivitySlider.setValue (global[GlobalParamList::mouseSensitivity]->getValueInt(), juce::dontSendNotification);
        juce::String swap;
        // The call has to stand before the comparison, because it fills swap. A missing entry, or
        // a value other than "1", leaves the swap off.
        swapButton.setToggleState (processor->m_dado_param_manager.getConfigValue ("sliderIncrement", "mode", swap)
                                       && swap == "1",
                                   juce::dontSendNotification);
    }

    velocityButton.onClick = [this] { modeClicked(); };
    linearButton.onClick = [this] { modeClicked(); };
    sensitivitySlider.onValueChange = [this] { sensitivityChanged(); };
    swapButton.onClick = [this] { swapClicked(); };
}

KV_SlidersSectionBody::~KV_SlidersSectionBody() { detachLookAndFeels (*this); }

// Uses editor and processor without testing them, so the handlers check both before calling. The
// caller must also have stored mode and sensitivity in this processor's parameters already, since
// only the parameters of other instances are written here.
void KV_SlidersSectionBody::applySliderMode (int mode, int sensitivity, int swap)
{
    editor->updateSliderMode (mode, sensitivity, swap);

    // The settings are the user's, not this instance's: every open editor
    // takes them now rather than at its next look at the settings file.
    const juce::ScopedLock sl (QuendalEditor::m_valid_editors_lock);
    for (auto* other : QuendalEditor::m_valid_editors)
    {
        // This body's editor was updated above, before the lock was taken, and a null entry has
        // nothing to update.
        if (other == nullptr || other == editor)
            continue;
        auto& theirs = other->getQuendalProcessor().m_global_params;
        // An editor that shares this parameter object already sees the new values. A separate one
        // gets them written first, then applied: linear at 80% without swap stores 1 and 80 and
        // calls updateSliderMode (1, 80, 0). The swap travels only as an argument.
        if (&theirs != &processor->m_global_params)
        {
            setGlobal (theirs, GlobalParamList::sliderMode, mode);
            setGlobal (theirs, GlobalParamList::mouseSensitivity, sensitivity);
        }
        other->updateSliderMode (mode, sensitivity, swap);
    }
}

void KV_SlidersSectionBody::modeClicked()
{
    if (processor == nullptr || editor == nullptr)
        return;
    auto& global = processor->m_global_params;
    // Both buttons call this, so the mode is read from the state of linearButton and not from
    // which one was clicked. If neither is on, the result is 0, velocity.
    const int mode = linearButton.getToggleState() ? 1 : 0;
    setGlobal (global, GlobalParamList::sliderMode, mode);
    applySliderMode (mode, global[GlobalParamList::mouseSensitivity]->getValueInt(), swapButton.getToggleState() ? 1 : 0);
    global.saveConfig();
}

void KV_SlidersSectionBody::sensitivityChanged()
{
    if (processor == nullptr || editor == nullptr)
        return;
    auto& global = processor->m_global_params;
    // The slider moves in steps of 1 from 1 to 200, so the cast drops no fraction.
    const int value = static_cast<int> (sensitivitySlider.getValue());
    setGlobal (global, GlobalParamList::mouseSensitivity, value);
    applySliderMode (global[GlobalParamList::sliderMode]->getValueInt(), value, swapButton.getToggleState() ? 1 : 0);
    global.saveConfig();
}

void KV_SlidersSectionBody::swapClicked()
{
    if (processor == nullptr || editor == nullptr)
        return;
    const bool on = swapButton.getToggleState();
    // The same section and key that the constructor reads, with the same "1" for on. No global
    // parameter changes here, so there is no saveConfig as in the other handlers.
    processor->m_dado_param_manager.setConfigValue ("sliderIncrement", "mode", on ? "1" : "0");
    auto& global = processor->m_global_params;
    applySliderMode (global[GlobalParamList::sliderMode]->getValueInt(),
                     global[GlobalParamList::mouseSensitivity]->getValueInt(), on ? 1 : 0);
}

void KV_SlidersSectionBody::setTheme (const KV_SettingsTheme& t)
{
    theme = t;
    // Font sizes are worked out from the scale at this moment, so after a scale change setTheme
    // has to run again, not just resized.
    const float s = lookAndFeel != nullptr ? lookAndFeel->scale : 1.0f;
    for (auto* l : { &dragLabel, &sensitivityLabel, &mouseLabel })
        kv_themeLabel (*l, theme, s);
    description.setColour (juce::Label::textColourId, theme.secondaryText);
    description.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    description.setFont (KV_Fonts::getRegular (12.0f * s));
    for (auto* b : { &velocityButton, &linearButton, &swapButton })
        kv_themeToggle (*b, theme);
    sensitivitySlider.setColour (juce::Slider::backgroundColourId, theme.raised);
    sensitivitySlider.setColour (juce::Slider::thumbColourId, theme.accent);
    sensitivitySlider.setColour (juce::Slider::trackColourId, theme.accent);
    sensitivitySlider.setColour (juce::Slider::textBoxTextColourId, theme.text);
    sensitivitySlider.setColour (juce::Slider::textBoxBackgroundColourId, theme.raised);
    sensitivitySlider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    // The value box is made by the look-and-feel: a new one takes the new font.
    sensitivitySlider.lookAndFeelChanged();
    repaint();
}

void KV_SlidersSectionBody::resized()
{
    const float s = lookAndFeel != nullptr ? lookAndFeel->scale : 1.0f;
    auto area = getLocalBounds();
    dragLabel.setBounds (takeTop (area, px (22, s)));
    takeTop (area, px (10, s));
    auto row = takeTop (area, px (22, s));
    // The widths are limited to what is left of the row. At scale 1 in a row 150 wide, Velocity
    // takes 100, the gap 4 and Linear the remaining 46. All rows and gaps together need a height
    // of 213 at that scale.
    velocityButton.setBounds (row.removeFromLeft (std::min (px (100, s), row.getWidth())));
    row.removeFromLeft (std::min (px (4, s), row.getWidth()));
    linearButton.setBounds (row.removeFromLeft (std::min (px (100, s), row.getWidth())));
    takeTop (area, px (10, s));
    sensitivityLabel.setBounds (takeTop (area, px (22, s)));
    takeTop (area, px (10, s) / 2);
    auto sliderRow = takeTop (area, px (24, s));
    sensitivitySlider.setBounds (sliderRow.removeFromLeft (std::min (px (80, s), sliderRow.getWidth())));
    takeTop (area, px (10, s));
    mouseLabel.setBounds (takeTop (area, px (22, s)));
    takeTop (area, px (10, s) / 2);
    description.setBounds (takeTop (area, px (34, s)));
    takeTop (area, px (10, s) / 2);
    swapButton.setBounds (takeTop (area, px (22, s)));
}
