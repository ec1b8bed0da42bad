/*
 * Checks how parameter managers keep settings in one XML file that every instance and other
 * processes share. Most tests create one or two managers, change values through them or write the
 * file directly, then compare three things: the file as parsed again, the revision number shared
 * by all managers in the process, and what each manager reports as changed. Each manager tracks
 * what it has already acknowledged, so tests with two instances first let both acknowledge the
 * setup writes. Direct writes through ParamList::writeXmlFile or replaceWithText stand for another
 * process, because they bypass the managers and leave the revision alone.
 */
#include "ProductTestHome.h"
#include "processor/KVP.h"
#include "support/FileWrites.h"

#include <thread>

using ConfigFile = ProductTest;

TEST_F (ConfigFile, ValuesLiveInSectionsOfTheSharedFile)
{
    auto manager = SorvaneParameters::createManager();
    // This must come before the first set call, which is what creates the file.
    EXPECT_FALSE (configFile().exists()) << "loading alone writes nothing";

    ASSERT_TRUE (manager->setConfigValue ("rendering", "always_highest_quality", "no"));
    ASSERT_TRUE (manager->setConfigValue ("ui_scale", "scale", "1.25"));
    ASSERT_TRUE (manager->setConfigValue ("theme", "selected", "Classic"));
    ASSERT_TRUE (manager->setConfigValue ("ui_scale", "scale", "1.50"));

    const auto text = configFile().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    auto root = readConfig();
    ASSERT_NE (root, nullptr);
    EXPECT_TRUE (root->hasTagName ("Quendal"));
    // Four writes leave three sections: the second ui_scale write reuses the element made by the
    // first, so it stays at index 1 and theme stays at index 2.
    ASSERT_EQ (root->getNumChildElements(), 3);
    EXPECT_EQ (root->getChildElement (0)->getTagName(), "rendering");
    EXPECT_EQ (root->getChildElement (1)->getStringAttribute ("scale"), "1.50") << "changed in place";
    EXPECT_EQ (root->getChildElement (2)->getTagName(), "theme");

    juce::String value;
    EXPECT_TRUE (manager->getConfigValue ("theme", "selected", value));
    EXPECT_EQ (value, "Classic");
    EXPECT_FALSE (manager->getConfigValue ("theme", "missing", value));
    // The overload with two keys tries "missing" first and then falls back to "selected", so it
    // succeeds where the line before failed.
    EXPECT_TRUE (manager->getConfigValue ("theme", "missing", "selected", value)) << "fallback key";
    // The hashes are those of the plain section and key names, so a caller can look up a value
    // without holding its strings.
    EXPECT_TRUE (manager->getConfigValueByHash (juce::String ("theme").hashCode(), juce::String ("selected").hashCode(), value));
    EXPECT_EQ (value, "Classic");
}

TEST_F (ConfigFile, SameValueTouchesNothingAndInstancesSeeEachOthersChanges)
{
    auto first = SorvaneParameters::createManager();
    auto second = SorvaneParameters::createManager();
    first->setConfigValue ("theme", "selected", "Dark");
    // Both instances acknowledge the setup write, the writer included. Otherwise the checks after
    // the "Light" write could pass on the notice left over from "Dark".
    first->isConfigModified (true, true);
    second->isConfigModified (true, true);

    // The revision is static, one number for all managers, which is how an instance learns of
    // another's write without looking at the file.
    const int revision = DadoParamManager::getConfigRevision();
    const auto written = configFile().getLastModificationTime();
    // Moving the file time ten seconds back makes a rewrite visible even where the file system
    // keeps coarse times: it would bring the time back to now.
    configFile().setLastModificationTime (written - juce::RelativeTime::seconds (10));
    // Read back instead of computed, because the file system may round the time it was given.
    const auto marked = configFile().getLastModificationTime();
    // Setting a value that is already stored counts as success, so true here doesn't mean that
    // something was written.
    EXPECT_TRUE (first->setConfigValue ("theme", "selected", "Dark"));
    EXPECT_EQ (DadoParamManager::getConfigRevision(), revision);
    EXPECT_EQ (configFile().getLastModificationTime(), marked);

    second->setConfigValue ("theme", "selected", "Light");
    // The first argument says whether to acknowledge the change, the second whether to go by the
    // shared revision (true) or by the file's time (false).
    EXPECT_TRUE (first->isConfigModified (true, true));
    EXPECT_FALSE (first->isConfigModified (true, true)) << "acknowledged";
    // The writer is told of its own change as well; writing doesn't acknowledge it.
    EXPECT_TRUE (second->isConfigModified (true, true));
    juce::String value;
    first->getConfigValue ("theme", "selected", value);
    EXPECT_EQ (value, "Light");
}

