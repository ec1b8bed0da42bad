/*
 * Exercises the list of global settings against a real file below the test home, and the slot
 * rules of the ParamList it is built on. The file tests share a fixture that removes the config
 * folder first, so each one starts like a fresh machine. A list reads or creates its file when it
 * is given the file name; after that, saving merges its values into what is on disk and idleCheck
 * picks up changes made by others. Time for idleCheck is passed in, so the tests need no waiting.
 */
#include "params/DiscreteParameter.h"
#include "params/ParamList.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
class GlobalSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Deletes a whole tree, so the path must stay inside the test home;
        // ConfigFolderFollowsXdgConfigHome checks that it does.
        folder().deleteRecursively();
    }

    // An empty file name gives the folder itself.
    static juce::File folder() { return juce::File (ParamList::getConfigFileFullPath ({})); }
    static juce::File file() { return juce::File (ParamList::getConfigFileFullPath ("global.conf")); }

    static std::unique_ptr<GlobalParamList> makeList()
    {
        // The order matters: the settings must exist and be committed before the file name is set,
        // because that step loads the file or writes a new one.
        auto list = std::make_unique<GlobalParamList>();
        list->addSettings();
        list->commit();
        list->setConfigFileName ("global.conf");
        return list;
    }

    // Returns void because gtest's ASSERT macros need it. A failure leaves this helper only; the
    // calling test carries on.
    static void writeFile (const juce::String& text) { ASSERT_TRUE (file().replaceWithText (text)); }

    // Moves the file's time away from anything a list has seen, as a write in
    // another second would.
    static void touch (int secondsAhead)
    {
        file().setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (secondsAhead));
    }
};
} // namespace

TEST_F (GlobalSettings, ConfigFolderFollowsXdgConfigHome)
{
    const auto xdg = juce::String (TestHome::path()) + "/.config";
    EXPECT_EQ (ParamList::getConfigFileFullPath ({}), xdg + "/Quendal");
    EXPECT_EQ (ParamList::getConfigFileFullPath ("global.conf"), xdg + "/Quendal/global.conf");

    // Kept so it can be put back at the end, since the other tests find their folder through this
    // variable. The checks in between use EXPECT, which doesn't return early and skip that.
    const auto saved = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    unsetenv ("XDG_CONFIG_HOME");
    EXPECT_EQ (ParamList::getConfigFileFullPath ({}), juce::String (TestHome::path()) + "/.config/Quendal");
    // The XDG rules call for absolute paths, so a relative one is treated as if the variable were
    // unset.
    setenv ("XDG_CONFIG_HOME", "relative/path", 1);
    EXPECT_EQ (ParamList::getConfigFileFullPath ({}), juce::String (TestHome::path()) + "/.config/Quendal");
    setenv ("XDG_CONFIG_HOME", saved.toRawUTF8(), 1);
}

TEST_F (GlobalSettings, FreshMachineGetsFileWithDefaultsInExactFormat)
{
    auto list = makeList();
    ASSERT_TRUE (file().existsAsFile());

    // The id is drawn at random below 100000000, so it has to be read from the list to build the
    // expected text.
    const int id = (*list)[GlobalParamList::id]->getValueInt();
    EXPECT_GE (id, 0);
    EXPECT_LT (id, 100000000);

    // Compares byte for byte: CRLF line ends, two spaces of indent, and the settings in list order
    // with choices written as words.
    const juce::String expected = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n")
                                  + "<Quendal>\r\n"
                                    "  <sliderMode>velocity</sliderMode>\r\n"
                                    "  <mouseSensitivity>100</mouseSensitivity>\r\n"
                                    "  <useOpenGL>no</useOpenGL>\r\n"
                                    "  <checkForUpdate>no</checkForUpdate>\r\n"
                                    "  <showUpdateNotifications>no</showUpdateNotifications>\r\n"
                                    "  <cacheAnalyzedAudioFiles>no</cacheAnalyzedAudioFiles>\r\n"
                                    "  <id>"
                                  + juce::String (id) + "</id>\r\n</Quendal>\r\n";
    EXPECT_EQ (file().loadFileAsString(), expected);
}

