/*
 * Drives the framework's audio processor through the calls a host makes: programs, parameters,
 * saved state, audio blocks and the play head. TestProcessor records what reached the product side
 * in delivered, lastBypassed and blocks, while host(i) and param(i) give the two views of one
 * parameter. Values are changed by three routes, the host's setValue, setParameterNotifyingHost
 * and the manager's UI calls, and several tests check the marks a route leaves behind. Those tests
 * first settle the processor or reset its flags, so that marks from construction are not mistaken
 * for the result. Processors within one test share the configuration on disk.
 */
#include "FrameworkTestSupport.h"
#include "processor/KVP.h"
#include "support/AllocationCounter.h"

#include <cmath>
#include <limits>

using Framework = ProductTest;

namespace
{
// Gives the path whether or not the file exists, which the global settings test uses to check that
// it is absent at first.
juce::File globalConf()
{
    return juce::File (ParamList::getConfigFileFullPath ("global.conf"));
}

// Returns a marker for an absent key, so that a missing value can be told from an empty one.
juce::String configValue (TestProcessor& p, const juce::String& section, const juce::String& key)
{
    juce::String value;
    if (! p.m_dado_param_manager.getConfigValue (section, key, {}, value))
        return "<missing>";
    return value;
}
} // namespace

TEST_F (Framework, FreshProcessorFacesTheHost)
{
    TestProcessor p;
    EXPECT_EQ (p.getName(), "Sorvane");
    // The factory presets come first, in slots 0 to 4; the user slots follow up to index 24.
    EXPECT_EQ (p.getNumPrograms(), 25);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    // The rate reported before any prepareToPlay.
    EXPECT_EQ (p.getLastSampleRate(), 44100.0);
    EXPECT_EQ (p.getInstanceName(), "Sorvane (1)");
    EXPECT_TRUE (p.isInstanceNameDefault());
    EXPECT_TRUE (p.supportsDoublePrecisionProcessing());
    EXPECT_FALSE (p.acceptsMidi() || p.producesMidi() || p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    // The test processor announces an editor but builds none, so the tests need no window.
    EXPECT_EQ (p.createEditor(), nullptr);
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.getMetaParameters().empty());

    // One host parameter per index, in index order.
    ASSERT_EQ (p.getParameters().size(), KVP.numParameters);
    for (int i = 0; i < KVP.numParameters; ++i)
    {
        EXPECT_EQ (p.host (i).getName (4), p.param (i).getName()) << i << ": the whole name, whatever the limit";
        EXPECT_EQ (p.host (i).getParameterIndex(), i);
    }
    // Compared by address: the host has to get the very object that stands in its parameter list.
    EXPECT_EQ (p.getBypassParameter(), &p.host (KVP.bypass_master));
    // The result is 1.001 and not 1.1, so a version compared with it has to be converted in the
    // same way.
    EXPECT_EQ (QuendalAudioProcessor::stringVersionToDouble ("1.1.0"), 1.001);
}

TEST_F (Framework, ProgramsMapOntoPresets)
{
    TestProcessor p;
    // Settled first, so that values pending from construction do not count as deliveries of the
    // program change.
    p.settle();

    p.setCurrentProgram (2);
    EXPECT_EQ (p.getCurrentProgram(), 2);
    EXPECT_EQ (p.getProgramName (2), p.m_dado_param_manager.getPresetName (2));
    EXPECT_FALSE (p.delivered.empty()) << "the callback lock was free, so the values reached the signal path";

    p.setCurrentProgram (20); // an empty user slot
    // Choosing an empty slot is ignored, so the host reads back 2 and not the 20 it has just set.
    EXPECT_EQ (p.getCurrentProgram(), 2);

    p.changeProgramName (2, "Renamed");
    EXPECT_EQ (p.getProgramName (2), "Renamed");
}