TEST_F (ConfigFile, OneActionIsOneWriteAndOneRevisionThatNamesItsKeys)
{
    auto first = SorvaneParameters::createManager();
    auto second = SorvaneParameters::createManager();
    first->setConfigValue ("theme", "selected", "Dark");
    // Empties the second instance's list of changes, so that the keys compared below begin with
    // the ui_scale write.
    second->takeConfigChanges();
    // Created after the setup write, so the counts below start from zero.
    FileWrites writes (configFile());
    ASSERT_TRUE (writes.watching());

    // One value, or several at once: one write and one revision each, named
    // by its keys.
    int revision = DadoParamManager::getConfigRevision();
    ASSERT_TRUE (first->setConfigValue ("ui_scale", "scale", "1.50"));
    EXPECT_EQ (DadoParamManager::getConfigRevision(), revision + 1);
    EXPECT_EQ (writes.count(), 1);
    // The theme entry repeats the stored value. It neither prevents the single write for the other
    // two nor appears among the changed keys.
    ASSERT_TRUE (first->setConfigValues ({ { "shortcuts", "a", "65" }, { "shortcuts", "b", "66" }, { "theme", "selected", "Dark" } }));
    EXPECT_EQ (DadoParamManager::getConfigRevision(), revision + 2);
    EXPECT_EQ (writes.count(), 2);
    auto changes = second->takeConfigChanges();
    EXPECT_TRUE (changes.any);
    EXPECT_FALSE (changes.everything);
    // Keys pile up over both revisions until they are taken, each as section/key in the order of
    // the changes.
    EXPECT_EQ (changes.keys, (juce::StringArray { "ui_scale/scale", "shortcuts/a", "shortcuts/b" }));
    EXPECT_TRUE (changes.touches ("shortcuts", "b"));
    EXPECT_FALSE (changes.touches ("theme", "selected")) << "a value already stored is no change";
    EXPECT_FALSE (second->takeConfigChanges().any) << "acknowledged";
    EXPECT_EQ (readConfig()->getChildByName ("shortcuts")->getStringAttribute ("b"), "66");

    // Values already stored write nothing.
    revision = DadoParamManager::getConfigRevision();
    EXPECT_TRUE (first->setConfigValues ({ { "shortcuts", "a", "65" }, { "ui_scale", "scale", "1.50" } }));
    EXPECT_EQ (DadoParamManager::getConfigRevision(), revision);
    EXPECT_EQ (writes.count(), 2);

    // Another process's write, found at our next one, is a change of unknown
    // keys; so is a record that no longer reaches back far enough.
    auto root = readConfig();
    // This write goes past the managers: the file watcher counts it as the third, but the revision
    // moves only with the manager's own write after it, the fourth.
    root->createNewChildElement ("other")->setAttribute ("x", "1");
    ASSERT_TRUE (ParamList::writeXmlFile (*root, configFile()));
    ASSERT_TRUE (first->setConfigValue ("shortcuts", "a", "67"));
    EXPECT_EQ (DadoParamManager::getConfigRevision(), revision + 1);
    EXPECT_EQ (writes.count(), 4) << "the other process's write and ours";
    EXPECT_TRUE (second->takeConfigChanges().everything);
    // Each pass stores a value different from the one before (67, then 0, 1, up to 99), so each is
    // a real change. A hundred of them are more than the record of keys holds.
    for (int i = 0; i < 100; ++i)
        first->setConfigValue ("shortcuts", "a", juce::String (i));
    changes = second->takeConfigChanges();
    EXPECT_TRUE (changes.everything);
    // Once the keys are unknown, touches() answers true even for a key this loop never wrote, so a
    // listener refreshes too much rather than too little.
    EXPECT_TRUE (changes.touches ("ui_scale", "scale"));
}

