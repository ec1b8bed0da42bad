#include "panel/KV_CurveEditors.h"

#include "gui/KV_AssetManager.h"
#include "gui/KV_Colours.h"
#include "panel/KV_Sorvane_Assets.h"
#include "params/DadoParamManager.h"
#include "processor/PluginProcessor.h"

#include <BinaryData.h>

#include <cmath>
#include <utility>

namespace
{
using Cause = KV_CouplingMath::Cause;

// The address of entry i of COLORS, or null when COLORS has no such entry
// (the artwork then keeps its key colour).
const juce::Colour* themeLink (int entry)
{
    if (entry < 0 || static_cast<std::uint64_t> (entry) >= COLORS.getColourCount()
        || static_cast<size_t> (entry) >= COLORS.colours.size())
        return nullptr;
    return &COLORS.colours[static_cast<size_t> (entry)];
}
} // namespace

template <class P, class C>
KV_Drag_Component_Base<P, C>::KV_Drag_Component_Base()
    : coupling (*this, numPoints),
      startCouplingTimer ([this] (int ms) { startTimer (ms); }),
      stopCouplingTimer ([this] { stopTimer(); })
{
    proxySliders.resize (static_cast<size_t> (numPoints));
    for (auto& row : proxySliders)
        for (int j = 0; j < 3; ++j)
            row.push_back (std::make_unique<BetterSlider> (juce::String()));
    proxyPending.assign (static_cast<size_t> (numPoints), { false, false, false });
    proxyEdit.assign (static_cast<size_t> (numPoints), { 0, 0, 0 });
    bandPolled.assign (static_cast<size_t> (numPoints), { false, false, false });

    points.reserve (static_cast<size_t> (numPoints));
    slotScratch.reserve (static_cast<size_t> (numPoints));
    valueScratch.reserve (static_cast<size_t> (numPoints));
    baseScratch.reserve (static_cast<size_t> (numPoints));
    targetScratch.reserve (static_cast<size_t> (numPoints));

    setInterceptsMouseClicks (true, true);
}

template <class P, class C>
KV_Drag_Component_Base<P, C>::~KV_Drag_Component_Base()
{
    stopTimer();
    // A drag that the editor's end cuts short ends its edit.
    if (dragEditIndex >= 0)
        endEdit (dragEditIndex);
    // The panel declares the fields before its curve editors, so they still
    // exist here.
    for (auto* field : { freqField, valueField })
        if (auto* s = firstSlider (field))
            s->removeListener (this);
    setLookAndFeel (nullptr);
    for (auto* p : proxyList)
    {
        p->setLookAndFeel (nullptr);
        p->removeListener (this);
    }
}

//==============================================================================
// Building

