/*
 * Assembles the settings dialog, opens it in its window and recolours it while it is open.
 * showKvSettings creates and scales the overlay, has buildSettingsContent fill it, and then hands
 * it to a window that the editor keeps. Each custom section body leaves two callbacks with the
 * dialog, one for a new scale and one for a new theme, and followProductTheme works through the
 * latter. The bodies share the dialog's look-and-feel, so its scale and theme have to be set
 * before a body is built or laid out.
 */
#include "shell/KV_SettingsDialog.h"

#include "editor/QuendalEditor.h"
#include "params/DadoParamManager.h"
#include "processor/ProductInfo.h"
#include "processor/QuendalProcessor.h"
#include "shell/KV_DialogWindow.h"

#include <BinaryData.h>

void buildSettingsContent (KV_SettingsOverlay& dialog, QuendalEditor* editor, QuendalAudioProcessor* processor,
                           const KV_SettingsTheme& theme, float s)
{
    // These come first because the section bodies take a pointer to this look-and-feel and read
    // its scale as they set their fonts and lay themselves out.
    dialog.scale = s;
    dialog.lookAndFeel.scale = s;
    dialog.lookAndFeel.theme = theme;
    auto* lf = &dialog.lookAndFeel;
    const KV_SettingsTheme defaults;

    // Construct, hover set-up, default theme, layout, dialog theme, add.
    auto add = [&] (int section, auto body, int height, auto rescale)
    {
        // The plain pointer is taken before the body is moved into the dialog. The callbacks below
        // keep using it, so they may run only while the dialog still holds that body.
        auto* b = body.get();
        kv_enableHoverOnButtons (*b);
        b->setTheme (defaults);
        b->resized();
        b->repaint();
        b->setTheme (theme);
        dialog.addCustomComponent (section, std::move (body), height, [b, rescale] (float c) { rescale (b, c); });
        // This reaches the item through back(), so it must directly follow addCustomComponent,
        // before anything else is added to the same section.
        dialog.sections[static_cast<size_t> (section)].items.back().retheme = [b] (const KV_SettingsTheme& t) { b->setTheme (t); };
    };
    auto themeAndLayout = [] (auto* b)
    {
        kv_enableHoverOnButtons (*b);
        // Applying the body's own theme again looks redundant, but setTheme also rebuilds what
        // depends on the scale. The callbacks that use this helper ignore the scale they are
        // given, so the look-and-feel must already hold the new one.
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
             // The editor's scale may be what has just changed, so the selected button is brought
             // up to date before the layout.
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
            // A toggle starts on only if the lookup succeeds and the value is exactly "1"; a
            // missing key or any other value counts as off.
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
        // This body does not go through `add`, because its height depends on its text: it is
        // registered with height 0 and a heightForWidth callback instead.
        auto body = std::make_unique<KV_AboutSectionBody> (
            lf, ProductInfo::name, BinaryData::kv_logo_svg, BinaryData::kv_logo_svgSize, KV_SettingsLinks::website(),
            KV_SettingsLinks::social(), KV_SettingsText::credits(),
            processor != nullptr ? processor->wrapperType : juce::AudioProcessor::wrapperType_Undefined);
        auto* b = body.get();
        // setScale applies the body's own copy of the theme, so the copy has to be in place first.
        b->theme = theme;
        b->setScale (s);
        b->setTheme (theme);
        dialog.addCustomComponent (about, std::move (body), 0, [b] (float c) { b->setScale (c); });
        dialog.sections[static_cast<size_t> (about)].items.back().retheme = [b] (const KV_SettingsTheme& t) { b->setTheme (t); };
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
        // Moving the window out leaves settingsWindow null while the old window is destroyed, so
        // code that runs during the destruction does not find it there.
        auto old = std::move (settingsWindow);
        old.reset();
    }

    // The dialog is drawn at the product of both scales, for example 1.5 × 2 = 3, whereas the
    // Drawing section shows the editor's own 1.5.
    const float s = editor.scale * editor.hostScale;
    auto overlay = std::make_unique<KV_SettingsOverlay> (&processor.m_dado_param_manager);
    overlay->frameColours = KV_SettingsOverlay::FrameColours::fromProduct (background, accent);
    overlay->setScale (s);
    const auto size = KV_SettingsOverlay::dialogSize (s);
    overlay->setSize (size.x, size.y);
    buildSettingsContent (*overlay, &editor, &processor, KV_SettingsTheme::fromProduct (background, accent), s);
    // Each opening starts at the first section.
    overlay->selectSection (0);
    overlay->resized();

    // When a dialog is being replaced, the callback gets true again without a false in between,
    // since the old dialog's onDialogEnded was cleared above.
    if (onOpenChanged)
        onOpenChanged (true);

    auto* raw = overlay.get();
    // The close callback belongs to the window and could run once the overlay is gone; the safe
    // pointer is then null and nothing happens.
    juce::Component::SafePointer<KV_SettingsOverlay> safe (raw);
    settingsWindow = std::make_unique<KV_DialogWindow> ("Settings", raw, &editor, s, [safe]
    {
        if (auto* o = safe.getComponent())
            o->endDialog();
    });
    // The window owns the overlay from here on, and `raw` is valid only as long as the window
    // keeps it.
    settingsWindow->setContentOwned (overlay.release(), true);
    raw->onDialogEnded = [onOpenChanged]
    {
        if (onOpenChanged)
            onOpenChanged (false);
    };
    raw->watchWindow (settingsWindow.get());
}

void followProductTheme (KV_DialogWindow* settingsWindow, juce::Colour background, juce::Colour accent)
{
    auto* overlay = KV_SettingsOverlay::of (settingsWindow);
    if (overlay == nullptr)
        return;
    // The frame, the look-and-feel and the section bodies hold separate copies of the colours, so
    // each has to be updated. Items without a retheme callback are skipped.
    const auto theme = KV_SettingsTheme::fromProduct (background, accent);
    overlay->frameColours = KV_SettingsOverlay::FrameColours::fromProduct (background, accent);
    overlay->lookAndFeel.theme = theme;
    for (auto& section : overlay->sections)
        for (auto& item : section.items)
            if (item.retheme)
                item.retheme (theme);
    overlay->repaint();
}
