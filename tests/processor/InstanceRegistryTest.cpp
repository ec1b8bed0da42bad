/*
 * Creates and destroys processors and checks what they share across the process: the instance
 * names and count, access to one instance by another's name, the font manager and the
 * configuration tree. The number in a default name depends on which instances are alive, so the
 * expected names hold only when no other processor exists as a test starts. Each test keeps its
 * processors in local owners, which empties the registry again by its end.
 */
#include "FrameworkTestSupport.h"

#include "lookandfeel/FontManager.h"

#include <atomic>
#include <memory>
#include <thread>

using InstanceRegistry = ProductTest;

namespace
{
// Returning an owner lets a test destroy one instance midway with reset(), which frees its name
// or, for the last instance, the shared objects.
std::unique_ptr<TestProcessor> makeSmall()
{
    return std::make_unique<TestProcessor> (makePlainSet (4));
}
} // namespace

TEST_F (InstanceRegistry, DefaultNamesTakeTheFirstFreeNumber)
{
    auto a = makeSmall();
    auto b = makeSmall();
    auto c = makeSmall();
    EXPECT_EQ (a->getInstanceName(), "Sorvane (1)");
    EXPECT_EQ (b->getInstanceName(), "Sorvane (2)");
    EXPECT_EQ (c->getInstanceName(), "Sorvane (3)");
    EXPECT_EQ (QuendalAudioProcessor::getNumInstances(), 3);

    b.reset();
    // With (1) and (3) alive the lowest gap is 2, so the new instance gets "Sorvane (2)", not
    // "Sorvane (4)".
    auto d = makeSmall();
    EXPECT_EQ (d->getInstanceName(), "Sorvane (2)");
    auto names = QuendalAudioProcessor::enumerateInstances();
    // Sorted first, so the check does not depend on the order in which instances are listed.
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "Sorvane (1)", "Sorvane (2)", "Sorvane (3)" }));
}

TEST_F (InstanceRegistry, RenamingKeepsNamesUnique)
{
    auto a = makeSmall();
    auto b = makeSmall();

    a->setInstanceName ("Drums", false);
    EXPECT_EQ (a->getInstanceName(), "Drums");
    EXPECT_FALSE (a->isInstanceNameDefault());

    b->setInstanceName ("Drums", false);
    EXPECT_EQ (b->getInstanceName(), "Sorvane (2)") << "a name another instance bears is ignored";

    a->setInstanceName ("Drums 2", false);
    // The trailing number is dropped and "Drums" gets the first free one, giving "Drums (1)". The
    // plain "Drums" above had no number, so that request was refused instead.
    b->setInstanceName ("Drums 2", false);
    EXPECT_EQ (b->getInstanceName(), "Drums (1)") << "a taken name ending in a number is numbered";
    EXPECT_FALSE (b->isInstanceNameDefault());

    a->setInstanceName ("Drums 2", false);
    EXPECT_EQ (a->getInstanceName(), "Drums 2") << "renaming to its own name keeps it";
    EXPECT_FALSE (a->isInstanceNameUnique ("Drums 2")) << "the check counts the instance itself";
    EXPECT_TRUE (a->isInstanceNameUnique ("Bass"));

    a->setInstanceName ("", false);
    EXPECT_EQ (a->getInstanceName(), "Drums 2") << "an instance keeps a name to show";
}

TEST_F (InstanceRegistry, TrackNameReplacesOnlyADefaultName)
{
    auto a = makeSmall();
    juce::AudioProcessor::TrackProperties track;

    a->updateTrackProperties (track);
    EXPECT_EQ (a->getInstanceName(), "Sorvane (1)") << "an unknown track name changes nothing";

    track.name = "Vocals";
    a->updateTrackProperties (track);
    EXPECT_EQ (a->getInstanceName(), "Vocals (1)");
    EXPECT_FALSE (a->isInstanceNameDefault());

    auto b = makeSmall();
    // This instance still has its default name, so the track name applies; "Vocals (1)" is taken,
    // hence number 2.
    b->updateTrackProperties (track);
    EXPECT_EQ (b->getInstanceName(), "Vocals (2)");

    track.name = "Lead";
    a->updateTrackProperties (track);
    EXPECT_EQ (a->getInstanceName(), "Vocals (1)") << "a later track rename leaves it alone";
}

