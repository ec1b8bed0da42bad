#pragma once

#include "editor/BackgroundImport.h"
#include "editor/LocalDataCore.h"
#include "shell/KV_SettingsWidgets.h"

#include <functional>
#include <memory>

class DadoParamManager;

// The settings dialog's Local Data section: the folder of preferences and
// presets (show, delete, export, import). The body owns its widgets, keeps its
// own copy of the theme and reads the scale of the dialog's look-and-feel; with
// no parameter manager its operations do nothing.
class KV_LocalDataSectionBody : public juce::Component,
                                private juce::Timer
{
public:
    KV_LocalDataSectionBody (KV_SettingsLF*, DadoParamManager* manager);
    ~KV_LocalDataSectionBody() override;
    void setTheme (const KV_SettingsTheme&);
    void resized() override;

    // The four operations, as the buttons run them.
    void clearLocalData();
    void exportZip();
    // Asks for a package, then unpacks and checks it away from the message
    // thread while the import row shows its progress and a Cancel button;
    // the folders are exchanged on the message thread once it is ready.
    // Closing the dialog before then cancels the import.
    void importZip();
    void showLocalData();
    // Stops the running import; the live data stays as it was.
    void cancelImport();
    bool isImporting() const noexcept { return runningImport != nullptr; }

    KV_SettingsLF* lookAndFeel;
    juce::Label titleLabel;
    KV_InstructionsText infoText;
    juce::TextButton deleteButton, showButton;
    juce::Label exportLabel;
    KV_StaticTextEditor exportText;
    juce::TextButton exportButton { "Export Zip" };
    juce::Label importLabel;
    KV_StaticTextEditor importText;
    juce::TextButton importButton { "Import Zip" };
    // In the import button's place while an import runs.
    double importProgressValue = 0.0;
    juce::ProgressBar importProgress { importProgressValue };
    juce::TextButton cancelImportButton { "Cancel" };
    KV_SettingsTheme theme;

    // What the operations work on and how they talk to the user. The
    // defaults are the real folder, the native file chooser and asynchronous
    // message boxes; a test replaces them.
    LocalData::Environment environment;
    std::function<void (const LocalData::ChooserRequest&, std::function<void (const juce::File&)>)> chooseFile;
    std::function<void (const LocalData::Question&, std::function<void (bool)>)> ask;
    std::function<void (const LocalData::Outcome&)> tell;

private:
    LocalData::Prompts prompts();
    void startImport (const juce::File& package);
    void importUnpacked();
    void showImportRunning (bool running);
    void timerCallback() override;

    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<BackgroundImport> runningImport;
};
