/*
 * Shows a table of keyboard shortcuts and lets the user assign, reset, clear and switch them off.
 * KV_ShortcutLayout turns the size and scale into rectangles; paint draws them and records the
 * clickable ones, which mouseDown then tests, so clicks find their targets only after a first
 * paint. A left click on a slot starts a wait for a key, which ends through keyPressed, through
 * timerCallback for a lone Shift or Alt, or through cancelCapture. User changes go to the
 * configuration first and then to onChange, and applyTo copies the table into the key handler.
 */
#include "shell/KV_ShortcutOverlay.h"

#include "lookandfeel/OwnMenus.h"

#include "gui/KV_Colours.h"
#include "lookandfeel/FontManager.h"

#include <algorithm>
#include <limits>

namespace
{
// Cuts towards zero. Each length is cut on its own, so at scale 1.25 the 30-unit row is 37 pixels
// and the 14-unit pad 17.
int trunc (float v) { return static_cast<int> (v); }

const char* const hintText = "Click to assign. Right-click to reset/clear.";
const char* const explanationText =
    "Shortcuts work great in combination with mouse adjustments. With both hands on the keyboard, you can quickly "
    "tune parameters without reaching for the mouse. Enable \"Show Focus\" to see when shortcuts are active.";
const char* const optionCaptions[3] = { "Enable", "Show Focus", "Mouse Focus" };

// The leading integer of a stored text, saturating far outside the key-code
// range (so that an absurdly long number cannot overflow); 0 without digits.
juce::int64 leadingInteger (const juce::String& text)
{
    // Leading blanks and one sign are accepted, and reading stops at the first character that is
    // not a digit: " -12ab" gives -12.
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative || *p == '+')
        ++p;
    juce::int64 value = 0;
    // The cap is applied after every digit, so the product never exceeds ten times the cap plus 9,
    // far below the 64-bit limit.
    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
        value = std::min<juce::int64> (value * 10 + (c - '0'), 1000000000000LL);
    return negative ? -value : value;
}
} // namespace

