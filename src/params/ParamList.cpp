/*
 * Keeps parameters in fixed slots and moves their texts to and from XML files in the user's
 * configuration folder. Loading a file that does not exist writes one with the current values
 * instead. The global settings build on this: add the settings, name the file, then call idleCheck
 * regularly, which reloads the file when its modification time differs from the remembered one. A
 * successful saveConfig refreshes that time, so its own write is not taken for a change from
 * outside.
 */
#include "params/ParamList.h"
#include "params/DiscreteParameter.h"
#include "params/ParamManager.h"
#include "params/ParamText.h"

#include <cstdlib>

Parameter ParamList::fake_parameter ("invalid", "", "", 0.0, 1.0, 0.0, 0, "", 0);
const ParamList::ParamListTextFormat ParamList::WRITE_TO_FILE_PARAMS;

ParamList::ParamListTextFormat::ParamListTextFormat()
{
    customEncoding = "UTF-8";
    lineWrapLength = 255;
}

ParamList::ParamList (int countArg)
    : count (countArg > 0 ? countArg : 0)
{
    parameters.resize (static_cast<size_t> (count));
}

ParamList::~ParamList() = default;

void ParamList::addParameter (int index, Parameter* parameter)
{
    if (paramIndexValid (index))
        parameters[static_cast<size_t> (index)].reset (parameter);
}

void ParamList::commit()
{
    for (auto& p : parameters)
    {
        // An empty slot ends the commit at once: parameters after it get no snap values and
        // committed stays false. Fill all slots before the call.
        if (p == nullptr)
            return;
        if (p->getStepsCount() == 0)
            p->setAutoSnapValues();
    }
    committed = true;
}

Parameter* ParamList::operator[] (int index)
{
    // A valid index whose slot is still empty returns null, not the fake parameter, so callers
    // must still test the pointer.
    if (! paramIndexValid (index))
        return &fake_parameter;
    return parameters[static_cast<size_t> (index)].get();
}

const Parameter* ParamList::operator[] (int index) const
{
    if (! paramIndexValid (index))
        return &fake_parameter;
    return parameters[static_cast<size_t> (index)].get();
}

void ParamList::setSampleRate (double)
{
    // The rate itself is not needed: marked parameters are flagged as changed although their
    // values stay the same, so that consumers take them up again.
    for (auto& p : parameters)
        if (p != nullptr && (p->getFlags() & ParamFlag::RefreshOnSampleRate) != 0)
            p->forceChanged (ChangedBit::AllConsumers);
}

void ParamList::forceChanged (unsigned mask)
{
    for (auto& p : parameters)
        if (p != nullptr)
            p->forceChanged (mask);
}

void ParamList::saveState (juce::XmlElement& element) const
{
    for (auto& p : parameters)
    {
        if (p == nullptr || (p->getFlags() & ParamFlag::NotSaved) != 0)
            continue;

        // Reusing a child of the same name avoids a second element for the parameter when merging;
        // elements that match no parameter are left alone.
        if (auto* child = element.getChildByName (p->getInternalName()))
        {
            // The whole content goes: text in a nested element would otherwise
            // be read back in front of the value written here.
            child->deleteAllChildElements();
            child->addTextElement (p->getValueText());
        }
        else
        {
            element.createNewChildElement (p->getInternalName())->addTextElement (p->getValueText());
        }
    }
}

void ParamList::loadState (const juce::XmlElement& element)
{
    for (auto& p : parameters)
    {
        if (p == nullptr)
            continue;
        // A parameter without an element keeps its value. NotSaved is not tested here, so such a
        // parameter does take a value if the element has one.
        if (auto* child = element.getChildByName (p->getInternalName()))
            p->setValueText (child->getAllSubText());
    }
}

bool ParamList::saveState (const juce::String& fileName, bool merge) const
{
    const juce::File folder (getConfigFileFullPath ({}));
    if (! folder.isDirectory())
        folder.createDirectory();
    if (! folder.isDirectory())
        return false;

    const juce::File file (getConfigFileFullPath (fileName));

    if (merge)
    {
        // A file for which parseXmlFile yields nothing, or one with another root tag, cannot be
        // merged into and is replaced by a new document below.
        if (auto existing = ParamText::parseXmlFile (file);
            existing != nullptr && existing->hasTagName (ParamManager::XML_ROOT_TAG))
        {
            saveState (*existing);
            return writeXmlFile (*existing, file);
        }
    }

    juce::XmlElement root (ParamManager::XML_ROOT_TAG);
    saveState (root);
    return writeXmlFile (root, file);
}

