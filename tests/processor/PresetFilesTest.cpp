/*
 * Follows presets between memory and the configuration file: saving, loading in a new manager,
 * deleting, and saves that must be refused. In the file a preset is an element under "presets"
 * identified by its number, where 1 stands for preset 0 and 1000 onwards for the user slots from
 * index 5, so slot 7 is 1002. Deleting marks an element and saving the slot again reuses it, so
 * numbers stay unique. A save that fails has to leave both sides as they were, which is why those
 * tests compare the file's text and the preset in memory.
 */
#include "ProductTestHome.h"
#include "processor/KVP.h"
#include "support/RefusedWrite.h"

using PresetFiles = ProductTest;

namespace
{
// The root must have a "presets" child. Elements marked as deleted are found too, and the result
// is null if no element has the number. The pointer belongs to the root's tree and is valid only
// as long as that is.
const juce::XmlElement* presetWithNumber (const juce::XmlElement& root, int number)
{
    for (auto* p : root.getChildByName ("presets")->getChildWithTagNameIterator ("preset"))
        if (p->getIntAttribute ("_No_") == number)
            return p;
    return nullptr;
}
} // namespace

TEST_F (PresetFiles, SaveAsDeleteReviveAndReload)
{
    {
        auto manager = SorvaneParameters::createManager();
        auto& set = manager->getParamManager();
        EXPECT_EQ (set.getFreeUserPreset (SorvaneParameters::configFileName), 5) << "no file: the first user slot";

        set[KVP.depth]->setValueText ("7.5");
        // Save-as moves the edit: slot 5 gets 7.5 and becomes current, preset 0 goes back to its
        // stored 0.0, and the live value stays at 7.5.
        ASSERT_TRUE (manager->saveCurrentFactoryPresetAsUserFromUI (5, "Bright"));
        EXPECT_EQ (set.getCurrentPreset(), 5);
        EXPECT_TRUE (set.getPreset (5).stored);
        EXPECT_EQ (set.getPreset (0).valueAt (KVP.depth), 0.0) << "the factory preset lost the edit";
        EXPECT_EQ (set[KVP.depth]->getValue(), 7.5);

        auto root = readConfig();
        const auto* element = presetWithNumber (*root, 1000);
        ASSERT_NE (element, nullptr);
        EXPECT_EQ (element->getStringAttribute ("_Name_"), "Bright");
        // A value is written twice, as text on the element and as an exact number in its "logical"
        // child. ReadingRules below shows which of them counts when they differ.
        EXPECT_EQ (element->getStringAttribute ("depth"), "7.5");
        EXPECT_EQ (element->getChildByName ("logical")->getDoubleAttribute ("depth"), 7.5);

        manager->renameCurrentPresetFromUI ("Brighter");
        set[KVP.depth]->setValueText ("8.0");
        ASSERT_TRUE (manager->saveCurrentUserPresetFromUI());
        EXPECT_FALSE (manager->changedByUser);
        root = readConfig();
        // Still one element: the save finds the slot by its number 1000 and overwrites it,
        // although the name has changed since.
        EXPECT_EQ (root->getChildByName ("presets")->getNumChildElements(), 1);
        EXPECT_EQ (presetWithNumber (*root, 1000)->getStringAttribute ("_Name_"), "Brighter");
    }
    {
        // A new instance finds it again.
        DadoParamManager::cleanupLastInstance();
        // The first manager is gone by now, so this one has to get the preset from the file.
        auto manager = SorvaneParameters::createManager();
        auto& set = manager->getParamManager();
        EXPECT_EQ (set.getPresetName (5), "Brighter");
        EXPECT_TRUE (set.getPreset (5).stored);
        EXPECT_NEAR (set.getPreset (5).valueAt (KVP.depth), 8.0, 1e-6);
        EXPECT_EQ (set.getFreeUserPreset (SorvaneParameters::configFileName), 6);

        manager->selectPresetFromUI (5);
        ASSERT_TRUE (manager->deleteCurrentUserPreset());
        EXPECT_TRUE (set.isEmptyUserPreset (5));
        EXPECT_EQ (set.getCurrentPreset(), 0) << "back to the preset chosen before";
        // The element stays in the file and only gains the mark. A marked number counts as free,
        // so slot 5 is offered again below.
        EXPECT_TRUE (readConfig()->getChildByName ("presets")->getChildElement (0)->getBoolAttribute ("_Deleted_"));
        EXPECT_EQ (set.getFreeUserPreset (SorvaneParameters::configFileName), 5);

        // Saving the slot again revives its element instead of adding a second one.
        ASSERT_TRUE (manager->saveCurrentFactoryPresetAsUserFromUI (5, "Again"));
        auto root = readConfig();
        EXPECT_EQ (root->getChildByName ("presets")->getNumChildElements(), 1);
        // The mark is set to 0 and not removed, so code reading the file must look at its value
        // and not at its presence.
        EXPECT_EQ (presetWithNumber (*root, 1000)->getStringAttribute ("_Deleted_"), "0");
    }
    {
        DadoParamManager::cleanupLastInstance();
        auto manager = SorvaneParameters::createManager();
        EXPECT_EQ (manager->getParamManager().getPresetName (5), "Again");
    }
}