TEST_F (GlobalSettings, RandomIdDiffersBetweenConstructions)
{
    GlobalParamList a, b, c;
    a.addSettings();
    b.addSettings();
    c.addSettings();
    const int ia = a[GlobalParamList::id]->getValueInt();
    const int ib = b[GlobalParamList::id]->getValueInt();
    const int ic = c[GlobalParamList::id]->getValueInt();
    // Fails only if all three ids agree. Two equal draws are possible by chance and don't count as
    // an error.
    EXPECT_FALSE (ia == ib && ib == ic);
}

TEST_F (GlobalSettings, PartialFileLoadsAndMergingSaveKeepsOrderAndUnknownChildren)
{
    // SetUp has removed the folder, so it must exist again before a file can be written into it.
    folder().createDirectory();
    writeFile ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Quendal><mouseSensitivity>150</mouseSensitivity>"
               "<future attr=\"1\">keep me</future><sliderMode>LINEAR</sliderMode></Quendal>");

    auto list = makeList();
    EXPECT_EQ ((*list)[GlobalParamList::mouseSensitivity]->getValueInt(), 150);
    // LINEAR in the file matches choice 1 regardless of case. The save below writes it back in the
    // setting's own spelling, linear.
    EXPECT_EQ ((*list)[GlobalParamList::sliderMode]->getValueInt(), 1);
    EXPECT_EQ ((*list)[GlobalParamList::checkForUpdate]->getValueInt(), 0);

    list->saveConfig();
    auto root = juce::XmlDocument::parse (file());
    ASSERT_NE (root, nullptr);
    juce::StringArray names;
    for (auto* child : root->getChildIterator())
        names.add (child->getTagName());
    // Children already in the file keep their places, including the unknown one, and the missing
    // settings follow at the end in list order.
    EXPECT_EQ (names.joinIntoString (","),
               "mouseSensitivity,future,sliderMode,useOpenGL,checkForUpdate,showUpdateNotifications,"
               "cacheAnalyzedAudioFiles,id");
    EXPECT_EQ (root->getChildByName ("future")->getAllSubText(), "keep me");
    EXPECT_EQ (root->getChildByName ("future")->getStringAttribute ("attr"), "1");
    EXPECT_EQ (root->getChildByName ("sliderMode")->getAllSubText(), "linear");
}

TEST_F (GlobalSettings, ForeignOrBrokenFileIsIgnoredOnLoadAndReplacedOnSave)
{
    // A foreign root, a cut-off document and an empty file are handled alike: the defaults stay on
    // load, and saving starts a new root with the seven settings instead of merging.
    for (const char* content : { "<Other><mouseSensitivity>5</mouseSensitivity></Other>", "<Quendal><mouse", "" })
    {
        SCOPED_TRACE (content);
        folder().createDirectory();
        writeFile (content);
        auto list = makeList();
        EXPECT_EQ ((*list)[GlobalParamList::mouseSensitivity]->getValueInt(), 100);

        list->saveConfig();
        auto root = juce::XmlDocument::parse (file());
        ASSERT_NE (root, nullptr);
        EXPECT_TRUE (root->hasTagName ("Quendal"));
        EXPECT_EQ (root->getNumChildElements(), 7);
    }
}

TEST_F (GlobalSettings, UnparsableValueLeavesSettingUnchanged)
{
    folder().createDirectory();
    // A number parser such as strtod accepts nan, so this text checks more than plain words do.
    writeFile ("<Quendal><mouseSensitivity>lots</mouseSensitivity><useOpenGL>nan</useOpenGL></Quendal>");
    auto list = makeList();
    EXPECT_EQ ((*list)[GlobalParamList::mouseSensitivity]->getValueInt(), 100);
    EXPECT_EQ ((*list)[GlobalParamList::useOpenGL]->getValueInt(), 0);
}

TEST_F (GlobalSettings, SaveReplacesTheFileAtomically)
{
    auto list = makeList();
    // Hold the old file open: a rewrite in place would change what we read
    // through it, a rename over it leaves the old contents intact.
    const auto before = file().loadFileAsString().toStdString();
    // An open descriptor stays with the file it was opened on, even after another file takes over
    // the name.
    const int fd = ::open (file().getFullPathName().toRawUTF8(), O_RDONLY);
    ASSERT_GE (fd, 0);

    (*list)[GlobalParamList::mouseSensitivity]->setValueText ("42");
    list->saveConfig();

    // Sixteen bytes longer than the old text, so that added content would be noticed too.
    std::string throughOld (before.size() + 16, '\0');
    const auto got = ::read (fd, throughOld.data(), throughOld.size());
    ::close (fd);
    // A failed read gives an empty string, which then fails the comparison instead of turning a
    // negative count into a huge size.
    throughOld.resize (got > 0 ? static_cast<size_t> (got) : 0);
    EXPECT_EQ (throughOld, before);

    EXPECT_TRUE (file().loadFileAsString().contains ("<mouseSensitivity>42</mouseSensitivity>"));
    EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file is left behind";
}

