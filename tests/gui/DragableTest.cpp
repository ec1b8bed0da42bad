/*
 * These GoogleTest cases check a draggable handle, the set that holds the handles, the curve line
 * drawn through them and the listener list they report through. The first part calls pure
 * arithmetic with tables of inputs and expected results, with no display. The second part builds
 * six handles, a line and a logging owner inside a parent component, passes hand-made mouse events
 * straight to the mouse methods, and compares positions, params, log entries and rendered pixels.
 * A press or drag goes from the handle to the set and then to the owner, which feeds the active
 * handles' params back into the line. The pixel numbers depend on the fixture's layout: two design
 * units make one pixel at scale 1.
 */
#include "gui/KV_DragableComponent.h"
#include "gui/KV_DragableComponentLine.h"
#include "gui/KV_DragableComponentStack.h"
#include "gui/KV_Colours.h"
#include "gui/KV_OrderedListeners.h"
#include "lookandfeel/LookAndFeelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Handle = KV_DragableComponent;
using Stack = KV_DragableComponentStack;
using Line = KV_DragableComponentLine;
using P = juce::Point<int>;
using PF = juce::Point<float>;

//==============================================================================
// Forward-ordered listener list

struct Named
{
    std::string name;
};

// Each case changes the list while listener b is being called and compares the names heard. The
// rule under test is that a removed listener that has not had its turn is skipped, the others are
// heard once each in the order they were added, and a newcomer waits for the next call.
TEST (OrderedListeners, CallsFirstAddedFirstAndSurvivesChangesDuringTheCall)
{
    KV_OrderedListeners<Named> list;
    Named a { "a" }, b { "b" }, c { "c" }, d { "d" }, late { "late" };
    for (auto* n : { &a, &b, &c, &d })
        list.add (n);
    list.add (&b); // listed once only
    list.add (nullptr);
    ASSERT_EQ (list.size(), 4);

    struct Case
    {
        const char* what;
        // Runs for every listener called, not just b, so each lambda compares addresses and acts
        // at b's turn alone.
        std::function<void (KV_OrderedListeners<Named>&, Named&)> during; // run while `b` is called
        std::string expected;
    };
    // Removing a at b's turn moves c and d down one place, yet the expected text is still "abcd":
    // a plain running index would skip c here. Clearing at b's turn gives "ab", since c and d have
    // gone before their turn.
    const std::vector<Case> cases {
        { "nothing", [] (auto&, auto&) {}, "abcd" },
        { "b removes itself", [&] (auto& l, auto& n) { if (&n == &b) l.remove (&b); }, "abcd" },
        { "b removes the next", [&] (auto& l, auto& n) { if (&n == &b) l.remove (&c); }, "abd" },
        { "b removes an earlier one", [&] (auto& l, auto& n) { if (&n == &b) l.remove (&a); }, "abcd" },
        { "b removes itself and the next", [&] (auto& l, auto& n) { if (&n == &b) { l.remove (&b); l.remove (&c); } }, "abd" },
        { "b adds one", [&] (auto& l, auto& n) { if (&n == &b) l.add (&late); }, "abcd" },
        { "b clears the list", [&] (auto& l, auto& n) { if (&n == &b) l.clear(); }, "ab" },
    };

    for (const auto& k : cases)
    {
        // The case before may have removed listeners or added late, so each case starts from the
        // same four in the same order.
        list.clear();
        for (auto* n : { &a, &b, &c, &d })
            list.add (n);
        std::string heard;
        // The name is written down before the list is changed, so a listener that removes itself
        // still appears in the text.
        list.call ([&] (Named& n) { heard += n.name; k.during (list, n); });
        EXPECT_EQ (heard, k.expected) << k.what;
    }

    // A listener added during a call is heard from the next call on.
    list.clear();
    list.add (&a);
    list.call ([&] (Named&) { list.add (&late); });
    std::string heard;
    list.call ([&] (Named& n) { heard += n.name; });
    EXPECT_EQ (heard, "alate");

    // Nested calls keep their own place.
    list.clear();
    for (auto* n : { &a, &b, &c })
        list.add (n);
    heard.clear();
    bool nested = false;
    // The outer call hears a and starts an inner call, which hears a, b and c and removes a at b's
    // turn. That removal shifts the places under the outer call too, and the outer call must still
    // go on with b and then c, neither repeating nor skipping one.
    list.call ([&] (Named& n)
               {
                   heard += n.name;
                   if (&n == &a && ! nested)
                   {
                       nested = true;
                       list.call ([&] (Named& m) { heard += "(" + m.name + ")"; if (&m == &b) list.remove (&a); });
                   }
               });
    EXPECT_EQ (heard, "a(a)(b)(c)bc");
}

TEST (OrderedListeners, StopsWhenTheListIsDestroyedOrTheCheckerBailsOut)
{
    Named a { "a" }, b { "b" }, c { "c" };
    std::string heard;

    auto owned = std::make_unique<KV_OrderedListeners<Named>>();
    for (auto* n : { &a, &b, &c })
        owned->add (n);
    // The call goes through a plain pointer because the callback resets the owner halfway through.
    // From then on raw dangles, so the test must not use it again, and the running call itself may
    // not touch the list's members.
    auto* raw = owned.get();
    raw->call ([&] (Named& n) { heard += n.name; if (&n == &a) owned.reset(); });
    EXPECT_EQ (heard, "a") << "a destroyed list calls no one further";

    // Holds a reference, not a copy, so that a change the callback makes to the local stop is seen
    // at the next check. With a copied bool the list would run on to c.
    struct Flag
    {
        const bool& stop;
        bool shouldBailOut() const { return stop; }
    };
    bool stop = false;
    KV_OrderedListeners<Named> list;
    for (auto* n : { &a, &b, &c })
        list.add (n);
    heard.clear();
    // Stop becomes true at b's turn, after b's name has been added, so the check before c ends the
    // call and "ab" is left.
    list.callChecked (Flag { stop }, [&] (Named& n) { heard += n.name; stop = &n == &b; });
    EXPECT_EQ (heard, "ab");
}

//==============================================================================
// Handle arithmetic, no display

TEST (DragMath, RangeAndPlacement)
{
    using KV_DragMath::Range;
    // The last float tells how much of the handle must stay inside the area, from 0 (it may lie
    // just outside) to 1 (wholly inside). The expected range lists lowest x, highest x, lowest y
    // and highest y of the top-left corner, in pixels.
    struct Case
    {
        juce::Rectangle<float> area;
        float scale;
        int w, h;
        float inside;
        Range expected;
    };
    // Worked for the first row: the area starts at 100 / 2 = 50 and ends at 500 / 2 = 250, and a
    // 10 pixel handle kept wholly inside has its corner between 50 and 250 - 10 = 240. With 0
    // inside, the corner may go from 50 - 10 = 40 to 250. At scale 2 all of it doubles: 100 to 500
    // - 20 = 480.
    const Case cases[] {
        { { 100, 100, 400, 200 }, 1.0f, 10, 10, 1.0f, { 50, 240, 50, 140 } },
        { { 100, 100, 400, 200 }, 1.0f, 10, 10, 0.0f, { 40, 250, 40, 150 } },
        { { 100, 100, 400, 200 }, 1.0f, 10, 10, 0.5f, { 45, 245, 45, 145 } },
        { { 100, 100, 400, 200 }, 2.0f, 20, 20, 1.0f, { 100, 480, 100, 280 } },
        { { 100, 100, 400, 200 }, 0.0f, 10, 10, 1.0f, { 50, 240, 50, 140 } }, // unset scale counts as 1
        { { 101, 101, 400, 200 }, 1.0f, 10, 10, 0.0f, { 40, 250, 40, 150 } }, // 40.5 and 250.5 truncate
    };
    for (const auto& k : cases)
    {
        const auto r = KV_DragMath::calcRange (k.area, k.scale, k.w, k.h, k.inside);
        ASSERT_TRUE (r.has_value());
        EXPECT_EQ (*r, k.expected) << k.area.toString() << " scale " << k.scale << " inside " << k.inside;
    }
    // An area with no width or a negative height gives no range at all, so callers must handle the
    // empty optional.
    EXPECT_FALSE (KV_DragMath::calcRange ({ 100, 100, 0, 200 }, 1.0f, 10, 10, 1.0f).has_value());
    EXPECT_FALSE (KV_DragMath::calcRange ({ 100, 100, 400, -5 }, 1.0f, 10, 10, 1.0f).has_value());

    const Range r { 50, 240, 50, 140 };
    EXPECT_EQ (KV_DragMath::cornerForParam (r, 0.0f, 0.0f), std::optional<P> (P (50, 50)));
    EXPECT_EQ (KV_DragMath::cornerForParam (r, 1.0f, 1.0f), std::optional<P> (P (240, 140)));
    EXPECT_EQ (KV_DragMath::cornerForParam (r, 0.25f, 0.5f), std::optional<P> (P (97, 95))) << "floor of 97.5";
    // 50 - 0.1 * 190 = 31 and 50 + 1.1 * 90 = 149: a param outside 0 to 1 places the corner
    // outside the range, and clamping is left to clampCorner.
    EXPECT_EQ (KV_DragMath::cornerForParam (r, -0.1f, 1.1f), std::optional<P> (P (31, 149))) << "not clamped";
    EXPECT_FALSE (KV_DragMath::cornerForParam (r, std::nanf (""), 0.5f).has_value());
    // A huge param must give a defined whole number, as converting a float too large for an int is
    // undefined behaviour in C++. The result is held at 16777216, which is 2 to the power 24.
    EXPECT_EQ (KV_DragMath::cornerForParam (r, 1.0e30f, 0.0f)->x, 16777216);
}