TEST_F (ConfigFile, ChangesOfAnotherProcessAreKept)
{
    auto manager = SorvaneParameters::createManager();
    manager->setConfigValue ("theme", "selected", "Dark");
    // Another process adds a section behind our back, within the same second.
    auto root = readConfig();
    root->createNewChildElement ("shortcuts")->setAttribute ("active", "65");
    ASSERT_TRUE (ParamList::writeXmlFile (*root, configFile()));

    // The manager last saw the file without the shortcuts section. It has to take in the current
    // file before writing, and can't rely on a file time in whole seconds to notice the change;
    // otherwise the section would be lost.
    manager->setConfigValue ("ui_scale", "scale", "1.00");
    root = readConfig();
    ASSERT_NE (root->getChildByName ("shortcuts"), nullptr);
    EXPECT_EQ (root->getChildByName ("shortcuts")->getStringAttribute ("active"), "65");
}

TEST_F (ConfigFile, SnapSectionOverridesBuiltInListAtConstruction)
{
    // The file must be in place before the manager is created, since the snap lists are taken from
    // it during construction.
    writeConfig ("<Quendal><snap depth=\"0,5,10\" bandDepthFreq_1=\"100,1000\"/></Quendal>");
    auto manager = SorvaneParameters::createManager();
    auto& set = manager->getParamManager();
    EXPECT_EQ (set[KVP.depth]->getSnapValues(), "0.0,5.0,10.0");
    // The attribute suffix counts from one and the array from zero, so bandDepthFreq_1 sets
    // element 0. Its list "100,1000" comes back with 20 and 20000 added at the ends.
    EXPECT_EQ (set[KVP.bandDepthFreq[0]]->getSnapValues(), "20,100,1000,20000");
    // The file has no attribute for this element, so it keeps its built-in list.
    EXPECT_EQ (set[KVP.bandDepthFreq[1]]->getSnapValues(), "20,30,50,70,100,200,300,500,700,1000,2000,3000,5000,7000,10000,20000");
}

TEST_F (ConfigFile, UnreadableFileIsReportedAndLeftAlone)
{
    // The text stops inside a tag and can't be parsed. Treating it as an empty configuration would
    // let the next write wipe out the presets it still holds.
    writeConfig ("<Quendal><presets><preset _No_=\"1000\"");
    const auto before = configFile().loadFileAsString();
    auto manager = SorvaneParameters::createManager();

    EXPECT_FALSE (manager->setConfigValue ("theme", "selected", "Dark"));
    juce::String value;
    EXPECT_FALSE (manager->getConfigValue ("theme", "selected", value));
    EXPECT_EQ (configFile().loadFileAsString(), before);
}

TEST_F (ConfigFile, ForeignRootIsNotOverwritten)
{
    // This file parses well but has another root element, so it belongs to something else. Both
    // the manager and the static setter have to refuse it.
    writeConfig ("<Other><theme selected=\"Mine\"/></Other>");
    auto manager = SorvaneParameters::createManager();
    EXPECT_FALSE (manager->setConfigValue ("theme", "selected", "Dark"));
    EXPECT_TRUE (configFile().loadFileAsString().contains ("Mine"));
    EXPECT_FALSE (ParamManager::setConfigValue_slow (SorvaneParameters::configFileName, "theme", "selected", "Dark"));
}

TEST_F (ConfigFile, DumpWritesSnapListsWithoutOverwriting)
{
    auto manager = SorvaneParameters::createManager();
    // Stored after construction, so the file says "0,5,10" while the manager still holds its
    // built-in list for depth. The two dumps below tell these apart.
    manager->setConfigValue ("snap", "depth", "0,5,10");
    // With false, only missing attributes are added: guard appears, while depth keeps its text
    // exactly, without being reformatted to "0.0,5.0,10.0".
    manager->dumpSnapValues (false);
    auto root = readConfig();
    auto* snap = root->getChildByName ("snap");
    ASSERT_NE (snap, nullptr);
    EXPECT_EQ (snap->getStringAttribute ("depth"), "0,5,10");
    EXPECT_EQ (snap->getStringAttribute ("guard"), "0.0,1.0,2.0,3.0,4.0,5.0,6.0,7.0,8.0,9.0,10.0,12.0");
    // With true, the manager's own list replaces the stored one.
    manager->dumpSnapValues (true);
    EXPECT_EQ (readConfig()->getChildByName ("snap")->getStringAttribute ("depth"), "0.0,1.0,2.0,3.0,4.0,5.0,6.0,7.0,8.0,9.0,10.0");
}

