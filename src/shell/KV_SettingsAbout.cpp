/*
 * Shows the product name, a logo, two link buttons and the credits text as one body of the
 * settings dialog. Text reaches the view through setInfoText, colours and fonts through setTheme,
 * while the scale is read from the shared look-and-feel. That scale must be current before
 * setTheme or setScale runs, because the fonts and the measured text height follow it. The layout
 * in resized and the sums in heightForWidth and setScale rest on the same 26-unit row and 10-unit
 * gap, so they must change together.
 */
#include "shell/KV_SettingsAbout.h"

#include "lookandfeel/FontManager.h"
#include "shell/KV_SettingsText.h"

#include <algorithm>

using namespace KV_SettingsParts;

namespace
{
// A share mark rather than any social network's own logo.
constexpr int shareGlyph = 0xf1e0;
} // namespace

KV_AboutSectionBody::KV_AboutSectionBody (KV_SettingsLF* lf, const juce::String& name, const void* logoData, int logoSize,
                                          const juce::String& website, const juce::String& social,
                                          const juce::String& creditsText, juce::AudioProcessor::WrapperType type)
    : wrapperType (static_cast<int> (type)), lookAndFeel (lf), websiteAddress (website), socialAddress (social)
{
    // Without usable image data the logo stays null, and paint then draws nothing.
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
    // A button whose address is not usable stays hidden, though resized still keeps its place in
    // the row.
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
    // Only the text changes here, not the body's size; a text of another length needs its height
    // asked for again.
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
    // The fonts must be rebuilt at the new scale before textHeight measures with them below.
    setTheme (theme);
    const int w = px (280, c);
    setSize (w, px (36, c) + textHeight (w) + px (8, c));
    // setSize calls resized only when the size really changes, so the layout is run here for the
    // case where it does not.
    resized();
}

void KV_AboutSectionBody::resized()
{
    const float s = lookAndFeel != nullptr ? lookAndFeel->scale : 1.0f;
    auto area = getLocalBounds();
    auto top = takeTop (area, px (26, s));
    // The row is cut from both ends and the name gets the rest: at scale 1 and 280 wide, 28 + 2 +
    // 28 + 6 go on the right and 26 + 4 on the left, leaving 186.
    socialButton.setBounds (top.removeFromRight (std::min (px (28, s), top.getWidth())));
    top.removeFromRight (std::min (2, top.getWidth()));
    websiteButton.setBounds (top.removeFromRight (std::min (px (28, s), top.getWidth())));
    top.removeFromRight (std::min (px (6, s), top.getWidth()));
    top.removeFromLeft (std::min (px (26, s) + px (4, s), top.getWidth()));
    nameLabel.setBounds (top);
    takeTop (area, px (10, s));
    // The view is never shorter than its text: with 164 left and 190 needed it gets 190 and
    // reaches past the body's lower edge.
    textView.setBounds (area.withHeight (std::max (std::max (0, area.getHeight()), textHeight (area.getWidth()))));
}

void KV_AboutSectionBody::paint (juce::Graphics& g)
{
    if (logo == nullptr)
        return;
    const float s = lookAndFeel != nullptr ? lookAndFeel->scale : 1.0f;
    logo->drawWithin (g, juce::Rectangle<float> (0.0f, 0.0f, 26.0f * s, 26.0f * s), juce::RectanglePlacement::centred, 1.0f);
}