TEST_F (InstanceRegistry, ByNameOperationsReachTheNamedInstance)
{
    auto a = makeSmall();
    auto b = makeSmall();
    b->setInstanceName ("Target", false);

    int seen = 0;
    EXPECT_TRUE (a->executeForInstance ("Target", [&] (QuendalAudioProcessor& p) {
        // Three outcomes stay distinct: 0 if the callback never ran, 1 for the right instance, -1
        // for another one.
        seen = p.getInstanceName() == "Target" ? 1 : -1;
        return true;
    }));
    EXPECT_EQ (seen, 1);
    EXPECT_FALSE (a->executeForInstance ("Nobody", [] (QuendalAudioProcessor&) { return true; }));
    // The name exists here, so the false result comes from the empty callback alone.
    EXPECT_FALSE (a->executeForInstance ("Target", {}));
    EXPECT_FALSE (a->dataReadyInstance ("Target", 0)) << "no data slots";
    EXPECT_TRUE (a->getVarInstance ("Nobody", 0).isVoid());
    EXPECT_FALSE (a->requestDataSyncInstance ("Target", 0));
}

// Hosts create and delete instances on several threads.
TEST_F (InstanceRegistry, SafeAcrossThreads)
{
    constexpr int threads = 4;
    constexpr int rounds = 15;
    // The workers only count; the test's own thread asserts once they have joined.
    std::atomic<int> duplicates { 0 };
    std::atomic<int> unnamed { 0 };

    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&] {
            for (int r = 0; r < rounds; ++r)
            {
                // Destroyed at the end of each round, so names are freed and taken again while up
                // to four instances overlap.
                auto p = makeSmall();
                if (! p->getInstanceName().startsWith ("Sorvane ("))
                    ++unnamed;
                const auto names = QuendalAudioProcessor::enumerateInstances();
                // Looks for an equal name after position i only, so an entry never matches itself:
                // A, B, A counts one duplicate.
                for (int i = 0; i < names.size(); ++i)
                    if (names.indexOf (names[i], false, i + 1) >= 0)
                        ++duplicates;
            }
        });
    for (auto& w : workers)
        w.join();

    EXPECT_EQ (duplicates.load(), 0);
    EXPECT_EQ (unnamed.load(), 0);
    EXPECT_EQ (QuendalAudioProcessor::getNumInstances(), 0);
    auto fresh = makeSmall();
    EXPECT_EQ (fresh->getInstanceName(), "Sorvane (1)");
}

TEST_F (InstanceRegistry, LastInstanceFreesSharedFontsAndConfiguration)
{
    // Declared first, so it is destroyed last, after the processors below.
    juce::ScopedJuceInitialiser_GUI juce;
    auto a = makeSmall();
    auto b = makeSmall();

    auto* fonts = FontManager::getInstance();
    ASSERT_NE (fonts, nullptr);
    const auto regular = fonts->getRegularTypeFace (false);

    a.reset();
    // Reads the holder directly, because getInstance() would create a new manager and hide that
    // the old one had gone.
    EXPECT_EQ (FontManager::singletonHolder.instance.load(), fonts) << "another instance still lives";
    b.reset();
    EXPECT_EQ (FontManager::singletonHolder.instance.load(), nullptr);

    // The configuration tree went too: a value written behind its back is read afresh.
    auto conf = configFile().loadFileAsString();
    // Without this text the replacement would change nothing, and the check on the next instance
    // would fail for a misleading reason.
    ASSERT_TRUE (conf.contains ("always_highest_quality=\"no\""));
    ASSERT_TRUE (configFile().replaceWithText (conf.replace ("always_highest_quality=\"no\"", "always_highest_quality=\"yes\"")));

    auto c = makeSmall();
    EXPECT_TRUE (c->isAlwaysHighestQuality());
    auto* again = FontManager::getInstance();
    ASSERT_NE (again, nullptr);
    EXPECT_NE (again->getRegularTypeFace (false), regular) << "a new provider with its own typefaces";
    EXPECT_EQ (regular->getName(), "Open Sans") << "the old typeface is still usable";
}
