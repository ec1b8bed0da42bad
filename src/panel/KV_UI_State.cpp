#include "panel/KV_UI_State.h"

#include "params/DadoParamManager.h"
#include "params/ParamFlags.h"

// The names are the editor's; the bits are the parameter system's.
static_assert (KV_UI_State::PASTE_STATE == ChangeCause::Paste);
static_assert (KV_UI_State::SELECT_PRESET == ChangeCause::Preset);
static_assert (KV_UI_State::LOAD_STATE == ChangeCause::StateLoaded);
static_assert (KV_UI_State::FACTORY_DEFAULTS == ChangeCause::HostRestore);
static_assert (KV_UI_State::FROM_UI == ChangeCause::Editor);
static_assert (KV_UI_State::RESET_PRESET_FROM_UI == ChangeCause::PresetPartReset);
static_assert (KV_UI_State::SET_AB_FROM_UI == ChangeCause::ABSwitch);
static_assert (KV_UI_State::INTERNAL_COPY == ChangeCause::PresetObject);
static_assert (KV_UI_State::FROM_HOST == ChangeCause::HostAutomation);
static_assert (KV_UI_State::UNDO_FROM_UI == ChangeCause::Undo);
static_assert (KV_UI_State::REDO_FROM_UI == ChangeCause::Redo);
static_assert (KV_UI_State::PLUGIN_LOAD == ChangeCause::FrontEndBuilt);
static_assert (KV_UI_State::FROM_DSP == ChangeCause::DSP);
static_assert (KV_UI_State::ADD_DYNAMIC_BAND == ChangeCause::BandAdded);
static_assert (KV_UI_State::DEL_DYNAMIC_BAND == ChangeCause::BandRemoved);

namespace
{
// Ends a listener call once the poller is gone.
struct BailOut
{
    const bool& alive;
    bool shouldBailOut() const noexcept { return ! alive; }
};
} // namespace

bool KV_UI_State::replacedElsewhere (unsigned flags) noexcept
{
    constexpr unsigned replacing = PASTE_STATE | SELECT_PRESET | LOAD_STATE | FACTORY_DEFAULTS | RESET_PRESET_FROM_UI
                                   | SET_AB_FROM_UI | INTERNAL_COPY | UNDO_FROM_UI | REDO_FROM_UI;
    return (flags & FROM_UI) == 0 && (flags & replacing) != 0;
}

juce::String KV_UI_State::flagName (unsigned bit)
{
    switch (bit)
    {
        case PASTE_STATE: return "PASTE_STATE";
        case SELECT_PRESET: return "SELECT_PRESET";
        case LOAD_STATE: return "LOAD_STATE";
        case FACTORY_DEFAULTS: return "FACTORY_DEFAULTS";
        case FROM_UI: return "FROM_UI";
        case RESET_PRESET_FROM_UI: return "RESET_PRESET_FROM_UI";
        case SET_AB_FROM_UI: return "SET_AB_FROM_UI";
        case INTERNAL_COPY: return "INTERNAL_COPY";
        case FROM_HOST: return "FROM_HOST";
        case UNDO_FROM_UI: return "UNDO_FROM_UI";
        case REDO_FROM_UI: return "REDO_FROM_UI";
        case PLUGIN_LOAD: return "PLUGIN_LOAD";
        case FROM_DSP: return "FROM_DSP";
        case ADD_DYNAMIC_BAND: return "ADD_DYNAMIC_BAND";
        case DEL_DYNAMIC_BAND: return "DEL_DYNAMIC_BAND";
        default: return {};
    }
}

juce::String KV_UI_State::describeFlags (unsigned flags)
{
    juce::StringArray parts;
    unsigned unknown = 0;
    for (unsigned bit = 1; bit != 0; bit <<= 1)
    {
        if ((flags & bit) == 0)
            continue;
        if (auto name = flagName (bit); name.isNotEmpty())
            parts.add (name);
        else
            unknown |= bit;
    }
    if (unknown != 0)
        parts.add ("0x" + juce::String::toHexString (static_cast<int> (unknown)));
    return parts.joinIntoString ("|");
}

//==============================================================================
KV_UI_State::KV_UI_State (DadoParamManager* m) : manager (m) {}

KV_UI_State::~KV_UI_State()
{
    *alive = false;
    listeners.clear();
}

void KV_UI_State::watch (int index)
{
    watched.add (index);
}

void KV_UI_State::addListener (Listener* listener)
{
    listeners.add (listener);
}

void KV_UI_State::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void KV_UI_State::checkForUpdates()
{
    if (manager == nullptr)
        return;

    const auto token = alive;
    auto& set = manager->getParamManager();

    // The list is read afresh on every step: a listener may watch more indices.
    bool reported = false;
    for (int k = 0; k < watched.size(); ++k)
    {
        const int index = watched.getUnchecked (k);
        auto* p = set[index];
        if (p == nullptr || ! p->isChanged (ChangedBit::Editor))
            continue;

        double value = 0.0;
        unsigned flags = 0;
        {
            // Every writer raises the changed bits and adds its cause under the
            // manager's lock, so here the bit, the value and the causes belong
            // together: a write cannot land between reading the causes and
            // clearing them. The editor bit is cleared before the value is read
            // (an atomic and-not that keeps the other consumers' bits), so a
            // write that comes after the lock raises it again for the next poll.
            const juce::ScopedLock sl (manager->getLock());
            p->clearChangedBits (ChangedBit::Editor);
            value = p->getLogicalValue();
            flags = p->getChangeCauseBits();
            p->setChangeCauseBits (0);
        }

        // Outside the lock: listeners write parameters and talk to the host.
        listeners.callChecked (BailOut { *token }, [&] (Listener& l) { l.uiStateChanged (index, value, flags); });
        if (! *token)
            return;
        reported = true;
    }
    if (reported)
        listeners.callChecked (BailOut { *token }, [] (Listener& l) { l.uiStatePollDone(); });
}