//==============================================================================
namespace KV_ShortcutLayout
{
// Works from top to bottom with two running values: y is the next free line and H the height still
// left. Each part takes at most H, so in a dialog that is too short the lower parts shrink to zero
// height instead of going negative. Example at scale 1 and width 280: pad 14, W 252, labelW 138.
Layout compute (int width, int height, float s, const std::vector<int>& slotsPerRow)
{
    Layout l;
    l.s = s;
    l.pad = trunc (14.0f * s);
    l.rowH = trunc (30.0f * s);
    l.slotW = trunc (36.0f * s);
    l.gap = trunc (4.0f * s);

    l.x0 = l.pad;
    l.y0 = l.pad;
    const int W = std::max (0, width - 2 * l.pad);
    int H = std::max (0, height - 2 * l.pad);
    l.width = W;
    const int labelW = trunc (0.55f * static_cast<float> (W));
    int y = l.y0;

    auto takeGap = [&] (int length)
    {
        // Moves y and H by the same amount, and by no more than is left, so that y + H stays at
        // the bottom edge of the content.
        const int g = std::min (length, H);
        y += g;
        H -= g;
    };

    // The option row.
    const int optionH = std::min (l.rowH, H);
    H -= optionH;
    // The division drops a remainder of up to two pixels, which stays unused at the right.
    const int third = W / 3;
    for (int k = 0; k < 3; ++k)
    {
        l.optionCells[k] = { l.x0 + k * third, y, third, optionH };
        // Centres the pad-sized box in the row: height 30 and side 14 put it 8 below the top.
        l.optionBoxes[k] = { l.optionCells[k].getX(), y + (optionH - l.pad) / 2, l.pad, l.pad };
        l.optionCaptions[k] = { l.optionCells[k].getX() + l.pad + trunc (6.0f * s), l.optionBoxes[k].getY(),
                                k == 0 ? trunc (80.0f * s) : trunc (120.0f * s), l.pad };
    }
    y += optionH;

    takeGap (trunc (8.0f * s));
    l.firstLineY = y;
    takeGap (trunc (4.0f * s));

    // The rows: label, slots centred in the slot area, on/off box at the right.
    const int toggleW = std::min (l.pad + trunc (6.0f * s), W);
    // The on/off cell is reserved first, then the label gets its share, and the slots get what
    // remains. At scale 1 with W 252 the cell is 20 wide at x 246, the label ends at 152 and 94
    // pixels are left for slots. The min calls keep these widths from going negative in a narrow
    // dialog.
    const int toggleX = l.x0 + W - toggleW;
    const int labelWidth = std::min (labelW, W - toggleW);
    const int areaX = l.x0 + labelWidth;
    const int areaW = W - toggleW - labelWidth;
    const int inset = trunc (6.0f * s);

    for (int count : slotsPerRow)
    {
        // A row for which no height is left is still added with height zero, so that l.rows keeps
        // the same indices as slotsPerRow.
        const int hi = std::min (l.rowH, H);
        Row row;
        row.area = { l.x0, y, W, hi };
        row.toggleCell = { toggleX, y, toggleW, hi };
        row.toggleBox = { toggleX + trunc (2.0f * s), y + hi / 2 - l.pad / 2, l.pad, l.pad };
        row.label = { l.x0 + inset, y, std::max (0, labelWidth - 2 * inset), hi };

        const int n = std::max (0, count);
        // Two slots need 2 * 36 + 4 = 76 of the 94 pixels at scale 1, so the first starts 9 into
        // the area, at 161, and the second at 201. A single slot starts at 181.
        const int total = n * l.slotW + std::max (0, n - 1) * l.gap;
        int x = areaX + (areaW - total) / 2;
        for (int i = 0; i < n; ++i)
        {
            row.slots.push_back ({ x, y + trunc (2.0f * s), l.slotW, l.rowH - trunc (4.0f * s) });
            x += l.slotW + l.gap;
        }
        l.rows.push_back (std::move (row));
        y += hi;
        H -= hi;
    }

    takeGap (trunc (8.0f * s));
    const int hintH = std::min (trunc (14.0f * s), H);
    l.hint = { l.x0, y, W, hintH };
    y += hintH;
    H -= hintH;

    takeGap (trunc (8.0f * s));
    l.secondLineY = y;
    takeGap (trunc (6.0f * s));

    const int textInset = trunc (8.0f * s);
    // The explanation takes all the height that is left. That can be zero, in which case paint
    // leaves it out.
    l.explanation = { l.x0 + textInset, y, std::max (0, W - 2 * textInset), H };
    return l;
}

juce::Point<int> dialogSize (float s, int numRows)
{
    // Has to agree with compute: 30 units per row, and 170 for the padding (28), the option row
    // (30), the gaps and hint (48) and the explanation (64). Eight rows at scale 1 give 280 by
    // 410.
    return { trunc (280.0f * s), trunc (static_cast<float> (30 * numRows + 170) * s) };
}
} // namespace KV_ShortcutLayout

//==============================================================================
KV_ShortcutOverlay::KV_ShortcutOverlay()
{
    // Without this flag grabKeyboardFocus in mouseDown would have no effect. The overlay also
    // listens to its own keys, which is how they reach the keyPressed overload with a component
    // argument.
    setWantsKeyboardFocus (true);
    addKeyListener (this);
}

// A menu's callback can still arrive after this; handleSlotMenuResult then finds its SafePointer
// null and returns.
KV_ShortcutOverlay::~KV_ShortcutOverlay()
{
    removeKeyListener (this);
    stopTimer();
    // A slot menu drawn by menuLookAndFeel must not outlive it.
    if (slotMenuOpen)
        OwnMenus::dismiss ({ &menuLookAndFeel });
}

//==============================================================================
void KV_ShortcutOverlay::addRow (const juce::String& label, const std::vector<SlotDefault>& slots)
{
    RowDef row;
    row.label = label;
    for (const auto& given : slots)
        row.slots.push_back ({ given.name, given.defaultKeyCode, given.defaultKeyCode });
    // The row's flag is stored under its first slot's name, for example "depth_down_enabled".
    // Putting another slot first would therefore lose the stored flag. A row without slots has no
    // key, and its flag is not stored.
    if (! row.slots.empty())
        row.enabledKey = row.slots.front().name + "_enabled";

    // With a manager already set, the row takes its stored keys at once; otherwise it keeps its
    // defaults until loadAll is called. readStored uses the manager unchecked, so the test is
    // needed here.
    if (paramManager != nullptr)
        readStored (row);
    rows.push_back (std::move (row));
}