void ParamList::loadState (const juce::String& fileName)
{
    const juce::File file (getConfigFileFullPath (fileName));
    if (file.existsAsFile())
    {
        if (auto root = ParamText::parseXmlFile (file); root != nullptr && root->hasTagName (ParamManager::XML_ROOT_TAG))
            loadState (*root);
        // An existing file that could not be read as settings stays as it is; only a missing one
        // is written with the current values.
        return;
    }
    saveState (fileName, true);
}

bool ParamList::writeXmlFile (const juce::XmlElement& root, const juce::File& file)
{
    // A temporary file beside the target, renamed over it once complete, so
    // that a crash never leaves a truncated file. The temporary file is
    // checked for its full length first: a full disk may take only part of a
    // write without reporting an error, and XmlElement::writeTo would then
    // put the cut file in the target's place.
    juce::MemoryOutputStream text;
    root.writeTo (text, WRITE_TO_FILE_PARAMS);

    // The inner block closes the stream before the size is checked and the file is renamed.
    juce::TemporaryFile temp (file);
    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk() || ! out.write (text.getData(), text.getDataSize()))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    if (temp.getFile().getSize() != static_cast<juce::int64> (text.getDataSize()))
        return false;
    return temp.overwriteTargetFileWithTemporary();
}

juce::File ParamList::getUserConfigFolder()
{
    // JUCE 7 does not look at XDG_CONFIG_HOME itself. Like other XDG readers we
    // take it only when it is an absolute path.
    if (const char* xdg = std::getenv ("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
        return juce::File (juce::CharPointer_UTF8 (xdg));
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
}

juce::String ParamList::getConfigFileFullPath (const juce::String& fileName)
{
    auto path = getUserConfigFolder().getFullPathName() + getSeparatorString() + ParamManager::DEFAULT_DIRECTORY;
    if (fileName.isNotEmpty())
        path << getSeparatorString() << fileName;
    return path;
}

juce::String ParamList::getSeparatorString()
{
    return juce::File::getSeparatorString();
}

//==============================================================================

GlobalParamList::GlobalParamList()
    : ParamList (numSettings)
{
}

void GlobalParamList::addParameter (int, Parameter*)
{
}

void GlobalParamList::addParameter (int index, DiscreteParameter* parameter)
{
    // The qualified name is needed: an unqualified call would choose this same overload and
    // recurse without end.
    ParamList::addParameter (index, parameter);
}

// Must run before a file is loaded, since loadState skips empty slots. The random id lies between
// 0 and 99999999 and gives way to a stored one when a file supplies it.
void GlobalParamList::addSettings()
{
    juce::Random random;
    random.setSeedRandomly();

    addParameter (sliderMode, new DiscreteParameter ("sliderMode", "", "", 0, 1, 0, "velocity|linear", 0));
    addParameter (mouseSensitivity, new DiscreteParameter ("mouseSensitivity", "", "", 1, 200, 100, "", 0));
    addParameter (useOpenGL, new DiscreteParameter ("useOpenGL", "", "", 0, 1, 0, "no|yes", 0));
    addParameter (checkForUpdate, new DiscreteParameter ("checkForUpdate", "", "", 0, 1, 0, "no|yes", 0));
    addParameter (showUpdateNotifications, new DiscreteParameter ("showUpdateNotifications", "", "", 0, 1, 0, "no|yes", 0));
    addParameter (cacheAnalyzedAudioFiles, new DiscreteParameter ("cacheAnalyzedAudioFiles", "", "", 0, 1, 0, "no|yes", 0));
    addParameter (id, new DiscreteParameter ("id", "", "", 0, 100000000, random.nextInt (100000000), "", 0));
}

void GlobalParamList::setConfigFileName (const juce::String& fileName)
{
    configFileName = fileName;
    // Loading comes before the time is read because it may create the file; the other order would
    // remember a time from before that write.
    loadState (fileName);
    configFileFullPath = getConfigFileFullPath (fileName);
    lastModification = juce::File (configFileFullPath).getLastModificationTime();
}

void GlobalParamList::saveConfig()
{
    if (saveState (configFileName, true))
        lastModification = juce::File (configFileFullPath).getLastModificationTime();
}

void GlobalParamList::idleCheck()
{
    idleCheck (juce::Time::currentTimeMillis());
}

void GlobalParamList::idleCheck (juce::int64 nowMillis)
{
    if (nowMillis - lastIdleCheck < 1000)
        return;
    lastIdleCheck = nowMillis;

    const juce::File file (configFileFullPath);
    // A deleted file counts as time zero, which differs from the remembered time, so loadState
    // writes it anew. The next check then sees the new file's time and loads it once more before
    // things settle.
    const auto modified = file.existsAsFile() ? file.getLastModificationTime() : juce::Time();
    if (modified != lastModification)
    {
        loadState (configFileName);
        // This is the time read before loading, so a file rewritten during the load is noticed at
        // the next check.
        lastModification = modified;
    }
}