TEST (DragMath, ClampAndParamsInWholePixelsWithoutNaN)
{
    using KV_DragMath::Range;
    const Range r { 50, 240, 50, 140 };
    EXPECT_EQ (KV_DragMath::clampCorner ({ 2000, -30 }, r), P (240, 50));
    EXPECT_EQ (KV_DragMath::clampCorner ({ 60, 70 }, r), P (60, 70));
    EXPECT_EQ (KV_DragMath::clampCorner ({ 60, 70 }, Range { 100, 80, 100, 80 }), P (100, 100)) << "on an inverted range the minimum wins";

    // The third argument holds the values to keep for a coordinate that has no extent; here both
    // have one, so it plays no part. For x the result is (145 - 50) / (240 - 50) = 95 / 190.
    const auto p = KV_DragMath::paramForCorner ({ 145, 50 }, r, {});
    EXPECT_FLOAT_EQ (p.x, 95.0f / 190.0f);
    EXPECT_EQ (p.y, 0.0f);
    EXPECT_FALSE (std::signbit (p.y));
    // The x extent is 80 - 100 = -20, so (100 - 100) / -20 yields negative zero in floating point.
    // It compares equal to 0, which is why the sign bit is tested instead of the value.
    const auto inverted = KV_DragMath::paramForCorner ({ 100, 100 }, Range { 100, 80, 100, 80 }, {});
    EXPECT_FALSE (std::signbit (inverted.x)) << "-0 is stored as +0";

    // A range without extent: the coordinate keeps its value instead of 0 / 0.
    const auto flat = KV_DragMath::paramForCorner ({ 50, 77 }, Range { 50, 50, 50, 140 }, { 0.3f, 0.9f });
    EXPECT_EQ (flat.x, 0.3f);
    EXPECT_FLOAT_EQ (flat.y, 27.0f / 90.0f);
    // A default range has no extent on either axis, so both fallback values come back as they were
    // given.
    const auto none = KV_DragMath::paramForCorner ({ 0, 0 }, Range {}, { 0.6f, 0.4f });
    EXPECT_EQ (none, PF (0.6f, 0.4f));

    // The first argument is the movement mode: 0 moves both axes, 1 moves x alone, 2 moves y
    // alone, and other numbers give no corner. From (10, 20) with offset (5, 7), mode 1 yields
    // (15, 20).
    EXPECT_EQ (KV_DragMath::candidateCorner (0, { 10, 20 }, { 5, 7 }), std::optional<P> (P (15, 27)));
    EXPECT_EQ (KV_DragMath::candidateCorner (1, { 10, 20 }, { 5, 7 }), std::optional<P> (P (15, 20)));
    EXPECT_EQ (KV_DragMath::candidateCorner (2, { 10, 20 }, { 5, 7 }), std::optional<P> (P (10, 27)));
    EXPECT_FALSE (KV_DragMath::candidateCorner (3, { 10, 20 }, { 5, 7 }).has_value());
    EXPECT_FALSE (KV_DragMath::candidateCorner (-1, { 10, 20 }, { 5, 7 }).has_value());
}

// The steps run through one lock in order, so each expectation depends on the keys held in the
// steps before it. An axis is frozen at the offset of the first step that sees its key, and that
// step itself still passes through unchanged.
TEST (DragMath, ShiftFreezesXAndAltFreezesY)
{
    struct Step
    {
        P offset;
        bool shift, alt;
        P applied;
    };
    const Step steps[] {
        { { 10, 5 }, false, false, { 10, 5 } },
        { { 20, 8 }, true, false, { 20, 8 } },    // Shift seen: x anchored at 20
        { { 30, 12 }, true, false, { 20, 12 } },
        { { 40, 15 }, false, false, { 40, 15 } }, // released: x jumps to the pointer
        { { 50, 20 }, false, true, { 50, 20 } },  // Alt seen: y anchored at 20
        { { 60, 25 }, false, true, { 60, 20 } },
        { { 70, 30 }, true, true, { 70, 30 } },   // Shift joins: it wins, re-anchored
        { { 80, 40 }, true, true, { 70, 40 } },
        { { 90, 45 }, true, false, { 70, 45 } },
        { { 95, 46 }, false, false, { 95, 46 } },
        { { 99, 50 }, true, false, { 99, 50 } },  // pressed again: a new anchor
        { { 120, 60 }, true, false, { 99, 60 } },
    };
    // One object carries the anchor from step to step. When Shift joins a held Alt at (70, 30), y
    // is free again and x is anchored at 70, and letting go of Alt alone keeps that anchor: (90,
    // 45) becomes (70, 45).
    KV_DragMath::DragLock lock;
    int i = 0;
    for (const auto& s : steps)
        EXPECT_EQ (lock.apply (s.offset, s.shift, s.alt), s.applied) << "step " << i++;

    // Without the reset, a lock still holding an anchor from an earlier drag could freeze the next
    // drag at the wrong offset.
    lock.reset();
    EXPECT_EQ (lock.apply ({ 5, 5 }, true, false), P (5, 5)) << "a new drag anchors afresh";
}

//==============================================================================
// Handle, line and set under the test display

// A round handle of 20 x 20 design units (10 x 10 pixels at scale 1) in three
// looks: grey normal, orange selected, white hover.
const char* const normalSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">)"
                              R"(<rect x="0" y="0" width="20" height="20" fill="#808080"/></svg>)";
const char* const selectedSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">)"
                                R"(<rect x="0" y="0" width="20" height="20" fill="#ff8000"/></svg>)";
const char* const hoverSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">)"
                             R"(<rect x="0" y="0" width="20" height="20" fill="#ffffff"/></svg>)";

// The same colours as the three SVG fills above, as opaque ARGB. The drawing tests compare
// rendered pixels with them, so a fill and its constant must change together.
const juce::Colour greyLook { 0xff808080 }, orangeLook { 0xffff8000 }, whiteLook { 0xffffffff };

// Builds one asset with a stack for each look, in the order normal, selected, hover. The drawing
// tests expect a handle to show grey, orange and white in those states, so the order matters. Each
// layer and stack is moved into its parent, and the finished asset is shared.
std::shared_ptr<KV_Asset> makeHandleAsset (const juce::String& name)
{
    auto asset = std::make_shared<KV_Asset> (name);
    for (const char* svg : { normalSvg, selectedSvg, hoverSvg })
    {
        auto layer = std::make_unique<KV_AssetLayer>();
        layer->setSvg (svg, false, 1.0f);
        auto stack = std::make_unique<KV_AssetStack> (name + "_stack");
        stack->addAssetLayer (std::move (layer));
        asset->addAssetStack (std::move (stack));
    }
    return asset;
}

// Builds an event as if c had received it, with both positions in c's own coordinates. Handing it
// straight to a mouse method bypasses hit testing, so a test can press the set at a point a handle
// covers. The event counts as dragged when the position differs from the press point.
juce::MouseEvent mouseAt (juce::Component& c, P position, P downAt, juce::ModifierKeys mods, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                             downAt.toFloat(), now, clicks, position != downAt);
}