TEST_F (PresetFiles, FirstFreeSlotFollowsTheFile)
{
    writeConfig ("<Quendal><presets><preset _No_=\"1000\" _Name_=\"a\"/><preset _No_=\"1002\" _Name_=\"b\"/>"
                 "<preset _No_=\"1001\" _Name_=\"c\" _Deleted_=\"1\"/></presets></Quendal>");
    std::unique_ptr<ParamManager> set (SorvaneParameters::create());
    // Numbers 1000 and 1002 are in use and 1001 is marked as deleted, so the first free one is
    // 1001, which is slot 5 + 1 = 6.
    EXPECT_EQ (set->getFreeUserPreset (SorvaneParameters::configFileName), 6);

    juce::String all ("<Quendal><presets>");
    for (int n = 1000; n < 1020; ++n)
        all << "<preset _No_=\"" << n << "\" _Name_=\"x\"/>";
    writeConfig (all + "</presets></Quendal>");
    // All twenty user numbers, 1000 to 1019, are taken, and -1 says that no slot is left. The same
    // set gives a new answer after each writeConfig(), so the search goes by the file and not by
    // what was loaded earlier.
    EXPECT_EQ (set->getFreeUserPreset (SorvaneParameters::configFileName), -1);
    // Puts a deletion mark on each of the twenty elements, which frees them all.
    writeConfig (all.replace ("_Name_", "_Deleted_=\"1\" _Name_") + "</presets></Quendal>");
    EXPECT_EQ (set->getFreeUserPreset (SorvaneParameters::configFileName), 5);
}

TEST_F (PresetFiles, UserDefaultReplacesDefaultAtSetUp)
{
    writeConfig ("<Quendal><presets><preset _No_=\"1\" _Name_=\"My Default\" depth=\"4.0\" guard=\"6.5\"/></presets></Quendal>");
    auto manager = SorvaneParameters::createManager();
    auto& set = manager->getParamManager();
    EXPECT_EQ (set.getPresetName (0), "My Default");
    EXPECT_EQ (set[KVP.depth]->getValue(), 4.0);
    // The user's values also become the parameters' defaults, so returning a single parameter to
    // its default gives 4.0 and not the factory's 0.0. The factory preset itself is kept apart and
    // unchanged.
    EXPECT_EQ (set[KVP.depth]->getDefaultValue(), 4.0);
    EXPECT_EQ (set[KVP.guard]->getDefaultValue(), 6.5);
    EXPECT_EQ (set.getFactoryPreset (0).name, "Default");
}

