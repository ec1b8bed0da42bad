#include "lookandfeel/OwnMenus.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace
{
// JUCE names its menu windows "menu" and keeps each of them modal while it is
// open; the window draws with the look-and-feel its menu was given.
static_assert (JUCE_VERSION == 0x70005, "JUCE update: re-check that PopupMenu's windows are named \"menu\", are modal while open and draw with their menu's look-and-feel");
std::vector<juce::Component::SafePointer<juce::Component>> openMenus (
    const std::vector<const juce::LookAndFeel*>& lookAndFeels)
{
    std::vector<juce::Component::SafePointer<juce::Component>> found;
    auto* modal = juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal->getNumModalComponents(); ++i)
    {
        auto* c = modal->getModalComponent (i);
        if (c == nullptr || c->getName() != "menu" || ! c->isOnDesktop())
            continue;
        const auto* lf = &c->getLookAndFeel();
        if (std::find (lookAndFeels.begin(), lookAndFeels.end(), lf) != lookAndFeels.end())
            found.emplace_back (c);
    }
    return found;
}
} // namespace

bool OwnMenus::anyOpen (const std::vector<const juce::LookAndFeel*>& lookAndFeels)
{
    return ! openMenus (lookAndFeels).empty();
}

int OwnMenus::dismiss (const std::vector<const juce::LookAndFeel*>& lookAndFeels)
{
    int closed = 0;
    // Deepest first: the root menu ends before the submenus it owns.
    auto menus = openMenus (lookAndFeels);
    std::reverse (menus.begin(), menus.end());
    for (auto& menu : menus)
        if (auto* window = menu.getComponent(); window != nullptr && window->isCurrentlyModal (false))
        {
            // What the menu does itself when it is dismissed: the modal state
            // ends with 0, its completion deletes the window later.
            window->exitModalState (0);
            if (menu != nullptr)
                window->setVisible (false);
            ++closed;
        }
    return closed;
}

std::vector<const juce::LookAndFeel*> OwnMenus::lookAndFeelsWithin (juce::Component& root)
{
    std::vector<const juce::LookAndFeel*> found;
    const std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        const auto* lf = &c.getLookAndFeel();
        if (std::find (found.begin(), found.end(), lf) == found.end())
            found.push_back (lf);
        for (auto* child : c.getChildren())
            visit (*child);
    };
    visit (root);
    // JUCE's default one is everybody's.
    found.erase (std::remove (found.begin(), found.end(), &juce::LookAndFeel::getDefaultLookAndFeel()), found.end());
    return found;
}