template <class P, class C>
void KV_Drag_Component_Base<P, C>::init (ParamManager* m, Processor* p, Assets* a)
{
    assets = a;
    manager = m;
    processor = p;

    if (handleSet != nullptr)
        removeChildComponent (handleSet.get());
    handleSet = std::make_unique<KV_DragableComponentStack>();
    addAndMakeVisible (*handleSet);
    handleSet->setMinMaxPoints (C::fewestPoints, C::mostPoints);
    handleSet->listeners.add (this);

    // Above the handle set, so the curve is drawn over the handles; every
    // click goes through it to the handles and the set.
    addAndMakeVisible (line);
    line.setInterceptsMouseClicks (false, false);
    if (const auto c = COLORS.get (C::themeEntry))
        line.setColor (*c);
    line.orientation = 0;

    watchedIndices.clear();
    watchedIndices.insert (C::masterIndex());
    proxyList.clearQuick();
    for (int i = 0; i < numPoints; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            const int index = indexOf (i, j);
            auto* s = proxy (i, j);
            s->setParameterInfo (manager != nullptr ? manager->getParameter (index) : nullptr, index);
            s->bound = true;
            // The editor hears when its asynchronous writes have been sent.
            s->addListener (this);
            watchedIndices.insert (index);
            if (j != activeColumn)
            {
                addChildComponent (s);
                s->setVisible (false);
            }
            proxyList.add (s);
        }
        proxyPending[static_cast<size_t> (i)] = { false, false, false };
        proxyEdit[static_cast<size_t> (i)] = { 0, 0, 0 };
        bandPolled[static_cast<size_t> (i)] = { false, false, false };
    }
    bandsPolled = 0;

    // A scale given before init reaches the new handle set and the line too.
    if (scale > 0.0f)
    {
        handleSet->scale = scale;
        line.scale = scale;
    }
    handleSet->setCoreBounds (KV_CurveEditorLayout::handleSetBounds);
    handleSet->setDCBounds (KV_CurveEditorLayout::handleRange);
    handleSet->addPointBounds = KV_CurveEditorLayout::curveBounds;
    line.setCoreBounds (KV_CurveEditorLayout::lineBounds);

    for (int i = 0; i < numPoints; ++i)
    {
        createHandle (i);
        auto& h = *handleSet->handles.back();
        h.setMode (KV_DragableComponent::freeMove);
        h.setState (KV_DragableComponent::normal);
        h.setScale (scale > 0.0f ? scale : 1.0f);
        h.setPBounds (KV_CurveEditorLayout::handleRange);
        if (h.asset != nullptr)
            h.setSize (static_cast<int> (h.asset->getWidth (0) + 2.0f), static_cast<int> (h.asset->getHeight (0) + 2.0f));
        h.setParam (KV_CurveEditorLayout::initialX (i, numPoints), 0.5f, false);
        coupling.baseValues[static_cast<size_t> (i)] = 0.5f;
    }

    dcStackNumPointsChanged (handleSet.get());
    if (manager != nullptr)
        if (const auto c = COLORS.get (C::themeEntry))
            handleSet->setSelectionRectangleColor (*c);
    // The panel fades the handles in and raises the selected curve's line.
    handleSet->setDragHandlesAlphaDirect (0.0f);
    line.fadeLine (1.0f, 0.3f, 200.0f);
}

template <class P, class C>
void KV_Drag_Component_Base<P, C>::createHandle (int i)
{
    auto* assetManager = KV_AssetManager::getInstance();
    const std::vector<juce::Colour> keys { juce::Colour (KV::RED) };
    const std::vector<const juce::Colour*> links { themeLink (C::themeEntry) };

    // Normal: the disc. Selected: the disc and the ring. Hovered: the same,
    // the ring fading to half when bypassed.
    const ButtonLayerDef disc (BinaryData::drag_handle_svg, BinaryData::drag_handle_svgSize, nullptr, keys, links, 1.0f);
    const ButtonLayerDef ring (BinaryData::drag_handle_ring_svg, BinaryData::drag_handle_ring_svgSize, nullptr, keys, links, 1.0f);
    const ButtonLayerDef hoverRing (BinaryData::drag_handle_ring_svg, BinaryData::drag_handle_ring_svgSize, nullptr, keys,
                                    links, 0.5f);
    auto asset = assetManager->createButtonAsset (juce::String (C::assetPrefix) + "_" + juce::String (i),
                                                  { { disc }, { disc, ring }, { disc, hoverRing } });

    auto h = std::make_unique<KV_DragableComponent> (i);
    h->setAsset (asset);
    // The set first: the selected handles follow a drag step before the
    // editor reads their positions.
    h->listeners.add (handleSet.get());
    h->listeners.add (this);
    handleSet->addAndMakeVisible (*h);
    handleSet->handles.push_back (std::move (h));
}

//==============================================================================
// Helpers

template <class P, class C>
int KV_Drag_Component_Base<P, C>::indexOf (int row, int column)
{
    const auto r = static_cast<size_t> (row);
    switch (column)
    {
        case activeColumn: return C::activeIndices()[r];
        case freqColumn: return C::freqIndices()[r];
        default: return C::valueIndices()[r];
    }
}

template <class P, class C>
BetterSlider* KV_Drag_Component_Base<P, C>::proxy (int row, int column) const
{
    return proxySliders[static_cast<size_t> (row)][static_cast<size_t> (column)].get();
}