// These carry buttons, and Ctrl for the press. Shift and Alt during a drag do not travel in the
// events but come from the fixture's keys.
const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys leftCtrl { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier };
const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };
const juce::ModifierKeys middle { juce::ModifierKeys::middleButtonModifier };

// The curve editor's part: listens to the set and, after it, to every handle;
// writes a log and feeds the line with the active handles' positions.
struct Owner : Stack::Listener, Handle::Listener
{
    // Both pointers are borrowed from the fixture and stay null until the end of SetUp. A value
    // change reported before that would crash in updateLine, so the setup steps that come earlier
    // must not report one.
    Stack* stack = nullptr;
    Line* line = nullptr;
    // One entry per callback, in the order heard. Tests clear it right before the step they
    // examine, so that setup and press entries do not mix with the expected ones.
    std::vector<std::string> log;
    // The pixel position of every selected handle at the moment the owner heard
    // a step of the dragged (not following) handle.
    std::vector<std::vector<P>> selectedAtStep;

    void dcStackNumPointsChanged (Stack*) override { log.push_back ("points"); }
    void dcStackRequestDelete (Stack*, Handle* h) override { log.push_back ("stackDelete " + std::to_string (h->index)); }
    // Three fixed decimals make the text independent of float noise, as in "add 0.500 0.500".
    void dcStackRequestAddPoint (Stack*, PF p) override { log.push_back ("add " + juce::String (p.x, 3).toStdString() + " " + juce::String (p.y, 3).toStdString()); }
    void dcStackSelectionChanged (Stack*) override { log.push_back ("selection"); }

    void dcComponentClicked (Handle* h) override { log.push_back ("clicked " + std::to_string (h->index)); }
    void dcValueChanged (Handle* h, bool follower, bool byMouse) override
    {
        // The suffixes mark the unusual cases, so a plain "value 2" stands for the handle under
        // the mouse and "value 3 follower" for one that is carried along.
        log.push_back ("value " + std::to_string (h->index) + (follower ? " follower" : "") + (byMouse ? "" : " notMouse"));
        if (! follower)
        {
            std::vector<P> positions;
            // Selected handles count here even when inactive, in index order. The group drag test
            // relies on this, as it expects the hidden handle's unmoved position at the end of the
            // snapshot.
            for (auto& other : stack->handles)
                if (other->state == Handle::selected)
                    positions.push_back (other->getPosition());
            selectedAtStep.push_back (positions);
        }
        // Runs for followers as well, so in a group drag the line is rebuilt once for each moved
        // handle.
        updateLine();
    }
    void dcRequestDelete (Handle* h) override { log.push_back ("delete " + std::to_string (h->index)); }
    void dcDragStarted (Handle* h) override { log.push_back ("started " + std::to_string (h->index)); }
    void dcDragEnded (Handle* h) override { log.push_back ("ended " + std::to_string (h->index)); }

    // Inactive handles are left out, so switching a handle off takes its point out of the curve at
    // the next update, not at once.
    void updateLine()
    {
        std::vector<PF> pts;
        for (auto& h : stack->handles)
            if (h->active)
                pts.push_back (h->getParam());
        line->setPoints (pts);
    }
};

// Stands behind the set and records the presses passed on to it. The event component is kept so
// that a test can tell an event converted for the parent from one merely forwarded with the
// child's coordinates.
struct RecordingParent : juce::Component
{
    void mouseDown (const juce::MouseEvent& e) override
    {
        ++presses;
        lastPosition = e.getPosition();
        lastComponent = e.eventComponent;
    }
    int presses = 0;
    P lastPosition;
    juce::Component* lastComponent = nullptr;
};

