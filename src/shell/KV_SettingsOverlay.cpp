#include "shell/KV_SettingsOverlay.h"

#include "editor/DestructiveQuestion.h"
#include "editor/QuendalEditor.h"
#include "gui/KV_Colours.h"
#include "lookandfeel/FontManager.h"
#include "params/DadoParamManager.h"
#include "params/ParamList.h"
#include "params/ParamManager.h"
#include "processor/ProductInfo.h"
#include "processor/QuendalProcessor.h"
#include "shell/KV_DialogWindow.h"

#include <BinaryData.h>

#include <algorithm>
#include <cmath>
#include <sstream>

// The build's web addresses (https only; empty: the link shows no button).
#ifndef SORVANE_MANUAL_URL
 #define SORVANE_MANUAL_URL ""
#endif
#ifndef SORVANE_VIDEO_URL
 #define SORVANE_VIDEO_URL ""
#endif
#ifndef SORVANE_BUG_REPORT_URL
 #define SORVANE_BUG_REPORT_URL ""
#endif
#ifndef SORVANE_STORE_URL
 #define SORVANE_STORE_URL ""
#endif
#ifndef SORVANE_SOCIAL_URL
 #define SORVANE_SOCIAL_URL ""
#endif

namespace
{
// A design length in pixels at scale s, truncated.
int px (float designLength, float s) { return static_cast<int> (designLength * s); }

// Cuts a slice of height h from the top of `area` (never more than is left).
juce::Rectangle<int> takeTop (juce::Rectangle<int>& area, int h) { return area.removeFromTop (std::min (h, area.getHeight())); }

void setGlobal (GlobalParamList& list, int index, double logical)
{
    if (auto* p = list[index])
        p->setNormalizedValue (p->logicalToNormalized (logical), true, 0xffff);
}

juce::String iconText (int glyph) { return juce::String::charToString (static_cast<juce::juce_wchar> (glyph)); }

// A share mark rather than any social network's own logo.
constexpr int shareGlyph = 0xf1e0;

void setUpStaticText (KV_StaticTextEditor& t)
{
    t.setMultiLine (true, true);
    t.setReadOnly (true);
    t.setScrollbarsShown (false);
    t.setCaretVisible (false);
    t.setBorder ({ 0, 0, 0, 0 });
    t.setIndents (0, 0);
}

// Every child back to the default look before the children go.
void detachLookAndFeels (juce::Component& c)
{
    for (auto* child : c.getChildren())
        child->setLookAndFeel (nullptr);
}
} // namespace

//==============================================================================
KV_SettingsTheme::KV_SettingsTheme()
    : background (KV::BG),
      raised (KV::BG.brighter (0.08f)),
      text (0xffffffff),
      secondaryText (0xffbbbabb),
      accent (0xffffcc00),
      outline (0xff404040)
{
}

KV_SettingsTheme KV_SettingsTheme::fromProduct (juce::Colour background, juce::Colour accent)
{
    KV_SettingsTheme t;
    t.background = background;
    t.raised = background.brighter (0.1f);
    t.accent = accent;
    return t;
}

//==============================================================================
namespace
{
juce::Typeface::Ptr regularFace()
{
    static const juce::Typeface::Ptr face = juce::Typeface::createSystemTypefaceFor (
        BinaryData::opensansregularwebfont_ttf, static_cast<size_t> (BinaryData::opensansregularwebfont_ttfSize));
    return face;
}

juce::Typeface::Ptr boldFace()
{
    static const juce::Typeface::Ptr face = juce::Typeface::createSystemTypefaceFor (
        BinaryData::opensanssemiboldwebfont_ttf, static_cast<size_t> (BinaryData::opensanssemiboldwebfont_ttfSize));
    return face;
}
} // namespace

juce::Font KV_Fonts::getRegular (float height) { return juce::Font (regularFace()).withHeight (height); }
juce::Font KV_Fonts::getBold (float height) { return juce::Font (boldFace()).withHeight (height); }

//==============================================================================
KV_SettingsLF::KV_SettingsLF() = default;
KV_SettingsLF::~KV_SettingsLF() = default;

bool KV_SettingsLF::isIconText (const juce::String& text) { return text.isNotEmpty() && text[0] > 0xefff; }

void KV_SettingsLF::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                   bool vertical, int thumbStart, int thumbSize, bool, bool)
{
    g.setColour (theme.accent.withAlpha (0.6f));
    const auto thumb = vertical ? juce::Rectangle<int> (x + 1, thumbStart + 1, std::max (0, width - 2), std::max (0, thumbSize - 2))
                                : juce::Rectangle<int> (thumbStart + 1, y + 1, std::max (0, thumbSize - 2), std::max (0, height - 2));
    g.fillRoundedRectangle (thumb.toFloat(), 2.0f * scale);
}

void KV_SettingsLF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                          bool highlighted, bool)
{
    const float t = 1.5f * scale;
    const auto frame = button.getLocalBounds().toFloat().reduced (t);
    const bool on = button.getToggleState();
    juce::Colour outline;
    if (! button.isEnabled())
        outline = theme.secondaryText.withAlpha (0.35f);
    else if (highlighted || on)
    {
        outline = theme.accent;
        if (on)
        {
            g.setColour (theme.accent.withAlpha (0.15f));
            g.fillRoundedRectangle (frame, 3.0f * scale);
        }
    }
    else
        outline = theme.secondaryText;
    g.setColour (outline);
    g.drawRoundedRectangle (frame, 3.0f * scale, t);
}

juce::Font KV_SettingsLF::getTextButtonFont (juce::TextButton&, int) { return KV_Fonts::getRegular (14.0f * scale); }

void KV_SettingsLF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool)
{
    if (! button.isEnabled())
        g.setColour (theme.secondaryText.withAlpha (0.4f));
    else if (highlighted || button.getToggleState())
        g.setColour (theme.accent);
    else
        g.setColour (theme.text);

    const auto text = button.getButtonText();
    const auto area = button.getLocalBounds();
    if (isIconText (text))
    {
        const float size = std::min (16.0f * scale, 0.6f * static_cast<float> (area.getHeight()));
        FontAwesomeIcons::drawIcon (g, text[0], size, area.toFloat());
        return;
    }
    g.setFont (KV_Fonts::getRegular (14.0f * scale));
    g.drawText (text, area, juce::Justification::centred, false);
}

void KV_SettingsLF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const float t = 1.5f * scale;
    const bool on = button.getToggleState();
    const bool lit = highlighted || on;
    const auto bounds = button.getLocalBounds();
    const int h = bounds.getHeight();
    const auto frameColour = lit ? theme.accent : theme.secondaryText;
    int textX = 0;

    if (button.getProperties()["kv_style"].toString() == "radio_circle")
    {
        const float d = 14.0f * scale;
        const juce::Rectangle<float> circle (t, static_cast<float> (h / 2) - d / 2.0f, d, d);
        g.setColour (frameColour);
        g.drawEllipse (circle, t);
        if (on)
        {
            g.setColour (theme.accent);
            g.fillEllipse (circle.reduced (d / 4.0f));
        }
        textX = static_cast<int> (d) + px (8.0f, scale);
    }
    else if (button.getRadioGroupId() != 0)
    {
        const auto frame = bounds.toFloat().reduced (t);
        if (on)
        {
            g.setColour (theme.accent.withAlpha (0.15f));
            g.fillRoundedRectangle (frame, 3.0f * scale);
        }
        g.setColour (frameColour);
        g.drawRoundedRectangle (frame, 3.0f * scale, t);
        g.setColour (theme.text);
        g.setFont (KV_Fonts::getRegular (14.0f * scale));
        g.drawText (button.getButtonText(), bounds, juce::Justification::centred, false);
        return;
    }
    else
    {
        const int d = px (14.0f, scale);
        const juce::Rectangle<float> box (t, static_cast<float> (h / 2 - d / 2), static_cast<float> (d), static_cast<float> (d));
        g.setColour (frameColour);
        g.drawRoundedRectangle (box, 2.0f * scale, t);
        if (on)
        {
            g.setColour (theme.accent);
            g.fillRoundedRectangle (box.reduced (2.0f * scale), 1.0f * scale);
        }
        textX = d + px (8.0f, scale);
    }

    g.setColour (theme.text);
    g.setFont (KV_Fonts::getRegular (14.0f * scale));
    g.drawText (button.getButtonText(), juce::Rectangle<int> (textX, 0, std::max (0, bounds.getWidth() - textX), h),
                juce::Justification::centredLeft, false);
}