TEST_F (Framework, GlobalSettingsAreCreatedOnceAndShared)
{
    // The test is about creation, so it makes no sense if the file is already there.
    ASSERT_FALSE (globalConf().exists());
    // Declared outside the block to outlive both processors. The start value -1 lies outside the
    // valid range of 0 to 99999999.
    int id = -1;
    {
        TestProcessor first;
        auto& settings = first.m_global_params;
        // Stops the test on a wrong count, since the loop below indexes seven settings.
        ASSERT_EQ (settings.size(), 7);
        const char* names[] = { "sliderMode", "mouseSensitivity", "useOpenGL", "checkForUpdate",
                                "showUpdateNotifications", "cacheAnalyzedAudioFiles", "id" };
        for (int i = 0; i < 7; ++i)
        {
            EXPECT_EQ (settings[i]->getInternalName(), names[i]);
            EXPECT_EQ (settings[i]->getName(), names[i]);
        }
        EXPECT_EQ (settings[GlobalParamList::mouseSensitivity]->getValueInt(), 100);
        EXPECT_EQ (settings[GlobalParamList::sliderMode]->getValueText(), "velocity");
        EXPECT_EQ (settings[GlobalParamList::useOpenGL]->getValueText(), "no");
        id = settings[GlobalParamList::id]->getValueInt();
        EXPECT_GE (id, 0);
        EXPECT_LT (id, 100000000);

        // The first processor is still alive here, so the file was written without waiting for its
        // destruction.
        ASSERT_TRUE (globalConf().existsAsFile());
        auto xml = juce::XmlDocument::parse (globalConf());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getChildElementAllSubText ("mouseSensitivity", {}), "100");
        EXPECT_EQ (xml->getChildElementAllSubText ("id", {}), juce::String (id));

        // Built while the first is alive: it has to take over the existing id and not draw one of
        // its own.
        TestProcessor second;
        EXPECT_EQ (second.m_global_params[GlobalParamList::id]->getValueInt(), id) << "the machine keeps its id";
    }
    // Both earlier processors are gone, so the id cannot come from a live one.
    TestProcessor later;
    EXPECT_EQ (later.m_global_params[GlobalParamList::id]->getValueInt(), id);
}

TEST_F (Framework, HighestQualityFollowsTheConfiguration)
{
    {
        TestProcessor p;
        EXPECT_FALSE (p.isAlwaysHighestQuality());
        EXPECT_EQ (configValue (p, "rendering", "always_highest_quality"), "no") << "a missing value is written";

        // Written through p but checked on q, because a new processor reads the setting when it is
        // constructed.
        p.m_dado_param_manager.setConfigValue ("rendering", "always_highest_quality", "yes");
        TestProcessor q;
        EXPECT_TRUE (q.isAlwaysHighestQuality());
        q.prepareToPlay (48000.0, 256);
        EXPECT_TRUE (q.isAlwaysHighestQuality());

        // An empty value counts as no. The processor already exists, so this change reaches it
        // through the prepareToPlay that follows.
        q.m_dado_param_manager.setConfigValue ("rendering", "always_highest_quality", "");
        q.prepareToPlay (48000.0, 256);
        EXPECT_FALSE (q.isAlwaysHighestQuality());

        TestProcessor r;
        EXPECT_FALSE (r.isAlwaysHighestQuality());
        EXPECT_EQ (configValue (r, "rendering", "always_highest_quality"), "no") << "an empty value is written as no";
    }
}

TEST_F (Framework, BypassParameterIsTheLastFlaggedOne)
{
    {
        // Indices 1 and 3 both carry the flag; the later one, 3, is what the host gets.
        TestProcessor p (makeFlaggedSet ({ 0, ParamFlag::HostBypass, 0, ParamFlag::HostBypass, 0 }));
        EXPECT_EQ (p.getBypassParameter(), &p.host (3));
    }
    {
        TestProcessor p (makePlainSet (3));
        // Without a flagged parameter the result is null, so code that uses the bypass parameter
        // has to allow for that.
        EXPECT_EQ (p.getBypassParameter(), nullptr);
    }
}