// Six handles in a 300 x 200 pixel set at scale 1. Movement rectangle
// (100, 100, 400, 200) design units: the handles' top-left corners range over
// x 50 ... 240 and y 50 ... 140. The line covers the area the handle centres
// sweep (55 ... 245, 55 ... 145).
class Harness : public ::testing::Test
{
protected:
    // JUCE's GUI must be running before any component is made and must outlast them all.
    // GoogleTest destroys each test's fixture before the suite's tear-down, so one initialiser can
    // serve the whole suite.
    static void SetUpTestSuite() { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { initialiser.reset(); }

    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;

    // With the ranges 50 to 240 and 50 to 140 these params put the handles at (50, 50), (97, 95),
    // (145, 95), (192, 95), (240, 140) and (145, 50). For handle 3 that is 50 + 0.75 * 190 =
    // 192.5, rounded down. Many expected numbers below start from these corners.
    static constexpr PF startParams[6] { { 0.0f, 0.0f }, { 0.25f, 0.5f }, { 0.5f, 0.5f }, { 0.75f, 0.5f }, { 1.0f, 1.0f }, { 0.5f, 0.0f } };

    // Builds the layout from the parent inwards and connects the owner last. The starting params
    // are set while the owner's pointers are still null, and the closing updateLine gives the line
    // its first points.
    void SetUp() override
    {
        parent.setSize (300, 200);
        stack.setCoreBounds ({ 0, 0, 600, 400 });
        parent.addAndMakeVisible (stack);
        for (int i = 0; i < 6; ++i)
        {
            auto h = std::make_unique<Handle> (i);
            h->setAsset (makeHandleAsset ("handle" + juce::String (i)));
            h->coreBounds = { 0, 0, 20, 20 };
            // The set is added before the owner, and listeners are called in the order added. The
            // set can therefore update the selection and move the followers before the owner hears
            // of the same event; swapping the two lines breaks the expected logs.
            h->listeners.add (&stack);
            h->listeners.add (&owner);
            // Replaces the real keyboard, which a test cannot hold down, by the fixture's keys.
            // The lambda reads them anew at each call, so a test can change keys between two drag
            // steps.
            h->modifierSource = [this] { return keys; };
            stack.addAndMakeVisible (*h);
            stack.handles.push_back (std::move (h));
        }
        stack.setScale (1.0f);
        stack.setDCBounds ({ 100, 100, 400, 200 });
        for (int i = 0; i < 6; ++i)
            handle (i).setParam (startParams[i].x, startParams[i].y, false);

        line.setColor (juce::Colour (0xff30c0ff));
        line.setCoreBounds ({ 108, 108, 384, 184 }); // (54, 54, 192, 92) pixels: drawing area 55 ... 245 x 55 ... 145
        // The line is added to the parent after the set and so lies above it. Without this call it
        // would take the mouse from the handles underneath wherever the two overlap.
        line.setInterceptsMouseClicks (false, false);
        parent.addAndMakeVisible (line);
        stack.line = &line;
        // A double click on the line reaches the owner through the set, as a request to add a
        // point.
        line.listeners.add (&stack);

        owner.stack = &stack;
        owner.line = &line;
        stack.listeners.add (&owner);
        owner.updateLine();
    }

    Handle& handle (int i) { return *stack.handles[(size_t) i]; }

    // A left drag of handle i by each offset in turn, with the keys `keys`.
    void press (Handle& h, juce::ModifierKeys mods = left) { h.mouseDown (mouseAt (h, { 5, 5 }, { 5, 5 }, mods)); }
    // The offset counts from the press point, not from the last step: after (1000, 1000), an
    // offset of (-1000, 0) means 1000 pixels left of where the drag began. The event carries the
    // left button alone, since Shift and Alt are read from keys.
    void dragBy (Handle& h, P offset) { h.mouseDrag (mouseAt (h, P (5, 5) + offset, { 5, 5 }, left)); }
    void release (Handle& h) { h.mouseUp (mouseAt (h, { 5, 5 }, { 5, 5 }, left)); }

    // Positions are in the set's coordinates, which equal the parent's here. The call goes to the
    // set even when a handle lies at that point.
    void pressSet (P at, juce::ModifierKeys mods = left) { stack.mouseDown (mouseAt (stack, at, at, mods)); }
    void dragSet (P from, P to) { stack.mouseDrag (mouseAt (stack, to, from, left)); }
    void releaseSet (P at) { stack.mouseUp (mouseAt (stack, at, at, left)); }

    // Lists indices in handle order, whatever the order in which they were selected, so expected
    // lists are written in rising order.
    std::vector<int> selected()
    {
        std::vector<int> s;
        for (auto& h : stack.handles)
            if (h->state == Handle::selected)
                s.push_back (h->index);
        return s;
    }

    // Compares whole entries, so counting "value 2" leaves out "value 2 follower".
    int count (const std::string& entry) const { return (int) std::count (owner.log.begin(), owner.log.end(), entry); }

    juce::Image render()
    {
        return lnf_test::render (parent.getWidth(), parent.getHeight(),
                                 [this] (juce::Graphics& g) { parent.paintEntireComponent (g, true); }, KV::BG);
    }

    // Empty at the start of each test, because GoogleTest makes a new fixture for each one.
    juce::ModifierKeys keys;
    RecordingParent parent;
    Stack stack;
    Line line;
    Owner owner;
};

TEST_F (Harness, PlacesFromParamsAndKeepsTheRangeFromZero)
{
    EXPECT_EQ (handle (0).getBounds(), juce::Rectangle<int> (50, 50, 10, 10));
    EXPECT_EQ (handle (4).getPosition(), P (240, 140));
    EXPECT_EQ (handle (1).getPosition(), P (97, 95));

    // A handle outside the set, with no size, no asset and no listeners, to check the values it
    // has before anything is configured.
    Handle fresh (9);
    EXPECT_EQ ((std::vector<int> { fresh.xMin, fresh.xMax, fresh.yMin, fresh.yMax }), (std::vector<int> { 0, 0, 0, 0 }))
        << "the range has defined values before any movement rectangle";

    // A handle without size: setParam stores, updateAssetParam ignores.
    fresh.setPBounds ({ 100, 100, 400, 200 });
    fresh.setParam (0.4f, 0.6f, false);
    EXPECT_EQ (fresh.getParam(), PF (0.4f, 0.6f));
    EXPECT_EQ (fresh.getPosition(), P (0, 0));
    fresh.updateAssetParam (0.9f, 0.1f, false);
    EXPECT_EQ (fresh.getParam(), PF (0.4f, 0.6f));

    // After a size change updateAssetParam puts it back at its pair.
    fresh.setCoreBounds ({ 0, 0, 20, 20 });
    fresh.setScale (1.0f);
    // The corner (240, 50) needs the 10 pixel size: 250 - 10 = 240. The movement rectangle was
    // given while the handle had no size, so the range must be worked out again by now.
    fresh.updateAssetParam (1.0f, 0.0f, false);
    EXPECT_EQ (fresh.getPosition(), P (240, 50));

    // A position that is not a number leaves the handle where it is.
    fresh.setParam (std::nanf (""), 0.5f, false);
    EXPECT_EQ (fresh.getPosition(), P (240, 50));

    // At scale 2 the same pair lands on the same place in the doubled layout.
    stack.setScale (2.0f);
    // The range at scale 2 is 100 to 480 and 100 to 280, so the pair (1, 1) of handle 4 lands at
    // (480, 280), twice its corner at scale 1.
    for (int i = 0; i < 6; ++i)
        handle (i).updateAssetParam (startParams[i].x, startParams[i].y, false);
    EXPECT_EQ (handle (4).getBounds(), juce::Rectangle<int> (480, 280, 20, 20));
}

TEST_F (Harness, DragClampsToTheRangeAndFollowsTheMode)
{
    auto& h = handle (2); // at (145, 95)
    press (h);
    dragBy (h, { 1000, 1000 });
    EXPECT_EQ (h.getPosition(), P (240, 140));
    EXPECT_EQ (h.getParam(), PF (1.0f, 1.0f));
    // Had the offset been added to the clamped corner (240, 140), y would stay at 140. It is 95,
    // the height at the press, so each step starts again from where the drag began.
    dragBy (h, { -1000, 0 });
    EXPECT_EQ (h.getPosition(), P (50, 95));
    EXPECT_EQ (h.getParam().x, 0.0f);
    // 145 + 19 = 164 and 95 - 9 = 86, which lies (164 - 50) / 190 along x and (86 - 50) / 90 along
    // y. The param is taken from the whole-pixel corner, not from the pointer.
    dragBy (h, { 19, -9 });
    EXPECT_EQ (h.getPosition(), P (164, 86));
    EXPECT_FLOAT_EQ (h.getParam().x, 114.0f / 190.0f) << "whole-pixel steps";
    EXPECT_FLOAT_EQ (h.getParam().y, 36.0f / 90.0f);
    release (h);

    struct Case
    {
        Handle::Mode mode;
        P expected;
    };
    const Case cases[] {
        { Handle::horizontalOnly, { 175, 95 } },
        { Handle::verticalOnly, { 145, 125 } },
        { Handle::fixedPosition, { 145, 95 } },
        { static_cast<Handle::Mode> (7), { 145, 95 } },
    };
    for (const auto& k : cases)
    {
        // Puts the handle back at (145, 95) before each mode, so that every row starts from the
        // same corner. The last row uses a number outside the named modes and must act like the
        // fixed one.
        h.setParam (0.5f, 0.5f, false);
        h.setMode (k.mode);
        press (h);
        owner.log.clear();
        dragBy (h, { 30, 30 });
        EXPECT_EQ (h.getPosition(), k.expected) << "mode " << k.mode;
        EXPECT_EQ (count ("value 2"), 1) << "every step reports, also when nothing moved";
        if (k.mode >= Handle::fixedPosition)
        {
            EXPECT_EQ (h.getParam(), PF (0.5f, 0.5f)) << "a fixed handle keeps its pair";
        }
        release (h);
    }
}

TEST_F (Harness, ShiftAndAltLockTheDragThroughTheRealTimeKeys)
{
    auto& h = handle (2); // (145, 95)
    press (h);
    dragBy (h, { 10, 10 });
    EXPECT_EQ (h.getPosition(), P (155, 105));

    keys = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    // This first step with Shift held sets the anchor x = 20, so the next one, at (40, 30), leaves
    // x at 145 + 20 = 165 while y follows to 95 + 30 = 125.
    dragBy (h, { 20, 20 });
    dragBy (h, { 40, 30 });
    EXPECT_EQ (h.getPosition(), P (165, 125)) << "Shift freezes x at the offset of that moment";
    keys = {};
    dragBy (h, { 40, 30 });
    EXPECT_EQ (h.getPosition(), P (185, 125)) << "x jumps back to the pointer";

    keys = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    dragBy (h, { 0, 0 });
    dragBy (h, { -20, 30 });
    EXPECT_EQ (h.getPosition(), P (125, 95)) << "Alt freezes y";

    // Adding Shift to the held Alt frees y and anchors x at the next step's 10, which gives 145 +
    // 10 = 155 and 95 - 20 = 75.
    keys = juce::ModifierKeys (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::altModifier);
    dragBy (h, { 10, 10 });
    dragBy (h, { 30, -20 });
    EXPECT_EQ (h.getPosition(), P (155, 75)) << "with both held only x is frozen";
    release (h);

    // A vertical-only handle with Alt held does not move: the lock acts first.
    keys = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    h.setMode (Handle::verticalOnly);
    const auto before = h.getPosition();
    press (h);
    // This step sets the y anchor at 0. Without it the step to (15, 15) would be the first to see
    // Alt, so it would pass through unlocked and move the handle down by 15.
    dragBy (h, { 0, 0 });
    dragBy (h, { 15, 15 });
    EXPECT_EQ (h.getPosition(), before);
    release (h);
}

// One press gives three entries: the set's selection change, the click and the start of the drag.
// The double click shows the same order, as the set asks for the deletion before the owner hears
// the handle's own request.
TEST_F (Harness, PressDragReleaseAndDoubleClickReportInOrder)
{
    auto& h = handle (1);
    press (h);
    EXPECT_EQ (owner.log, (std::vector<std::string> { "selection", "clicked 1", "started 1" }))
        << "the set hears the press before the owner";
    EXPECT_TRUE (h.dragging);
    EXPECT_TRUE (h.getMouseCursor() == juce::MouseCursor::NoCursor) << "the pointer is hidden while held";

    owner.log.clear();
    release (h);
    EXPECT_EQ (owner.log, std::vector<std::string> { "ended 1" });
    EXPECT_FALSE (h.dragging);
    EXPECT_TRUE (h.getMouseCursor() == juce::MouseCursor::NormalCursor);

    owner.log.clear();
    h.mouseDoubleClick (mouseAt (h, { 5, 5 }, { 5, 5 }, left, 2));
    EXPECT_EQ (owner.log, (std::vector<std::string> { "stackDelete 1", "delete 1" }));
    EXPECT_TRUE (h.isVisible()) << "the handle never hides itself";

    // A middle press fires nothing, and a drag after it moves nothing.
    owner.log.clear();
    const auto before = h.getPosition();
    h.mouseDown (mouseAt (h, { 5, 5 }, { 5, 5 }, middle));
    h.mouseDrag (mouseAt (h, { 35, 5 }, { 5, 5 }, middle));
    // Even with the left button in the event nothing may move: what counts is the button that
    // began the press, not the one reported later.
    h.mouseDrag (mouseAt (h, { 35, 5 }, { 5, 5 }, left));
    h.mouseUp (mouseAt (h, { 35, 5 }, { 5, 5 }, middle));
    EXPECT_TRUE (owner.log.empty());
    EXPECT_EQ (h.getPosition(), before);

    // A right press goes to the parent, in the parent's coordinates.
    h.mouseDown (mouseAt (h, { 3, 4 }, { 3, 4 }, right));
    EXPECT_EQ (stack.selecting, false);
    EXPECT_EQ (parent.presses, 1) << "the set passes it on once more";
    EXPECT_EQ (parent.lastPosition, P (100, 99));
    EXPECT_EQ (parent.lastComponent, &parent);
    EXPECT_TRUE (owner.log.empty());
}

TEST_F (Harness, HoverLookAndSelectedLook)
{
    auto& h = handle (3);
    // Below the middle, clear of the line through the handle centres.
    const auto centre = h.getPosition() + P (2, 8);
    h.mouseEnter (mouseAt (h, { 5, 5 }, { 5, 5 }, {}));
    EXPECT_EQ (h.state, Handle::hover);
    EXPECT_TRUE (lnf_test::pixelNear (render(), centre.x, centre.y, whiteLook));
    h.mouseExit (mouseAt (h, { 50, 5 }, { 5, 5 }, {}));
    EXPECT_EQ (h.state, Handle::normal);
    EXPECT_TRUE (lnf_test::pixelNear (render(), centre.x, centre.y, greyLook));

    h.setState (Handle::selected);
    h.mouseEnter (mouseAt (h, { 5, 5 }, { 5, 5 }, {}));
    h.mouseExit (mouseAt (h, { 50, 5 }, { 5, 5 }, {}));
    EXPECT_EQ (h.state, Handle::selected) << "the selected look survives the pointer passing";
    EXPECT_TRUE (lnf_test::pixelNear (render(), centre.x, centre.y, orangeLook));

    // Toggling goes from selected to normal, and from hover to selected, so hover counts as not
    // selected.
    h.toggleState();
    EXPECT_EQ (h.state, Handle::normal);
    h.setState (Handle::hover);
    h.toggleState();
    EXPECT_EQ (h.state, Handle::selected);
}

TEST_F (Harness, ARangeWithoutExtentWritesNoNaN)
{
    // The movement rectangle is exactly as wide as the handle: x cannot move.
    auto& h = handle (2);
    // 20 design units are 10 pixels, the handle's own width, so the highest x is 60 - 10 = 50, the
    // same as the lowest. Any param then lands at x = 50, and the way back would be 0 / 0 if the
    // old value were not kept.
    h.setPBounds ({ 100, 100, 20, 200 });
    h.setParam (0.7f, 0.5f, false);
    EXPECT_EQ (h.getPosition(), P (50, 95));
    press (h);
    dragBy (h, { 40, 9 });
    EXPECT_EQ (h.getPosition(), P (50, 104));
    EXPECT_EQ (h.getParam().x, 0.7f) << "the coordinate that cannot move keeps its value";
    EXPECT_FLOAT_EQ (h.getParam().y, 54.0f / 90.0f);
    release (h);

    // Dragged before any movement rectangle: the range is all zeros.
    Handle loose (7);
    loose.setCoreBounds ({ 0, 0, 20, 20 });
    loose.setScale (1.0f);
    loose.setTopLeftPosition (30, 30);
    loose.mouseDown (mouseAt (loose, { 5, 5 }, { 5, 5 }, left));
    // The pointer asks for (50, 50), but the all-zero range clamps the corner to (0, 0). Neither
    // axis has an extent, so the params keep their finite values.
    loose.mouseDrag (mouseAt (loose, { 25, 25 }, { 5, 5 }, left));
    EXPECT_EQ (loose.getPosition(), P (0, 0));
    EXPECT_TRUE (std::isfinite (loose.getParam().x) && std::isfinite (loose.getParam().y));
}

// The first listener destroys the handle from inside its own mouseDown. The press would next
// report to the second listener and then announce the drag, so the handle must notice its own end
// and touch nothing of itself afterwards.
TEST_F (Harness, AListenerThatDeletesTheHandleEndsTheEvent)
{
    struct Deleter : Handle::Listener
    {
        std::unique_ptr<Handle> victim;
        void dcComponentClicked (Handle*) override { victim.reset(); }
        void dcValueChanged (Handle*, bool, bool) override {}
        void dcRequestDelete (Handle*) override {}
    };
    // Counts every kind of report, including the start of a drag, so that none of the later steps
    // of the press can go unnoticed.
    struct Late : Handle::Listener
    {
        int calls = 0;
        void dcComponentClicked (Handle*) override { ++calls; }
        void dcValueChanged (Handle*, bool, bool) override { ++calls; }
        void dcRequestDelete (Handle*) override { ++calls; }
        void dcDragStarted (Handle*) override { ++calls; }
    };
    Deleter deleter;
    Late late;
    deleter.victim = std::make_unique<Handle> (0);
    auto* h = deleter.victim.get();
    h->setAsset (makeHandleAsset ("doomed"));
    h->setCoreBounds ({ 0, 0, 20, 20 });
    h->listeners.add (&deleter);
    h->listeners.add (&late);
    // Keeps the asset alive past the handle's end, so that its listener count can still be read. A
    // count of 0 shows that the handle signed off when it was destroyed.
    auto asset = h->asset;

    h->mouseDown (mouseAt (*h, { 5, 5 }, { 5, 5 }, left));
    EXPECT_TRUE (deleter.victim == nullptr);
    EXPECT_EQ (late.calls, 0) << "no listener hears of a handle that is gone";
    EXPECT_EQ (asset->listeners.size(), 0) << "the asset no longer refers to the handle";
}

TEST_F (Harness, ClickAndCtrlClickSelection)
{
    press (handle (1));
    release (handle (1));
    EXPECT_EQ (selected(), std::vector<int> { 1 });

    press (handle (3), leftCtrl);
    release (handle (3));
    press (handle (4), leftCtrl);
    release (handle (4));
    EXPECT_EQ (selected(), (std::vector<int> { 1, 3, 4 }));

    owner.log.clear();
    // A plain press on a selected handle must keep the group, or a group could not be dragged at
    // all. The selection is reported once even though it did not change.
    press (handle (3));
    EXPECT_EQ (selected(), (std::vector<int> { 1, 3, 4 })) << "pressing a selected handle keeps the group";
    EXPECT_EQ (count ("selection"), 1);
    release (handle (3));

    press (handle (4), leftCtrl);
    release (handle (4));
    EXPECT_EQ (selected(), (std::vector<int> { 1, 3 })) << "Ctrl toggles just that handle";

    press (handle (0));
    release (handle (0));
    EXPECT_EQ (selected(), std::vector<int> { 0 }) << "an unselected handle pressed alone becomes the only one";
}

// The followers cover the special cases: one free to move, one already at its end, one limited to
// vertical movement and one inactive. The drag by (20, 0) takes handle 3 from 192 to 212, while
// the other three stay where they are.
TEST_F (Harness, GroupDragMovesEverySelectedHandleBeforeTheOwnerHears)
{
    handle (2).setState (Handle::selected); // (145, 95), dragged
    handle (3).setState (Handle::selected); // (192, 95)
    handle (4).setState (Handle::selected); // (240, 140), already at the right end
    handle (1).setMode (Handle::verticalOnly);
    handle (1).setState (Handle::selected); // (97, 95)
    handle (5).setState (Handle::selected);
    stack.setPointActive (5, false); // hidden but still marked: stays put
    const auto hidden = handle (5).getPosition();

    press (handle (2));
    owner.log.clear();
    dragBy (handle (2), { 20, 0 });
    EXPECT_EQ (handle (2).getPosition(), P (165, 95));
    EXPECT_EQ (handle (3).getPosition(), P (212, 95));
    EXPECT_EQ (handle (4).getPosition(), P (240, 140)) << "each follower stays in its own range";
    EXPECT_EQ (handle (1).getPosition(), P (97, 95)) << "a vertical-only follower does not move sideways";
    EXPECT_EQ (handle (5).getPosition(), hidden) << "an inactive handle is not moved";

    // Followers report first, in index order, and the dragged handle last. An owner that acts on
    // the plain entry therefore sees the whole group in its new place.
    EXPECT_EQ (owner.log, (std::vector<std::string> { "value 1 follower", "value 3 follower", "value 4 follower", "value 2" }));
    ASSERT_EQ (owner.selectedAtStep.size(), 1u);
    EXPECT_EQ (owner.selectedAtStep[0], (std::vector<P> { { 97, 95 }, { 165, 95 }, { 212, 95 }, { 240, 140 }, hidden }))
        << "every follower had moved when the owner heard the dragged handle";

    // Shift on the dragged handle locks the whole group's x.
    keys = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    dragBy (handle (2), { 20, 10 });
    // The step before anchored x at 20, so handle 3 goes to 192 + 20 = 212 and 95 + 30 = 125,
    // counted from its corner at the press.
    dragBy (handle (2), { 40, 30 });
    EXPECT_EQ (handle (3).getPosition(), P (212, 125));
    release (handle (2));

    EXPECT_EQ (stack.getIndexOfChildComponent (&handle (2)), stack.getNumChildComponents() - 2)
        << "the dragged handle comes to the front, below the always-on-top rubber band";
}

TEST_F (Harness, RubberBandSelectsByCentre)
{
    handle (0).setState (Handle::selected);
    owner.log.clear();

    // (10, 180) lies on no handle.
    pressSet ({ 10, 180 });
    EXPECT_TRUE (stack.selecting);
    EXPECT_TRUE (selected().empty());
    EXPECT_EQ (owner.log, std::vector<std::string> { "selection" });

    // Over the centres of handles 1 (102, 100) and 2 (150, 100).
    dragSet ({ 10, 180 }, { 160, 90 });
    EXPECT_EQ (stack.selectionRectangle.getBounds(), juce::Rectangle<int> (10, 90, 150, 90));
    EXPECT_EQ (selected(), (std::vector<int> { 1, 2 }));
    dragSet ({ 10, 180 }, { 120, 90 });
    EXPECT_EQ (selected(), std::vector<int> { 1 }) << "moving back deselects before the release";
    EXPECT_EQ (owner.log.size(), 1u) << "nothing is told during the drag";

    // Dragged beyond the set: clipped to it.
    dragSet ({ 10, 180 }, { 400, -50 });
    EXPECT_EQ (stack.selectionRectangle.getBounds(), juce::Rectangle<int> (10, 0, 290, 180));

    releaseSet ({ 400, -50 });
    EXPECT_FALSE (stack.selecting);
    EXPECT_EQ (stack.selectionRectangle.getBounds(), juce::Rectangle<int>());
    EXPECT_EQ (owner.log, (std::vector<std::string> { "selection", "selection" }));

    // With Ctrl nothing changes and nothing is told until the release; the
    // first drag then drops every handle outside the band.
    stack.setPointActive (3, false);
    // Clearing comes after the handle is switched off, because that adds a "points" entry of its
    // own.
    owner.log.clear();
    for (auto& h : stack.handles)
        h->setState (Handle::selected);
    pressSet ({ 10, 180 }, leftCtrl);
    EXPECT_EQ (selected().size(), 6u);
    EXPECT_TRUE (owner.log.empty());
    // The band covers x 10 to 290 and y 90 to 180. Handles 0 and 5 have their centres at y = 55,
    // above it; handle 3 has its centre inside but is inactive.
    dragSet ({ 10, 180 }, { 290, 90 });
    EXPECT_EQ (selected(), (std::vector<int> { 1, 2, 4 })) << "the hidden handle 3 inside the band is dropped, not kept";
    releaseSet ({ 290, 90 });
    EXPECT_EQ (owner.log, std::vector<std::string> { "selection" });

    // A press on a handle does not start a band, even when it reaches the set.
    pressSet (handle (4).getBounds().getCentre());
    EXPECT_FALSE (stack.selecting);
}

TEST (SelectionMath, CentreInsideCountsLeftAndTopEdgesOnly)
{
    const juce::Rectangle<int> band (100, 50, 40, 30);
    struct Case
    {
        P centre;
        bool inside;
    };
    // The band takes in columns 100 to 139 and rows 50 to 79. The right and bottom edges, 140 and
    // 80, are outside, so two bands side by side do not both claim a centre on their shared edge.
    const Case cases[] {
        { { 100, 60 }, true }, { { 120, 50 }, true }, { { 139, 79 }, true },
        { { 140, 60 }, false }, { { 120, 80 }, false }, { { 99, 60 }, false },
    };
    for (const auto& k : cases)
        // A 10 x 10 handle has its centre at (x + 5, y + 5).
        EXPECT_EQ (KV_SelectionMath::centreInside ({ k.centre.x - 5, k.centre.y - 5, 10, 10 }, band), k.inside)
            << k.centre.toString();
    // A handle 11 pixels wide: integer division puts the centre at x + 5.
    EXPECT_TRUE (KV_SelectionMath::centreInside ({ 134, 60, 11, 11 }, band));
    EXPECT_FALSE (KV_SelectionMath::centreInside ({ 100, 60, 10, 10 }, {}));

    // The two corners may come in any order, as a drag can go left or up: from (50, 10) to (20,
    // 40) the band starts at (20, 10).
    EXPECT_EQ (KV_SelectionMath::rubberBand ({ 50, 10 }, { 20, 40 }), juce::Rectangle<int> (20, 10, 30, 30));

    // The pattern grows with the scale: 7 * 1.5 = 10.5 for the dash, 3 * 1.5 = 4.5 for the gap and
    // 1.2 * 1.5 = 1.8 for the thickness. A negative scale counts as 1.
    const auto d = KV_SelectionMath::dashPattern (1.5f);
    EXPECT_FLOAT_EQ (d.dash, 10.5f);
    EXPECT_FLOAT_EQ (d.gap, 4.5f);
    EXPECT_FLOAT_EQ (d.thickness, 1.8f);
    EXPECT_FLOAT_EQ (KV_SelectionMath::dashPattern (-1.0f).dash, 7.0f);
}

TEST (SelectionMath, AddPointArea)
{
    const juce::Rectangle<float> area (0, 0, 200, 100), dc (100, 100, 400, 200), none;
    struct Case
    {
        juce::Rectangle<float> add;
        float scale;
        PF click;
        std::optional<PF> expected;
    };
    // The first area is 100 x 50 pixels at scale 1, so (50, 25) is its middle, while x = 100 and y
    // = 50 are already outside. Without a usable area the movement rectangle serves, 200 x 100
    // pixels from (50, 50): (150, 100) is its middle and (40, 60) lies left of it. An area without
    // height counts as not set.
    const Case cases[] {
        { area, 1.0f, { 50, 25 }, PF (0.5f, 0.5f) },
        { area, 1.0f, { 0, 0 }, PF (0.0f, 0.0f) },
        { area, 1.0f, { 100, 25 }, std::nullopt },
        { area, 1.0f, { 50, 50 }, std::nullopt },
        { area, 2.0f, { 100, 50 }, PF (0.5f, 0.5f) },
        { none, 1.0f, { 150, 100 }, PF (0.5f, 0.5f) }, // the movement rectangle stands in
        { none, 1.0f, { 40, 60 }, std::nullopt },
        { { 0, 0, 200, 0 }, 1.0f, { 150, 100 }, PF (0.5f, 0.5f) },
    };
    for (const auto& k : cases)
        EXPECT_EQ (KV_SelectionMath::addPointFor (k.add, dc, k.scale, k.click), k.expected) << k.add.toString() << " " << k.click.toString();
    EXPECT_FALSE (KV_SelectionMath::addPointFor (none, none, 1.0f, { 0, 0 }).has_value()) << "no area, no point";
}

TEST_F (Harness, DoubleClicksAskForPointsAndDeletions)
{
    stack.addPointBounds = { 0, 0, 200, 100 };
    stack.mouseDoubleClick (mouseAt (stack, { 50, 25 }, { 50, 25 }, left, 2));
    stack.mouseDoubleClick (mouseAt (stack, { 100, 25 }, { 100, 25 }, left, 2));
    EXPECT_EQ (owner.log, std::vector<std::string> { "add 0.500 0.500" });

    owner.log.clear();
    // This centre, (55, 55), lies within the movement rectangle, which stands in once the add area
    // is emptied. A point could therefore be added here if the handle were not in the way.
    const auto onHandle = handle (0).getBounds().getCentre();
    stack.addPointBounds = {};
    stack.mouseDoubleClick (mouseAt (stack, onHandle, onHandle, left, 2));
    EXPECT_TRUE (owner.log.empty()) << "a double click on a handle is the handle's";

    // The line's own double click (at its drawing area's top-left corner) is
    // passed on unchanged.
    line.mouseDoubleClick (mouseAt (line, { 1, 1 }, { 1, 1 }, left, 2));
    EXPECT_EQ (owner.log, std::vector<std::string> { "add 0.000 0.000" });
}

TEST_F (Harness, PointsActiveAndHandleAlphas)
{
    owner.log.clear();
    // Handle 2 is already active and the indices -1 and 6 do not exist, so all three calls must
    // pass without a report. A real change reports once each way.
    stack.setPointActive (2, true);
    stack.setPointActive (-1, false);
    stack.setPointActive (6, false);
    EXPECT_TRUE (owner.log.empty());

    stack.setPointActive (2, false);
    EXPECT_FALSE (handle (2).isVisible());
    stack.setPointActive (2, true);
    EXPECT_TRUE (handle (2).isVisible());
    EXPECT_EQ (owner.log, (std::vector<std::string> { "points", "points" }));

    stack.setPointActive (4, false);
    stack.fadeDragHandles (0.3f);
    EXPECT_EQ (handle (0).asset->fadeTarget, 0.3f);
    EXPECT_EQ (handle (4).asset->fadeTarget, -1.0f) << "an inactive handle does not fade";
    // Unlike the fade, setting alpha directly also reaches inactive handles, so handle 4 has the
    // right alpha when it is shown again.
    stack.setDragHandlesAlphaDirect (0.5f);
    EXPECT_EQ (handle (4).asset->alpha, 0.5f);
    EXPECT_EQ (handle (0).asset->alpha, 0.5f);

    stack.setMinMaxPoints (3, 5);
    EXPECT_EQ (stack.minPoints, 3);
    EXPECT_EQ (stack.maxPoints, 5);
}

//==============================================================================
// Curve line

std::vector<std::pair<int, PF>> vertices (const juce::Path& path)
{
    std::vector<std::pair<int, PF>> v;
    juce::Path::Iterator it (path);
    while (it.next())
        v.push_back ({ (int) it.elementType, { it.x1, it.y1 } });
    return v;
}

class LineTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { initialiser.reset(); }
    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;

