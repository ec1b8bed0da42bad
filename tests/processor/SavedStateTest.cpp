/*
 * Checks that a parameter manager can write its state to XML and to a one-line clipboard code, and
 * that it can read both back, damaged or partial input included. The tests change values through
 * the manager or its parameter set, call saveState or getStateCode, and load the result into the
 * same manager or a new one. Where a test creates a second manager, it calls
 * DadoParamManager::cleanupLastInstance first. The locale test also changes the process-wide
 * locale and has to put it back.
 */
#include "ProductTestHome.h"
#include "processor/KVP.h"

#include <clocale>

using SavedState = ProductTest;

TEST_F (SavedState, FreshSetSavesItsShape)
{
    auto manager = SorvaneParameters::createManager();
    juce::XmlElement root ("Sorvane");
    manager->saveState (root);

    EXPECT_EQ (root.getStringAttribute ("depth"), "0.0");
    EXPECT_EQ (root.getStringAttribute ("ch_mode"), "L/R");
    // One attribute per parameter and no others on the root; everything else goes into child
    // elements.
    EXPECT_EQ (root.getNumAttributes(), KVP.numParameters);
    ASSERT_NE (root.getChildByName ("logical"), nullptr);
    auto* presets = root.getChildByName ("presets");
    ASSERT_NE (presets, nullptr);
    // The saved number is the preset index plus one, so 1 stands for preset 0.
    EXPECT_EQ (presets->getIntAttribute ("active"), 1);
    EXPECT_EQ (presets->getNumChildElements(), 0);
    EXPECT_EQ (root.getChildByName ("A")->getStringAttribute ("_Active_"), "1");
    EXPECT_EQ (root.getChildByName ("B")->getStringAttribute ("_Active_"), "0");
    // While the sides are linked, B is saved with this mark instead of values of its own.
    EXPECT_EQ (root.getChildByName ("B")->getStringAttribute ("_Linked_"), "1");
    EXPECT_NE (root.getChildByName ("undo"), nullptr);
    juce::StringArray order;
    for (auto* child : root.getChildIterator())
        order.add (child->getTagName());
    EXPECT_EQ (order.joinIntoString (","), "logical,presets,A,B,undo");
}

TEST_F (SavedState, RoundTripsIntoAFreshInstance)
{
    juce::XmlElement root ("Sorvane");
    {
        auto manager = SorvaneParameters::createManager();
        auto& set = manager->getParamManager();
        manager->selectPresetFromUI (3);
        manager->changeParameterFromUI (KVP.output, 0.6125f); // an exact value the texts cannot hold
        // Marks the user slot as stored before it is selected and edited; the flag must survive
        // the trip too.
        set.getPreset (8).stored = true;
        manager->selectPresetFromUI (8);
        manager->changeParameterFromUI (KVP.depth, 0.33f);
        manager->selectPresetFromUI (2);
        // The copy gives B its own values and so ends the link between the sides.
        manager->copyABFromUI();
        manager->changeParameterFromUI (KVP.guard, 0.5f);
        manager->saveState (root);

        auto* b = root.getChildByName ("B");
        EXPECT_FALSE (b->hasAttribute ("_Linked_")) << "B holds its own values once unlinked";
        EXPECT_TRUE (b->hasAttribute ("depth"));
        auto* presets = root.getChildByName ("presets");
        EXPECT_EQ (presets->getIntAttribute ("active"), 3);
        // User presets are numbered from 1000, which is index 5, so the edited preset 8 appears as
        // 1003.
        const auto* edited = presets->getChildByAttribute ("_No_", "1003");
        ASSERT_NE (edited, nullptr) << "the edited user preset is listed with its values";
        EXPECT_TRUE (edited->hasAttribute ("depth"));
    }

    DadoParamManager::cleanupLastInstance();
    auto fresh = SorvaneParameters::createManager();
    auto& set = fresh->getParamManager();
    fresh->loadState (root);

    // Saved as active 3, loaded as index 2.
    EXPECT_EQ (set.getCurrentPreset(), 2);
    EXPECT_FALSE (set.isABLinked());
    EXPECT_FALSE (set.isBActive());
    EXPECT_FLOAT_EQ (set[KVP.guard]->getNormalizedValue(), 0.5f);
    // Compared exactly, not approximately: the logical value must come back without rounding.
    EXPECT_EQ (set.getPreset (8).valueAt (KVP.depth), set[KVP.depth]->normalizedToLogical (0.33f));
    EXPECT_TRUE (set.getPreset (8).stored);
    EXPECT_NE (fresh->getParamChangeFlags (0) & ChangeCause::StateLoaded, 0u);

    // The undo history came along (depth and guard record no steps): the newest
    // step is the copy A>B, whose undo links the sides again.
    EXPECT_EQ (fresh->undoInfo.getUndoItemsCount(), 5);
    EXPECT_EQ (fresh->getUndoItemText (0), "Revert A>B to initial state");
    ASSERT_TRUE (fresh->undo());
    EXPECT_TRUE (set.isABLinked());
}