void KV_ShortcutOverlay::addProductRows()
{
    // A slot name serves both as its configuration key and as the name applyTo passes to the
    // handler, so renaming one cuts it off from its stored key. The labels are only drawn.
    addRow ("Active", { { "active", 'E' } });
    addRow ("Delta", { { "delta", 'D' } });
    addRow ("Depth", { { "depth_down", 'Q' }, { "depth_up", 'W' } });
    addRow ("Timing", { { "timing_down", 'A' }, { "timing_up", 'S' } });
    addRow ("Guard", { { "guard_down", 'Y' }, { "guard_up", 'X' } });
    addRow ("Retilt", { { "retilt_down", 'R' }, { "retilt_up", 'T' } });
    addRow ("Bands", { { "bands_down", 'F' }, { "bands_up", 'G' } });
    addRow ("Output", { { "output_down", 'V' }, { "output_up", 'B' } });
}

int KV_ShortcutOverlay::readStoredCode (const SlotDef& slot) const
{
    juce::String value;
    if (paramManager == nullptr || ! paramManager->getConfigValue (configSection, slot.name, value) || value.isEmpty())
        return slot.defaultKeyCode;

    // A code no key can have (hand-edited or damaged file) would leave the slot
    // showing "-" while the panel listened for it: the default is used instead.
    const auto code = leadingInteger (value);
    // The range is checked before the cast, since narrowing could turn a huge number into an
    // ordinary key code. A saturated value from leadingInteger ends here too.
    if (code < std::numeric_limits<int>::min() || code > std::numeric_limits<int>::max()
        || ! KV_KeyRules::isStorableKeyCode (static_cast<int> (code)))
        return slot.defaultKeyCode;
    return static_cast<int> (code);
}

void KV_ShortcutOverlay::readStored (RowDef& row) const
{
    for (auto& slot : row.slots)
        slot.keyCode = readStoredCode (slot);

    if (row.enabledKey.isNotEmpty())
    {
        juce::String value;
        // Only a stored "0" switches the row off; a missing entry or any other text leaves it on.
        row.enabled = ! (paramManager->getConfigValue (configSection, row.enabledKey, value) && value == "0");
    }
}

void KV_ShortcutOverlay::loadAll()
{
    // Loading changes the table without calling onChange or repainting, so a caller has to pass
    // the result on with applyTo itself.
    if (paramManager == nullptr)
        return;

    for (auto& row : rows)
        readStored (row);

    auto readOption = [this] (const char* key, bool& option)
    {
        juce::String value;
        // A missing entry leaves the option as it was. A present one must be exactly "1" to switch
        // it on, unlike the row flags, where anything but "0" does.
        if (paramManager->getConfigValue (configSection, key, value))
            option = value == "1";
    };
    readOption ("enabled", enabled);
    readOption ("visualize_focus", visualizeFocus);
    readOption ("mouse_focus", mouseFocus);
}

void KV_ShortcutOverlay::storeAll()
{
    if (paramManager == nullptr)
        return;
    // One write of the file for the whole table.
    std::vector<DadoParamManager::ConfigEntry> entries;
    // Every slot is written, including those at their default, and a cleared slot as 0. The three
    // options are not in this list; writeOption stores each of them when it is clicked.
    for (const auto& row : rows)
    {
        for (const auto& slot : row.slots)
            entries.push_back ({ configSection, slot.name, juce::String (slot.keyCode) });
        if (row.enabledKey.isNotEmpty())
            entries.push_back ({ configSection, row.enabledKey, row.enabled ? "1" : "0" });
    }
    paramManager->setConfigValues (entries);
}

void KV_ShortcutOverlay::writeOption (const char* key, bool value)
{
    if (paramManager != nullptr)
        paramManager->setConfigValue (configSection, key, value ? "1" : "0");
}

void KV_ShortcutOverlay::changed()
{
    // Callers store before they come here, so a listener that reads the configuration already
    // finds the new values.
    if (onChange)
        onChange();
    repaint();
}

