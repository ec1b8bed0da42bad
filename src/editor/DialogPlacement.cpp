#include "editor/DialogPlacement.h"

DialogPlacement::DialogPlacement (juce::Point<int> ownerPositionNow, juce::Rectangle<int> dialogBounds)
    : ownerPosition (ownerPositionNow),
      wanted (dialogBounds),
      placed (dialogBounds)
{
}

DialogPlacement::Decision DialogPlacement::update (const Owner& owner, juce::Rectangle<int> dialogBounds)
{
    // Someone else put the dialog there (the user dragged it): that is its
    // place from now on.
    if (dialogBounds != placed)
        wanted = dialogBounds;

    // An editor that cannot be seen may be anywhere (a minimised window is
    // often moved far off): its position means nothing until it is back.
    if (! owner.viewable)
    {
        placed = dialogBounds;
        return { false, dialogBounds };
    }

    wanted += owner.position - ownerPosition;
    ownerPosition = owner.position;
    placed = owner.workArea.isEmpty() ? wanted : keepInside (wanted, owner.workArea);
    return { true, placed };
}

juce::Rectangle<int> DialogPlacement::keepInside (juce::Rectangle<int> dialog, juce::Rectangle<int> area)
{
    const auto limit = [] (int start, int size, int areaStart, int areaSize)
    { return size >= areaSize ? areaStart : juce::jlimit (areaStart, areaStart + areaSize - size, start); };
    return dialog.withPosition (limit (dialog.getX(), dialog.getWidth(), area.getX(), area.getWidth()),
                                limit (dialog.getY(), dialog.getHeight(), area.getY(), area.getHeight()));
}
