/*
 * Builds the panel's one menu entry and opens the editor's context menu with it, passing a made-up
 * single click without movement because that call expects a mouse event.
 */
#include "panel/KV_MainComponentBase.h"

namespace KV_MainPanelMenu
{
juce::PopupMenu makePanelItems()
{
    juce::PopupMenu menu;
    menu.addItem (shortcutsItemId, "Shortcuts...", true, false);
    menu.addSeparator();
    return menu;
}

void showThroughEditor (QuendalEditor& editor)
{
    const auto menu = makePanelItems();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys(), 0.0f, 0.0f,
                                  0.0f, 0.0f, 0.0f, &editor, &editor, now, {}, now, 1, false);
    editor.showGlobalContextMenu (event, menu);
}
} // namespace KV_MainPanelMenu
