/*
 * A googletest fixture that isolates tests from each other's settings, with helpers to read and
 * write the configuration file.
 */
#pragma once

#include "params/DadoParamManager.h"
#include "params/ParamList.h"
#include "processor/SorvaneParameters.h"

#include <gtest/gtest.h>

// Every test starts without a configuration folder and without the shared
// configuration tree of an earlier test.
class ProductTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DadoParamManager::cleanupLastInstance();
        folder().deleteRecursively();
    }
    // The folder stays on disk after a test; the next SetUp deletes it.
    void TearDown() override { DadoParamManager::cleanupLastInstance(); }

    static juce::File folder() { return juce::File (ParamList::getConfigFileFullPath ({})); }
    static juce::File configFile() { return juce::File (ParamList::getConfigFileFullPath (SorvaneParameters::configFileName)); }
    // Null when the file is missing or is not well-formed XML.
    static std::unique_ptr<juce::XmlElement> readConfig() { return juce::XmlDocument::parse (configFile()); }
    static void writeConfig (const juce::String& text)
    {
        // SetUp deleted the folder, so it has to be made again before the file can be written.
        folder().createDirectory();
        ASSERT_TRUE (configFile().replaceWithText (text));
    }
};