bool KV_ShortcutOverlay::isValidSelection (int row, int slot) const noexcept
{
    // The sizes are cast to int so that -1, which means no selection, is not compared as a huge
    // unsigned number. The row is checked first because it is then used as an index.
    return row >= 0 && row < static_cast<int> (rows.size()) && slot >= 0
           && slot < static_cast<int> (rows[static_cast<size_t> (row)].slots.size());
}

void KV_ShortcutOverlay::assignKey (int keyCode)
{
    // Expects a waiting slot and ends the wait. A keyCode of 0 clears the slot and skips the
    // search below, as several slots may be empty at once. Giving 'Q' to "depth_up" while
    // "depth_down" holds it leaves "depth_down" empty.
    if (! isValidSelection (selectedRow, selectedSlot))
        return;

    // A key lives in one slot only.
    if (keyCode > 0)
        for (auto& row : rows)
            for (auto& slot : row.slots)
                if (slot.keyCode == keyCode)
                    slot.keyCode = 0;

    // Written after the search, which would otherwise empty this slot again. The selection is
    // dropped only after it has been used as the index.
    rows[static_cast<size_t> (selectedRow)].slots[static_cast<size_t> (selectedSlot)].keyCode = keyCode;
    selectedRow = selectedSlot = -1;
    stopTimer();
    storeAll();
    changed();
}

void KV_ShortcutOverlay::cancelCapture()
{
    // Can be called when nothing is waiting: it then changes nothing and does not repaint.
    const bool wasCapturing = selectedRow != -1 || selectedSlot != -1;
    selectedRow = selectedSlot = -1;
    stopTimer();
    if (wasCapturing)
        repaint();
}

//==============================================================================
void KV_ShortcutOverlay::applyTo (KV_ModifierKeyHandler& handler) const
{
    // Finds the flag by slot name, so if two rows hold the same name, the first row decides for
    // both.
    auto rowFlagOf = [this] (const juce::String& name)
    {
        for (const auto& row : rows)
            for (const auto& slot : row.slots)
                if (slot.name == name)
                    return row.enabled;
        return true;
    };

    for (const auto& row : rows)
        for (const auto& slot : row.slots)
        {
            handler.setKeyCode (slot.name, slot.keyCode);
            // The code is passed even when the row is off; the flag is set separately, so the
            // assignment is kept while the row is disabled.
            handler.setKeyEnabled (slot.name, rowFlagOf (slot.name));
        }

    handler.enabled = enabled;
    handler.mouseFocus = mouseFocus;
}

bool KV_ShortcutOverlay::isShiftReservedForFocusKey() const
{
    // The first slot with this name decides, and without one the answer is false. The dialog's own
    // enabled option plays no part.
    for (const auto& row : rows)
        for (const auto& slot : row.slots)
            if (slot.name == "focus_lf")
                return row.enabled && slot.keyCode == KV_ModifierKeyHandler::SHIFT_PSEUDO_KEY;
    return false;
}

//==============================================================================
juce::PopupMenu KV_ShortcutOverlay::makeSlotMenu (int row, int slot) const
{
    juce::PopupMenu menu;
    if (! isValidSelection (row, slot))
        return menu;
    const auto& def = rows[static_cast<size_t> (row)].slots[static_cast<size_t> (slot)];
    // The two flags mean enabled and not ticked. The item ids must not be 0, because a menu
    // reports 0 when it is closed without a choice.
    menu.addItem (resetItemId, "Reset to Default (" + KV_ModifierKeyHandler::keyCodeToDisplayString (def.defaultKeyCode) + ")",
                  true, false);
    menu.addItem (clearItemId, "Clear", true, false);
    return menu;
}

void KV_ShortcutOverlay::handleSlotMenuResult (juce::Component::SafePointer<KV_ShortcutOverlay> overlay, int row, int slot,
                                               int result)
{
    // The menu answers asynchronously, so the overlay may be gone by now and the rows may have
    // changed; both are checked again.
    auto* o = overlay.getComponent();
    if (o == nullptr)
        return;
    // Reset before the result is examined, so that a menu closed without a choice clears the flag
    // as well.
    o->slotMenuOpen = false;
    if (result <= 0 || ! o->isValidSelection (row, slot))
        return;

    auto& def = o->rows[static_cast<size_t> (row)].slots[static_cast<size_t> (slot)];
    if (result == resetItemId)
        def.keyCode = def.defaultKeyCode;
    else if (result == clearItemId)
        def.keyCode = 0;
    o->storeAll();
    o->changed();
}