TEST_F (Framework, HostParametersShowFlagsStepsAndTexts)
{
    TestProcessor p;
    // JUCE's own step count for a parameter without fixed steps, fetched and not written out as a
    // number.
    const int defaultSteps = juce::AudioProcessor::getDefaultNumParameterSteps();

    struct Case
    {
        int index;
        const char* label;
        int steps;
        bool discrete, boolean, automatable;
    };
    // Two steps are enough to look boolean to the host: ch_mode is a discrete parameter with two
    // choices and reports true, while curve_selection with three reports false.
    const Case cases[] = {
        { KVP.depth, "", defaultSteps, false, false, true },
        { KVP.timing, "ms", defaultSteps, false, false, true },
        { KVP.active, "", 2, true, true, true },
        { KVP.ch_mode, "", 2, true, true, false },
        { KVP.curve_selection, "", 3, true, false, false },
    };
    for (const auto& c : cases)
    {
        auto& h = p.host (c.index);
        SCOPED_TRACE (h.getName (100));
        EXPECT_EQ (h.getLabel(), c.label);
        EXPECT_EQ (h.getNumSteps(), c.steps);
        EXPECT_EQ (h.isDiscrete(), c.discrete);
        EXPECT_EQ (h.isBoolean(), c.boolean);
        EXPECT_EQ (h.isAutomatable(), c.automatable);
        EXPECT_FALSE (h.isMetaParameter());
        EXPECT_FALSE (h.isOrientationInverted());
        EXPECT_EQ (h.getCategory(), juce::AudioProcessorParameter::genericParameter);
        // The host works with normalized values from 0 to 1, while the parameter keeps its default
        // in logical units, so it is converted before the comparison.
        EXPECT_FLOAT_EQ (h.getDefaultValue(), p.param (c.index).logicalToNormalized (p.param (c.index).getDefaultValue()));
    }

    auto& mode = p.host (KVP.ch_mode);
    EXPECT_EQ (mode.getText (1.0f, 2), "M/S") << "the length limit is not applied";
    EXPECT_EQ (mode.getAllValueStrings(), juce::StringArray ({ "L/R", "M/S" }));
    EXPECT_EQ (p.host (KVP.curve_selection).getAllValueStrings(), juce::StringArray ({ "Depth", "Timing", "Guard" }));
    // A continuous parameter offers no list of values.
    EXPECT_TRUE (p.host (KVP.depth).getAllValueStrings().isEmpty());
    EXPECT_FLOAT_EQ (mode.getValueForText ("M/S"), 1.0f);
    EXPECT_EQ (p.host (KVP.timing).getCurrentValueAsText(), p.param (KVP.timing).getValueText());

    // One flag per parameter, so each property can be traced to its index. The meta list holds
    // indices, here just 1.
    TestProcessor flagged (makeFlaggedSet ({ ParamFlag::Inverted, ParamFlag::Meta, ParamFlag::NotAutomatable }));
    EXPECT_TRUE (flagged.host (0).isOrientationInverted());
    EXPECT_TRUE (flagged.host (1).isMetaParameter());
    EXPECT_FALSE (flagged.host (2).isAutomatable());
    EXPECT_EQ (flagged.getMetaParameters(), std::vector<int> { 1 });
}

// A text the parameter cannot read must not move it (it used to become -1.0,
// which the host took for a valid value).
TEST_F (Framework, UnreadableHostTextKeepsTheCurrentValue)
{
    TestProcessor p;
    // Moves timing to a known place inside its range, so that falling back to 0 would show.
    p.setParameterNotifyingHost (KVP.timing, 0.25f);
    auto& timing = p.host (KVP.timing);
    const float current = timing.getValue();

    // Covers no text, plain words, the names that number parsers may accept as non-finite values,
    // and a unit without a number.
    for (const char* text : { "", "abc", "nan", "inf", "-inf", "ms" })
    {
        const float v = timing.getValueForText (text);
        EXPECT_EQ (v, current) << '"' << text << '"';
        EXPECT_TRUE (std::isfinite (v));
    }
    // Readable text still converts: 500 is taken as a logical value in ms and comes back
    // normalized.
    EXPECT_NEAR (timing.getValueForText ("500"), p.param (KVP.timing).logicalToNormalized (500.0), 1e-6);
}

TEST_F (Framework, HostAutomationIsNotEchoed)
{
    TestProcessor p;
    // Clears the changes left from construction, so that the recorder and delivered see the one
    // change made below.
    p.settle();

    HostRecorder host (p);
    p.host (KVP.output).setValue (0.75f);
    EXPECT_FLOAT_EQ (p.param (KVP.output).getNormalizedValue(), 0.75f);
    EXPECT_EQ (p.param (KVP.output).getChangeCauseBits(), ChangeCause::HostAutomation);
    // The value came from the host, so it is not marked as news for the host; DSP and Editor are
    // marked and still have to pick it up.
    EXPECT_FALSE (p.param (KVP.output).isChanged (ChangedBit::Host));
    EXPECT_TRUE (p.param (KVP.output).isChanged (ChangedBit::DSP | ChangedBit::Editor));

    p.notifyHost();
    // With the Host mark clear, notifyHost has nothing to send, and the automation does not come
    // back to the host as a new edit.
    EXPECT_TRUE (host.events.empty());
    p.runBlock();
    // The processed block is what carries the value to the signal path, and it brings the changed
    // index alone.
    EXPECT_EQ (p.delivered, std::vector<int> { KVP.output });
}

