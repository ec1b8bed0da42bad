#pragma once

#include "gui/KV_OrderedListeners.h"

#include <juce_core/juce_core.h>

#include <memory>

class DadoParamManager;

// The editor's consumer of the parameters' editor changed bit (2). The editor
// never subscribes to parameters: once per tick it asks the poller, which
// walks its watched indices and, for every parameter whose editor bit is set,
// clears that bit and the parameter's change-cause word and tells its
// listeners the index, the logical value and the causes gathered since the
// previous poll.
//
// Listeners are called in the order they were added (the main panel before
// the editor base), which juce::ListenerList of JUCE 7 would reverse.
//
// The poll runs on the message thread only; the parameters' bits are also
// raised by the host, the DSP pass and the editor's own writes on other
// threads, so the read and the clear never lose a concurrent change: a change
// that lands during a poll is reported by this poll or by the next one.
class KV_UI_State
{
public:
    // The change-cause bits, as the parameter system raises them.
    enum ChangeFlag : unsigned
    {
        PASTE_STATE = 0x0001,
        SELECT_PRESET = 0x0002,
        LOAD_STATE = 0x0004,
        FACTORY_DEFAULTS = 0x0008,
        FROM_UI = 0x0010,
        RESET_PRESET_FROM_UI = 0x0020,
        SET_AB_FROM_UI = 0x0040,
        INTERNAL_COPY = 0x0080,
        FROM_HOST = 0x0100,
        UNDO_FROM_UI = 0x0200,
        REDO_FROM_UI = 0x0400,
        PLUGIN_LOAD = 0x0800,
        FROM_DSP = 0x1000,
        ADD_DYNAMIC_BAND = 0x2000,
        DEL_DYNAMIC_BAND = 0x4000
    };

    // Whether a change of these causes replaced the value from elsewhere: a
    // state, a program or preset, A/B, a paste, an undo or redo, and not the
    // editor's own write (which may have come after it).
    static bool replacedElsewhere (unsigned flags) noexcept;

    // The name of one bit ("FROM_HOST"), empty for anything else.
    static juce::String flagName (unsigned bit);
    // The names of the set bits joined by '|' in ascending bit order, unknown
    // bits as hexadecimal; empty for 0. For logs and test messages.
    static juce::String describeFlags (unsigned flags);

    class Listener
    {
    public:
        virtual ~Listener() = default;
        // index: the parameter index; value: its logical value; flags: the
        // change-cause bits since the previous poll (0: none recorded).
        virtual void uiStateChanged (int index, double value, unsigned flags) = 0;
        // After a poll that reported changes, once every change it found has
        // been reported: what follows from several of them together (a
        // curve's knob from all of its points) is derived here, once.
        virtual void uiStatePollDone() {}
    };

    // A null manager makes every poll a no-op.
    explicit KV_UI_State (DadoParamManager* manager);
    // Forgets the listeners without calling them.
    ~KV_UI_State();

    // Appends an index; duplicates and range are the caller's business.
    void watch (int index);
    // Appends a listener unless it is already there.
    void addListener (Listener* listener);
    // Removes a listener when present. Safe during a poll: a removed listener
    // is not called again in that poll.
    void removeListener (Listener* listener);

    // One poll over the watched indices, in the order they were added.
    void checkForUpdates();

    const juce::Array<int>& getWatched() const noexcept { return watched; }
    int getNumListeners() const noexcept { return listeners.size(); }
    bool hasListener (Listener* listener) const noexcept { return listeners.contains (listener); }
    DadoParamManager* getManager() const noexcept { return manager; }

private:
    DadoParamManager* manager = nullptr; // not owned
    juce::Array<int> watched;
    KV_OrderedListeners<Listener> listeners;
    // Cleared by the destructor, so that a poll whose listener destroyed the
    // poller ends without touching it again.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (KV_UI_State)
};
