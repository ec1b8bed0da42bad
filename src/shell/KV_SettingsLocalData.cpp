/*
 * Offers the folder of preferences and presets for showing, deleting, exporting and importing, and
 * reaches the user only through the callbacks chooseFile, ask and tell. Delete and export are
 * handed to LocalData with those callbacks bundled by prompts(). Import keeps state here: the
 * chosen file starts a BackgroundImport, a timer copies its progress to the bar, and
 * importUnpacked() finishes it and reports the outcome. The presence of runningImport is what
 * marks an import as active.
 */
#include "shell/KV_SettingsLocalData.h"

#include "editor/DestructiveQuestion.h"
#include "editor/EditorAlert.h"
#include "lookandfeel/FontManager.h"
#include "params/ParamManager.h"
#include "processor/ProductInfo.h"

#include <algorithm>

using namespace KV_SettingsParts;

KV_LocalDataSectionBody::KV_LocalDataSectionBody (KV_SettingsLF* lf, DadoParamManager* manager) : lookAndFeel (lf)
{
    const juce::String maker = ParamManager::DEFAULT_DIRECTORY;
    environment.texts = LocalData::Texts::productShell (juce::SystemStats::getFullUserName());
    environment.manager = manager;

    titleLabel.setText ("Local Data Management", juce::dontSendNotification);
    exportLabel.setText ("Local Data Export", juce::dontSendNotification);
    importLabel.setText ("Local Data Import", juce::dontSendNotification);
    for (auto* l : { &titleLabel, &exportLabel, &importLabel })
        l->setBorderSize ({ 0, 0, 0, 0 });

    infoText.text = "Your preferences and presets are kept on this computer as configuration files. The local data "
                    "manager lets you browse, export and import them.\n\n"
                    "**Important:** these operations affect **all** "
                    + maker + " plug-ins, not only " + ProductInfo::name;
    // Starting values only: setTheme() replaces the body and bold fonts with scaled ones and the
    // colour with the theme's text colour.
    infoText.bodyFont = juce::Font (13.0f);
    infoText.boldFont = juce::Font (13.0f, juce::Font::bold);
    infoText.headingFont = juce::Font (15.0f, juce::Font::bold);
    infoText.textColour = juce::Colours::white;

    deleteButton.setButtonText (iconText (FontAwesomeIcons::trash));
    deleteButton.setTooltip ("Deletes the local data of all " + maker + " plug-ins: your preferences and presets.");
    showButton.setButtonText (iconText (FontAwesomeIcons::folderOpen));
    showButton.setTooltip ("View the local data folder in the file manager.");

    setUpStaticText (exportText);
    exportText.setText ("Creates a zip file of your " + maker + " local data: your preferences and presets.", false);
    setUpStaticText (importText);
    importText.setText ("Imports a zipped local data package. This operation overwrites any previously present local data.",
                        false);

    for (juce::Component* c : std::initializer_list<juce::Component*> { &titleLabel, &infoText, &deleteButton, &showButton,
                                                                        &exportLabel, &exportText, &exportButton,
                                                                        &importLabel, &importText, &importButton })
    {
        // infoText holds its fonts and colour in its own fields, so it gets no look-and-feel here.
        if (c != &infoText)
            c->setLookAndFeel (lookAndFeel);
        addAndMakeVisible (c);
    }
    // These two start hidden; showImportRunning() swaps them with the import button.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &importProgress, &cancelImportButton })
    {
        c->setLookAndFeel (lookAndFeel);
        addChildComponent (c);
    }
    importProgress.setPercentageDisplay (true);

    // Capturing this is enough here, since the buttons are members and cannot outlive the body.
    deleteButton.onClick = [this] { clearLocalData(); };
    showButton.onClick = [this] { showLocalData(); };
    exportButton.onClick = [this] { exportZip(); };
    importButton.onClick = [this] { importZip(); };
    cancelImportButton.onClick = [this] { cancelImport(); };

    // Choosers and messages answer later, perhaps after the dialog has closed. The safe pointer
    // turns null when the body is deleted, so each callback tests it before use.
    juce::Component::SafePointer<KV_LocalDataSectionBody> safe (this);
    chooseFile = [safe] (const LocalData::ChooserRequest& request, std::function<void (const juce::File&)> done)
    {
        auto* body = safe.getComponent();
        if (body == nullptr)
            return;
        using Browser = juce::FileBrowserComponent;
        const int flags = request.forSaving ? (Browser::saveMode | Browser::canSelectFiles | Browser::warnAboutOverwriting)
                                            : (Browser::openMode | Browser::canSelectFiles);
        // Owned by the section: closing the dialog closes a chooser still open.
        body->chooser = std::make_unique<juce::FileChooser> (request.title, request.start, request.pattern, true);
        // Returns at once. The answer comes later, and a cancelled chooser gives an empty file,
        // which importZip() tests for.
        body->chooser->launchAsync (flags, [safe, done] (const juce::FileChooser& fc)
        {
            if (safe != nullptr)
                done (fc.getResult());
        });
    };
    // The questions and messages block the dialog and its editor only, and go
    // with the dialog: nothing is asked or told once the section is gone.
    ask = [safe] (const LocalData::Question& q, std::function<void (bool)> answer)
    {
        // Drawn with the dialog's look (JUCE's default one is process-wide).
        if (safe != nullptr)
            DestructiveQuestion::show (q, safe.getComponent(), std::move (answer));
    };
    tell = [safe] (const LocalData::Outcome& outcome)
    {
        if (safe == nullptr)
            return;
        const auto options = juce::MessageBoxOptions()
                                 .withIconType (outcome.succeeded() ? juce::MessageBoxIconType::InfoIcon
                                                                    : juce::MessageBoxIconType::WarningIcon)
                                 .withTitle (outcome.title)
                                 .withMessage (outcome.message)
                                 .withButton ("OK")
                                 .withAssociatedComponent (safe.getComponent());
        EditorAlert::show (options);
    };
}