TEST_F (SavedState, MissingAndPartialValues)
{
    auto manager = SorvaneParameters::createManager();
    auto& set = manager->getParamManager();
    // Both values are moved away from their defaults, so a reset can be told from a value left
    // alone.
    set[KVP.bands]->setValueText ("30");
    set[KVP.depth]->setValueText ("3.0");

    auto full = juce::parseXML ("<Sorvane depth=\"6.0\"/>");
    manager->loadState (*full);
    EXPECT_EQ (set[KVP.bands]->getValue(), 12.0) << "missing from a full state: the original default";
    EXPECT_EQ (set[KVP.depth]->getValue(), 6.0);

    set[KVP.bands]->setValueText ("30");
    // The partial mark changes what a missing value means: bands keeps its 30 instead of going
    // back to 12.
    auto partial = juce::parseXML ("<Sorvane _Partial_=\"1\" depth=\"2.0\"/>");
    manager->loadState (*partial);
    EXPECT_EQ (set[KVP.bands]->getValue(), 30.0);
    EXPECT_EQ (set[KVP.depth]->getValue(), 2.0);
}

TEST_F (SavedState, ActivePresetNumberIsLimited)
{
    auto manager = SorvaneParameters::createManager();
    auto& set = manager->getParamManager();
    // User number 1003 maps to index 8. 5000 would map to 4005 and is limited to the last preset,
    // 24. The smallest int is limited to 0, and subtracting one from it first would overflow.
    manager->loadState (*juce::parseXML ("<Sorvane><presets active=\"1003\"/></Sorvane>"));
    EXPECT_EQ (set.getCurrentPreset(), 8);
    manager->loadState (*juce::parseXML ("<Sorvane><presets active=\"5000\"/></Sorvane>"));
    EXPECT_EQ (set.getCurrentPreset(), 24);
    manager->loadState (*juce::parseXML ("<Sorvane><presets active=\"-2147483648\"/></Sorvane>"));
    EXPECT_EQ (set.getCurrentPreset(), 0);
}

TEST_F (SavedState, DamagedStateLoadsClampedAndFinite)
{
    auto manager = SorvaneParameters::createManager();
    auto& set = manager->getParamManager();
    // Mixes values out of range, values that are not finite and undo steps with bad contents.
    // Number 1000 is preset 5, which the loop below checks, and A is inactive so that its stored
    // values count.
    auto state = juce::parseXML ("<Sorvane depth=\"1e9\" guard=\"nan\" output=\"inf\" bands=\"-40\">"
                                 "<logical depth=\"nan\" timing=\"-1e308\" retilt=\"inf\"/>"
                                 "<presets active=\"1\"><preset _No_=\"1000\" depth=\"nan\"><logical depth=\"inf\"/></preset></presets>"
                                 "<A _Active_=\"0\" _Linked_=\"0\" depth=\"nan\"/>"
                                 "<undo><ui op=\"3\" ab=\"1\"/><ui op=\"1\" pi=\"1\" nv=\"nan\"/></undo></Sorvane>");
    manager->loadState (*state);
    // The text 1e9 is limited to 10, and the nan in the logical element does not replace it.
    EXPECT_EQ (set[KVP.depth]->getValue(), 10.0);
    EXPECT_EQ (set[KVP.timing]->getValue(), 50.0);
    EXPECT_EQ (set[KVP.bands]->getValue(), 2.0);
    for (int j = 0; j < KVP.numParameters; ++j)
    {
        EXPECT_TRUE (std::isfinite (set[j]->getLogicalValue())) << j;
        EXPECT_TRUE (std::isfinite (set.getStateA().valueAt (j))) << j;
        EXPECT_TRUE (std::isfinite (set.getPreset (5).valueAt (j))) << j;
    }
    // Walks the loaded history to both ends, so the damaged steps are really applied and both
    // loops have to finish.
    while (manager->undo()) {}
    while (manager->redo()) {}
}

