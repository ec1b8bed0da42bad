/*
 * Lets the plug-in instances of one process name, find and call each other through one static set
 * and one static lock. Lookups by name walk the set under the lock and act on the first match, so
 * the names double as keys. Methods here call one another with the lock already held, which works
 * because juce::CriticalSection can be entered again by the thread that owns it.
 */
#include "processor/QuendalProcessor.h"
#include "processor/ProductInfo.h"

// The live processors of the process, from the end of construction to the start
// of destruction, and the lock that guards the set and every instance name.
std::set<QuendalAudioProcessor*> QuendalAudioProcessor::m_valid_processors;
juce::CriticalSection QuendalAudioProcessor::m_valid_processors_lock;

namespace
{
constexpr int maxDefaultNumber = 999;

bool endsInDigit (const juce::String& text)
{
    return text.isNotEmpty() && juce::CharacterFunctions::isDigit (text.getLastCharacter());
}
} // namespace

// Takes no lock itself: the caller must hold the registry lock. It skips this instance, so keeping
// one's own name is no clash.
bool QuendalAudioProcessor::isNameTakenByOther (const juce::String& name) const
{
    for (auto* p : m_valid_processors)
        if (p != this && p->m_instance_name == name)
            return true;
    return false;
}

// With makeUnique the name always gets a number, the lowest one no other instance holds: "Bass"
// becomes "Bass (2)" when another instance is "Bass (1)". When all numbers up to maxDefaultNumber
// are taken, the old name and its default flag stay.
void QuendalAudioProcessor::setInstanceName (const juce::String& name, bool makeUnique)
{
    const juce::ScopedLock sl (m_valid_processors_lock);

    if (makeUnique)
    {
        const juce::String base = name.isEmpty() ? juce::String (ProductInfo::name) : name;
        for (int n = 1; n <= maxDefaultNumber; ++n)
        {
            const auto candidate = base + juce::String::formatted (" (%d)", n);
            if (! isNameTakenByOther (candidate))
            {
                m_instance_name = candidate;
                // Only a name built from the product name counts as default. A track name clears
                // the flag, so updateTrackProperties renames an instance no further after that.
                m_instance_name_is_default = name.isEmpty();
                return;
            }
        }
        return;
    }

    // An instance always has a name to show.
    if (name.isEmpty())
        return;

    // A free name is taken as it is. A taken one without both a final digit and a space, such as
    // "Bass2" or "Bass (1)", leaves the current name unchanged.
    if (! isNameTakenByOther (name))
    {
        m_instance_name = name;
        m_instance_name_is_default = false;
        return;
    }

    // "Bass 2" is taken: number it as "Bass (n)".
    if (endsInDigit (name) && name.containsChar (' '))
        setInstanceName (name.upToLastOccurrenceOf (" ", false, false), true);
}

// Unlike isNameTakenByOther, this counts the calling instance too, so its own registered name
// gives false.
bool QuendalAudioProcessor::isInstanceNameUnique (const juce::String& name) const
{
    const juce::ScopedLock sl (m_valid_processors_lock);
    for (auto* p : m_valid_processors)
        if (p->m_instance_name == name)
            return false;
    return true;
}

juce::String QuendalAudioProcessor::getInstanceName() const
{
    const juce::ScopedLock sl (m_valid_processors_lock);
    return m_instance_name;
}

bool QuendalAudioProcessor::isInstanceNameDefault() const
{
    const juce::ScopedLock sl (m_valid_processors_lock);
    return m_instance_name_is_default;
}

void QuendalAudioProcessor::updateTrackProperties (const TrackProperties& properties)
{
    const juce::ScopedLock sl (m_valid_processors_lock);
    if (m_instance_name_is_default && properties.name.isNotEmpty())
        setInstanceName (properties.name, true);
}

juce::StringArray QuendalAudioProcessor::enumerateInstances()
{
    const juce::ScopedLock sl (m_valid_processors_lock);
    juce::StringArray names;
    // The set is ordered by pointer, so the names come in no meaningful order.
    for (auto* p : m_valid_processors)
        names.add (p->m_instance_name);
    return names;
}

int QuendalAudioProcessor::getNumInstances()
{
    const juce::ScopedLock sl (m_valid_processors_lock);
    return static_cast<int> (m_valid_processors.size());
}

// False means either that no instance has the name or that its slot is not ready.
bool QuendalAudioProcessor::dataReadyInstance (const juce::String& name, int slot) const
{
    const juce::ScopedLock sl (m_valid_processors_lock);
    for (auto* p : m_valid_processors)
        if (p->m_instance_name == name)
            return p->isDataReady (slot);
    return false;
}

juce::var QuendalAudioProcessor::getVarInstance (const juce::String& name, int slot) const
{
    // A copy taken under the registry lock: the other instance may go away
    // as soon as the lock is released.
    const juce::ScopedLock sl (m_valid_processors_lock);
    for (auto* p : m_valid_processors)
        if (p->m_instance_name == name)
            return p->getDataValue (slot);
    return {};
}

bool QuendalAudioProcessor::executeForInstance (const juce::String& name,
                                                const std::function<bool (QuendalAudioProcessor&)>& fn) const
{
    if (! fn)
        return false;
    // The lock stays held while fn runs, so other threads wait for it in every registry call.
    const juce::ScopedLock sl (m_valid_processors_lock);
    for (auto* p : m_valid_processors)
        if (p->m_instance_name == name)
            return fn (*p);
    return false;
}

bool QuendalAudioProcessor::requestDataSyncInstance (const juce::String& name, int slot)
{
    const juce::ScopedLock sl (m_valid_processors_lock);
    for (auto* p : m_valid_processors)
        if (p->m_instance_name == name)
            return p->requestDataSync (slot);
    return false;
}

void QuendalAudioProcessor::setControlParamBroadcast (int index, const juce::var& value)
{
    const juce::ScopedLock sl (m_valid_processors_lock);
    // The sender, once registered, receives the value as well.
    for (auto* p : m_valid_processors)
        p->setControlParam (index, value);
}