juce::Font KV_SettingsLF::getLabelFont (juce::Label& label) { return label.getFont(); }

void KV_SettingsLF::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                                      juce::Slider::SliderStyle, juce::Slider&)
{
    const float t = 1.5f * scale;
    const juce::Rectangle<float> frame (static_cast<float> (x) + t, static_cast<float> (y) + t,
                                        std::max (0.0f, static_cast<float> (width) - 2.0f * t),
                                        std::max (0.0f, static_cast<float> (height) - 2.0f * t));
    g.setColour (theme.secondaryText);
    g.drawRoundedRectangle (frame, 3.0f * scale, t);
}

juce::Label* KV_SettingsLF::createSliderTextBox (juce::Slider&)
{
    auto* label = new KV_CenteredSliderLabel();
    label->setJustificationType (juce::Justification::centred);
    label->setKeyboardType (juce::TextInputTarget::decimalKeyboard);
    label->setFont (KV_Fonts::getRegular (14.0f * scale));
    label->setColour (juce::Label::textColourId, theme.text);
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::textWhenEditingColourId, theme.text);
    label->setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineWhenEditingColourId, theme.accent);
    label->setColour (juce::TextEditor::textColourId, theme.text);
    label->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::TextEditor::highlightColourId, theme.accent.withAlpha (0.3f));
    label->setColour (juce::TextEditor::highlightedTextColourId, theme.text);
    return label;
}

void KV_CenteredSliderLabel::editorShown (juce::TextEditor* editor)
{
    if (editor != nullptr)
        editor->setJustification (juce::Justification::centred);
}

KV_StaticTextEditor::KV_StaticTextEditor() : juce::TextEditor ({}, 0)
{
    setReadOnly (true);
    setCaretVisible (false);
    setSelectAllWhenFocused (false);
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

//==============================================================================
juce::AttributedString KV_InstructionsText::format (const juce::String& text, const juce::Font& body,
                                                    const juce::Font& bold, const juce::Font& heading, juce::Colour colour)
{
    juce::AttributedString s;
    s.setWordWrap (juce::AttributedString::byWord);
    s.setJustification (juce::Justification::topLeft);

    juce::StringArray lines;
    lines.addLines (text);
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto& line = lines[i];
        if (line.startsWith ("### "))
            s.append (line.substring (4), heading, colour);
        else
        {
            int pos = 0;
            for (;;)
            {
                const int open = line.indexOf (pos, "**");
                if (open < 0)
                {
                    if (pos < line.length())
                        s.append (line.substring (pos), body, colour);
                    break;
                }
                if (open > pos)
                    s.append (line.substring (pos, open), body, colour);
                const int close = line.indexOf (open + 2, "**");
                if (close < 0)
                {
                    s.append (line.substring (open), body, colour);
                    break;
                }
                if (close > open + 2)
                    s.append (line.substring (open + 2, close), bold, colour);
                pos = close + 2;
            }
        }
        if (i < lines.size() - 1)
            s.append ("\n", body, colour);
    }
    return s;
}

float KV_InstructionsText::layoutHeight (float width) const
{
    if (text.isEmpty() || width <= 0.0f)
        return 0.0f;
    juce::TextLayout layout;
    layout.createLayout (format (text, bodyFont, boldFont, headingFont, textColour), width);
    return layout.getHeight();
}

void KV_InstructionsText::paint (juce::Graphics& g)
{
    if (text.isEmpty())
        return;
    juce::TextLayout layout;
    layout.createLayout (format (text, bodyFont, boldFont, headingFont, textColour), static_cast<float> (getWidth()));
    layout.draw (g, getLocalBounds().toFloat());
}

//==============================================================================
void kv_themeLabel (juce::Label& label, const KV_SettingsTheme& theme, float scale, bool)
{
    label.setColour (juce::Label::textColourId, theme.text);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label.setFont (KV_Fonts::getBold (15.0f * scale));
}

void kv_themeTextEditor (juce::TextEditor& editor, const KV_SettingsTheme& theme, float scale)
{
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::textColourId, theme.text);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::highlightColourId, theme.accent.withAlpha (0.3f));
    editor.setColour (juce::ScrollBar::thumbColourId, theme.accent.withAlpha (0.6f));
    editor.setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
    const auto font = KV_Fonts::getRegular (13.0f * scale);
    editor.setFont (font);
    editor.applyFontToAllText (font);
    editor.applyColourToAllText (theme.text);
}

void kv_themeTextButton (juce::TextButton& button, const KV_SettingsTheme& theme)
{
    button.setColour (juce::TextButton::buttonColourId, theme.raised);
    button.setColour (juce::TextButton::buttonOnColourId, theme.accent);
    button.setColour (juce::TextButton::textColourOnId, theme.text);
    button.setColour (juce::TextButton::textColourOffId, theme.text);
}

void kv_themeToggle (juce::ToggleButton& toggle, const KV_SettingsTheme& theme)
{
    toggle.setColour (juce::ToggleButton::textColourId, theme.text);
    toggle.setColour (juce::ToggleButton::tickColourId, theme.accent);
    toggle.setColour (juce::ToggleButton::tickDisabledColourId, theme.secondaryText);
}

void kv_enableHoverOnButtons (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
        {
            button->setRepaintsOnMouseActivity (true);
            button->setWantsKeyboardFocus (false);
            button->setMouseClickGrabsKeyboardFocus (false);
        }
}

//==============================================================================
namespace KV_SettingsText
{
juce::String processingReport (int latencySamples, double sampleRate)
{
    const double ms = sampleRate > 0.0 ? static_cast<double> (latencySamples) * 1000.0 / sampleRate : 0.0;
    // Three decimals, halves rounded up (in thousandths, so that a binary
    // representation just below a half does not round it down).
    const double thousandths = std::floor (ms * 1000.0 + 0.5 + 1e-7);
    const auto whole = static_cast<juce::int64> (thousandths);
    const auto msText = juce::String (whole / 1000) + "." + juce::String (std::abs (whole % 1000)).paddedLeft ('0', 3);

    std::ostringstream rate;
    rate << sampleRate; // general form, six significant digits: 44100, 48000, 96000
    return "Plugin Latency: " + juce::String (latencySamples) + " samples (" + msText + " ms)\n" + "I/O Sample-Rate: "
           + juce::String (rate.str()) + " Hz";
}

juce::String searchAge (std::int64_t e)
{
    const auto days = static_cast<int> (e / 86400000);
    const auto hours = static_cast<int> (e / 3600000);
    const auto minutes = static_cast<int> (e / 60000);
    const auto seconds = static_cast<int> (e / 1000);
    if (days > 0)
        return "Searched for updates " + juce::String (days) + " day(s) ago.";
    if (hours > 0)
        return "Searched for updates " + juce::String (hours) + " hour(s) ago.";
    if (minutes > 0)
        return "Searched for updates " + juce::String (minutes) + " minute(s) ago.";
    if (seconds < 1)
        return "Searched for updates just a moment ago.";
    return "Searched for updates " + juce::String (seconds) + " second(s) ago.";
}

namespace
{
// A stored time is a decimal count of milliseconds; anything else was never
// written by a check and counts as missing.
bool parseTime (const juce::String& text, std::int64_t& ms)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789") || t.length() > 18)
        return false;
    ms = t.getLargeIntValue();
    return true;
}
} // namespace

