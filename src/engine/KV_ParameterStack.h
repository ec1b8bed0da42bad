#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One parameter as the signal path sees it: a current value, the value a ramp
// is heading for, and the flags a consumer polls. A plain value type.
struct KV_Parameter
{
    int32_t index = -1;       // -1: a gap entry that was never added
    std::string name;         // a label only; entries are found by index
    int32_t rampTimeMs = 0;   // 0: every change is immediate
    int32_t changeKind = 0;   // KV_ParameterStack::ChangeKind
    float value = 0.0f;
    float target = 0.0f;
    float increment = 0.0f;   // added per tick while ramping (signed)
    float sampleRate = 44100.0f;
    int32_t tickInterval = 64; // samples per tick
    bool changed = false;
    bool ramping = false;
    bool rampEnded = false;   // keeps `changed` alive through one clearing after the ramp arrived
};

// The signal path's own copy of the parameters, indexed by parameter index. It
// ramps the values that must not jump and records which entries changed since
// its consumer last cleared the flags.
//
// No locks and no atomics: the users of one stack never overlap (the host's
// parameter hand-over and block path run under the processor's callback lock).
// After the entries are added, set(), smoothAll() and clearChangeFlags()
// allocate nothing: the ramp list keeps room for every entry, also in copies.
class KV_ParameterStack
{
public:
    enum ChangeKind : int32_t
    {
        plain = 0,       // forwarded to the running engine instances, ramped there
        crossfade = 1,   // kept in the master stack; a change makes the host cross-fade
        reset = 2,       // both instances re-initialised and flushed
        engineOwned = 3  // written by the engine itself, never copied from the master
    };

    KV_ParameterStack();
    KV_ParameterStack (const KV_ParameterStack& other);
    KV_ParameterStack& operator= (const KV_ParameterStack& other);
    KV_ParameterStack (KV_ParameterStack&&) noexcept = default;
    KV_ParameterStack& operator= (KV_ParameterStack&&) noexcept = default;
    ~KV_ParameterStack() = default;

    // Puts a copy at parameter.index, growing the table with gap entries when
    // needed, and records it as a change. A negative index is ignored.
    void addParameter (const KV_Parameter& parameter);

    // A new value, at once (smooth false) or as a ramp over the entry's ramp
    // time. Indices outside the table are ignored.
    void set (int index, float value, bool smooth);

    // Advances the ramps by one sample; a ramp moves once per tick interval.
    // Runs before every per-sample call, and nearly always nothing ramps.
    void smoothAll (int unused = 0)
    {
        if (anyRamping)
            advanceRamps (unused);
    }

    // Run by the consumer once it has taken the changes. Ramping entries, and
    // those whose ramp has just ended, stay flagged.
    void clearChangeFlags();

    int size() const noexcept { return static_cast<int> (entries.size()); }
    bool contains (int index) const noexcept { return index >= 0 && index < size(); }
    KV_Parameter* find (int index) noexcept
    {
        return contains (index) ? &entries[static_cast<size_t> (index)] : nullptr;
    }
    const KV_Parameter* find (int index) const noexcept
    {
        return contains (index) ? &entries[static_cast<size_t> (index)] : nullptr;
    }

    // A new rate and tick for the stack and every entry, with each running
    // ramp's increment recomputed for the distance it still has to go.
    void setRate (float rate, int32_t tick) noexcept;

    // The increment that takes an entry from `from` to `to` in its ramp time:
    // the distance divided by the number of ticks in the ramp, 0 when the ramp
    // has no length.
    static float rampIncrement (const KV_Parameter& entry, float from, float to) noexcept;

    // Records one change of an entry of that kind.
    void recordChange (int32_t kind) noexcept;
    void startRamp (int index);
    void stopRamp (int index);

    std::vector<KV_Parameter> entries;
    int32_t changeCount = 0;
    int32_t kindCounts[4] = { 0, 0, 0, 0 };
    float sampleRate = 44100.0f;
    std::vector<int32_t> rampingIndices; // in the order the ramps started
    bool anyRamping = false;
    int32_t tickCounter = 0;
    int32_t tickInterval = 64;

private:
    void advanceRamps (int unused);
    void setImmediately (KV_Parameter& entry, int index, float value);
    void reserveRampList();
};