    // Leaves a margin of one pixel on each side, so a param p maps to 1 + 100 * p across and 1 +
    // 50 * p down.
    void SetUp() override { line.setSize (102, 52); } // drawing area (1, 1, 100, 50)

    Line line;
};

TEST_F (LineTest, OnePointIsAStraightSegment)
{
    // With a single point the line is level across the drawing area and the point's x plays no
    // part: 1 + 0.25 * 50 = 13.5, from x = 1 to 101.
    line.setPoints ({ { 0.3f, 0.25f } });
    const auto v = vertices (line.path);
    ASSERT_EQ (v.size(), 2u);
    EXPECT_EQ (v[0].second, PF (1.0f, 13.5f));
    EXPECT_EQ (v[1].second, PF (101.0f, 13.5f));

    line.orientation = 1;
    line.mirrored = true;
    // Writing the fields directly does not rebuild the path, so the tests call this themselves.
    // Upright, the segment stands at 1 + 0.3 * 100 = 31 and its mirror image at 1 + 0.7 * 100 =
    // 71.
    line.preparePath();
    const auto u = vertices (line.path);
    ASSERT_EQ (u.size(), 4u);
    const PF expected[] { { 31.0f, 1.0f }, { 31.0f, 51.0f }, { 71.0f, 1.0f }, { 71.0f, 51.0f } };
    for (size_t i = 0; i < 4; ++i)
        EXPECT_LT (u[i].second.getDistanceFrom (expected[i]), 1.0e-4f) << i;
    EXPECT_EQ (u[2].first, (int) juce::Path::Iterator::startNewSubPath);
}