TEST_F (PresetFiles, ReadingRules)
{
    std::unique_ptr<ParamManager> set (SorvaneParameters::create());
    ParamManager::Preset preset (KVP.numParameters);

    // The exact value wins over a text that is merely its rounded form.
    auto element = juce::parseXML ("<preset depth=\"5.0\"><logical depth=\"5.0000001\"/></preset>");
    // With one decimal 5.0000001 is shown as 5.0, so text and number agree and the more exact one
    // is taken.
    set->loadPresetValuesFromXml (preset, *element);
    EXPECT_EQ (preset.valueAt (KVP.depth), 5.0000001);
    element = juce::parseXML ("<preset depth=\"4.5\"><logical depth=\"5.0000001\"/></preset>");
    // Here 4.5 cannot be a rounded 5.0000001. The text wins, so a value changed by hand in the
    // file takes effect even if the exact number beside it is stale.
    set->loadPresetValuesFromXml (preset, *element);
    EXPECT_EQ (preset.valueAt (KVP.depth), 4.5);

    // A partial element marks exactly what it provides.
    element = juce::parseXML ("<preset _Partial_=\"1\" depth=\"1.0\" guard=\"2.0\"/>");
    ParamManager::Preset partial (KVP.numParameters);
    set->loadPresetValuesFromXml (partial, *element);
    int present = 0;
    // Two of the three attributes are parameters; _Partial_ only sets the preset's own flag.
    for (int j = 0; j < KVP.numParameters; ++j)
        present += partial.isPresent (j) ? 1 : 0;
    EXPECT_EQ (present, 2);
    EXPECT_TRUE (partial.partial);

    // Damaged values are clamped or ignored, never handed on as not-a-number.
    element = juce::parseXML ("<preset depth=\"50\" guard=\"nan\" output=\"-inf\" retilt=\"x\">"
                              "<logical bands=\"nan\" timing=\"1e308\" ch_link_lr=\"inf\"/></preset>");
    ParamManager::Preset damaged (KVP.numParameters);
    // A value known beforehand shows that "nan" is ignored: guard must still be 3.0 afterwards and
    // not some default. Numbers that are merely too large are clamped instead, depth from 50 to 10
    // and timing from 1e308 to 1000.
    damaged.logicalValues[static_cast<size_t> (KVP.guard)] = 3.0;
    set->loadPresetValuesFromXml (damaged, *element);
    EXPECT_EQ (damaged.valueAt (KVP.depth), 10.0);
    EXPECT_EQ (damaged.valueAt (KVP.guard), 3.0);
    EXPECT_EQ (damaged.valueAt (KVP.timing), 1000.0);
    // For the infinite values it is left open whether they are clamped or ignored; they just must
    // not get through.
    for (int j = 0; j < KVP.numParameters; ++j)
        EXPECT_TRUE (std::isfinite (damaged.valueAt (j))) << j;

    // Unnumbered presets after a deleted one: the deleted one uses up no number.
    auto list = juce::parseXML ("<presets><preset _Name_=\"gone\" _Deleted_=\"1\"/><preset _Name_=\"first\"/>"
                                "<preset _Name_=\"second\"/><preset _No_=\"99999\" _Name_=\"far\"/>"
                                "<preset _No_=\"-2147483648\" _Name_=\"negative\"/></presets>");
    // The unnumbered presets take 0 and 1 in file order. The last two numbers belong to no slot
    // and must not disturb them; -2147483648 is the smallest int, so even subtracting a base
    // number from it would overflow.
    set->loadPresetsFromXml (*list, false);
    EXPECT_EQ (set->getPresetName (0), "first");
    EXPECT_EQ (set->getPresetName (1), "second");
}

TEST_F (PresetFiles, UnreadableFileRefusesSaves)
{
    writeConfig ("not xml at all <");
    const auto before = configFile().loadFileAsString();
    auto manager = SorvaneParameters::createManager();
    auto& set = manager->getParamManager();

    // The editor may choose an empty user slot, unlike the host, and this is how a slot is picked
    // for a first save.
    manager->selectPresetFromUI (6);
    // A save changes one element and keeps the rest of the file. With a file that cannot be parsed
    // there is no rest to keep, so writing would destroy whatever it holds.
    EXPECT_FALSE (manager->saveCurrentUserPresetFromUI());
    EXPECT_FALSE (set.getPreset (6).stored);
    EXPECT_TRUE (manager->getPresetFileProblem().contains ("could not be read")) << manager->getPresetFileProblem();

    // A refused save-as changes nothing in memory either: no name taken, no
    // new current preset.
    const auto name7 = set.getPresetName (7);
    EXPECT_FALSE (manager->saveCurrentFactoryPresetAsUserFromUI (7, "x"));
    EXPECT_FALSE (set.getPreset (7).stored);
    EXPECT_EQ (set.getCurrentPreset(), 6);
    EXPECT_EQ (set.getPresetName (7), name7);
    EXPECT_FALSE (manager->isPresetNameTaken ("x", true));
    // Saving under a new name must give that name up again when the write is refused, or "y" would
    // stay taken without a preset in the file.
    EXPECT_FALSE (manager->saveCurrentUserPresetFromUI ("y"));
    EXPECT_FALSE (manager->isPresetNameTaken ("y", true));
    EXPECT_FALSE (manager->saveCurrentPresetAsDefaultFromUI());
    EXPECT_EQ (set.getCurrentPreset(), 6);
    EXPECT_EQ (configFile().loadFileAsString(), before);
}