template <class P, class C>
void KV_Drag_Component_Base<P, C>::writeProxy (int row, int column, float v, int edit)
{
    auto* s = proxy (row, column);
    const double before = s->getValue();
    s->setValue (s->snapValue (v, juce::Slider::notDragging), juce::sendNotificationAsync);
    if (s->getValue() != before)
    {
        proxyPending[static_cast<size_t> (row)][static_cast<size_t> (column)] = true;
        // One notification carries the latest value: it is part of what the
        // latest write was part of.
        proxyEdit[static_cast<size_t> (row)][static_cast<size_t> (column)] = edit;
    }
}

template <class P, class C>
int KV_Drag_Component_Base<P, C>::editOfWrite (const juce::Slider* s) const
{
    for (int i = 0; i < numPoints; ++i)
        for (int j = 0; j < 3; ++j)
            if (proxy (i, j) == s)
                return proxyEdit[static_cast<size_t> (i)][static_cast<size_t> (j)];
    return 0;
}

template <class P, class C>
void KV_Drag_Component_Base<P, C>::setProxySilently (int row, int column, float v)
{
    auto* s = proxy (row, column);
    s->setValue (s->snapValue (v, juce::Slider::notDragging), juce::dontSendNotification);
}

template <class P, class C>
float KV_Drag_Component_Base<P, C>::proxyValue (int row, int column) const
{
    return static_cast<float> (proxy (row, column)->getValue());
}

template <class P, class C>
BetterSlider* KV_Drag_Component_Base<P, C>::firstSlider (KV_Slider* control)
{
    if (control == nullptr || control->entries.empty())
        return nullptr;
    return control->entries.front().slider;
}

template <class P, class C>
int KV_Drag_Component_Base<P, C>::fieldOf (juce::Slider* s) const
{
    if (s == nullptr)
        return -1;
    if (s == firstSlider (freqField))
        return 0;
    if (s == firstSlider (valueField))
        return 1;
    return -1;
}

template <class P, class C>
int KV_Drag_Component_Base<P, C>::rowShownBy (int field) const
{
    auto* f = field == 0 ? freqField : valueField;
    if (f == nullptr || f->getParamIndex() < 0)
        return -1;
    const auto& indices = field == 0 ? C::freqIndices() : C::valueIndices();
    for (int i = 0; i < numPoints; ++i)
        if (indices[static_cast<size_t> (i)] == f->getParamIndex())
            return i;
    return -1;
}

template <class P, class C>
void KV_Drag_Component_Base<P, C>::showInFields (int index, float v)
{
    for (int f = 0; f < 2; ++f)
    {
        auto* field = f == 0 ? freqField : valueField;
        if (field != nullptr && field->getParamIndex() == index && ! fieldPending[static_cast<size_t> (f)])
            field->setValue (v, juce::dontSendNotification);
    }
}

template <class P, class C>
KV_DragableComponent* KV_Drag_Component_Base<P, C>::handle (int i) const
{
    if (handleSet == nullptr || i < 0 || i >= static_cast<int> (handleSet->handles.size()))
        return nullptr;
    return handleSet->handles[static_cast<size_t> (i)].get();
}

template <class P, class C>
int KV_Drag_Component_Base<P, C>::countActive() const
{
    int n = 0;
    if (handleSet != nullptr)
        for (auto& h : handleSet->handles)
            n += h->active ? 1 : 0;
    return n;
}

template <class P, class C>
std::optional<float> KV_Drag_Component_Base<P, C>::couplingHandleY (int slot) const
{
    if (auto* h = handle (slot); h != nullptr && h->active)
        return h->getParam().y;
    return std::nullopt;
}

template <class P, class C>
void KV_Drag_Component_Base<P, C>::redrawCurve()
{
    if (handleSet == nullptr)
        return;
    points.clear();
    for (auto& h : handleSet->handles)
        if (h->active)
            points.push_back (h->getParam());
    line.setPoints (points);
}