TEST_F (Framework, BypassReadsOnAfterAnyHostBypass)
{
    TestProcessor p;
    auto& bypass = *p.getBypassParameter();
    EXPECT_EQ (bypass.getValue(), 0.0f);
    // Any value above zero counts as bypassed: 0.3 goes in and 1.0 is read back.
    bypass.setValue (0.3f);
    EXPECT_TRUE (p.isHostBypassed());
    EXPECT_EQ (bypass.getValue(), 1.0f);
    bypass.setValue (0.0f);
    EXPECT_EQ (bypass.getValue(), 0.0f);

    // The host's own bypass was switched off just above, so the 1.0 read next comes from the
    // parameter.
    p.setParameterNotifyingHost (KVP.bypass_master, 1.0f);
    EXPECT_EQ (bypass.getValue(), 1.0f) << "the editor's bypass shows too";
}

//==============================================================================
// Saved state

TEST_F (Framework, StateRoundTripsBetweenInstances)
{
    // Both results live outside the block, so the source processor is gone before its state is
    // loaded elsewhere.
    juce::MemoryBlock block;
    juce::XmlElement expected ("Sorvane");
    {
        TestProcessor a;
        auto& manager = a.m_dado_param_manager;
        manager.selectPresetFromUI (3);
        a.setParameterNotifyingHost (KVP.output, 0.6125f);
        // The edits after this copy change one side of the A/B pair, so the sides differ and a
        // restore that mixed them up would show.
        manager.copyABFromUI();
        a.setParameterNotifyingHost (KVP.depth, 0.33f);
        a.host (KVP.ch_link_lr).setValue (0.4f);
        a.getStateInformation (block);
        // Nothing changes between the two saves, so this tree is a fair reference for the binary
        // block.
        manager.saveState (expected);
    }

    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Sorvane");

    TestProcessor b;
    // Clears the marks from construction, so that the StateLoaded bit checked at the end comes
    // from the load.
    b.m_dado_param_manager.resetParamChangeFlags (-1);
    b.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    juce::XmlElement restored ("Sorvane");
    b.m_dado_param_manager.saveState (restored);
    // Runs over the expected attributes, so an additional one in the restored state is not noticed
    // here.
    for (int i = 0; i < expected.getNumAttributes(); ++i)
        EXPECT_EQ (restored.getStringAttribute (expected.getAttributeName (i)), expected.getAttributeValue (i));
    for (const char* part : { "logical", "A", "B", "undo" })
    {
        ASSERT_NE (restored.getChildByName (part), nullptr) << part;
        // With false as the second argument the order of the attributes has to match as well.
        EXPECT_TRUE (restored.getChildByName (part)->isEquivalentTo (expected.getChildByName (part), false)) << part;
    }
    EXPECT_EQ (b.getCurrentProgram(), 3);
    EXPECT_FLOAT_EQ (b.param (KVP.output).getNormalizedValue(), 0.6125f);
    EXPECT_FLOAT_EQ (b.param (KVP.ch_link_lr).getNormalizedValue(), 0.4f);
    // Tests a single bit, so other causes may be set beside it.
    for (int i = 0; i < KVP.numParameters; ++i)
        EXPECT_NE (b.param (i).getChangeCauseBits() & ChangeCause::StateLoaded, 0u) << i;
}

