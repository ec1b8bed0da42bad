#include "editor/DialogPlacement.h"

#include <gtest/gtest.h>

namespace
{
using Rect = juce::Rectangle<int>;
using Point = juce::Point<int>;

const Rect screen { 0, 0, 1600, 1200 };

DialogPlacement::Owner seen (Point at, Rect area = screen) { return { true, at, area }; }
} // namespace

TEST (DialogPlacement, KeepsADialogInsideTheWorkAreaMovingItAsLittleAsItTakes)
{
    const Rect area { 0, 30, 1600, 1170 }; // a panel along the top
    const struct
    {
        Rect dialog, expected;
    } cases[] = {
        { { 100, 100, 400, 300 }, { 100, 100, 400, 300 } },  // inside: stays
        { { 100, -700, 400, 300 }, { 100, 30, 400, 300 } },   // above
        { { -50, 400, 400, 300 }, { 0, 400, 400, 300 } },     // left
        { { 1400, 1100, 400, 300 }, { 1200, 900, 400, 300 } }, // below right
        { { 300, 200, 2000, 1500 }, { 0, 30, 2000, 1500 } },  // larger: its title bar at the top left
    };
    for (const auto& c : cases)
        EXPECT_EQ (DialogPlacement::keepInside (c.dialog, area), c.expected) << c.dialog.toString();
}

TEST (DialogPlacement, FollowsTheEditorHidesWhileItCannotBeSeenAndComesBackInPlace)
{
    const Rect start { 300, 300, 400, 300 };
    DialogPlacement placement ({ 200, 200 }, start);

    auto d = placement.update (seen ({ 200, 200 }), start);
    EXPECT_TRUE (d.visible);
    EXPECT_EQ (d.bounds, start);

    d = placement.update (seen ({ 230, 180 }), d.bounds);
    EXPECT_EQ (d.bounds, start + Point (30, -20)) << "moved by as much as the editor";

    // Minimised: the window manager may put the editor anywhere meanwhile.
    d = placement.update ({ false, { 230, -700 }, screen }, d.bounds);
    EXPECT_FALSE (d.visible);
    EXPECT_EQ (d.bounds, start + Point (30, -20)) << "keeps its place";
    d = placement.update ({ false, { -32000, -32000 }, screen }, d.bounds);
    EXPECT_FALSE (d.visible);
    d = placement.update (seen ({ 230, 180 }), d.bounds);
    EXPECT_TRUE (d.visible);
    EXPECT_EQ (d.bounds, start + Point (30, -20)) << "back where it was";

    // Pushed by an edge, and back beside the editor once the edge lets go.
    d = placement.update (seen ({ 230, -200 }), d.bounds);
    EXPECT_EQ (d.bounds.getPosition(), Point (330, 0));
    d = placement.update (seen ({ 230, 180 }), d.bounds);
    EXPECT_EQ (d.bounds, start + Point (30, -20));

    // Dragged by the user: that is its place beside the editor from now on.
    const auto dragged = d.bounds + Point (-100, 50);
    d = placement.update (seen ({ 230, 180 }), dragged);
    EXPECT_EQ (d.bounds, dragged);
    d = placement.update (seen ({ 240, 180 }), d.bounds);
    EXPECT_EQ (d.bounds, dragged + Point (10, 0));

    // No known work area: nothing to keep it inside.
    d = placement.update (seen ({ 240, -2000 }, {}), d.bounds);
    EXPECT_EQ (d.bounds, dragged + Point (10, -2180));
}