TEST_F (LineTest, PathIsTheCurveSampledPerColumnFlatBeyondTheEnds)
{
    line.setPoints ({ { 0.0f, 1.0f }, { 1.0f, 0.0f } });
    const auto v = vertices (line.path);
    // One vertex for each pixel column from 0 to 101, the margin columns included, unlike the
    // single-point segment, which keeps to the drawing area.
    ASSERT_EQ (v.size(), 102u);
    EXPECT_EQ (v.front().second, PF (0.0f, 51.0f));
    EXPECT_EQ (v.back().second, PF (101.0f, 1.0f));
    for (size_t c = 0; c < v.size(); ++c)
    {
        EXPECT_EQ (v[c].second.x, (float) c);
        EXPECT_TRUE (v[c].second.y >= 1.0f && v[c].second.y <= 51.0f) << "column " << c;
    }

    line.setPoints ({ { 1.0f, 0.0f }, { 0.0f, 1.0f } });
    EXPECT_EQ (vertices (line.path), v) << "the order of the points does not matter";

    // Several points, unsorted: every vertex sits where the curve says.
    const std::vector<PF> pts { { 0.8f, 0.9f }, { 0.2f, 0.3f }, { 0.5f, 0.1f }, { 0.65f, 0.6f } };
    line.setPoints (pts);
    HermiteCubicCurve<float> reference;
    // The reference gets the points by rising x, 0.2, 0.5, 0.65 and 0.8, in pixel coordinates. The
    // line was given them unsorted and must sort them itself to match.
    for (const auto& p : { pts[1], pts[2], pts[3], pts[0] })
        reference.addPoint (p.x * 100.0f + 1.0f, p.y * 50.0f + 1.0f);
    reference.finish();
    const auto w = vertices (line.path);
    ASSERT_EQ (w.size(), 102u);
    for (size_t c = 0; c < w.size(); ++c)
        EXPECT_FLOAT_EQ (w[c].second.y, reference.at ((float) c)) << "column " << c;
    EXPECT_FLOAT_EQ (w[5].second.y, 0.3f * 50.0f + 1.0f) << "flat left of the first point";
    EXPECT_FLOAT_EQ (w[100].second.y, 0.9f * 50.0f + 1.0f) << "flat right of the last point";

    // Rows, with the mirrored second curve.
    line.orientation = 1;
    line.mirrored = true;
    line.preparePath();
    const auto r = vertices (line.path);
    // 52 rows for the curve and 52 for its mirror image, which starts a new sub-path at entry 52.
    // The two x values of a row add up to (1 + 100 p) + (1 + 100 (1 - p)) = 102.
    ASSERT_EQ (r.size(), 104u);
    EXPECT_EQ (r[52].first, (int) juce::Path::Iterator::startNewSubPath);
    for (size_t row = 0; row < 52; ++row)
    {
        EXPECT_EQ (r[row].second.y, (float) row);
        EXPECT_NEAR (r[row].second.x + r[52 + row].second.x, 102.0f, 1.0e-3f) << "mirrored left to right, row " << row;
    }

    // No width, no path; no points, no path.
    line.orientation = 0;
    line.setSize (0, 52);
    line.preparePath();
    EXPECT_TRUE (line.path.isEmpty());
    line.setSize (102, 52);
    line.setPoints ({});
    EXPECT_TRUE (line.path.isEmpty());
}