void KV_ShortcutOverlay::showSlotMenu (int row, int slot)
{
    // An earlier slot menu of this dialog; other instances' menus stay open.
    OwnMenus::dismiss ({ &menuLookAndFeel });
    // Scale and look-and-feel are set before the menu is shown, because JUCE measures its items
    // with them at that point.
    menuLookAndFeel.setScale (scale);
    auto menu = makeSlotMenu (row, slot);
    menu.setLookAndFeel (&menuLookAndFeel);

    // Ends a running wait, so that keys pressed while the menu is open are not taken for an
    // assignment.
    cancelCapture();
    repaint();

    // slotBounds holds positions within this component from the last paint, while the menu options
    // expect screen coordinates.
    const auto target = slotBounds[{ row, slot }] + getScreenPosition();
    juce::Component::SafePointer<KV_ShortcutOverlay> self (this);
    slotMenuOpen = true;
    // The callback captures the SafePointer and the two indices, not `this`, since the overlay may
    // be deleted while the menu is open.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (target),
                        [self, row, slot] (int result) { handleSlotMenuResult (self, row, slot, result); });
}

//==============================================================================
void KV_ShortcutOverlay::mouseDown (const juce::MouseEvent& e)
{
    // Converts the position to this component's coordinates, in which paint recorded the clickable
    // areas.
    const auto p = e.getEventRelativeTo (this).getPosition();

    const std::pair<juce::Rectangle<int>*, bool*> options[] = { { &enableBounds, &enabled },
                                                                 { &showFocusBounds, &visualizeFocus },
                                                                 { &mouseFocusBounds, &mouseFocus } };
    const char* const optionKeys[] = { "enabled", "visualize_focus", "mouse_focus" };
    // Options are tested first, then the row switches, then the slots, and the first hit ends the
    // method. A click on an option or row switch does not itself end a running wait.
    for (int k = 0; k < 3; ++k)
        if (options[k].first->contains (p))
        {
            *options[k].second = ! *options[k].second;
            writeOption (optionKeys[k], *options[k].second);
            changed();
            return;
        }

    for (const auto& [row, cell] : rowToggleBounds)
        if (cell.contains (p) && row >= 0 && row < static_cast<int> (rows.size()))
        {
            auto& def = rows[static_cast<size_t> (row)];
            def.enabled = ! def.enabled;
            if (paramManager != nullptr && def.enabledKey.isNotEmpty())
                paramManager->setConfigValue (configSection, def.enabledKey, def.enabled ? "1" : "0");
            changed();
            return;
        }

    for (const auto& [key, box] : slotBounds)
        if (box.contains (p) && isValidSelection (key.first, key.second))
        {
            if (e.mods.isRightButtonDown())
            {
                showSlotMenu (key.first, key.second);
            }
            else
            {
                selectedRow = key.first;
                selectedSlot = key.second;
                // Key presses only arrive here with the focus. The timer is needed as well,
                // because pressing Shift or Alt alone produces no keyPressed call.
                grabKeyboardFocus();
                startTimer (pollIntervalMs);
                repaint();
            }
            return;
        }

    // A click beside all targets ends the wait.
    cancelCapture();
    repaint();
}

bool KV_ShortcutOverlay::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // While no slot waits, false lets the key travel on to others. During a wait every path below
    // returns true, so a key meant for a slot triggers nothing else.
    if (! isValidSelection (selectedRow, selectedSlot))
        return false;

    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        cancelCapture();
        return true;
    }
    // Both keys clear the slot, and so they can never be assigned to one themselves.
    if (key.isKeyCode (juce::KeyPress::deleteKey) || key.isKeyCode (juce::KeyPress::backspaceKey))
    {
        assignKey (0);
        return true;
    }
    // Combinations with Ctrl are swallowed without ending the wait.
    if (key.getModifiers().isCtrlDown())
        return true;
    if (key.isKeyCode (juce::KeyPress::tabKey) || key.isKeyCode (juce::KeyPress::returnKey))
        return true;

    // Keys a slot could not show (function and cursor keys, blanks) are
    // swallowed and the slot keeps waiting.
    const int code = KV_KeyRules::pressCode (key);
    if (KV_KeyRules::isCapturableKeyCode (code))
        assignKey (code);
    return true;
}