TEST_F (SavedState, ClipboardCodeRoundTripAndUndo)
{
    auto manager = SorvaneParameters::createManager();
    auto& set = manager->getParamManager();
    set[KVP.output]->setValueText ("2.5");
    // The code holds texts alone on a single line, without the logical element or an XML header.
    const auto code = manager->getStateCode ("Sorvane");
    EXPECT_FALSE (code.containsChar ('\n'));
    EXPECT_TRUE (code.startsWith ("<Sorvane "));
    EXPECT_FALSE (code.contains ("logical"));
    EXPECT_FALSE (code.contains ("<?xml"));

    set[KVP.output]->setValueText ("-1.0");
    const int before = manager->undoInfo.getUndoItemsCount();
    EXPECT_TRUE (manager->setStateFromCode (code, "Sorvane", false));
    // Accepted despite the surrounding white space, the separate end tag and an attribute that
    // names no parameter.
    EXPECT_TRUE (manager->setStateFromCode ("  <Sorvane output=\"2.5\" _preset_name=\"x\"></Sorvane>\n", "Sorvane", false));
    EXPECT_EQ (set[KVP.output]->getValue(), 2.5);
    EXPECT_NE (manager->getParamChangeFlags (KVP.output) & ChangeCause::Paste, 0u);
    // Both pastes count as a step, although the second sets output to the 2.5 it already has. Two
    // undos therefore lead back to -1.0.
    EXPECT_EQ (manager->undoInfo.getUndoItemsCount(), before + 2);
    ASSERT_TRUE (manager->undo());
    ASSERT_TRUE (manager->undo());
    EXPECT_EQ (set[KVP.output]->getValue(), -1.0);

    // Covers empty and malformed text, a wrong or run-together tag, a second root, trailing text
    // and a child element. A rejected code must leave both the value and the undo history as they
    // were.
    for (const char* bad : { "", "not xml", "<Other output=\"3.0\"/>", "<Sorvane output=", "<Sorvane/><Sorvane/>",
                             "<Sorvane output=\"3.0\">", "<Sorvane output=\"3.0\"/> trailing", "<Sorvaneoutput=\"3.0\"/>",
                             "<Sorvane output=\"3.0\"><x/></Sorvane>", "<Sorvane output=\"3.<0\"/>" })
    {
        SCOPED_TRACE (bad);
        const int steps = manager->undoInfo.getUndoItemsCount();
        manager->setStateFromCode (bad, "Sorvane", false);
        EXPECT_EQ (set[KVP.output]->getValue(), -1.0);
        EXPECT_EQ (manager->undoInfo.getUndoItemsCount(), steps);
    }
}

TEST_F (SavedState, TextsIgnoreACommaLocale)
{
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string previousC = std::setlocale (LC_ALL, nullptr);
    if (std::setlocale (LC_ALL, "de_DE.UTF-8") == nullptr)
    {
        // A missing locale fails the test when CI is set and skips it elsewhere.
        ASSERT_EQ (std::getenv ("CI"), nullptr) << "the de_DE.UTF-8 locale is not installed (scripts/setup.sh creates it)";
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed (scripts/setup.sh creates it)";
    }
    // The C and C++ locales are both switched, since C number functions follow one and newly made
    // streams the other.
    const auto previousCpp = std::locale::global (std::locale ("de_DE.UTF-8"));

    auto manager = SorvaneParameters::createManager();
    auto& set = manager->getParamManager();
    set[KVP.output]->setValueText ("2.5");
    juce::XmlElement root ("Sorvane");
    manager->saveState (root);
    const auto text = root.toString();

    // The C++ locale goes first, because setting a named one also replaces the C locale. Restoring
    // comes before the checks, so they run in the usual locale.
    std::locale::global (previousCpp);
    std::setlocale (LC_ALL, previousC.c_str());

    EXPECT_EQ (root.getStringAttribute ("output"), "2.5");
    EXPECT_TRUE (text.contains ("output=\"2.5\""));
    EXPECT_FALSE (root.getChildByName ("logical")->toString().containsChar (','));
    EXPECT_FALSE (root.getChildByName ("undo")->toString().containsChar (','));

    // And it reads back exactly in the comma locale too.
    std::setlocale (LC_ALL, "de_DE.UTF-8");
    std::locale::global (std::locale ("de_DE.UTF-8"));
    DadoParamManager::cleanupLastInstance();
    auto fresh = SorvaneParameters::createManager();
    fresh->loadState (root);
    // Read while the comma locale is still active, but compared after it is restored.
    const double loaded = fresh->getParamManager()[KVP.output]->getLogicalValue();
    std::locale::global (previousCpp);
    std::setlocale (LC_ALL, previousC.c_str());
    EXPECT_EQ (loaded, set[KVP.output]->getLogicalValue());
}

TEST_F (SavedState, UneditedStateRoundTripsWithoutModifiedPresets)
{
    auto first = SorvaneParameters::createManager();
    juce::XmlElement saved ("Sorvane");
    first->saveState (saved);

    DadoParamManager::cleanupLastInstance();
    auto second = SorvaneParameters::createManager();
    second->loadState (saved);
    juce::XmlElement again ("Sorvane");
    second->saveState (again);
    auto& set = second->getParamManager();
    for (int j = 0; j < KVP.numParameters; ++j)
        EXPECT_EQ (set.getPreset (0).valueAt (j), set[j]->getLogicalValue()) << set[j]->getInternalName();
    EXPECT_EQ (again.getChildByName ("presets")->getNumChildElements(), 0);
}