TEST_F (GlobalSettings, UnwritableFolderReportsFailure)
{
    // A regular file where the folder should be: the folder cannot be created.
    folder().deleteRecursively();
    ASSERT_TRUE (folder().replaceWithText ("not a folder"));

    // Built without setConfigFileName, so that the explicit saveState is the first attempt to
    // reach the file.
    GlobalParamList list;
    list.addSettings();
    list.commit();
    EXPECT_FALSE (list.saveState ("global.conf", true));
    folder().deleteFile();
}

TEST_F (GlobalSettings, SecondInstanceInProcessPicksUpChangeOnIdleCheck)
{
    auto first = makeList();
    auto second = makeList();
    // A made-up millisecond count handed to idleCheck; the distance between two calls is what
    // matters. The first calls set the starting point for both lists.
    juce::int64 clock = 1000000;
    first->idleCheck (clock);
    second->idleCheck (clock);

    (*first)[GlobalParamList::mouseSensitivity]->setValueText ("77");
    first->saveConfig();
    // Both writes may fall into the same second, and then the file time alone wouldn't show the
    // change.
    touch (5);

    // Within a second of the last check nothing is looked at.
    second->idleCheck (clock + 999);
    EXPECT_EQ ((*second)[GlobalParamList::mouseSensitivity]->getValueInt(), 100);

    // The limit is inclusive: at 999 ms the check is skipped, at 1000 ms the file is looked at.
    second->idleCheck (clock + 1000);
    EXPECT_EQ ((*second)[GlobalParamList::mouseSensitivity]->getValueInt(), 77);
    // Reloading marks the setting as changed for the editor, as a change made in this instance
    // would.
    EXPECT_TRUE ((*second)[GlobalParamList::mouseSensitivity]->isChanged (ChangedBit::Editor));

    // An instance does not reload its own write.
    const auto firstMod = first->getLastModification();
    // Saving records the new file time, so the later check finds nothing it doesn't know. The bits
    // are cleared first, otherwise old marks would look like a reload.
    first->saveConfig();
    (*first)[GlobalParamList::mouseSensitivity]->isChangedReset (0xffff);
    first->idleCheck (clock + 5000);
    EXPECT_FALSE ((*first)[GlobalParamList::mouseSensitivity]->isChanged (0xffff));
    EXPECT_NE (firstMod, juce::Time());
}

TEST_F (GlobalSettings, ChangeFromAnotherProcessIsPickedUp)
{
    auto list = makeList();
    juce::int64 clock = 5000000;
    list->idleCheck (clock);

    // The child gets its own copy of memory, so the file is the one way its change can reach the
    // parent's list.
    const pid_t child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        GlobalParamList other;
        other.addSettings();
        other.commit();
        other.setConfigFileName ("global.conf");
        other[GlobalParamList::checkForUpdate]->setValueText ("yes");
        other.saveConfig();
        touch (7);
        // Leaves at once, without the exit handlers and stream flushes that the child inherited
        // from the test program.
        _exit (0);
    }
    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    // A crashed or failed child would make the check below meaningless, so the test stops here.
    ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);

    list->idleCheck (clock + 1500);
    EXPECT_EQ ((*list)[GlobalParamList::checkForUpdate]->getValueInt(), 1);
}

TEST_F (GlobalSettings, DeletedFileIsRecreatedByIdleCheck)
{
    auto list = makeList();
    list->idleCheck (1000000);
    file().deleteFile();
    // Exactly 1000 ms after the first check, the shortest distance at which the missing file is
    // noticed.
    list->idleCheck (1001000);
    EXPECT_TRUE (file().existsAsFile());
}

