#include "engine/KV_ParameterStack.h"

#include <algorithm>
#include <cmath>

KV_ParameterStack::KV_ParameterStack() = default;

KV_ParameterStack::KV_ParameterStack (const KV_ParameterStack& other)
    : entries (other.entries),
      changeCount (other.changeCount),
      sampleRate (other.sampleRate),
      rampingIndices (other.rampingIndices),
      anyRamping (other.anyRamping),
      tickCounter (other.tickCounter),
      tickInterval (other.tickInterval)
{
    std::copy (std::begin (other.kindCounts), std::end (other.kindCounts), std::begin (kindCounts));
    reserveRampList();
}

KV_ParameterStack& KV_ParameterStack::operator= (const KV_ParameterStack& other)
{
    if (this == &other)
        return *this;

    entries = other.entries;
    changeCount = other.changeCount;
    std::copy (std::begin (other.kindCounts), std::end (other.kindCounts), std::begin (kindCounts));
    sampleRate = other.sampleRate;
    rampingIndices = other.rampingIndices;
    anyRamping = other.anyRamping;
    tickCounter = other.tickCounter;
    tickInterval = other.tickInterval;
    reserveRampList();
    return *this;
}

void KV_ParameterStack::reserveRampList()
{
    // An index is listed at most once, so room for every entry means a ramp
    // never makes the list grow on the audio thread. A copied vector only gets
    // the capacity of its contents, hence the reserve after every copy.
    rampingIndices.reserve (entries.size());
}

void KV_ParameterStack::addParameter (const KV_Parameter& parameter)
{
    if (parameter.index < 0)
        return;

    const auto slot = static_cast<size_t> (parameter.index);
    if (slot >= entries.size())
        entries.resize (slot + 1);

    // The list must name exactly the ramping entries, also when a ramping
    // entry is replaced.
    if (entries[slot].ramping)
        stopRamp (parameter.index);

    entries[slot] = parameter;
    entries[slot].changed = true;
    reserveRampList();
    if (entries[slot].ramping)
        startRamp (parameter.index);

    recordChange (parameter.changeKind);
}

void KV_ParameterStack::recordChange (int32_t kind) noexcept
{
    ++changeCount;
    if (kind >= 0 && kind < 4)
        ++kindCounts[kind];
}

void KV_ParameterStack::startRamp (int index)
{
    if (std::find (rampingIndices.begin(), rampingIndices.end(), index) == rampingIndices.end())
        rampingIndices.push_back (index);
    anyRamping = true;
}

void KV_ParameterStack::stopRamp (int index)
{
    // erase keeps the order of the ramps that stay.
    rampingIndices.erase (std::remove (rampingIndices.begin(), rampingIndices.end(), index), rampingIndices.end());
    anyRamping = ! rampingIndices.empty();
}

void KV_ParameterStack::setRate (float rate, int32_t tick) noexcept
{
    sampleRate = rate;
    tickInterval = tick;
    for (auto& e : entries)
    {
        e.sampleRate = rate;
        e.tickInterval = tick;
        e.increment = rampIncrement (e, e.value, e.target);
    }
}

float KV_ParameterStack::rampIncrement (const KV_Parameter& entry, float from, float to) noexcept
{
    const float rampSamples = static_cast<float> (entry.rampTimeMs) / 1000.0f * entry.sampleRate;
    if (entry.sampleRate <= 0.0f || entry.tickInterval <= 0 || ! (rampSamples > 0.0f))
        return 0.0f;
    return (to - from) / (rampSamples / static_cast<float> (entry.tickInterval));
}

void KV_ParameterStack::setImmediately (KV_Parameter& entry, int index, float value)
{
    entry.changed = true;
    entry.value = value;
    entry.target = value;
    if (entry.ramping)
    {
        entry.ramping = false;
        stopRamp (index);
    }
    recordChange (entry.changeKind);
}

void KV_ParameterStack::set (int index, float value, bool smooth)
{
    KV_Parameter* found = find (index);
    if (found == nullptr)
        return;

    KV_Parameter& e = *found;
    const float distance = std::fabs (e.value - value);

    if (! (distance >= 1e-6f))
    {
        // Already there. A smoothed set leaves a running ramp heading where it
        // was; a plain one only acts when a ramp is heading elsewhere.
        if (smooth || std::fabs (e.target - value) < 1e-6f)
            return;
        setImmediately (e, index, value);
        return;
    }

    if (! smooth)
    {
        setImmediately (e, index, value);
        return;
    }

    if (static_cast<double> (std::fabs (value - e.target)) < 1e-6)
    {
        // The ramp is already heading there: count the change, keep the ramp.
        recordChange (e.changeKind);
        return;
    }

    e.target = value;
    e.increment = e.rampTimeMs > 0 ? rampIncrement (e, e.value, value) : 0.0f;

    // A ramp without a length (no ramp time, or a rate or tick interval that
    // gives no ticks) would never move: the change is immediate instead.
    if (e.increment == 0.0f)
    {
        setImmediately (e, index, value);
        return;
    }

    e.changed = true;
    e.ramping = true;
    startRamp (index);
    recordChange (e.changeKind);
}

void KV_ParameterStack::advanceRamps (int)
{

    if (++tickCounter < tickInterval)
        return;
    tickCounter = 0;

    bool moved = false;
    for (int position = static_cast<int> (rampingIndices.size()) - 1; position >= 0; --position)
    {
        const auto listed = rampingIndices.begin() + position;
        KV_Parameter& e = entries[static_cast<size_t> (*listed)];

        if (e.rampEnded)
        {
            e.changed = false;
            e.rampEnded = false;
        }

        if (e.ramping && e.value != e.target)
        {
            if (e.rampTimeMs != 0)
            {
                float next = e.value + e.increment;
                if ((e.increment > 0.0f && next >= e.target) || (e.increment < 0.0f && next <= e.target))
                    next = e.target;
                e.value = next;
                e.changed = true;
            }
            // Arrived or not, the entry stays listed for one more tick, so the
            // consumer sees the final value flagged as changed.
            moved = true;
        }
        else if (e.ramping)
        {
            e.ramping = false;
            e.rampEnded = true;
            rampingIndices.erase (listed);
        }
        else
        {
            rampingIndices.erase (listed);
        }
    }

    anyRamping = ! rampingIndices.empty();
    if (moved)
        ++changeCount;
}

void KV_ParameterStack::clearChangeFlags()
{
    if (changeCount == 0)
        return;

    for (auto& e : entries)
    {
        if (! e.changed || e.ramping)
            continue;

        // A ramp that has just ended keeps its flag through this one clearing,
        // so the consumer sees the final value; the next clearing takes it.
        if (e.rampEnded)
        {
            e.rampEnded = false;
            continue;
        }
        e.changed = false;
    }

    changeCount = 0;
    std::fill (std::begin (kindCounts), std::end (kindCounts), 0);
}