TEST_F (ConfigFile, SlowAccessorsAndHashLookup)
{
    // The static accessors take the file name and need no manager; here the setter also creates
    // the file.
    EXPECT_TRUE (ParamManager::setConfigValue_slow ("Sorvane.conf", "theme", "selected", "Blue"));
    juce::String value;
    EXPECT_TRUE (ParamManager::getConfigValue_slow ("Sorvane.conf", "theme", "selected", value));
    EXPECT_EQ (value, "Blue");
    EXPECT_FALSE (ParamManager::getConfigValue_slow ("missing.conf", "theme", "selected", value));
    EXPECT_TRUE (ParamManager::getConfigValueByHash_slow ("Sorvane.conf", juce::String ("theme").hashCode(),
                                                         juce::String ("selected").hashCode(), value));
}

TEST_F (ConfigFile, ConcurrentInstancesKeepLockOrder)
{
    // Two instances writing values and presets from two threads at once must
    // neither deadlock nor lose a write.
    auto a = SorvaneParameters::createManager();
    auto b = SorvaneParameters::createManager();
    // Writes twenty different keys, k0 to k19, so that any lost write shows as a missing attribute
    // at the end.
    std::thread ta ([&] {
        for (int i = 0; i < 20; ++i)
            a->setConfigValue ("a", "k" + juce::String (i), juce::String (i));
    });
    std::thread tb ([&] {
        for (int i = 0; i < 20; ++i)
        {
            // The numbers cycle through 5, 6 and 7, so twenty saves must leave exactly three
            // presets, each overwritten several times.
            b->selectPresetFromUI (5 + i % 3);
            b->saveCurrentUserPresetFromUI();
        }
    });
    // Both threads use the managers by reference and write the file, so both must have ended
    // before it is read.
    ta.join();
    tb.join();
    auto root = readConfig();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getChildByName ("a")->getNumAttributes(), 20);
    EXPECT_EQ (root->getChildByName ("presets")->getNumChildElements(), 3);
}

TEST_F (ConfigFile, APeekLeavesTheChangeForTheNextAcknowledgement)
{
    // An editor peeks at the shared configuration without taking the notice:
    // it must still see another instance's change at its next tick.
    auto first = SorvaneParameters::createManager();
    auto second = SorvaneParameters::createManager();
    first->setConfigValue ("theme", "selected", "Dark");
    first->isConfigModified (true, true);
    second->isConfigModified (true, true);

    // Fast path: the shared revision.
    second->setConfigValue ("theme", "selected", "Light");
    EXPECT_TRUE (first->isConfigModified (false, true));
    EXPECT_TRUE (first->isConfigModified (false, true)) << "a peek marks nothing as seen";
    EXPECT_TRUE (first->isConfigModified (true, true));
    EXPECT_FALSE (first->isConfigModified (false, true));

    // File-time path: another process rewrote the file (a new text, so the
    // reload is a real change, not only a new time).
    first->isConfigModified (true, false);
    // Together with the call before it, this brings the first instance up to date by file time and
    // the second by revision, so each later notice has one cause.
    second->isConfigModified (true, true);
    ASSERT_FALSE (first->isConfigModified (false, false));
    const auto written = configFile().getLastModificationTime();
    ASSERT_TRUE (configFile().replaceWithText (configFile().loadFileAsString().replace ("Light", "Other")));
    // The time goes back, not forward, so the check has to react to a different time and not just
    // to a later one.
    configFile().setLastModificationTime (written - juce::RelativeTime::seconds (10));
    EXPECT_TRUE (first->isConfigModified (false, false));
    EXPECT_TRUE (first->isConfigModified (false, false)) << "a peek neither reloads nor marks the change as seen";
    EXPECT_FALSE (second->isConfigModified (false, true)) << "nor does it raise the shared revision";
    // Acknowledging by file time reloads the changed text and raises the shared revision, which is
    // how the second instance hears of it below.
    EXPECT_TRUE (first->isConfigModified (true, false));
    EXPECT_FALSE (first->isConfigModified (false, false));
    EXPECT_TRUE (second->isConfigModified (false, true)) << "the reload is a change for the other instance";
}