TEST (ParamListSlots, InvalidIndexYieldsSharedPlaceholder)
{
    ParamList list (3);
    // Indices below 0 and from the size up give the address of one static object, so callers can
    // use the result without a null check. An unfilled slot inside the range does give null.
    EXPECT_EQ (list[-1], &ParamList::fake_parameter);
    EXPECT_EQ (list[3], &ParamList::fake_parameter);
    EXPECT_EQ (list[-1]->getInternalName(), "invalid");
    EXPECT_EQ (list[0], nullptr) << "an unfilled slot is empty, not the placeholder";

    // Ownership: an invalid index leaves the object with the caller.
    Parameter outside ("x", "", "", 0, 1, 0, 0, "", 0);
    // The object lives on the stack; if the list took it over, deleting it later would be an
    // error.
    list.addParameter (7, &outside);
    EXPECT_EQ (list[7], &ParamList::fake_parameter);
}

TEST (ParamListSlots, PlaceholderSurvivesConcurrentWriters)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([t] {
            // Each thread has its own list, but their invalid indices lead to the same static
            // placeholder, which is where the threads meet.
            ParamList list (2);
            for (int i = 0; i < 2000; ++i)
            {
                // Writes 0.0 to 0.9 in steps of a tenth, shifted per thread so that the values
                // differ at a given moment.
                list[99]->setNormalizedValue (static_cast<float> ((i + t) % 10) / 10.0f, false, 0xffff);
                list[-5]->isChangedReset (0x1);
                (void) list[1000]->getValue();
            }
        });
    for (auto& t : threads)
        t.join();
    // Which write came last is open, so the check asks just for a value within the parameter's
    // range.
    const double v = ParamList::fake_parameter.getLogicalValue();
    EXPECT_GE (v, 0.0);
    EXPECT_LE (v, 1.0);
}

TEST (ParamListSlots, CommitStopsAtGapAndGivesAutoSnapValues)
{
    ParamList list (3);
    list.addParameter (0, new Parameter ("a", "", "", 0, 10, 0, 1, "", 0));
    // Leaves slot 1 empty. Commit works from the front and stops there, so slot 0 gets its snap
    // values and slot 2 doesn't.
    list.addParameter (2, new Parameter ("c", "", "", 0, 10, 0, 1, "", 0));
    list.commit();
    EXPECT_FALSE (list.isCommitted());
    EXPECT_EQ (list[0]->getSnapValues(), "0.0,1.0,2.0,3.0,4.0,5.0,6.0,7.0,8.0,9.0,10.0");
    EXPECT_EQ (list[2]->getSnapValues(), "");

    list.addParameter (1, new DiscreteParameter ("b", "", "", 0, 3, 0, "", 0));
    // Commit can be called again once the gap is filled, and then it completes.
    list.commit();
    EXPECT_TRUE (list.isCommitted());
    EXPECT_EQ (list[1]->getSnapValues(), "") << "stepped kinds get no automatic snap values";
}

TEST (ParamListSlots, SampleRateRefreshesOnlyFlaggedParameters)
{
    ParamList list (2);
    list.addParameter (0, new Parameter ("a", "", "", 0, 1, 0, 0, "", ParamFlag::RefreshOnSampleRate));
    list.addParameter (1, new Parameter ("b", "", "", 0, 1, 0, 0, "", 0));
    // Marks the flagged parameter with all sixteen bits and leaves the other one untouched.
    list.setSampleRate (48000.0);
    EXPECT_EQ (list[0]->getChangedBits(), 0xffffu);
    EXPECT_EQ (list[1]->getChangedBits(), 0u);
}

TEST (ParamListSlots, NotSavedParametersAreLeftOutOfElements)
{
    ParamList list (2);
    list.addParameter (0, new Parameter ("kept", "", "", 0, 10, 3, 0, "", 0));
    list.addParameter (1, new Parameter ("skipped", "", "", 0, 10, 4, 0, "", ParamFlag::NotSaved));
    juce::XmlElement element ("Quendal");
    // The child exists before the save, with an attribute and an old text. Saving replaces the 9
    // by 3, keeps the attribute and adds no second element, so a count of 1 also shows that the
    // NotSaved one was left out.
    auto* existing = element.createNewChildElement ("kept");
    existing->setAttribute ("note", "stays");
    existing->addTextElement ("9");
    list.saveState (element);
    EXPECT_EQ (element.getNumChildElements(), 1);
    EXPECT_EQ (existing->getAllSubText(), "3");
    EXPECT_EQ (existing->getStringAttribute ("note"), "stays");
}