// A hidden handle keeps no selection: the value fields must not go on
// showing (and editing) a point that is off.
template <class P, class C>
void KV_Drag_Component_Base<P, C>::afterDeactivation (KV_DragableComponent& h)
{
    if (h.state == KV_DragableComponent::normal)
        return;
    const bool wasSelected = h.state == KV_DragableComponent::selected;
    h.setState (KV_DragableComponent::normal);
    if (wasSelected)
        dcStackSelectionChanged (handleSet.get());
}

// The knob always shows the mean of the active handles, also after a point
// came or went; unless the knob is driving right now.
template <class P, class C>
void KV_Drag_Component_Base<P, C>::recomputeKnobAfterPointChange()
{
    if (coupling.knobFollowsHandles() && manager != nullptr && handleSet != nullptr)
        updateMasterFromHandles();
}

//==============================================================================
// Handles and the handle set

template <class P, class C>
void KV_Drag_Component_Base<P, C>::dcValueChanged (KV_DragableComponent* h, bool, bool userMove)
{
    if (h == nullptr)
        return;
    const int id = h->index;
    if (id >= 0 && id < numPoints && userMove && handle (id) == h)
    {
        if (! coupling.beginHandleEdit())
        {
            // Another side drives: the move writes nothing, so the handle goes
            // back to what its parameters (or the writes on their way) say
            // rather than show a position the sound does not have.
            h->setParam (proxyValue (id, freqColumn), proxyValue (id, valueColumn), false);
            return;
        }

        const auto p = h->getParam();
        writeProxy (id, freqColumn, p.x, dragEdit);
        writeProxy (id, valueColumn, p.y, dragEdit);
        if (manager != nullptr && handleSet != nullptr)
            updateMasterFromHandles();

        // The shared fields show this handle only when they are bound to it
        // (they may show another curve's handle, whose values must stay).
        if (h->state == KV_DragableComponent::selected)
        {
            KV_Slider* const fields[2] = { freqField, valueField };
            const float values[2] = { p.x, p.y };
            const int columns[2] = { freqColumn, valueColumn };
            for (int f = 0; f < 2; ++f)
            {
                auto* field = fields[f];
                if (field == nullptr || field->getParamIndex() != indexOf (id, columns[f]))
                    continue;
                auto* s = firstSlider (field);
                const double before = s != nullptr ? s->getValue() : 0.0;
                field->setValue (values[f], juce::sendNotificationAsync);
                if (s != nullptr && s->getValue() != before)
                    fieldPending[static_cast<size_t> (f)] = true;
            }
        }
    }
    redrawCurve();
}

template <class P, class C>
int KV_Drag_Component_Base<P, C>::beginEdit (int index)
{
    return manager != nullptr ? manager->beginEditFromUI (index) : 0;
}

template <class P, class C>
void KV_Drag_Component_Base<P, C>::endEdit (int index)
{
    if (manager != nullptr)
        manager->endEditFromUI (index);
}

// A handle's drag, with the selected handles that follow it, is one edit: its
// moves are part of it however late each write goes out.
template <class P, class C>
void KV_Drag_Component_Base<P, C>::dcDragStarted (KV_DragableComponent* h)
{
    if (h == nullptr || h->index < 0 || h->index >= numPoints || handle (h->index) != h)
        return;
    if (dragEditIndex >= 0)
        endEdit (dragEditIndex);
    dragEditIndex = indexOf (h->index, valueColumn);
    dragEdit = beginEdit (dragEditIndex);
}

template <class P, class C>
void KV_Drag_Component_Base<P, C>::dcDragEnded (KV_DragableComponent*)
{
    if (dragEditIndex >= 0)
        endEdit (dragEditIndex);
    dragEditIndex = -1;
    dragEdit = 0;
}

template <class P, class C>
void KV_Drag_Component_Base<P, C>::dcRequestDelete (KV_DragableComponent* h)
{
    dcStackRequestDelete (handleSet.get(), h);
}