UpdateStatus storedUpdateStatus (const juce::String& storedVersion, const juce::String& storedTime,
                                 bool updateAvailable, std::int64_t nowMs)
{
    std::int64_t t = 0;
    if (storedVersion.isEmpty() || ! parseTime (storedTime, t))
        return { notSearchedYet, false };
    if (updateAvailable)
        return { "A product update is available!\nPlease download version " + storedVersion, true };
    return { "Product is up to date.\n" + searchAge (nowMs - t), false };
}

juce::String failedUpdateStatus (const juce::String& reason, const juce::String& storedTime, std::int64_t nowMs)
{
    auto text = "The update check failed: " + reason + ".";
    std::int64_t t = 0;
    if (parseTime (storedTime, t))
        text << "\nLast successful search: " << searchAge (nowMs - t).fromFirstOccurrenceOf ("updates ", false, false);
    return text;
}

juce::String formatWord (int wrapperType)
{
    switch (wrapperType)
    {
        case juce::AudioProcessor::wrapperType_VST: return " VST2";
        case juce::AudioProcessor::wrapperType_VST3: return " VST3";
        case juce::AudioProcessor::wrapperType_AudioUnit: return " AU";
        case juce::AudioProcessor::wrapperType_AAX: return " AAX";
        default: return {};
    }
}

juce::String buildDate() { return juce::String (__DATE__) + ", " + juce::String (__TIME__); }

juce::String aboutText (const juce::String& credits, int wrapperType)
{
    juce::String s;
    s << "**Beta " << "1" << "**\n\n";
    s << "**" << "Version: " << ProductInfo::version << "**\n";
    s << "**" << "Build date: " << buildDate() << "**\n";
    s << "**" << "Format:" << formatWord (wrapperType) << "**";
    // The notice keeps a line of its own also without credits.
    s << "\n\n";
    if (credits.isNotEmpty())
        s << credits << "\n\n";
    s << "Sorvane is a product of Kovalen Digital. All rights reserved.";
    return s;
}

juce::String credits()
{
    return "Designed by Kovalen Digital.\n"
           "Coded by Kovalen Digital on the Quendal plug-in framework.\n"
           "\n"
           "### Software Evaluation\n"
           "\n"
           "Thanks to everyone who tried the early builds and told us what to improve.";
}
} // namespace KV_SettingsText

//==============================================================================
namespace KV_SettingsLinks
{
juce::String manual() { return SORVANE_MANUAL_URL; }
juce::String video() { return SORVANE_VIDEO_URL; }
juce::String bugReport() { return SORVANE_BUG_REPORT_URL; }
juce::String store() { return SORVANE_STORE_URL; }
juce::String website() { return QuendalEditor::getProductPageAddress(); }
juce::String social() { return SORVANE_SOCIAL_URL; }

bool isUsable (const juce::String& address)
{
    if (address.trim().isEmpty())
        return false;
    const juce::URL url (address.trim());
    return url.isWellFormed() && url.getScheme().equalsIgnoreCase ("https") && url.getDomain().isNotEmpty();
}

bool open (const juce::String& address)
{
    if (! isUsable (address))
        return false;
    return juce::URL (address.trim()).launchInDefaultBrowser();
}
} // namespace KV_SettingsLinks

//==============================================================================
// The dialog frame

KV_SettingsOverlay::Item::~Item()
{
    // The callbacks may refer to the widget: they go first.
    onToggle = nullptr;
    rescale = nullptr;
    heightForWidth = nullptr;
}

juce::Component* KV_SettingsOverlay::Item::widget() const
{
    switch (kind)
    {
        case textKind: return textField.get();
        case toggleKind: return toggle.get();
        case customKind: return component.get();
        default: return nullptr;
    }
}

KV_SettingsOverlay::FrameColours KV_SettingsOverlay::FrameColours::fromProduct (juce::Colour background, juce::Colour accent)
{
    const auto menu = background.brighter (0.1f);
    return { menu, accent, menu.brighter (0.15f) };
}

KV_SettingsOverlay::KV_SettingsOverlay (DadoParamManager* manager) : paramManager (manager)
{
    content.owner = this;
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.getVerticalScrollBar().setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (viewport);
}

KV_SettingsOverlay::~KV_SettingsOverlay()
{
    onDialogEnded = nullptr;
    if (windowWatcher.watched != nullptr)
        windowWatcher.watched->removeComponentListener (&windowWatcher);
    sections.clear();
    viewport.getVerticalScrollBar().setLookAndFeel (nullptr);
}

juce::Point<int> KV_SettingsOverlay::dialogSize (float s) { return { px (460.0f, s), px (360.0f, s) }; }

juce::String& KV_SettingsOverlay::rememberedSection()
{
    static juce::String name;
    return name;
}

int KV_SettingsOverlay::addSection (const juce::String& name)
{
    sections.push_back ({ name, {}, {} });
    return static_cast<int> (sections.size()) - 1;
}

void KV_SettingsOverlay::addCustomComponent (int section, std::unique_ptr<juce::Component> component, int height,
                                             std::function<void (float)> rescale)
{
    if (section < 0 || section >= static_cast<int> (sections.size()) || component == nullptr)
        return;
    Item item;
    item.kind = Item::customKind;
    item.designHeight = static_cast<float> (height);
    item.height = height != 0 ? px (static_cast<float> (height), scale) : component->getHeight();
    item.component = std::move (component);
    item.rescale = std::move (rescale);
    content.addAndMakeVisible (*item.component);
    sections[static_cast<size_t> (section)].items.push_back (std::move (item));
}

void KV_SettingsOverlay::addToggle (int section, const juce::String& label, bool initial, const juce::String& configSection,
                                    const juce::String& configKey, std::function<void (bool)> onToggle)
{
    if (section < 0 || section >= static_cast<int> (sections.size()))
        return;

    const bool stored = paramManager != nullptr && configSection.isNotEmpty() && configKey.isNotEmpty();
    bool state = initial;
    if (stored)
    {
        juce::String value;
        if (paramManager->getConfigValue (configSection, configKey, value) && value.isNotEmpty())
            state = value == "1" || value == "yes" || value == "true";
    }

    Item item;
    item.kind = Item::toggleKind;
    item.label = label;
    item.designHeight = 28.0f;
    item.height = px (28.0f, scale);
    item.configSection = configSection;
    item.configKey = configKey;
    item.onToggle = std::move (onToggle);
    item.toggle = std::make_unique<juce::ToggleButton> (label);
    item.toggle->setToggleState (state, juce::dontSendNotification);

    auto* button = item.toggle.get();
    auto* manager = paramManager;
    auto callback = item.onToggle;
    button->onClick = [button, manager, configSection, configKey, callback]
    {
        const bool v = button->getToggleState();
        if (manager != nullptr && configSection.isNotEmpty() && configKey.isNotEmpty())
            manager->setConfigValue (configSection, configKey, v ? "1" : "0");
        if (callback)
            callback (v);
    };
    content.addAndMakeVisible (*button);
    sections[static_cast<size_t> (section)].items.push_back (std::move (item));
}