TEST_F (PresetFiles, AFullDiskCutsNoFileShortAndSavesNothing)
{
    auto manager = SorvaneParameters::createManager();
    auto& set = manager->getParamManager();
    // Puts a setting and a preset into the file first, so that there is something a shortened
    // write could destroy.
    ASSERT_TRUE (manager->setConfigValue ("theme", "selected", "Dark"));
    manager->selectPresetFromUI (6);
    ASSERT_TRUE (manager->saveCurrentUserPresetFromUI());
    set[KVP.depth]->setValueText ("7.5");
    const auto before = configFile().loadFileAsString();
    {
        // The disk takes the first few bytes of a write and no more, without an error.
        test_refusal::FullDisk full;
        // Without the simulated full disk in force both saves would simply succeed and the test
        // would show nothing.
        ASSERT_TRUE (full.ok);
        // As the write itself reports no error, the failure has to be noticed from what actually
        // arrived.
        EXPECT_FALSE (manager->saveCurrentUserPresetFromUI());
        EXPECT_FALSE (manager->setConfigValue ("theme", "selected", "Light"));
    }
    EXPECT_EQ (configFile().loadFileAsString(), before);
    EXPECT_NE (set.getPreset (6).valueAt (KVP.depth), 7.5) << "unsaved, and so not the preset's value";
}

TEST_F (PresetFiles, PresetAndValueWrittenWithinOneSecondBothSurvive)
{
    // Both managers work on the same file, and each must keep what the other has written.
    auto first = SorvaneParameters::createManager();
    auto second = SorvaneParameters::createManager();
    first->setConfigValue ("theme", "selected", "Dark"); // loads and writes the shared tree

    // A preset lands in the file; the modification time may not move within a
    // second, so pin it to what the tree saw.
    const auto seen = configFile().getLastModificationTime();
    second->selectPresetFromUI (5);
    ASSERT_TRUE (second->saveCurrentUserPresetFromUI());
    // With the old time put back, comparing modification times cannot reveal that the file has
    // changed.
    configFile().setLastModificationTime (seen);

    // If the tree loaded earlier were written out as it is, the preset saved in between would be
    // lost. The file must hold all three afterwards: the preset, the scale and the theme.
    ASSERT_TRUE (first->setConfigValue ("ui_scale", "scale", "1.25"));
    auto root = readConfig();
    ASSERT_NE (root->getChildByName ("presets"), nullptr);
    EXPECT_NE (presetWithNumber (*root, 1000), nullptr);
    EXPECT_EQ (root->getChildByName ("ui_scale")->getStringAttribute ("scale"), "1.25");
    EXPECT_EQ (root->getChildByName ("theme")->getStringAttribute ("selected"), "Dark");
}

TEST_F (PresetFiles, BulkSaveWritesEachSlotsOwnValues)
{
    auto manager = SorvaneParameters::createManager();
    auto& set = manager->getParamManager();
    // The flag is what selects a slot for the bulk save. Slot 6 between the two is not stored, so
    // number 1001 must not appear in the file.
    set.getPreset (5).stored = true;
    set.getPreset (5).logicalValues[static_cast<size_t> (KVP.depth)] = 3.0;
    set.getPreset (7).stored = true;
    set.getPreset (7).logicalValues[static_cast<size_t> (KVP.depth)] = 7.0;
    set[KVP.depth]->setValueText ("9.0"); // live, unsaved

    // Each slot is written from its own values. Taking them from the live parameters would put 9.0
    // into both elements in place of 3.0 and 7.0.
    ASSERT_TRUE (set.saveGlobalPresets (SorvaneParameters::configFileName));
    EXPECT_EQ (set.getPreset (5).valueAt (KVP.depth), 3.0);
    auto root = readConfig();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (presetWithNumber (*root, 1000)->getStringAttribute ("depth"), "3.0");
    EXPECT_EQ (presetWithNumber (*root, 1002)->getStringAttribute ("depth"), "7.0");
    EXPECT_EQ (presetWithNumber (*root, 1001), nullptr);
}

TEST_F (PresetFiles, FileOfAnotherProgramIsNotWrittenInto)
{
    // Presets written under another root would never be read back: the save
    // reports failure and the file stays as it is.
    writeConfig ("<Other><presets/></Other>");
    const auto before = configFile().loadFileAsString();
    auto manager = SorvaneParameters::createManager();
    manager->selectPresetFromUI (6);
    EXPECT_FALSE (manager->saveCurrentUserPresetFromUI());
    EXPECT_FALSE (manager->getParamManager().getPreset (6).stored);
    // Deleting fails as well and must not touch the foreign file either.
    EXPECT_FALSE (manager->deleteCurrentUserPreset());
    EXPECT_EQ (configFile().loadFileAsString(), before);
}