void KV_ShortcutOverlay::timerCallback()
{
    // A hidden or closed dialog takes no keys: the wait ends rather than
    // picking up the next lone Shift or Alt pressed elsewhere.
    if (! isValidSelection (selectedRow, selectedSlot) || ! isShowing())
    {
        cancelCapture();
        return;
    }

    // Asks for the current state of the keyboard, since no event has arrived that could carry the
    // modifiers.
    const auto mods = juce::ModifierKeys::getCurrentModifiersRealtime();
    if (mods.isShiftDown())
    {
        // Only Shift without Ctrl and Alt counts. With Shift and Alt held together neither is
        // assigned, as the Alt branch is not reached. assignKey stops the timer, so a key held
        // down is taken once.
        if (! mods.isCtrlDown() && ! mods.isAltDown())
            assignKey (KV_ModifierKeyHandler::SHIFT_PSEUDO_KEY);
    }
    else if (mods.isAltDown() && ! mods.isCtrlDown())
    {
        assignKey (KV_ModifierKeyHandler::ALT_PSEUDO_KEY);
    }
}

void KV_ShortcutOverlay::parentHierarchyChanged()
{
    // Without a parent, getTopLevelComponent returns this component itself, so null is passed to
    // make the watcher let go of the old window instead.
    windowWatcher.watch (getParentComponent() != nullptr ? getTopLevelComponent() : nullptr);
    cancelCapture();
}

void KV_ShortcutOverlay::WindowWatcher::watch (juce::Component* window)
{
    // At most one window is observed at a time: the old one is released before the new one is
    // taken.
    if (window == watched)
        return;
    if (watched != nullptr)
        watched->removeComponentListener (this);
    watched = window;
    if (watched != nullptr)
        watched->addComponentListener (this);
}

void KV_ShortcutOverlay::WindowWatcher::componentVisibilityChanged (juce::Component& c)
{
    // Called for showing as well as hiding; only hiding ends the wait, and does so without waiting
    // for the next timer tick.
    if (! c.isVisible())
        overlay.cancelCapture();
}

void KV_ShortcutOverlay::WindowWatcher::componentBeingDeleted (juce::Component& c)
{
    // Forgetting the window here keeps watch from later calling removeComponentListener on a
    // deleted component.
    if (&c == watched)
        watched = nullptr;
    overlay.cancelCapture();
}