void KV_SettingsOverlay::addHeading (int section, const juce::String& text, int designHeight)
{
    if (section < 0 || section >= static_cast<int> (sections.size()))
        return;
    Item item;
    item.kind = Item::headingKind;
    item.text = text;
    item.designHeight = static_cast<float> (designHeight);
    item.height = px (static_cast<float> (designHeight), scale);
    sections[static_cast<size_t> (section)].items.push_back (std::move (item));
}

void KV_SettingsOverlay::addText (int section, const juce::String& text)
{
    if (section < 0 || section >= static_cast<int> (sections.size()))
        return;
    Item item;
    item.kind = Item::textKind;
    item.text = text;
    // Lines of about 60 characters, 16 units each.
    const int breaks = text.length() - text.removeCharacters ("\n").length();
    const int lines = 1 + breaks;
    const int wrapped = std::max (0, (text.length() - 60 * breaks) / 60);
    item.designHeight = static_cast<float> ((lines + wrapped) * 16 + 10);
    item.height = px (item.designHeight, scale);

    auto field = std::make_unique<KV_StaticTextEditor>();
    setUpStaticText (*field);
    field->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    field->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    field->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    field->setText (text, false);
    content.addAndMakeVisible (*field);
    item.textField = std::move (field);
    sections[static_cast<size_t> (section)].items.push_back (std::move (item));
}

int KV_SettingsOverlay::indexOfSection (const juce::String& name) const
{
    for (size_t i = 0; i < sections.size(); ++i)
        if (sections[i].name == name)
            return static_cast<int> (i);
    return -1;
}

void KV_SettingsOverlay::selectSection (int index)
{
    selectedSection = juce::jlimit (0, std::max (0, static_cast<int> (sections.size()) - 1), index);
    if (selectedSection < static_cast<int> (sections.size()))
        rememberedSection() = sections[static_cast<size_t> (selectedSection)].name;
    relayoutSection();
    repaint();
}

void KV_SettingsOverlay::relayoutSection()
{
    if (selectedSection < 0 || selectedSection >= static_cast<int> (sections.size()))
    {
        content.setBounds (0, 0, viewport.getWidth(), 100);
        return;
    }

    for (auto& section : sections)
        for (auto& item : section.items)
            if (auto* w = item.widget())
                w->setVisible (false);

    int y = px (8.0f, scale);
    const int x = px (20.0f, scale);
    const int cw = viewport.getWidth() - 16;
    const int rw = cw - 2 * x;
    for (auto& item : sections[static_cast<size_t> (selectedSection)].items)
    {
        if (item.heightForWidth)
            item.height = item.heightForWidth (rw);
        item.bounds = { x, y, rw, item.height };
        if (auto* w = item.widget())
        {
            w->setBounds (item.bounds);
            w->setVisible (true);
        }
        y += item.height + px (4.0f, scale);
    }
    content.setBounds (0, 0, cw, y + px (12.0f, scale));
}

void KV_SettingsOverlay::setScale (float s)
{
    scale = s;
    lookAndFeel.scale = s;
    for (auto& section : sections)
        for (auto& item : section.items)
        {
            if (item.rescale)
                item.rescale (s);
            else if (item.component != nullptr)
            {
                item.component->resized();
                item.component->repaint();
            }
            // Every item keeps its design height, so that a scale change
            // never cuts a section body off.
            if (item.designHeight > 0.0f)
                item.height = px (item.designHeight, s);
            else if (item.component != nullptr)
                item.height = item.component->getHeight();
        }
}

void KV_SettingsOverlay::resized()
{
    auto area = getLocalBounds();
    const int pad = px (12.0f, scale);
    area.removeFromTop (std::min (px (8.0f, scale), area.getHeight()));
    area.removeFromLeft (std::min (px (120.0f, scale), area.getWidth()));
    area.removeFromLeft (std::min (1, area.getWidth()));
    area.removeFromLeft (std::min (pad, area.getWidth()));
    area.removeFromRight (std::min (pad, area.getWidth()));
    area.removeFromTop (std::min (pad / 2, area.getHeight()));
    area.removeFromBottom (std::min (pad / 2, area.getHeight()));
    viewport.setBounds (area);
    layoutRows();
    relayoutSection();
}

void KV_SettingsOverlay::layoutRows()
{
    const int rowH = px (28.0f, scale);
    const int top = std::min (px (8.0f, scale), getHeight());
    const int listW = std::min (px (120.0f, scale), getWidth());
    int y = top, remaining = getHeight() - top;
    for (auto& section : sections)
    {
        const int h = std::max (0, std::min (remaining, rowH));
        section.rowBounds = { 0, y, listW, h };
        y += h;
        remaining -= h;
    }
}

void KV_SettingsOverlay::paint (juce::Graphics& g)
{
    if (! frameColours.has_value())
    {
        g.fillAll (juce::Colour (0xff202020));
        return;
    }
    const auto& colours = *frameColours;
    g.fillAll (colours.menuBackground);

    layoutRows();
    const int pad = px (12.0f, scale);
    g.setFont (KV_Fonts::getRegular (14.0f * lookAndFeel.scale));
    for (size_t j = 0; j < sections.size(); ++j)
    {
        const auto& section = sections[j];
        const auto row = section.rowBounds;
        juce::Colour textColour (KV::TEXT_LABEL);
        if (static_cast<int> (j) == selectedSection)
        {
            g.setColour (colours.accent);
            g.fillRect (row);
            textColour = colours.accent.getPerceivedBrightness() > 0.55f ? juce::Colours::black : juce::Colours::white;
        }
        else if (static_cast<int> (j) == hoveredSection)
        {
            g.setColour (colours.highlight);
            g.fillRect (row);
        }
        g.setColour (textColour);
        g.drawText (section.name, juce::Rectangle<int> (pad, row.getY(), std::max (0, row.getWidth() - 2 * pad), row.getHeight()),
                    juce::Justification::centredLeft, true);
    }

    const int top = std::min (px (8.0f, scale), getHeight());
    const int listW = std::min (px (120.0f, scale), getWidth());
    g.setColour (KV::FFT_LINES);
    g.drawVerticalLine (listW, static_cast<float> (top), static_cast<float> (getHeight()));
}

int KV_SettingsOverlay::rowAt (juce::Point<int> p) const
{
    for (size_t i = 0; i < sections.size(); ++i)
        if (sections[i].rowBounds.contains (p))
            return static_cast<int> (i);
    return -1;
}

void KV_SettingsOverlay::mouseMove (const juce::MouseEvent& e)
{
    const int row = rowAt (e.getPosition());
    if (row != hoveredSection)
    {
        hoveredSection = row;
        repaint();
    }
}

void KV_SettingsOverlay::mouseExit (const juce::MouseEvent&)
{
    if (hoveredSection != -1)
    {
        hoveredSection = -1;
        repaint();
    }
}

void KV_SettingsOverlay::mouseDown (const juce::MouseEvent& e)
{
    const int row = rowAt (e.getPosition());
    if (row >= 0)
        selectSection (row);
}

void KV_SettingsOverlay::ContentContainer::paint (juce::Graphics& g)
{
    if (owner == nullptr || ! owner->frameColours.has_value() || owner->selectedSection < 0
        || owner->selectedSection >= static_cast<int> (owner->sections.size()))
        return;
    g.setColour (KV::TEXT_LABEL);
    g.setFont (juce::Font (15.0f * (owner->scale > 0.0f ? owner->scale : 1.0f)).boldened());
    for (const auto& item : owner->sections[static_cast<size_t> (owner->selectedSection)].items)
        if (item.kind == Item::headingKind)
            g.drawText (item.text, item.bounds, juce::Justification::centredLeft, true);
}