template <class P, class C>
void KV_Drag_Component_Base<P, C>::dcStackNumPointsChanged (KV_DragableComponentStack*)
{
    if (handleSet == nullptr)
        return;
    points.clear();
    for (int j = 0; j < static_cast<int> (handleSet->handles.size()) && j < numPoints; ++j)
    {
        auto& h = *handleSet->handles[static_cast<size_t> (j)];
        if (h.active)
            points.push_back (h.getParam());
        proxy (j, freqColumn)->setVisible (h.active);
        proxy (j, valueColumn)->setVisible (h.active);
    }
    line.setPoints (points);
}

template <class P, class C>
void KV_Drag_Component_Base<P, C>::dcStackRequestAddPoint (KV_DragableComponentStack*, juce::Point<float> point)
{
    if (handleSet == nullptr)
        return;
    const int most = handleSet->maxPoints;
    if (countActive() >= most && most >= 1)
        return;

    KV_DragableComponent* free = nullptr;
    for (auto& h : handleSet->handles)
    {
        if (! h->active)
        {
            free = h.get();
            break;
        }
    }
    if (free == nullptr || free->index < 0 || free->index >= numPoints)
        return;

    const int k = free->index;
    free->setActive (true);
    free->setParam (point.x, point.y, false);
    coupling.pointAdded (k, point.y);
    dcStackNumPointsChanged (handleSet.get());

    // The point's three values are one edit.
    const int edit = beginEdit (indexOf (k, activeColumn));
    writeProxy (k, activeColumn, 1.0f, edit);
    writeProxy (k, freqColumn, point.x, edit);
    writeProxy (k, valueColumn, point.y, edit);
    endEdit (indexOf (k, activeColumn));
    recomputeKnobAfterPointChange();
}

template <class P, class C>
void KV_Drag_Component_Base<P, C>::dcStackRequestDelete (KV_DragableComponentStack*, KV_DragableComponent* h)
{
    if (handleSet == nullptr || h == nullptr)
        return;
    if (countActive() <= handleSet->minPoints)
        return;
    const int k = h->index;
    if (k < 0 || k >= numPoints || handle (k) != h)
        return;
    // The same double click asks twice (through the set and directly).
    if (! h->active)
        return;

    h->setActive (false);
    const int edit = beginEdit (indexOf (k, activeColumn));
    writeProxy (k, activeColumn, 0.0f, edit);
    endEdit (indexOf (k, activeColumn));
    afterDeactivation (*h);
    dcStackNumPointsChanged (handleSet.get());
    recomputeKnobAfterPointChange();
}

template <class P, class C>
void KV_Drag_Component_Base<P, C>::dcStackSelectionChanged (KV_DragableComponentStack*)
{
    if (handleSet == nullptr)
        return;
    int selected = 0;
    int row = -1;
    for (auto& h : handleSet->handles)
    {
        if (h->active && h->state == KV_DragableComponent::selected)
        {
            ++selected;
            row = h->index;
        }
    }
    const bool one = selected == 1 && row >= 0 && row < numPoints;
    if (freqField != nullptr)
        freqField->setParamManager (manager, one ? indexOf (row, freqColumn) : -1);
    if (valueField != nullptr)
        valueField->setParamManager (manager, one ? indexOf (row, valueColumn) : -1);
    fieldPending = { false, false };
}

template <class P, class C>
void KV_Drag_Component_Base<P, C>::clearSelection()
{
    if (handleSet == nullptr)
        return;
    for (auto& h : handleSet->handles)
        if (h->state == KV_DragableComponent::selected)
            h->setState (KV_DragableComponent::normal);
    dcStackSelectionChanged (handleSet.get());
}

template <class P, class C>
bool KV_Drag_Component_Base<P, C>::isHandlePressedOrSelecting() const
{
    if (handleSet == nullptr)
        return false;
    if (handleSet->selecting)
        return true;
    for (auto& h : handleSet->handles)
        if (h->active && h->dragging)
            return true;
    return false;
}