TEST_F (LineTest, BoundsAndRepaintRectangles)
{
    EXPECT_EQ (line.calculateLineBounds(), juce::Rectangle<int>());
    line.setPoints ({ { 0.2f, 0.25f }, { 0.7f, 0.75f } });
    EXPECT_EQ (line.calculateLineBounds(), juce::Rectangle<int> (0, 11, 102, 31));

    // The same bounds: the one rectangle.
    line.setPoints ({ { 0.1f, 0.75f }, { 0.9f, 0.25f } });
    using Rects = std::vector<juce::Rectangle<int>>;
    auto pending = [&] { return Rects (line.repainter.pending.begin(), line.repainter.pending.end()); };
    EXPECT_EQ (pending(), (Rects { { 0, 11, 102, 31 } }));

    // New bounds: the old area and the union.
    line.setPoints ({ { 0.5f, 0.5f }, { 0.6f, 1.0f } });
    const juce::Rectangle<int> now = line.calculateLineBounds();
    EXPECT_EQ (now, juce::Rectangle<int> (0, 23, 102, 29)); // clipped at the bottom
    EXPECT_EQ (pending(), (Rects { { 0, 11, 102, 31 }, { 0, 11, 102, 41 } }));

    line.orientation = 1;
    line.mirrored = true;
    line.setPoints ({ { 0.2f, 0.5f }, { 0.3f, 0.6f } });
    // x from 0.2 to 0.8 once mirrored: left = 21 - 2, right = 81 + 2.
    EXPECT_EQ (line.calculateLineBounds(), juce::Rectangle<int> (18, 0, 66, 52));
}