KV_SettingsOverlay* KV_SettingsOverlay::of (KV_DialogWindow* window)
{
    return window != nullptr ? dynamic_cast<KV_SettingsOverlay*> (window->getContentComponent()) : nullptr;
}

void KV_SettingsOverlay::followEditorScale (KV_DialogWindow* window, float t)
{
    auto* overlay = of (window);
    if (overlay == nullptr)
        return;
    // The title bar first, so that the window fits the new content at once.
    window->lookAndFeel.scale = t;
    window->setTitleBarHeight (KV_DialogWindow::titleBarHeightFor (t));
    const auto size = dialogSize (t);
    overlay->setSize (size.x, size.y);
    overlay->setScale (t);
    overlay->resized();
    overlay->repaint();
    window->setSize (overlay->getWidth(), overlay->getHeight() + window->getTitleBarHeight());
}

void KV_SettingsOverlay::watchWindow (juce::Component* window)
{
    if (windowWatcher.watched != nullptr)
        windowWatcher.watched->removeComponentListener (&windowWatcher);
    windowWatcher.watched = window;
    if (window != nullptr)
        window->addComponentListener (&windowWatcher);
}

void KV_SettingsOverlay::endDialog()
{
    if (! onDialogEnded)
        return;
    auto ended = std::move (onDialogEnded);
    onDialogEnded = nullptr;
    ended();
}

void KV_SettingsOverlay::WindowWatcher::componentVisibilityChanged (juce::Component& c)
{
    if (&c == watched && ! c.isVisible())
        overlay.endDialog();
}

void KV_SettingsOverlay::WindowWatcher::componentBeingDeleted (juce::Component& c)
{
    if (&c == watched)
    {
        c.removeComponentListener (this);
        watched = nullptr;
    }
}