template <class P, class C>
void KV_Drag_Component_Base<P, C>::updateThemeColours()
{
    const auto colour = COLORS.get (C::themeEntry);
    if (handleSet != nullptr)
        for (auto& h : handleSet->handles)
            if (h->asset != nullptr)
                h->asset->updateTheme();
    if (colour.has_value())
    {
        line.setColor (*colour);
        line.repaint();
        if (manager != nullptr && handleSet != nullptr)
            handleSet->setSelectionRectangleColor (*colour);
    }
    repaint();
}

//==============================================================================
// Parameters

template <class P, class C>
void KV_Drag_Component_Base<P, C>::parameterChanged (int index, float v, unsigned causes)
{
    const auto cause = KV_CouplingMath::classify (causes);
    if (cause == Cause::other)
        coupling.otherChange();

    if (index == C::masterIndex())
    {
        if (masterKnob != nullptr)
            masterKnob->setValue (v, juce::dontSendNotification);
        // Handles still at their starting places have no shape to move.
        if (! handlesLoaded())
            return;
        const auto move = coupling.masterChanged (cause, v);
        // The user's turn of the knob moves the points as part of it.
        if (move.move)
            updateHandlesFromMaster (v, move.proportional,
                                     cause == Cause::userInterface && manager != nullptr
                                         ? manager->editOfLatestWriteFromUI (C::masterIndex())
                                         : 0);
        return;
    }

    if (handleSet == nullptr)
        return;

    for (int i = 0; i < numPoints; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            if (indexOf (i, j) != index)
                continue;

            const bool wasLoaded = handlesLoaded();
            if (auto& polled = bandPolled[static_cast<size_t> (i)][static_cast<size_t> (j)]; ! polled)
            {
                polled = true;
                ++bandsPolled;
            }
            // The first poll (the editor being built) only shows: the knob
            // keeps the master as the parameter holds it, even where that is
            // not the points' mean (a factory program chosen or a state loaded
            // before the editor existed, a knob automated while it was
            // closed). Nobody edited anything, so nothing may reach the host
            // as an edit, and the values stay what the program or state made
            // them. The knob takes the points' mean again at the next change
            // of the points.
            // A saved state brings its master with its points: the knob shows
            // the master as saved, also with the editor open (a host that
            // wrote both in one block), so that the state restores what it
            // saved.
            // The points of a change made elsewhere (a program, undo, A/B)
            // arrive one parameter after another: a mean taken before the
            // last of them would mix the points of two settings, and reach
            // the host as a knob value neither has (a host that hands each
            // value back could bring it back after the right one). The knob
            // takes their mean once the poll has brought them all.
            const bool fromSavedState = cause == Cause::other && (causes & KV_CouplingMath::causeStateLoaded) != 0;
            const auto recomputeKnob = [&] (bool coupled)
            {
                if (manager == nullptr || ! wasLoaded || ! coupled || fromSavedState)
                    return;
                if (cause == Cause::other)
                    masterOwed = true;
                else
                    updateMasterFromHandles();
            };

            // A user change polled while a newer write of the same proxy is on
            // its way is older than what the handle shows: the newer one
            // follows with the next poll.
            if (cause == Cause::userInterface && proxyPending[static_cast<size_t> (i)][static_cast<size_t> (j)])
            {
                recomputeKnob (false);
                return;
            }

            // The proxy always holds the parameter's value, so that a later
            // write of a value it held before is not lost as "no change".
            setProxySilently (i, j, v);
            showInFields (index, v);

            auto* h = handle (i);
            if (h == nullptr)
            {
                recomputeKnob (false);
                return;
            }
            const auto p = h->getParam();
            switch (j)
            {
                case activeColumn:
                {
                    const bool wasActive = h->active;
                    const bool on = v > 0.5f;
                    handleSet->setPointActive (i, on);
                    if (wasActive && ! on)
                        afterDeactivation (*h);
                    dcStackNumPointsChanged (handleSet.get());
                    recomputeKnob (coupling.bandActiveChanged (cause, i, on && ! wasActive, p.y));
                    break;
                }
                case freqColumn:
                    h->setParam (v, p.y, false);
                    dcStackNumPointsChanged (handleSet.get());
                    recomputeKnob (false);
                    break;
                default:
                    h->setParam (p.x, v, false);
                    dcStackNumPointsChanged (handleSet.get());
                    recomputeKnob (coupling.bandValueChanged (cause, i, v));
                    break;
            }
            return;
        }
    }
}

