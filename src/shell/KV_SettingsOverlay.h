#pragma once

#include "shell/KV_SettingsWidgets.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DadoParamManager;
class KV_DialogWindow;

//==============================================================================
// The frame of the product's settings dialog: a list of sections at the left
// and, at the right, a scrolling area with the selected section's body. The
// bodies live in KV_Settings<Section>.h, and KV_SettingsDialog.h assembles
// them and opens the dialog. Everything here runs on the message thread.
//
// Sizes are design lengths times the dialog scale s (the editor's UI scale
// times the host's display scale factor), each product truncated on its own.
//==============================================================================

class KV_SettingsOverlay : public juce::Component
{
public:
    // The frame's own colours: the list background, the selected row and the
    // hovered row.
    struct FrameColours
    {
        juce::Colour menuBackground, accent, highlight;
        static FrameColours fromProduct (juce::Colour background, juce::Colour accent);
    };

    struct Item
    {
        Item() = default;
        Item (Item&&) = default;
        Item& operator= (Item&&) = default;
        ~Item();

        enum Kind
        {
            headingKind = 0,
            textKind = 1,
            toggleKind = 4,
            customKind = 9
        };

        int kind = headingKind;
        juce::String label;
        juce::String text;
        int height = 28;
        // The height in design units, so that the item follows a scale change;
        // 0 for a custom component that sizes itself.
        float designHeight = 0.0f;
        juce::Rectangle<int> bounds;
        std::unique_ptr<juce::ToggleButton> toggle;
        std::unique_ptr<juce::TextEditor> textField;
        std::unique_ptr<juce::Component> component;
        juce::String configSection, configKey;
        std::function<void (bool)> onToggle;
        std::function<void (float)> rescale;
        // A custom body takes the dialog's theme anew (the product theme changed).
        std::function<void (const KV_SettingsTheme&)> retheme;
        // For a body whose height depends on its width (wrapped text): the
        // height it needs at a width, asked whenever the section is laid out.
        std::function<int (int width)> heightForWidth;

        juce::Component* widget() const;
    };

    struct Section
    {
        juce::String name;
        std::vector<Item> items;
        juce::Rectangle<int> rowBounds;
    };

    class ContentContainer : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;
        KV_SettingsOverlay* owner = nullptr;
    };

    explicit KV_SettingsOverlay (DadoParamManager* manager);
    ~KV_SettingsOverlay() override;

    int addSection (const juce::String& name);
    void addCustomComponent (int section, std::unique_ptr<juce::Component> component, int height,
                             std::function<void (float)> rescale);
    void addToggle (int section, const juce::String& label, bool initial, const juce::String& configSection,
                    const juce::String& configKey, std::function<void (bool)> onToggle);
    void addHeading (int section, const juce::String& text, int designHeight);
    void addText (int section, const juce::String& text);

    // Shows section `index` (clamped into the list).
    void selectSection (int index);
    int indexOfSection (const juce::String& name) const;
    void relayoutSection();
    void setScale (float s);

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

    // The dialog of `window` (when it shows a settings overlay) takes the new
    // dialog scale: overlay, sections and window resize.
    static void followEditorScale (KV_DialogWindow* window, float dialogScale);
    // The overlay a dialog window shows, or null.
    static KV_SettingsOverlay* of (KV_DialogWindow* window);

    static juce::Point<int> dialogSize (float s);

    DadoParamManager* paramManager = nullptr;
    std::optional<FrameColours> frameColours;
    float scale = 1.0f;
    KV_SettingsLF lookAndFeel;
    std::vector<Section> sections;
    int selectedSection = 0;
    int hoveredSection = -1;
    juce::Viewport viewport;
    ContentContainer content;

    // Runs once when the dialog ends for the user: closed by its button or
    // Escape. Not run while it is hidden with the editor it belongs to (it
    // comes back with it), nor when it is destroyed while open (replaced by a
    // new one, or with the editor).
    std::function<void()> onDialogEnded;
    void watchWindow (juce::Component* window);
    void endDialog();

private:
    // Places the list rows (as paint draws them).
    void layoutRows();
    int rowAt (juce::Point<int>) const;

    struct WindowWatcher : juce::ComponentListener
    {
        explicit WindowWatcher (KV_SettingsOverlay& o) : overlay (o) {}
        void componentVisibilityChanged (juce::Component&) override;
        void componentBeingDeleted (juce::Component&) override;
        KV_SettingsOverlay& overlay;
        juce::Component* watched = nullptr;
    } windowWatcher { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KV_SettingsOverlay)
};