//==============================================================================
// Sliders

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
        c->setLookAndFeel (lookAndFeel);
        addAndMakeVisible (c);
    }
    for (auto* l : { &dragLabel, &sensitivityLabel, &mouseLabel, &description })
        l->setBorderSize ({ 0, 0, 0, 0 });

    if (processor != nullptr)
    {
        auto& global = processor->m_global_params;
        const int mode = global[GlobalParamList::sliderMode]->getValueInt();
        velocityButton.setToggleState (mode == 0, juce::dontSendNotification);
        linearButton.setToggleState (mode == 1, juce::dontSendNotification);
        sensitivitySlider.setValue (global[GlobalParamList::mouseSensitivity]->getValueInt(), juce::dontSendNotification);
        juce::String swap;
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

void KV_SlidersSectionBody::applySliderMode (int mode, int sensitivity, int swap)
{
    editor->updateSliderMode (mode, sensitivity, swap);

    // The settings are the user's, not this instance's: every open editor
    // takes them now rather than at its next look at the settings file.
    const juce::ScopedLock sl (QuendalEditor::m_valid_editors_lock);
    for (auto* other : QuendalEditor::m_valid_editors)
    {
        if (other == nullptr || other == editor)
            continue;
        auto& theirs = other->getQuendalProcessor().m_global_params;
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
    processor->m_dado_param_manager.setConfigValue ("sliderIncrement", "mode", on ? "1" : "0");
    auto& global = processor->m_global_params;
    applySliderMode (global[GlobalParamList::sliderMode]->getValueInt(),
                     global[GlobalParamList::mouseSensitivity]->getValueInt(), on ? 1 : 0);
}

void KV_SlidersSectionBody::setTheme (const KV_SettingsTheme& t)
{
    theme = t;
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

//==============================================================================
// Drawing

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

//==============================================================================
// Processing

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
    takeTop (area, px (8, s) / 2);
    report.setBounds (takeTop (area, px (36, s)));
}

//==============================================================================
// Local data

KV_LocalDataSectionBody::KV_LocalDataSectionBody (KV_SettingsLF* lf, DadoParamManager* manager) : lookAndFeel (lf)
{
    const juce::String maker = ParamManager::DEFAULT_DIRECTORY;
    environment.texts = LocalData::Texts::productShell (juce::SystemStats::getFullUserName());
    environment.manager = manager;

    titleLabel.setText ("Local Data Management", juce::dontSendNotification);
    exportLabel.setText ("Local Data Export", juce::dontSendNotification);
    importLabel.setText ("Local Data Import", juce::dontSendNotification);
    for (auto* l : { &titleLabel, &exportLabel, &importLabel })
        l->setBorderSize ({ 0, 0, 0, 0 });

    infoText.text = "Your preferences and presets are kept on this computer as configuration files. The local data "
                    "manager lets you browse, export and import them.\n\n"
                    "**Important:** these operations affect **all** "
                    + maker + " plug-ins, not only " + ProductInfo::name;
    infoText.bodyFont = juce::Font (13.0f);
    infoText.boldFont = juce::Font (13.0f, juce::Font::bold);
    infoText.headingFont = juce::Font (15.0f, juce::Font::bold);
    infoText.textColour = juce::Colours::white;

    deleteButton.setButtonText (iconText (FontAwesomeIcons::trash));
    deleteButton.setTooltip ("Deletes the local data of all " + maker + " plug-ins: your preferences and presets.");
    showButton.setButtonText (iconText (FontAwesomeIcons::folderOpen));
    showButton.setTooltip ("View the local data folder in the file manager.");

    setUpStaticText (exportText);
    exportText.setText ("Creates a zip file of your " + maker + " local data: your preferences and presets.", false);
    setUpStaticText (importText);
    importText.setText ("Imports a zipped local data package. This operation overwrites any previously present local data.",
                        false);

    for (juce::Component* c : std::initializer_list<juce::Component*> { &titleLabel, &infoText, &deleteButton, &showButton,
                                                                        &exportLabel, &exportText, &exportButton,
                                                                        &importLabel, &importText, &importButton })
    {
        if (c != &infoText)
            c->setLookAndFeel (lookAndFeel);
        addAndMakeVisible (c);
    }

    deleteButton.onClick = [this] { clearLocalData(); };
    showButton.onClick = [this] { showLocalData(); };
    exportButton.onClick = [this] { exportZip(); };
    importButton.onClick = [this] { importZip(); };

    juce::Component::SafePointer<KV_LocalDataSectionBody> safe (this);
    chooseFile = [safe] (const LocalData::ChooserRequest& request, std::function<void (const juce::File&)> done)
    {
        auto* body = safe.getComponent();
        if (body == nullptr)
            return;
        using Browser = juce::FileBrowserComponent;
        const int flags = request.forSaving ? (Browser::saveMode | Browser::canSelectFiles | Browser::warnAboutOverwriting)
                                            : (Browser::openMode | Browser::canSelectFiles);
        // Owned by the section: closing the dialog closes a chooser still open.
        body->chooser = std::make_unique<juce::FileChooser> (request.title, request.start, request.pattern, true);
        body->chooser->launchAsync (flags, [safe, done] (const juce::FileChooser& fc)
        {
            if (safe != nullptr)
                done (fc.getResult());
        });
    };
    // The questions and messages stand on their own: a "Yes" given after the
    // dialog went is still the user's answer, and its outcome is still told.
    ask = [safe] (const LocalData::Question& q, std::function<void (bool)> answer)
    {
        // Drawn with the dialog's look (JUCE's default one is process-wide).
        DestructiveQuestion::show (q, safe.getComponent(), std::move (answer));
    };
    tell = [safe] (const LocalData::Outcome& outcome)
    {
        const auto options = juce::MessageBoxOptions()
                                 .withIconType (outcome.succeeded() ? juce::MessageBoxIconType::InfoIcon
                                                                    : juce::MessageBoxIconType::WarningIcon)
                                 .withTitle (outcome.title)
                                 .withMessage (outcome.message)
                                 .withButton ("OK")
                                 .withAssociatedComponent (safe.getComponent());
        juce::AlertWindow::showAsync (options, nullptr);
    };
}

KV_LocalDataSectionBody::~KV_LocalDataSectionBody()
{
    chooser.reset();
    detachLookAndFeels (*this);
}

LocalData::Prompts KV_LocalDataSectionBody::prompts()
{
    juce::Component::SafePointer<KV_LocalDataSectionBody> safe (this);
    LocalData::Prompts p;
    p.chooseFile = [safe] (const LocalData::ChooserRequest& request, std::function<void (const juce::File&)> done)
    {
        if (auto* body = safe.getComponent(); body != nullptr && body->chooseFile)
            body->chooseFile (request, std::move (done));
    };
    p.ask = ask;
    p.tell = tell;
    return p;
}

void KV_LocalDataSectionBody::clearLocalData() { LocalData::runDelete (environment, prompts()); }
void KV_LocalDataSectionBody::exportZip() { LocalData::runExport (environment, prompts()); }
void KV_LocalDataSectionBody::importZip() { LocalData::runImport (environment, prompts()); }

void KV_LocalDataSectionBody::showLocalData()
{
    const auto outcome = LocalData::revealLocalData (environment);
    if (outcome.status == LocalData::Status::openFailed && tell)
        tell (outcome);
}

void KV_LocalDataSectionBody::setTheme (const KV_SettingsTheme& t)
{
    theme = t;
    const float s = lookAndFeel != nullptr ? lookAndFeel->scale : 1.0f;
    for (auto* l : { &titleLabel, &exportLabel, &importLabel })
        kv_themeLabel (*l, theme, s);
    infoText.bodyFont = KV_Fonts::getRegular (13.0f * s);
    infoText.boldFont = KV_Fonts::getBold (13.0f * s);
    infoText.textColour = theme.text;
    infoText.repaint();
    kv_themeTextEditor (exportText, theme, s);
    kv_themeTextEditor (importText, theme, s);
    for (auto* b : { &exportButton, &importButton, &deleteButton, &showButton })
        kv_themeTextButton (*b, theme);
    repaint();
}

void KV_LocalDataSectionBody::resized()
{
    const float s = lookAndFeel != nullptr ? lookAndFeel->scale : 1.0f;
    const int g = px (8, s), r = g / 2;
    auto area = getLocalBounds();

    auto title = takeTop (area, px (22, s));
    showButton.setBounds (title.removeFromRight (std::min (px (28, s), title.getWidth())));
    title.removeFromRight (std::min (2, title.getWidth()));
    deleteButton.setBounds (title.removeFromRight (std::min (px (28, s), title.getWidth())));
    title.removeFromRight (std::min (g, title.getWidth()));
    titleLabel.setBounds (title);

    takeTop (area, r);
    infoText.setBounds (takeTop (area, px (96, s)));
    takeTop (area, g);
    exportLabel.setBounds (takeTop (area, px (22, s)));
    takeTop (area, r);
    exportText.setBounds (takeTop (area, px (30, s)));
    takeTop (area, r);
    exportButton.setBounds (takeTop (area, px (22, s)));
    takeTop (area, g);
    importLabel.setBounds (takeTop (area, px (22, s)));
    takeTop (area, r);
    importText.setBounds (takeTop (area, px (30, s)));
    takeTop (area, r);
    importButton.setBounds (takeTop (area, px (22, s)));
}

//==============================================================================
// Updates

KV_UpdatesSectionBody::KV_UpdatesSectionBody (KV_SettingsLF* lf, QuendalEditor* e, QuendalAudioProcessor* p)
    : editor (e), processor (p), lookAndFeel (lf)
{
    heading.setText ("Product Updates", juce::dontSendNotification);
    autoHeading.setText ("Automatic Lookups", juce::dontSendNotification);
    for (auto* l : { &heading, &autoHeading })
        l->setBorderSize ({ 0, 0, 0, 0 });
    setUpStaticText (status);
    downloadButton.setEnabled (false);

    for (juce::Component* c : std::initializer_list<juce::Component*> { &heading, &status, &checkButton, &autoHeading,
                                                                        &dailyToggle })
    {
        c->setLookAndFeel (lookAndFeel);
        addAndMakeVisible (c);
    }
    downloadButton.setLookAndFeel (lookAndFeel);
    addChildComponent (downloadButton);
    downloadButton.setVisible (KV_SettingsLinks::isUsable (KV_SettingsLinks::website()));

    if (processor != nullptr)
        dailyToggle.setToggleState (processor->m_global_params[GlobalParamList::checkForUpdate]->getValueBool(),
                                    juce::dontSendNotification);

    checkButton.onClick = [this] { checkClicked(); };
    downloadButton.onClick = [this] { downloadClicked(); };
    dailyToggle.onClick = [this] { dailyToggled(); };

    if (editor != nullptr)
        editor->versionFetcher.addListener (this);

    refreshUpdateText();
}

KV_UpdatesSectionBody::~KV_UpdatesSectionBody()
{
    stopTimer();
    // The fetcher calls its listeners with the message thread held, so no
    // answer can be on its way into this body while it leaves.
    if (editor != nullptr)
        editor->versionFetcher.removeListener (this);
    detachLookAndFeels (*this);
}

void KV_UpdatesSectionBody::setStatusText (const juce::String& text)
{
    status.setText (text, false);
    const float s = lookAndFeel != nullptr ? lookAndFeel->scale : 1.0f;
    status.applyFontToAllText (KV_Fonts::getRegular (13.0f * s));
}

void KV_UpdatesSectionBody::refreshUpdateText()
{
    if (editor == nullptr || processor == nullptr)
        return;
    if (! QuendalEditor::hasVersionCheck())
    {
        // Nothing to ask: the build has no version endpoint.
        setStatusText (KV_SettingsText::noUpdateCheck);
        checkButton.setEnabled (false);
        downloadButton.setEnabled (false);
        dailyToggle.setEnabled (false);
        return;
    }
    juce::String version, time;
    auto& manager = processor->m_dado_param_manager;
    manager.getConfigValue ("last_update_check", "version", {}, version);
    manager.getConfigValue ("last_update_check", "time", {}, time);
    const auto result = KV_SettingsText::storedUpdateStatus (version, time, editor->updateAvailable,
                                                             juce::Time::currentTimeMillis());
    setStatusText (result.text);
    downloadButton.setEnabled (result.downloadEnabled);
}

void KV_UpdatesSectionBody::checkClicked()
{
    if (editor == nullptr)
        return;
    if (! QuendalEditor::hasVersionCheck())
    {
        refreshUpdateText();
        return;
    }
    waiting = true;
    setStatusText (KV_SettingsText::searching);
    downloadButton.setEnabled (false);
    checkButton.setEnabled (false);
    editor->checkProductUpdateExists (true);
    startTimer (watchIntervalMs);
}

void KV_UpdatesSectionBody::timerCallback()
{
    if (editor == nullptr || ! waiting)
    {
        stopTimer();
        return;
    }
    // A request that ended tells its listeners before its thread ends, so a
    // fetcher that is no longer running without having answered never will.
    if (! editor->versionFetcher.isThreadRunning())
        showFailure ("no request could be made");
}

void KV_UpdatesSectionBody::finishWaiting()
{
    waiting = false;
    stopTimer();
    checkButton.setEnabled (true);
}

void KV_UpdatesSectionBody::showFailure (const juce::String& reason)
{
    finishWaiting();
    juce::String time;
    if (processor != nullptr)
        processor->m_dado_param_manager.getConfigValue ("last_update_check", "time", {}, time);
    setStatusText (KV_SettingsText::failedUpdateStatus (reason, time, juce::Time::currentTimeMillis()));
    downloadButton.setEnabled (false);
}

void KV_UpdatesSectionBody::asyncUrlResult (AsyncUrl* source, const juce::String& body)
{
    if (editor == nullptr || source != &editor->versionFetcher)
        return;
    // The editor heard the answer first (it joined the fetcher first) and has
    // stored what it means.
    juce::String version;
    switch (VersionCheck::classifyReply (body, version))
    {
        case VersionCheck::Reply::version:
            finishWaiting();
            refreshUpdateText();
            return;
        case VersionCheck::Reply::unknownProduct:
            if (waiting)
                showFailure ("the update server knows no version of " + juce::String (ProductInfo::name));
            return;
        case VersionCheck::Reply::invalid:
            if (waiting)
                showFailure ("the update server's reply was not a version number");
            return;
    }
}

void KV_UpdatesSectionBody::asyncUrlFault (AsyncUrl* source, const juce::String& statusText)
{
    if (editor == nullptr || source != &editor->versionFetcher || ! waiting)
        return;
    const int code = statusText.getIntValue();
    showFailure (code > 0 ? "the update server answered with HTTP status " + juce::String (code)
                          : juce::String ("the update server could not be reached"));
}

void KV_UpdatesSectionBody::downloadClicked() { KV_SettingsLinks::open (KV_SettingsLinks::website()); }

void KV_UpdatesSectionBody::dailyToggled()
{
    if (processor == nullptr)
        return;
    auto& global = processor->m_global_params;
    setGlobal (global, GlobalParamList::checkForUpdate, dailyToggle.getToggleState() ? 1.0 : 0.0);
    // Saved at once: a choice kept only in memory would be lost with the session.
    global.saveConfig();
}

void KV_UpdatesSectionBody::setTheme (const KV_SettingsTheme& t)
{
    theme = t;
    const float s = lookAndFeel != nullptr ? lookAndFeel->scale : 1.0f;
    kv_themeLabel (heading, theme, s);
    kv_themeLabel (autoHeading, theme, s);
    kv_themeTextEditor (status, theme, s);
    kv_themeTextButton (checkButton, theme);
    kv_themeTextButton (downloadButton, theme);
    kv_themeToggle (dailyToggle, theme);
    repaint();
}

void KV_UpdatesSectionBody::resized()
{
    const float s = lookAndFeel != nullptr ? lookAndFeel->scale : 1.0f;
    auto area = getLocalBounds();
    heading.setBounds (takeTop (area, px (22, s)));
    takeTop (area, px (8, s));
    status.setBounds (takeTop (area, px (40, s)));
    takeTop (area, px (8, s));
    checkButton.setBounds (takeTop (area, px (22, s)));
    if (downloadButton.isVisible())
    {
        takeTop (area, px (8, s) / 2);
        downloadButton.setBounds (takeTop (area, px (22, s)));
    }
    takeTop (area, px (8, s));
    autoHeading.setBounds (takeTop (area, px (22, s)));
    takeTop (area, px (8, s) / 2);
    dailyToggle.setBounds (takeTop (area, px (22, s)));
}

//==============================================================================
// Help

KV_HelpSectionBody::KV_HelpSectionBody (KV_SettingsLF* lf, const juce::String& manual, const juce::String& video,
                                        const juce::String& bugReport, const juce::String& store)
    : lookAndFeel (lf), addresses { manual, video, bugReport, store }
{
    heading.setText ("Documentation and Support", juce::dontSendNotification);
    heading.setBorderSize ({ 0, 0, 0, 0 });
    heading.setLookAndFeel (lookAndFeel);
    addAndMakeVisible (heading);

    for (int i = 0; i < 4; ++i)
    {
        auto& b = buttons[i];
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
        if (! b.isVisible())
            continue;
        b.setBounds (takeTop (area, px (22, s)));
        takeTop (area, px (6, s));
    }
    noLinksNote.setBounds (takeTop (area, px (34, s)));
}

//==============================================================================
// About

KV_AboutSectionBody::KV_AboutSectionBody (KV_SettingsLF* lf, const juce::String& name, const void* logoData, int logoSize,
                                          const juce::String& website, const juce::String& social,
                                          const juce::String& creditsText, juce::AudioProcessor::WrapperType type)
    : wrapperType (static_cast<int> (type)), lookAndFeel (lf), websiteAddress (website), socialAddress (social)
{
    if (logoData != nullptr && logoSize > 0)
        logo = juce::Drawable::createFromImageData (logoData, static_cast<size_t> (logoSize));

    nameLabel.setText (name, juce::dontSendNotification);
    nameLabel.setBorderSize ({ 0, 0, 0, 0 });
    nameLabel.setLookAndFeel (lookAndFeel);
    addAndMakeVisible (nameLabel);

    websiteButton.setButtonText (iconText (FontAwesomeIcons::globe));
    websiteButton.setTooltip ("Kovalen Digital website");
    socialButton.setButtonText (iconText (shareGlyph));
    socialButton.setTooltip ("Kovalen Digital social page");
    for (auto* b : { &websiteButton, &socialButton })
    {
        b->setLookAndFeel (lookAndFeel);
        addChildComponent (b);
    }
    websiteButton.setVisible (KV_SettingsLinks::isUsable (websiteAddress));
    socialButton.setVisible (KV_SettingsLinks::isUsable (socialAddress));
    websiteButton.onClick = [this] { KV_SettingsLinks::open (websiteAddress); };
    socialButton.onClick = [this] { KV_SettingsLinks::open (socialAddress); };

    addAndMakeVisible (textView);
    setInfoText (creditsText);
}

KV_AboutSectionBody::~KV_AboutSectionBody() { detachLookAndFeels (*this); }

void KV_AboutSectionBody::setInfoText (const juce::String& credits)
{
    infoText = KV_SettingsText::aboutText (credits, wrapperType);
    textView.text = infoText;
    textView.repaint();
}

void KV_AboutSectionBody::setTheme (const KV_SettingsTheme& t)
{
    theme = t;
    const float s = lookAndFeel != nullptr ? lookAndFeel->scale : 1.0f;
    nameLabel.setColour (juce::Label::textColourId, theme.text);
    nameLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    nameLabel.setFont (KV_Fonts::getBold (20.0f * s));
    textView.bodyFont = KV_Fonts::getRegular (13.0f * s);
    textView.boldFont = KV_Fonts::getBold (13.0f * s);
    textView.headingFont = KV_Fonts::getBold (15.0f * s);
    textView.textColour = theme.text;
    kv_themeTextButton (websiteButton, theme);
    kv_themeTextButton (socialButton, theme);
    repaint();
}

int KV_AboutSectionBody::textHeight (int width) const
{
    if (width < 1 || infoText.isEmpty())
        return 0;
    const float s = lookAndFeel != nullptr ? lookAndFeel->scale : 1.0f;
    // Measured as it is drawn (bold spans and the heading included), so the
    // text is never cut off at the bottom.
    return static_cast<int> (std::ceil (textView.layoutHeight (static_cast<float> (width)))) + px (8, s);
}

int KV_AboutSectionBody::heightForWidth (int width) const
{
    const float s = lookAndFeel != nullptr ? lookAndFeel->scale : 1.0f;
    return px (36, s) + textHeight (width) + px (8, s);
}

void KV_AboutSectionBody::setScale (float c)
{
    kv_enableHoverOnButtons (*this);
    setTheme (theme);
    const int w = px (280, c);
    setSize (w, px (36, c) + textHeight (w) + px (8, c));
    resized();
}

void KV_AboutSectionBody::resized()
{
    const float s = lookAndFeel != nullptr ? lookAndFeel->scale : 1.0f;
    auto area = getLocalBounds();
    auto top = takeTop (area, px (26, s));
    socialButton.setBounds (top.removeFromRight (std::min (px (28, s), top.getWidth())));
    top.removeFromRight (std::min (2, top.getWidth()));
    websiteButton.setBounds (top.removeFromRight (std::min (px (28, s), top.getWidth())));
    top.removeFromRight (std::min (px (6, s), top.getWidth()));
    top.removeFromLeft (std::min (px (26, s) + px (4, s), top.getWidth()));
    nameLabel.setBounds (top);
    takeTop (area, px (10, s));
    textView.setBounds (area.withHeight (std::max (std::max (0, area.getHeight()), textHeight (area.getWidth()))));
}

void KV_AboutSectionBody::paint (juce::Graphics& g)
{
    if (logo == nullptr)
        return;
    const float s = lookAndFeel != nullptr ? lookAndFeel->scale : 1.0f;
    logo->drawWithin (g, juce::Rectangle<float> (0.0f, 0.0f, 26.0f * s, 26.0f * s), juce::RectanglePlacement::centred, 1.0f);
}

//==============================================================================
// Assembly

void buildSettingsContent (KV_SettingsOverlay& dialog, QuendalEditor* editor, QuendalAudioProcessor* processor,
                           const KV_SettingsTheme& theme, float s)
{
    dialog.scale = s;
    dialog.lookAndFeel.scale = s;
    dialog.lookAndFeel.theme = theme;
    auto* lf = &dialog.lookAndFeel;
    const KV_SettingsTheme defaults;

    // Construct, hover set-up, default theme, layout, dialog theme, add.
    auto add = [&] (int section, auto body, int height, auto rescale)
    {
        auto* b = body.get();
        kv_enableHoverOnButtons (*b);
        b->setTheme (defaults);
        b->resized();
        b->repaint();
        b->setTheme (theme);
        dialog.addCustomComponent (section, std::move (body), height, [b, rescale] (float c) { rescale (b, c); });
    };
    auto themeAndLayout = [] (auto* b)
    {
        kv_enableHoverOnButtons (*b);
        b->setTheme (b->theme);
        b->repaint();
        b->resized();
        b->repaint();
    };

    add (dialog.addSection ("Sliders"), std::make_unique<KV_SlidersSectionBody> (lf, processor, editor), 240,
         [themeAndLayout] (KV_SlidersSectionBody* b, float) { themeAndLayout (b); });

    add (dialog.addSection ("Drawing"),
         std::make_unique<KV_DrawingSectionBody> (lf, editor, editor != nullptr ? editor->scale : 1.0f), 180,
         [themeAndLayout] (KV_DrawingSectionBody* b, float)
         {
             b->refreshFromEditor();
             themeAndLayout (b);
         });

    add (dialog.addSection ("Processing"), std::make_unique<KV_ProcessingSectionBody> (lf, processor), 140,
         [themeAndLayout] (KV_ProcessingSectionBody* b, float)
         {
             b->refreshText();
             themeAndLayout (b);
         });

    if (processor != nullptr && processor->wrapperType == juce::AudioProcessor::wrapperType_AAX)
    {
        const int aax = dialog.addSection ("AAX Maintenance");
        auto* manager = &processor->m_dado_param_manager;
        const auto storedOn = [manager] (const char* key)
        {
            juce::String v;
            return manager->getConfigValue ("on_load", key, v) && v == "1";
        };
        dialog.addHeading (aax, "AAX Compatibility", 24);
        dialog.addText (aax, "These settings affect AAX-specific behavior. Reload the session after changing.");
        dialog.addToggle (aax, "Force AAX stepped legacy behavior", storedOn ("AAX_stepped_force_old_behavior"), "on_load",
                          "AAX_stepped_force_old_behavior", nullptr);
        dialog.addToggle (aax, "Use AAX legacy plugin ID", storedOn ("AAX_useLegacyPluginID"), "on_load",
                          "AAX_useLegacyPluginID", nullptr);
    }

    add (dialog.addSection ("Local Data"),
         std::make_unique<KV_LocalDataSectionBody> (lf, processor != nullptr ? &processor->m_dado_param_manager : nullptr),
         312, [themeAndLayout] (KV_LocalDataSectionBody* b, float) { themeAndLayout (b); });

    add (dialog.addSection ("Updates"), std::make_unique<KV_UpdatesSectionBody> (lf, editor, processor), 220,
         [themeAndLayout] (KV_UpdatesSectionBody* b, float) { themeAndLayout (b); });

    add (dialog.addSection ("Help"),
         std::make_unique<KV_HelpSectionBody> (lf, KV_SettingsLinks::manual(), KV_SettingsLinks::video(),
                                               KV_SettingsLinks::bugReport(), KV_SettingsLinks::store()),
         180, [themeAndLayout] (KV_HelpSectionBody* b, float) { themeAndLayout (b); });

    {
        const int about = dialog.addSection ("About");
        auto body = std::make_unique<KV_AboutSectionBody> (
            lf, ProductInfo::name, BinaryData::kv_logo_svg, BinaryData::kv_logo_svgSize, KV_SettingsLinks::website(),
            KV_SettingsLinks::social(), KV_SettingsText::credits(),
            processor != nullptr ? processor->wrapperType : juce::AudioProcessor::wrapperType_Undefined);
        auto* b = body.get();
        b->theme = theme;
        b->setScale (s);
        b->setTheme (theme);
        dialog.addCustomComponent (about, std::move (body), 0, [b] (float c) { b->setScale (c); });
        // The dialog gives the body the width of its section area, not the
        // 280 units it measured itself for: its text must fit that width.
        dialog.sections[static_cast<size_t> (about)].items.back().heightForWidth = [b] (int w) { return b->heightForWidth (w); };
    }
}

void showKvSettings (std::unique_ptr<KV_DialogWindow>& settingsWindow, QuendalEditor& editor,
                     QuendalAudioProcessor& processor, juce::Colour background, juce::Colour accent,
                     std::function<void (bool open)> onOpenChanged)
{
    if (settingsWindow != nullptr)
    {
        // The dialog it replaces ends without telling: the new one is opening.
        if (auto* old = KV_SettingsOverlay::of (settingsWindow.get()))
            old->onDialogEnded = nullptr;
        settingsWindow->exitModalState (0);
        auto old = std::move (settingsWindow);
        old.reset();
    }

    const float s = editor.scale * editor.hostScale;
    auto overlay = std::make_unique<KV_SettingsOverlay> (&processor.m_dado_param_manager);
    overlay->frameColours = KV_SettingsOverlay::FrameColours::fromProduct (background, accent);
    overlay->setScale (s);
    const auto size = KV_SettingsOverlay::dialogSize (s);
    overlay->setSize (size.x, size.y);
    buildSettingsContent (*overlay, &editor, &processor, KV_SettingsTheme::fromProduct (background, accent), s);
    const int remembered = overlay->indexOfSection (KV_SettingsOverlay::rememberedSection());
    overlay->selectSection (remembered >= 0 ? remembered : 0);
    overlay->resized();

    if (onOpenChanged)
        onOpenChanged (true);

    auto* raw = overlay.get();
    juce::Component::SafePointer<KV_SettingsOverlay> safe (raw);
    settingsWindow = std::make_unique<KV_DialogWindow> ("Settings", raw, &editor, s, [safe]
    {
        if (auto* o = safe.getComponent())
            o->endDialog();
    });
    settingsWindow->setContentOwned (overlay.release(), true);
    raw->onDialogEnded = [onOpenChanged]
    {
        if (onOpenChanged)
            onOpenChanged (false);
    };
    raw->watchWindow (settingsWindow.get());
}
