#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace test_menus
{
// The open popup menu window of this process (JUCE names them "menu"), or null.
inline juce::Component* openMenuWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c->getName() == "menu" && c->isVisible())
            return c;
    return nullptr;
}
} // namespace test_menus