template <class P, class C>
void KV_Drag_Component_Base<P, C>::updateMasterFromHandles (bool partOfChange)
{
    if (manager == nullptr || handleSet == nullptr)
        return;
    valueScratch.clear();
    for (auto& h : handleSet->handles)
        if (h->active)
            valueScratch.push_back (h->getParam().y);
    const auto m = KV_CouplingMath::mean (valueScratch);
    if (! m.has_value() || masterKnob == nullptr)
        return;

    // A master that is the mean but for float rounding (the points were
    // moved to it) keeps its value: a write that far below what the knob can
    // show would still be a user edit for the host.
    auto* master = manager->getParameter (C::masterIndex());
    float target = *m;
    if (master != nullptr && std::abs (master->getNormalizedValue() - target) <= KV_CouplingMath::echoTolerance)
        target = master->getNormalizedValue();

    auto* knob = firstSlider (masterKnob);
    const double before = knob != nullptr ? knob->getValue() : 0.0;
    // Part of a change made elsewhere, the knob's value is written here and
    // reaches the host with that change, not through the panel as the user's.
    masterKnob->setValue (target, partOfChange ? juce::dontSendNotification : juce::sendNotificationAsync);
    if (knob == nullptr)
        return;
    if (knob->getValue() == before)
        return;
    // A knob moved onto the value the parameter holds sends nothing (the
    // panel writes no unchanged value), so no echo will come back.
    const auto shown = static_cast<float> (knob->getValue());
    if (master != nullptr && master->getNormalizedValue() == shown)
    {
        coupling.pendingKnobEcho.reset();
        return;
    }
    coupling.knobSetFromHandles (shown);
    if (partOfChange && processor != nullptr)
        processor->setParameterAsPartOfChange (C::masterIndex(), shown);
}

template <class P, class C>
void KV_Drag_Component_Base<P, C>::takeOwedMaster()
{
    if (std::exchange (masterOwed, false))
        updateMasterFromHandles (true);
}

template <class P, class C>
void KV_Drag_Component_Base<P, C>::flushPendingWrites (const std::function<void (int index, float value, int edit)>& write)
{
    for (int i = 0; i < numPoints; ++i)
        for (int j = 0; j < 3; ++j)
            if (auto& pending = proxyPending[static_cast<size_t> (i)][static_cast<size_t> (j)]; pending)
            {
                pending = false;
                if (write != nullptr)
                    write (indexOf (i, j), proxyValue (i, j), proxyEdit[static_cast<size_t> (i)][static_cast<size_t> (j)]);
            }
}

template <class P, class C>
void KV_Drag_Component_Base<P, C>::updateHandlesFromMaster (float m, bool proportional, int edit)
{
    if (manager == nullptr || handleSet == nullptr)
        return;
    slotScratch.clear();
    baseScratch.clear();
    for (auto& h : handleSet->handles)
    {
        if (h->active && h->index >= 0 && h->index < numPoints)
        {
            slotScratch.push_back (h->index);
            baseScratch.push_back (coupling.baseValues[static_cast<size_t> (h->index)]);
        }
    }
    if (slotScratch.empty())
        return;

    targetScratch.resize (baseScratch.size());
    KV_CouplingMath::handlesFromMaster (baseScratch, m, proportional, numPoints, targetScratch);

    for (size_t k = 0; k < slotScratch.size(); ++k)
    {
        const int slot = slotScratch[k];
        auto* h = handle (slot);
        h->setParam (h->getParam().x, targetScratch[k], false);
        writeProxy (slot, valueColumn, targetScratch[k], edit);
    }
    dcStackNumPointsChanged (handleSet.get());
}

