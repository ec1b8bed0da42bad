#pragma once

#include "params/Parameter.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

class DiscreteParameter;

// An owning array of parameter slots of fixed length, addressed by index, that
// writes its values into XML settings files and reads them back.
class ParamList
{
public:
    // The XML text format of every settings, configuration and preset file.
    struct ParamListTextFormat : public juce::XmlElement::TextFormat
    {
        ParamListTextFormat();
    };

    // What every invalid index yields. Shared by all lists in the process; its
    // value words are atomic, so several threads may touch it.
    static Parameter fake_parameter;
    static const ParamListTextFormat WRITE_TO_FILE_PARAMS;

    explicit ParamList (int count);
    virtual ~ParamList();

    ParamList (const ParamList&) = delete;
    ParamList& operator= (const ParamList&) = delete;

    // Takes ownership for a valid index (deleting the previous occupant); for any
    // other index the caller keeps the object.
    virtual void addParameter (int index, Parameter* parameter);

    bool paramIndexValid (int index) const noexcept { return index >= 0 && index < count; }
    int size() const noexcept { return count; }
    bool isCommitted() const noexcept { return committed; }

    void commit();

    Parameter* operator[] (int index);
    const Parameter* operator[] (int index) const;

    void setSampleRate (double rate);
    void forceChanged (unsigned mask);

    void saveState (juce::XmlElement& element) const;
    void loadState (const juce::XmlElement& element);
    bool saveState (const juce::String& fileName, bool merge) const;
    void loadState (const juce::String& fileName);

    // The user's configuration folder: XDG_CONFIG_HOME when set, else ~/.config.
    static juce::File getUserConfigFolder();
    // A file in the maker folder; the folder itself for an empty name.
    static juce::String getConfigFileFullPath (const juce::String& fileName);
    static juce::String getSeparatorString();

    // Writes a document with the settings text format, atomically: a temporary
    // file first, then moved over the target.
    static bool writeXmlFile (const juce::XmlElement& root, const juce::File& file);

protected:
    std::vector<std::unique_ptr<Parameter>> parameters;
    int count = 0;
    bool committed = false;
};

// The settings shared by every instance on the machine, kept in "global.conf".
class GlobalParamList : public ParamList
{
public:
    enum Setting
    {
        sliderMode = 0,
        mouseSensitivity,
        useOpenGL,
        checkForUpdate,
        showUpdateNotifications,
        cacheAnalyzedAudioFiles,
        id,
        numSettings
    };

    GlobalParamList();

    // Settings only enter as discrete parameters.
    void addParameter (int index, Parameter* parameter) override;
    void addParameter (int index, DiscreteParameter* parameter);

    // Adds the seven settings with their defaults (a fresh random "id").
    void addSettings();

    void setConfigFileName (const juce::String& fileName);
    void saveConfig();
    void idleCheck();
    // The same with an explicit millisecond clock.
    void idleCheck (juce::int64 nowMillis);

    juce::String getConfigFileName() const { return configFileName; }
    juce::String getConfigFileFullPathName() const { return configFileFullPath; }
    juce::Time getLastModification() const { return lastModification; }

private:
    juce::String configFileName;
    juce::String configFileFullPath;
    juce::Time lastModification;
    juce::int64 lastIdleCheck = 0;
};