KV_LocalDataSectionBody::~KV_LocalDataSectionBody()
{
    // The timer and the import both call into this body, so they are ended while its members still
    // exist. The look-and-feel is detached last, from children that are still alive.
    stopTimer();
    runningImport.reset();
    chooser.reset();
    detachLookAndFeels (*this);
}

// Bundles the callbacks for one operation. chooseFile is wrapped so that the body's current
// function is looked up when the chooser is needed, and nothing happens if the body is gone; ask
// and tell are copied as they are now.
LocalData::Prompts KV_LocalDataSectionBody::prompts()
{
    juce::Component::SafePointer<KV_LocalDataSectionBody> safe (this);
    LocalData::Prompts p;
    p.chooseFile = [safe] (const LocalData::ChooserRequest& request, std::function<void (const juce::File&)> done)
    {
        if (auto* body = safe.getComponent(); body != nullptr && body->chooseFile)
            body->chooseFile (request, std::move (done));
    };
    p.ask = ask;
    p.tell = tell;
    return p;
}

void KV_LocalDataSectionBody::clearLocalData() { LocalData::runDelete (environment, prompts()); }
void KV_LocalDataSectionBody::exportZip() { LocalData::runExport (environment, prompts()); }
void KV_LocalDataSectionBody::importZip()
{
    // Only one import runs at a time, so no chooser opens during one.
    if (isImporting())
        return;
    juce::Component::SafePointer<KV_LocalDataSectionBody> safe (this);
    prompts().chooseFile (LocalData::importChooserRequest (environment), [safe] (const juce::File& chosen)
    {
        // An empty file means that the user cancelled the chooser.
        if (auto* body = safe.getComponent(); body != nullptr && chosen != juce::File())
            body->startImport (chosen);
    });
}

void KV_LocalDataSectionBody::startImport (const juce::File& package)
{
    // Tested again because the chooser is asynchronous: another import may have begun between
    // opening it and getting its answer.
    if (isImporting())
        return;
    // The import calls back only while it exists, and this body owns it.
    runningImport = std::make_unique<BackgroundImport> (package, environment, [this] { importUnpacked(); });
    showImportRunning (true);
}

void KV_LocalDataSectionBody::importUnpacked()
{
    if (runningImport == nullptr)
        return;
    // The outcome is taken by value before the import is destroyed. The import then goes before
    // the message is shown, so isImporting() is already false and the row is back to its button
    // when the user reads it.
    const auto outcome = runningImport->finish();
    runningImport.reset();
    showImportRunning (false);
    // A cancelled import ends without a message, as the user asked for it.
    if (outcome.status != LocalData::Status::cancelled && tell)
        tell (outcome);
}

void KV_LocalDataSectionBody::cancelImport()
{
    if (runningImport == nullptr)
        return;
    // The unpacking stops at its next buffer and then calls back.
    runningImport->cancel();
    // Cancelling is not immediate: isImporting() stays true until the import calls back. The
    // button is disabled meanwhile, and showImportRunning() enables it again for the next run.
    cancelImportButton.setEnabled (false);
}

