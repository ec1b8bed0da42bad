#include "lookandfeel/LookAndFeelOverlay.h"
#include "lookandfeel/LookAndFeelOverlayButton.h"
#include "lookandfeel/LookAndFeelOverlayVariants.h"
#include "lookandfeel/LookAndFeelToolbar.h"

#include "LookAndFeelTestSupport.h"

#include <memory>
#include <vector>

using HiddenLabel = lnf_test::LookAndFeelTest;

// JUCE's alert windows carry a label for screen readers with a fully
// transparent text colour: no look-and-feel may draw it (as embossed, shadowed
// or fixed-colour text over the alert's message), while a visible label of the
// same look still shows its text.
TEST_F (HiddenLabel, ATransparentLabelStaysBlankInEveryLook)
{
    // (The context menu's look draws no labels at all, so it is not listed.)
    std::vector<std::pair<const char*, std::unique_ptr<juce::LookAndFeel>>> looks;
    looks.emplace_back ("LookAndFeelOverlay", std::make_unique<LookAndFeelOverlay>());
    looks.emplace_back ("LookAndFeelOverlayButton", std::make_unique<LookAndFeelOverlayButton>());
    looks.emplace_back ("LookAndFeelBigLabel", std::make_unique<LookAndFeelBigLabel>());
    looks.emplace_back ("LookAndFeelOverlayButtonDark", std::make_unique<LookAndFeelOverlayButtonDark>());
    looks.emplace_back ("LfTextEditor", std::make_unique<LfTextEditor>());
    looks.emplace_back ("LfBubbleTextEditor", std::make_unique<LfBubbleTextEditor>());
    looks.emplace_back ("LookAndFeelOverlaySymbol", std::make_unique<LookAndFeelOverlaySymbol>());
    looks.emplace_back ("LookAndFeelToolbar", std::make_unique<LookAndFeelToolbar>());
    looks.emplace_back ("LookAndFeelToolbarSymbol", std::make_unique<LookAndFeelToolbarSymbol>());

    const juce::Colour ground (0xff7f7f7f);
    for (auto& [name, lf] : looks)
    {
        juce::Label label ({}, "Alert title. The message");
        label.setSize (300, 40);
        label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
        label.setColour (juce::Label::textColourId, juce::Colours::transparentBlack);
        const auto hidden = lnf_test::renderComponent (label, *lf, ground);
        EXPECT_FALSE (lnf_test::anyPixelDiffers (hidden, hidden.getBounds(), ground, 2)) << name;

        label.setColour (juce::Label::textColourId, juce::Colours::black);
        const auto shown = lnf_test::renderComponent (label, *lf, ground);
        EXPECT_TRUE (lnf_test::anyPixelDiffers (shown, shown.getBounds(), ground, 2)) << name << " still draws labels";
    }
}
