#include "editor/DialogPlacement.h"

#include <algorithm>

DialogPlacement::DialogPlacement (juce::Point<int> ownerPositionNow, juce::Rectangle<int> dialogBounds)
    : ownerPosition (ownerPositionNow),
      wanted (dialogBounds.getPosition()),
      placed (dialogBounds.getPosition())
{
    recent[nextRecent++] = placed;
}

DialogPlacement::Decision DialogPlacement::update (const Owner& owner, juce::Rectangle<int> dialogBounds, bool userMayMoveIt)
{
    // The user dragged the dialog there: that is its place from now on.
    const auto at = dialogBounds.getPosition();
    if (userMayMoveIt && at != placed && std::find (recent.begin(), recent.end(), at) == recent.end())
        wanted = at;

    // An editor that cannot be seen may be anywhere (a minimised window is
    // often moved far off): its position means nothing until it is back.
    if (! owner.viewable)
        return { false, dialogBounds };

    wanted += owner.position - ownerPosition;
    ownerPosition = owner.position;
    const auto bounds = dialogBounds.withPosition (wanted);
    placed = (owner.workArea.isEmpty() ? bounds : keepInside (bounds, owner.workArea)).getPosition();
    recent[nextRecent] = placed;
    nextRecent = (nextRecent + 1) % recent.size();
    return { true, dialogBounds.withPosition (placed) };
}

juce::Rectangle<int> DialogPlacement::keepInside (juce::Rectangle<int> dialog, juce::Rectangle<int> area)
{
    const auto limit = [] (int start, int size, int areaStart, int areaSize)
    { return size >= areaSize ? areaStart : juce::jlimit (areaStart, areaStart + areaSize - size, start); };
    return dialog.withPosition (limit (dialog.getX(), dialog.getWidth(), area.getX(), area.getWidth()),
                                limit (dialog.getY(), dialog.getHeight(), area.getY(), area.getHeight()));
}