// A host reopening a project sets the saved program before it loads the saved
// state (Ardour 7.3 does): neither the program nor the load adds to the saved
// history, so a project saved on a program and reopened again and again saves
// the same state each time, and its history is the one the user made. A state
// loaded into an instance that holds a history of its own replaces it: those
// steps were made on values the state has replaced.
TEST_F (Framework, AProjectReopenedOnAProgramSavesTheSameStateEachTime)
{
    juce::MemoryBlock saved;
    int program = 0;
    {
        TestProcessor first;
        // Picks program 3 when there are more than three and 1 otherwise, so the saved project
        // does not sit on Default.
        first.setCurrentProgram (first.getNumPrograms() > 3 ? 3 : 1);
        program = first.getCurrentProgram();
        // The edits follow the program change and are the user's steps that the history has to
        // keep.
        first.setParameterNotifyingHost (KVP.output, 0.6125f);
        first.setParameterNotifyingHost (KVP.depth, 0.33f);
        first.getStateInformation (saved);
    }
    // Gives an empty string when the block does not parse or has no history, so it can also be
    // used in failure messages.
    const auto historyOf = [] (const juce::MemoryBlock& block) {
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
        return xml != nullptr && xml->getChildByName ("undo") != nullptr ? xml->getChildByName ("undo")->toString() : juce::String();
    };
    ASSERT_TRUE (historyOf (saved).contains ("op=")) << "the user's edits are in the history";
    // Each round loads what the round before saved, so even a small growth per reopening would add
    // up.
    auto state = saved;
    for (int reopen = 0; reopen < 10; ++reopen)
    {
        SCOPED_TRACE (testing::Message() << "reopen " << reopen);
        TestProcessor p;
        p.setParameterNotifyingHost (KVP.guard, 0.9f); // a step of this instance's own
        // The program is set before the state is loaded, the order the test is about.
        p.setCurrentProgram (program);
        p.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        juce::MemoryBlock again;
        p.getStateInformation (again);
        // Compares the whole block byte by byte with the first save, not just the history.
        ASSERT_EQ (again, saved) << historyOf (again);
        state = again;
    }
}

TEST_F (Framework, EmptyOrForeignStateRestoresFactoryDefaults)
{
    const juce::String notXml = "not a state at all";
    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("Other"), foreign);
    juce::MemoryBlock garbage (notXml.toRawUTF8(), notXml.getNumBytesAsUTF8());

    // The three inputs fail in different ways: no data at all, data that is not XML, and a
    // readable document with the wrong root.
    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases = {
        { "empty", {} }, { "not XML", garbage }, { "another root", foreign }
    };
    for (const auto& [what, block] : cases)
    {
        SCOPED_TRACE (what);
        TestProcessor p;
        // Moves away from the defaults first, since a restore that did nothing would otherwise
        // pass.
        p.m_dado_param_manager.selectPresetFromUI (2);
        p.setParameterNotifyingHost (KVP.depth, 0.9f);
        p.m_dado_param_manager.resetParamChangeFlags (-1);

        p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

        EXPECT_EQ (p.getCurrentProgram(), 0);
        const auto& factory = p.m_dado_param_manager.getParamManager().getFactoryPreset (0);
        for (int i = 0; i < KVP.numParameters; ++i)
        {
            EXPECT_EQ (p.param (i).getLogicalValue(), factory.valueAt (i)) << i;
            // An exact match: the fallback is marked HostRestore alone, so it can be told from a
            // state that was really loaded.
            EXPECT_EQ (p.param (i).getChangeCauseBits(), ChangeCause::HostRestore) << i;
        }
        EXPECT_TRUE (p.m_dado_param_manager.abEqual);
    }
}

