#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Closing only the popup menus one editor opened. JUCE's own
// PopupMenu::dismissAllActiveMenus closes every menu of the process, those of
// other plug-in instances included. An editor draws each of its menus with a
// look-and-feel of its own, which tells its menus apart from everybody else's.
namespace OwnMenus
{
// Whether a menu window (or one of its submenus) drawn with one of these
// look-and-feels is open.
bool anyOpen (const std::vector<const juce::LookAndFeel*>& lookAndFeels);

// Closes every open menu window drawn with one of these look-and-feels, as a
// dismissal (its callback gets 0, later, from the message loop). Returns how
// many windows were closed.
int dismiss (const std::vector<const juce::LookAndFeel*>& lookAndFeels);

// The look-and-feels a window and everything inside it draw with: those of
// the menus its components open.
std::vector<const juce::LookAndFeel*> lookAndFeelsWithin (juce::Component& root);
} // namespace OwnMenus
