// Writes the seeds that the product's own writers make into a corpus folder:
//   fuzz_seed_writer tests/fuzz/corpus
// Hand-made edge cases are committed beside them as files of their own.
#include "FuzzSupport.h"

#include "editor/LocalDataCore.h"
#include "editor/QuendalEditor.h"
#include "editor/SharePresetOverlay.h"
#include "processor/KVP.h"
#include "processor/PluginProcessor.h"
#include "processor/SorvaneParameters.h"
#include "shell/KV_ShortcutOverlay.h"
#include "support/TestHome.h"

#include <BinaryData.h>

#include <cstdio>
#include <filesystem>

namespace
{
// Set in main before the first seed() call; all seeds are written below it.
juce::File corpus;

// The other two overloads end here. The target name picks the subfolder, and an existing seed of
// the same name is replaced, so running the writer again refreshes the corpus.
void seed (const char* target, const juce::String& name, const void* data, size_t size)
{
    const auto folder = corpus.getChildFile (target);
    folder.createDirectory();
    folder.getChildFile (name).replaceWithData (data, size);
}

void seed (const char* target, const juce::String& name, const juce::String& text)
{
    // The byte count leaves out the terminating zero, so "ab" becomes a file of two bytes.
    seed (target, name, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void seed (const char* target, const juce::String& name, const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    seed (target, name, block.getData(), block.getSize());
}

// Edits as a user makes them, each its own undo step.
void edit (DadoParamManager& m)
{
    m.changeParameterFromUI (KVP.depth, 0.7f);
    m.selectPresetFromUI (2);
    m.changeParameterFromUI (KVP.bands, 0.3f);
    m.setBFromUI();
    m.changeParameterFromUI (KVP.output, 0.9f);
    m.copyBAFromUI();
    m.setAFromUI();
    m.renameCurrentPresetFromUI ("Renamed (1)");
    m.resetCurrentPresetFromUIPartially (KVP.bandDepthFreq[0], KVP.bandDepthFreq[3]);
    // The undo comes last, so the state is saved with one step taken back and not only with steps
    // going forward.
    m.undo();
}
} // namespace

int main (int argc, char** argv)
{
    // Checked before anything is created, so a wrong call leaves no files behind.
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    // A relative argument is resolved against the working directory, and an absolute one is taken
    // as it is.
    corpus = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto home = TestHome::path();
    fuzz::prepareProcess();
    // Keeps JUCE's GUI side alive until main returns, which the processors and overlays below rely
    // on.
    juce::ScopedJuceInitialiser_GUI gui;

    {
        // The saved state and the undo history it carries.
        SorvaneProcessor fresh;
        juce::MemoryBlock block;
        fresh.getStateInformation (block);
        seed ("saved_state", "writer-fresh.state", block.getData(), block.getSize());

        SorvaneProcessor used;
        edit (used.m_dado_param_manager);
        used.getStateInformation (block);
        seed ("saved_state", "writer-edited.state", block.getData(), block.getSize());
        // The saved state is XML behind a small binary header; unpacking it gives the undo_history
        // target plain text made from the same edits.
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
        seed ("undo_history", "writer-edited.xml", xml->toString());

        // Clipboard codes as copy and the share dialog write them.
        const auto tag = QuendalEditor::getStateCodeTag();
        const auto code = used.m_dado_param_manager.getStateCode (tag);
        seed ("clipboard_paste", "writer-code.txt", code);
        seed ("clipboard_paste", "writer-named-code.txt", ShareCode::withPresetName (code, "Shared Preset (2)"));
    }

    {
        // The configuration files, after a session's worth of writes.
        fuzz::resetConfiguration();
        // Created after the reset, so the file seeded below holds this session's writes and
        // nothing the processors above left behind.
        auto m = SorvaneParameters::createManager();
        edit (*m);
        // User presets are numbered on from the factory ones. With 20 factory presets the two
        // saves would use 20 and 23, which leaves a gap between them.
        m->saveCurrentFactoryPresetAsUserFromUI (m->getParamManager().getNumFactoryPresets(), "User One");
        m->changeParameterFromUI (KVP.timing, 0.2f);
        m->saveCurrentFactoryPresetAsUserFromUI (m->getParamManager().getNumFactoryPresets() + 3, "User Four");
        m->deleteCurrentUserPreset();
        m->saveCurrentPresetAsDefaultFromUI();
        m->setConfigValue ("ui_scale", "scale", "1.25");
        m->setConfigValue ("refreshRate", "fps", "60");
        m->setConfigValue ("theme", "selected", "Nordic");
        m->setConfigValue ("last_update_check", "version", "1.2.0");
        m->dumpSnapValues (false);
        KV_ShortcutOverlay shortcuts;
        // A plain pointer to the manager, needed before storeAll(). The overlay is declared after
        // m and so is destroyed before it.
        shortcuts.paramManager = m.get();
        shortcuts.addProductRows();
        shortcuts.storeAll();
        seed ("product_conf", "writer-session.conf", fuzz::configFile (SorvaneParameters::configFileName));

        GlobalParamList settings;
        settings.addSettings();
        settings.commit();
        // The name has to be set before saving, and it must match the one that is read back for
        // the seed below.
        settings.setConfigFileName ("global.conf");
        settings.saveConfig();
        seed ("global_conf", "writer-default.conf", fuzz::configFile ("global.conf"));

        // The local data of that session as the export writes it.
        LocalData::Environment env;
        // Placed beside the configuration folder and not inside it, so the archive cannot end up
        // among the files being exported.
        const auto package = fuzz::configFolder().getSiblingFile ("export.zip");
        LocalData::exportFolder (package, env);
        seed ("local_data_zip", "writer-export.zip", package);

        // One preset as a user preset element, and the factory resource.
        auto& set = m->getParamManager();
        juce::XmlElement preset ("Quendal");
        set.savePresetValuesToXml (set.getPreset (set.getCurrentPreset()), preset, true);
        seed ("preset_xml", "writer-preset.xml", preset.toString());
        // Goes to the same target as the single preset, which gives it one small and one full
        // document to start from.
        seed ("preset_xml", "factory-presets.xml", BinaryData::presets_xml, BinaryData::presets_xmlSize);
    }

    // The shortcut codes as the editor stores them: one field per key.
    {
        // No manager is attached here, as the rows are only read and nothing is stored.
        KV_ShortcutOverlay shortcuts;
        shortcuts.addProductRows();
        juce::String fields;
        for (const auto& row : shortcuts.rows)
        {
            for (const auto& slot : row.slots)
                fields << slot.keyCode << "\n";
            fields << "1\n";
        }
        // The last field has no newline after it; Input::field() also ends a field at the end of
        // the data.
        fields << "1\n1\n0";
        seed ("shortcut_codes", "writer-defaults.txt", fields);
    }

    // getNamedResource() fills in the size and returns null for an unknown name, in which case
    // that seed is skipped.
    int size = 0;
    for (const char* name : { "help_json", "defaultHelp_json" })
        if (const auto* data = BinaryData::getNamedResource (name, size))
            seed ("help_json", juce::String ("embedded-") + name + ".json", data, static_cast<size_t> (size));

    // The manager's leftovers go first, while the private home still exists; then the home itself
    // is removed.
    fuzz::resetConfiguration();
    // With an error code remove_all does not throw, and the exit handler's second removal of a
    // folder already gone is harmless.
    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return 0;
}