//==============================================================================
// The value fields and the proxies' notifications

template <class P, class C>
void KV_Drag_Component_Base<P, C>::sliderValueChanged (juce::Slider* s)
{
    for (int i = 0; i < numPoints; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            if (proxy (i, j) == s)
            {
                // Its value is on the way to the processor now.
                proxyPending[static_cast<size_t> (i)][static_cast<size_t> (j)] = false;
                return;
            }
        }
    }

    const int f = fieldOf (s);
    if (f < 0)
        return;
    fieldPending[static_cast<size_t> (f)] = false;

    // All three editors hear the shared fields; only the one whose handle
    // they show takes part.
    const int row = rowShownBy (f);
    if (row < 0 || handleSet == nullptr)
        return;
    if (! coupling.beginHandleEdit())
        return;

    // The handle follows the field at once, so that the knob shows the mean
    // including the new value.
    if (auto* h = handle (row); h != nullptr && h->active)
    {
        const int column = f == 0 ? freqColumn : valueColumn;
        const float v = static_cast<float> (s->getValue());
        auto p = h->getParam();
        (f == 0 ? p.x : p.y) = v;
        h->setParam (p.x, p.y, false);
        if (! proxyPending[static_cast<size_t> (row)][static_cast<size_t> (column)])
            setProxySilently (row, column, v);
        coupling.captureBase();
        redrawCurve();
    }
    if (manager != nullptr)
        updateMasterFromHandles();
}

template <class P, class C>
void KV_Drag_Component_Base<P, C>::sliderDragStarted (juce::Slider* s)
{
    if (fieldOf (s) >= 0)
        fieldDragging = true;
}

template <class P, class C>
void KV_Drag_Component_Base<P, C>::sliderDragEnded (juce::Slider* s)
{
    if (fieldOf (s) >= 0)
        fieldDragging = false;
}

template <class P, class C>
void KV_Drag_Component_Base<P, C>::timerCallback()
{
    coupling.timerCallback();
}

//==============================================================================
// Mouse and geometry

template <class P, class C>
void KV_Drag_Component_Base<P, C>::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
        return;
    if (auto* parent = getParentComponent())
        parent->mouseDown (e.getEventRelativeTo (parent));
}

template <class P, class C>
void KV_Drag_Component_Base<P, C>::resized()
{
    if (handleSet != nullptr)
    {
        for (auto& h : handleSet->handles)
        {
            if (h->asset == nullptr)
                continue;
            h->setSize (static_cast<int> (h->asset->getWidth (0)), static_cast<int> (h->asset->getHeight (0)));
            const auto p = h->getParam();
            h->updateAssetParam (p.x, p.y, false);
        }
    }
    line.resized();
}

template <class P, class C>
void KV_Drag_Component_Base<P, C>::setScale (float s)
{
    scale = s;
    if (coreBounds.getWidth() > 0.0f && coreBounds.getHeight() > 0.0f)
        updateBounds();
    line.setScale (s);
    if (handleSet != nullptr)
        handleSet->setScale (s);
    resized();
}

template <class P, class C>
void KV_Drag_Component_Base<P, C>::updateBounds()
{
    const auto b = KV_GeometryMath::pixelBounds (coreBounds, scale);
    if (b != getBounds())
    {
        setBounds (b);
        line.updateBounds();
    }
}

//==============================================================================

template class KV_Drag_Component_Base<SorvanePluginDragTraits, DepthDragTraits>;
template class KV_Drag_Component_Base<SorvanePluginDragTraits, TimingDragTraits>;
template class KV_Drag_Component_Base<SorvanePluginDragTraits, GuardDragTraits>;

KV_Sorvane_Depth_Drag_Component::~KV_Sorvane_Depth_Drag_Component() = default;
KV_Sorvane_Timing_Drag_Component::~KV_Sorvane_Timing_Drag_Component() = default;
KV_Sorvane_Guard_Drag_Component::~KV_Sorvane_Guard_Drag_Component() = default;