TEST_F (Framework, ARestoreThatMovesTheCurrentPresetSaysSo)
{
    // The preset box follows the notice: without it the box keeps the old name.
    juce::MemoryBlock onThree, onZero, damaged;
    {
        // Saved before any selection, so this state stands on preset 0.
        TestProcessor source;
        source.getStateInformation (onZero);
        source.m_dado_param_manager.selectPresetFromUI (3);
        source.getStateInformation (onThree);
    }
    const juce::String text = "<Sorvane depth=";
    // This one is a well-formed document with another root; the cut-off text goes into truncated
    // below.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("Other"), damaged);
    const juce::MemoryBlock truncated (text.toRawUTF8(), text.getNumBytesAsUTF8());

    // Holds the state by reference, so the three blocks above have to outlive the table. A notice
    // is expected exactly when the preset before and the preset after differ.
    const struct
    {
        const char* what;
        int presetBefore;
        const juce::MemoryBlock& state;
        int presetAfter;
        bool notice;
    } cases[] = {
        { "a state on another preset", 0, onThree, 3, true },
        { "a state on the current preset", 3, onThree, 3, false },
        { "a state on Default", 3, onZero, 0, true },
        { "a foreign state falls back to Default", 3, damaged, 0, true },
        { "a damaged state falls back to Default", 2, truncated, 0, true },
        { "a damaged state while on Default", 0, truncated, 0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestProcessor p;
        auto& set = p.m_dado_param_manager.getParamManager();
        p.m_dado_param_manager.selectPresetFromUI (c.presetBefore);
        // Reads and clears the notice that the selection raised; otherwise it would be taken for
        // one from the restore.
        set.isCurrentPresetChanged (true);

        p.setStateInformation (c.state.getData(), static_cast<int> (c.state.getSize()));
        EXPECT_EQ (p.getCurrentProgram(), c.presetAfter);
        EXPECT_EQ (set.isCurrentPresetChanged (true), c.notice);
    }
}

//==============================================================================
// Blocks and play head

TEST_F (Framework, BlocksReachTheProductWithTheirBypassFlag)
{
    TestProcessor p;
    // Prepared for 16 frames, which the last block of this test exceeds.
    p.prepareToPlay (44100.0, 16);
    juce::MidiBuffer midi;

    juce::AudioBuffer<float> floats (2, 16);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 16; ++i)
            floats.setSample (ch, i, 0.25f * static_cast<float> (ch + 1));

    p.processBlockBypassed (floats, midi);
    EXPECT_TRUE (p.lastBypassed);
    // The test product doubles its input: 0.25 on channel 0 becomes 0.5, and 0.5 on channel 1
    // becomes 1.0. These values are exact in binary, so no tolerance is needed.
    EXPECT_EQ (floats.getSample (0, 3), 0.5f) << "the float block ran through the double path";
    EXPECT_EQ (floats.getSample (1, 15), 1.0f);

    juce::AudioBuffer<double> doubles (2, 16);
    doubles.clear();
    p.processBlock (doubles, midi);
    EXPECT_FALSE (p.lastBypassed);
    p.processBlockBypassed (doubles, midi);
    EXPECT_TRUE (p.lastBypassed);

    juce::AudioBuffer<float> longer (2, 40); // beyond the prepared size
    longer.clear();
    // The last frame lies far beyond the 16 prepared ones, so a block cut to the prepared size
    // would leave it at 0.125.
    longer.setSample (0, 39, 0.125f);
    p.processBlock (longer, midi);
    EXPECT_EQ (longer.getSample (0, 39), 0.25f);
    // One count per host call, two bypassed and two not. The 40 frames arrived as one block;
    // pieces of 16, 16 and 8 would have made the total 6.
    EXPECT_EQ (p.blocks, 4);
}

namespace
{
// A host play head that reports a fixed, recognizable position, so the test can tell that the
// wrapper passes it on.
struct FixedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (1234);
        return info;
    }
};
} // namespace

TEST_F (Framework, PlayHeadWrapsTheHostsPlayHead)
{
    TestProcessor p;
    // The wrapper exists even when the host has no play head; it then reports no position and no
    // transport control.
    p.setPlayHead (nullptr);
    auto* wrapper = p.getPlayHeadWrapper();
    ASSERT_NE (wrapper, nullptr);
    EXPECT_EQ (p.getPlayHead(), nullptr);
    EXPECT_FALSE (wrapper->getPosition().hasValue());
    EXPECT_FALSE (wrapper->canControlTransport());
    wrapper->transportPlay (true); // nothing to reach without REAPER
    wrapper->transportRewind();
    wrapper->transportSetCursorPosition (2.0);

    // A graph host hands its play head over on the audio thread before every
    // block: no allocation, no free, and the same wrapper throughout.
    FixedPlayHead host, other;
    {
        // The counter covers the loop alone, because the checks around it may allocate.
        ScopedAllocationCounter counter;
        // Alternates between two play heads so that every call brings a change. Block 99 is odd,
        // so host is the one left in place.
        for (int block = 0; block < 100; ++block)
            p.setPlayHead (block % 2 == 0 ? &other : &host);
        EXPECT_EQ (counter.count(), 0u);
    }
    EXPECT_EQ (p.getPlayHeadWrapper(), wrapper);
    const auto position = wrapper->getPosition();
    // Checked before the value is dereferenced on the next line.
    ASSERT_TRUE (position.hasValue());
    EXPECT_EQ (*position->getTimeInSamples(), 1234);

    // The host's own teardown check (clear the play head only if it is still
    // the one it gave) must match, and then leave no stale host pointer behind.
    EXPECT_EQ (p.getPlayHead(), &host);
    if (p.getPlayHead() == &host)
        p.setPlayHead (nullptr);
    EXPECT_EQ (p.getPlayHead(), nullptr);
    // The wrapper itself stays in place and usable; what it lets go of is the pointer to the
    // host's object.
    EXPECT_EQ (wrapper->getHostPlayHead(), nullptr);
    EXPECT_FALSE (wrapper->getPosition().hasValue());
}
