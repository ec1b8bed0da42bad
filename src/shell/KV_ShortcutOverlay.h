#pragma once

#include "gui/KV_LookAndFeel.h"
#include "panel/KV_ModifierKeyHandler.h"
#include "params/DadoParamManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <utility>
#include <vector>

// Where the shortcut editor draws and hit-tests its cells, as plain arithmetic
// of the component size, the dialog scale S and the number of slots per row.
// Lengths are pixels; every scaled length is truncated on its own.
namespace KV_ShortcutLayout
{
struct Row
{
    juce::Rectangle<int> area;       // the whole row (x0, y, W, hi)
    juce::Rectangle<int> toggleCell; // the click area of the row's on/off box
    juce::Rectangle<int> toggleBox;  // the box itself
    juce::Rectangle<int> label;
    std::vector<juce::Rectangle<int>> slots;
};

struct Layout
{
    float s = 1.0f;
    int pad = 0, rowH = 0, slotW = 0, gap = 0;
    int x0 = 0, y0 = 0, width = 0; // the content area's left, top and width W
    juce::Rectangle<int> optionCells[3];    // "Enable", "Show Focus", "Mouse Focus"
    juce::Rectangle<int> optionBoxes[3];
    juce::Rectangle<int> optionCaptions[3];
    int firstLineY = 0;
    std::vector<Row> rows;
    juce::Rectangle<int> hint;
    int secondLineY = 0;
    juce::Rectangle<int> explanation; // drawn from its left edge, laid out at its width
};

Layout compute (int width, int height, float s, const std::vector<int>& slotsPerRow);

// The dialog's size for a number of rows: 280 x (30 x rows + 170), times S.
juce::Point<int> dialogSize (float s, int numRows);
} // namespace KV_ShortcutLayout

// The keyboard shortcut editor: rows of key slots for the main panel's step
// and toggle keys, an on/off box per row and the options "Enable", "Show Focus"
// and "Mouse Focus". It owns the stored bindings (configuration group
// "shortcuts") and, after every change, stores them and runs onChange, which
// pushes them into the panel's key handler (applyTo).
//
// A left click on a slot makes it wait for a key (Escape cancels, Delete or
// Backspace clears, a lone Shift or Alt is picked up by a 33 ms poll); a key
// lives in one slot only. The editor lives as long as the product editor and
// is shown, not owned, in a KV_DialogWindow. Closing or hiding that window ends
// a waiting slot. Message thread only.
class KV_ShortcutOverlay : public juce::Component,
                           public juce::KeyListener,
                           public juce::Timer
{
public:
    struct SlotDef
    {
        juce::String name; // the key record's name and the configuration key
        int defaultKeyCode = 0;
        int keyCode = 0; // 0: none
    };

    struct RowDef
    {
        juce::String label;
        std::vector<SlotDef> slots;
        bool enabled = true;
        juce::String enabledKey; // first slot's name + "_enabled"
    };

    struct SlotDefault
    {
        juce::String name;
        int defaultKeyCode = 0;
    };

    static constexpr const char* configSection = "shortcuts";
    static constexpr int pollIntervalMs = 33;
    static constexpr int resetItemId = 1;
    static constexpr int clearItemId = 2;

    KV_ShortcutOverlay();
    ~KV_ShortcutOverlay() override;

    //==============================================================================
    // Appends a row, every slot at its default; reads the stored values when
    // paramManager is already set.
    void addRow (const juce::String& label, const std::vector<SlotDefault>& slots);
    // The product's eight rows: Active, Delta, Depth, Timing, Guard, Retilt,
    // Bands, Output.
    void addProductRows();
    // Reads every slot, row flag and option from the configuration (nothing
    // without paramManager). Stored codes that no key can have fall back to the
    // slot's default.
    void loadAll();
    // Gives the waiting slot a key (0 clears it), taking the key from any
    // other slot; ends the wait; stores; runs onChange.
    void assignKey (int keyCode);
    // Writes every slot's code and every row's flag (not the options).
    void storeAll();
    // Ends a waiting slot without a change.
    void cancelCapture();
    bool isCapturing() const noexcept { return isValidSelection (selectedRow, selectedSlot); }

    // Pushes the bindings and options into a key handler: every slot's code and
    // its row's flag go to the record of the same name; then "Enable" and
    // "Mouse Focus". The panel's own copies of "Show Focus" and "Mouse Focus"
    // are the caller's.
    void applyTo (KV_ModifierKeyHandler& handler) const;
    // Whether Shift is bound as the panel's fine-focus hold key ("focus_lf"):
    // the sliders' Shift-wheel fine step is then switched off.
    bool isShiftReservedForFocusKey() const;

    // The right-click menu of a slot, and what its result does. The result
    // handler acts only while the overlay and that slot still exist.
    juce::PopupMenu makeSlotMenu (int row, int slot) const;
    static void handleSlotMenuResult (juce::Component::SafePointer<KV_ShortcutOverlay> overlay, int row, int slot, int result);

    //==============================================================================
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    using juce::Component::keyPressed;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    void timerCallback() override;
    void parentHierarchyChanged() override;

    //==============================================================================
    std::function<void()> onChange;
    DadoParamManager* paramManager = nullptr;     // not owned
    KV_LookAndFeel* dialogLookAndFeel = nullptr;  // not owned: the editor's dialog look
    KV_LookAndFeel menuLookAndFeel;
    std::vector<RowDef> rows;
    int selectedRow = -1, selectedSlot = -1;
    std::map<std::pair<int, int>, juce::Rectangle<int>> slotBounds; // rebuilt by every paint
    std::map<int, juce::Rectangle<int>> rowToggleBounds;            // rebuilt by every paint
    juce::Rectangle<int> enableBounds, showFocusBounds, mouseFocusBounds;
    float scale = 1.0f; // the dialog scale S, set by the opener
    bool enabled = false;
    bool visualizeFocus = true;
    bool mouseFocus = true;

private:
    // Ends capture when the window the overlay is shown in hides.
    class WindowWatcher : public juce::ComponentListener
    {
    public:
        explicit WindowWatcher (KV_ShortcutOverlay& o) : overlay (o) {}
        ~WindowWatcher() override { watch (nullptr); }
        void watch (juce::Component* window);
        void componentVisibilityChanged (juce::Component& c) override;
        void componentBeingDeleted (juce::Component& c) override;

    private:
        KV_ShortcutOverlay& overlay;
        juce::Component* watched = nullptr;
    };

    bool isValidSelection (int row, int slot) const noexcept;
    float dialogScale() const noexcept { return scale > 0.0f ? scale : 1.0f; }
    int readStoredCode (const SlotDef& slot) const;
    void readStored (RowDef& row) const;
    void writeOption (const char* key, bool value);
    void changed();
    void showSlotMenu (int row, int slot);

    WindowWatcher windowWatcher { *this };
    bool slotMenuOpen = false; // a slot menu drawn by menuLookAndFeel is showing
    juce::TextLayout explanationLayout;
    float explanationWidth = -1.0f, explanationScale = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KV_ShortcutOverlay)
};