void KV_LocalDataSectionBody::showImportRunning (bool running)
{
    // Reset on both start and end, so that a new import does not begin with the last one's
    // progress.
    importProgressValue = 0.0;
    importButton.setVisible (! running);
    importProgress.setVisible (running);
    cancelImportButton.setEnabled (true);
    cancelImportButton.setVisible (running);
    // The timer runs only during an import and reads the progress about 20 times a second.
    if (running)
        startTimer (50);
    else
        stopTimer();
}

// The progress bar was built on a reference to importProgressValue, so writing the variable is all
// that is needed to move it.
void KV_LocalDataSectionBody::timerCallback()
{
    // The bar repaints itself from this value.
    if (runningImport != nullptr)
        importProgressValue = runningImport->progress();
}

void KV_LocalDataSectionBody::showLocalData()
{
    const auto outcome = LocalData::revealLocalData (environment);
    // Only a failure to open the folder is reported; on success the file manager itself is the
    // answer.
    if (outcome.status == LocalData::Status::openFailed && tell)
        tell (outcome);
}

void KV_LocalDataSectionBody::setTheme (const KV_SettingsTheme& t)
{
    theme = t;
    const float s = lookAndFeel != nullptr ? lookAndFeel->scale : 1.0f;
    for (auto* l : { &titleLabel, &exportLabel, &importLabel })
        kv_themeLabel (*l, theme, s);
    // These font sizes are fixed here and not in resized(), so a new scale reaches this text only
    // when setTheme() is called again.
    infoText.bodyFont = KV_Fonts::getRegular (13.0f * s);
    infoText.boldFont = KV_Fonts::getBold (13.0f * s);
    infoText.textColour = theme.text;
    infoText.repaint();
    kv_themeTextEditor (exportText, theme, s);
    kv_themeTextEditor (importText, theme, s);
    for (auto* b : { &exportButton, &importButton, &deleteButton, &showButton, &cancelImportButton })
        kv_themeTextButton (*b, theme);
    importProgress.setColour (juce::ProgressBar::backgroundColourId, theme.raised);
    importProgress.setColour (juce::ProgressBar::foregroundColourId, theme.accent);
    repaint();
}

void KV_LocalDataSectionBody::resized()
{
    const float s = lookAndFeel != nullptr ? lookAndFeel->scale : 1.0f;
    // The gap g and half gap r grow with the scale: 8 and 4 at scale 1, 12 and 6 at 1.5.
    const int g = px (8, s), r = g / 2;
    auto area = getLocalBounds();

    // The icon buttons are cut from the right and the label gets the rest. For a width of 300 at
    // scale 1, the show button starts at 272, the delete button at 242, and the label is 234 wide.
    // Each cut is limited to the width left, so a narrow row gives empty buttons and no negative
    // sizes.
    auto title = takeTop (area, px (22, s));
    showButton.setBounds (title.removeFromRight (std::min (px (28, s), title.getWidth())));
    title.removeFromRight (std::min (2, title.getWidth()));
    deleteButton.setBounds (title.removeFromRight (std::min (px (28, s), title.getWidth())));
    title.removeFromRight (std::min (g, title.getWidth()));
    titleLabel.setBounds (title);

    takeTop (area, r);
    infoText.setBounds (takeTop (area, px (96, s)));
    // The export and the import rows: a gap, the label, its text, its button.
    const auto placeRow = [&] (juce::Component& label, juce::Component& text, juce::Component& button)
    {
        // At scale 1 a row takes 8 + 22 + 4 + 30 + 4 + 22 = 90. With the 122 above the two rows,
        // the section needs a height of 302 to show its last button in full.
        takeTop (area, g);
        label.setBounds (takeTop (area, px (22, s)));
        takeTop (area, r);
        text.setBounds (takeTop (area, px (30, s)));
        takeTop (area, r);
        button.setBounds (takeTop (area, px (22, s)));
    };
    placeRow (exportLabel, exportText, exportButton);
    placeRow (importLabel, importText, importButton);

    // The bar and the Cancel button share the import button's rectangle. They are placed even
    // while hidden, so showImportRunning() only has to switch visibility. A width of 300 at scale
    // 1 gives 70 for Cancel, a gap of 4 and 226 for the bar.
    auto running = importButton.getBounds();
    cancelImportButton.setBounds (running.removeFromRight (std::min (px (70, s), running.getWidth())));
    running.removeFromRight (std::min (r, running.getWidth()));
    importProgress.setBounds (running);
}