TEST_F (LineTest, FadeStepsEvery20ms)
{
    line.setPoints ({ { 0.5f, 0.5f } });
    // 200 ms in ticks of 20 ms makes 10 steps of 0.7 / 10 = 0.07 each. The test calls the tick
    // itself, as no message loop runs the timer here.
    line.fadeLine (1.0f, 0.3f, 200.0f);
    EXPECT_TRUE (line.isTimerRunning());
    EXPECT_EQ (line.alpha, 1.0f) << "alpha only moves with the ticks";

    int ticks = 0;
    float previous = 1.0f;
    // The limit of 100 keeps a fade that does not end from hanging the test. The last tick is left
    // out of the step check because it lands on the target and may be shorter; rounding decides
    // whether 10 or 11 ticks are needed.
    while (line.isTimerRunning() && ticks < 100)
    {
        line.timerCallback();
        ++ticks;
        if (line.isTimerRunning())
        {
            EXPECT_NEAR (previous - line.alpha, 0.07f, 1.0e-5f) << "tick " << ticks;
        }
        previous = line.alpha;
    }
    EXPECT_EQ (line.alpha, 0.3f);
    EXPECT_TRUE (ticks == 10 || ticks == 11) << ticks;

    line.fadeLine (1.0f, 0.3f, 200.0f);
    EXPECT_FALSE (line.isTimerRunning()) << "the same fade again does nothing";
    EXPECT_EQ (line.alpha, 0.3f);

    line.fadeLine (0.3f, 1.0f, 200.0f);
    line.timerCallback();
    EXPECT_NEAR (line.alpha, 0.37f, 1.0e-5f);
    // The fade before had reached 0.37, but this one counts from its own start: 1 - 0.07 = 0.93.
    line.fadeLine (1.0f, 0.3f, 200.0f);
    line.timerCallback();
    EXPECT_NEAR (line.alpha, 0.93f, 1.0e-5f) << "a new fade starts from its own start";

    // Equal ends: shown at once, nothing runs.
    line.fadeLine (0.6f, 0.6f, 200.0f);
    EXPECT_FALSE (line.isTimerRunning());
    EXPECT_EQ (line.alpha, 0.6f);
    // A start that is not a number is ignored: the shown alpha stays at 0.6 and no timer starts.
    line.fadeLine (std::nanf (""), 1.0f, 200.0f);
    EXPECT_EQ (line.alpha, 0.6f);
    EXPECT_FALSE (line.isTimerRunning());
}

TEST_F (LineTest, DoubleClickReportsTheNormalisedPoint)
{
    struct Recorder : Line::Listener
    {
        std::vector<PF> points;
        void lineClickedToAddPoint (PF p) override { points.push_back (p); }
    } recorder;
    line.listeners.add (&recorder);

    line.mouseDoubleClick (mouseAt (line, { 1, 1 }, { 1, 1 }, left, 2));
    // One pixel left of the drawing area is (0 - 1) / 100 = -0.01, and the bottom edge is (51 - 1)
    // / 50 = 1. The listener gets such values as they are and must clamp or reject them itself.
    line.mouseDoubleClick (mouseAt (line, { 0, 51 }, { 0, 51 }, left, 2));
    line.mouseDoubleClick (mouseAt (line, { 51, 26 }, { 51, 26 }, left, 2));
    ASSERT_EQ (recorder.points.size(), 3u);
    EXPECT_EQ (recorder.points[0], PF (0.0f, 0.0f));
    EXPECT_EQ (recorder.points[1], PF (-0.01f, 1.0f)) << "the margin gives values just outside, unclamped";
    EXPECT_EQ (recorder.points[2], PF (0.5f, 0.5f));

    // A width of 2 is used up by the two margins, so there is nothing to divide by and the click
    // must go unreported.
    line.setSize (2, 52); // no drawing area
    line.mouseDoubleClick (mouseAt (line, { 1, 1 }, { 1, 1 }, left, 2));
    EXPECT_EQ (recorder.points.size(), 3u);
}

//==============================================================================
// The whole harness drawn

TEST_F (Harness, DrawsHandlesLineAndRubberBand)
{
    // Switches the handle off without going through the set, so nothing is reported and the line
    // has to be updated by hand.
    handle (5).setActive (false);
    owner.updateLine();
    pressSet ({ 20, 170 });
    dragSet ({ 20, 170 }, { 130, 80 }); // takes in handle 1
    handle (3).setState (Handle::hover);

    const auto image = render();
    // The picture is written only if this environment variable names a folder, for looking at by
    // eye; the checks below use the image in memory.
    if (const char* dir = std::getenv ("SORVANE_TEST_RENDER_DIR"))
    {
        juce::File file = juce::File (dir).getChildFile ("drag_harness.png");
        // JUCE's FileOutputStream adds to the end of an existing file, so an old picture has to go
        // first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    // Below each handle's middle, clear of the line through the centres.
    auto at = [&] (int i) { return handle (i).getPosition() + P (2, 8); };
    EXPECT_TRUE (lnf_test::pixelNear (image, at (0).x, at (0).y, greyLook));
    EXPECT_TRUE (lnf_test::pixelNear (image, at (2).x, at (2).y, greyLook));
    // The band's fill lies over this handle and shifts its colour, hence the wider tolerance of
    // 40.
    EXPECT_TRUE (lnf_test::pixelNear (image, at (1).x, at (1).y, orangeLook, 40)) << "under the band's faint fill";
    EXPECT_TRUE (lnf_test::pixelNear (image, at (3).x, at (3).y, whiteLook));
    EXPECT_TRUE (lnf_test::pixelNear (image, at (5).x, at (5).y, KV::BG)) << "an inactive handle is hidden";

    // The line, at a column between handles 2 and 3: both at y = 0.5 there, so
    // the curve is flat at 55 + 0.5 * 90 = 100.
    const juce::Colour lineColour (0xff30c0ff);
    EXPECT_TRUE (lnf_test::pixelNear (image, 170, 100, lineColour, 40));
    // Six pixels below the level line and right of the band, which ends at x = 130, so nothing but
    // background may show.
    EXPECT_TRUE (lnf_test::pixelNear (image, 170, 106, KV::BG, 8));

    // The band's dashed top border along y = 81 (1.2 pixels thick, so rows 80
    // and 81 share it): a dash from x = 21 to 28, a gap to 31, the next dash.
    // The faint fill alone stays dark.
    auto blue = [&] (int x, int y) { return image.getPixelAt (x, y).getBlue(); };
    EXPECT_GT (blue (24, 81), 110);
    EXPECT_LT (blue (29, 81), 70);
    EXPECT_GT (blue (34, 81), 110);
    // A point inside the band, away from its border, the handles and the line, so the fill alone
    // decides the colour: darker than a dash but bluer than the background.
    EXPECT_LT (blue (60, 120), 70);
    EXPECT_GT (blue (60, 120), KV::BG.getBlue() + 5) << "the fill tints the band";
}
} // namespace