//==============================================================================
void KV_ShortcutOverlay::paint (juce::Graphics& g)
{
    // Without the dialog's look-and-feel there are no colours to draw with. The recorded click
    // areas then stay as they were.
    if (dialogLookAndFeel == nullptr)
        return;

    const float s = dialogScale();
    std::vector<int> counts;
    counts.reserve (rows.size());
    for (const auto& row : rows)
        counts.push_back (static_cast<int> (row.slots.size()));
    const auto l = KV_ShortcutLayout::compute (getWidth(), getHeight(), s, counts);

    const auto background = dialogLookAndFeel->backgroundColour;
    const auto accent = dialogLookAndFeel->labelColour;
    const auto highlight = dialogLookAndFeel->backgroundBrightColour;
    const juce::Colour whiteDark (KV::WHITE_DARK);
    const float line = 1.5f * s;

    g.fillAll (background);

    auto drawBox = [&] (juce::Rectangle<int> box, bool on)
    {
        const auto colour = on ? accent : whiteDark;
        g.setColour (colour);
        g.drawRoundedRectangle (box.toFloat(), 2.0f * s, line);
        if (on)
        {
            const int inset = trunc (2.0f * s);
            // The inner square is the box less the inset on both sides: 14 - 2 * 2 = 10 at scale
            // 1.
            const int side = std::max (0, l.pad - 2 * inset);
            g.fillRoundedRectangle (juce::Rectangle<int> (box.getX() + inset, box.getY() + inset, side, side).toFloat(), s);
        }
    };

    // Options.
    g.setFont (FontManager::getRegularFont (14.0f * s, false));
    const bool optionStates[3] = { enabled, visualizeFocus, mouseFocus };
    juce::Rectangle<int>* optionBounds[3] = { &enableBounds, &showFocusBounds, &mouseFocusBounds };
    // The whole option cell is recorded as clickable, not just its box, so the caption can be
    // clicked too.
    for (int k = 0; k < 3; ++k)
    {
        *optionBounds[k] = l.optionCells[k];
        drawBox (l.optionBoxes[k], optionStates[k]);
        g.setColour (optionStates[k] ? juce::Colour (KV::TEXT_LABEL) : whiteDark);
        g.drawText (optionCaptions[k], l.optionCaptions[k], juce::Justification::centredLeft, true);
    }

    g.setColour (KV::FFT_LINES);
    g.drawHorizontalLine (l.firstLineY, static_cast<float> (l.x0), static_cast<float> (l.x0 + l.width));

    // Rows.
    slotBounds.clear();
    // Both maps are rebuilt at each paint, so that no area of a row or slot that is no longer
    // drawn stays clickable.
    rowToggleBounds.clear();
    const float corner = 3.0f * s;
    for (size_t i = 0; i < rows.size() && i < l.rows.size(); ++i)
    {
        const auto& row = rows[i];
        const auto& cells = l.rows[i];
        const int rowIndex = static_cast<int> (i);

        if (i % 2 == 0)
        {
            g.setColour (KV::BG.brighter (0.05f));
            g.fillRect (cells.area);
        }
        // Painted over the stripe of the even rows, and translucent so that the stripe remains
        // visible beneath it.
        if (rowIndex == selectedRow && isValidSelection (selectedRow, selectedSlot))
        {
            g.setColour (highlight.withAlpha (0.15f));
            g.fillRect (cells.area);
        }

        drawBox (cells.toggleBox, row.enabled);
        rowToggleBounds[rowIndex] = cells.toggleCell;

        g.setColour (row.enabled ? juce::Colour (KV::TEXT_LABEL) : whiteDark);
        g.drawText (row.label, cells.label, juce::Justification::centredLeft, true);

        for (size_t j = 0; j < row.slots.size() && j < cells.slots.size(); ++j)
        {
            const auto& slot = row.slots[j];
            const auto box = cells.slots[j];
            juce::Colour colour;
            juce::String text;
            // The waiting slot is tested first and shows "..." even if it still holds a key, which
            // it keeps if the wait is cancelled.
            if (rowIndex == selectedRow && static_cast<int> (j) == selectedSlot)
            {
                colour = highlight;
                text = "...";
            }
            else if (slot.keyCode <= 0)
            {
                colour = whiteDark;
                text = "-";
            }
            else
            {
                colour = row.enabled ? accent : whiteDark;
                text = KV_ModifierKeyHandler::keyCodeToDisplayString (slot.keyCode);
            }
            g.setColour (colour);
            g.drawRoundedRectangle (box.toFloat(), corner, line);
            g.drawText (text, box, juce::Justification::centred, true);
            slotBounds[{ rowIndex, static_cast<int> (j) }] = box;
        }
    }

    // Hint, separator and explanation.
    g.setFont (FontManager::getRegularFont (12.0f * s, false));
    g.setColour (whiteDark);
    g.drawText (hintText, l.hint, juce::Justification::centred, true);

    g.setColour (KV::FFT_LINES);
    g.drawHorizontalLine (l.secondLineY, static_cast<float> (l.x0), static_cast<float> (l.x0 + l.width));

    const auto textWidth = static_cast<float> (l.explanation.getWidth());
    // Laying out the text is repeated only when width or scale changed; text and colour are fixed,
    // so nothing else can make the stored layout outdated.
    if (textWidth != explanationWidth || s != explanationScale)
    {
        juce::AttributedString text;
        text.setWordWrap (juce::AttributedString::byWord);
        text.setJustification (juce::Justification::topLeft);
        text.append (explanationText, FontManager::getRegularFont (12.0f * s, false), whiteDark);
        explanationLayout.createLayout (text, textWidth);
        explanationWidth = textWidth;
        explanationScale = s;
    }
    if (! l.explanation.isEmpty())
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (l.explanation);
        // The drawing area is made at least as tall as the text, and the clip region cuts off what
        // does not fit. The saved state restores the clip afterwards.
        explanationLayout.draw (g, l.explanation.toFloat().withHeight (std::max (explanationLayout.getHeight(),
                                                                                 static_cast<float> (l.explanation.getHeight()))));
    }
}
