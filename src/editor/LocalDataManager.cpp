/*
 * Builds a panel of texts and buttons and turns each click into one run of a LocalData function. A
 * run for export, import or deletion gets the environment and a set of callbacks from prompts();
 * through these it comes back here to pick a file, put a yes/no question or report an outcome. As
 * the callbacks may fire much later, they hold a SafePointer and do nothing once the panel is
 * gone. Placement depends on the width and the stored scale, so both setScale() and a change of
 * size end in resized().
 */
#include "editor/LocalDataManager.h"

#include "editor/DestructiveQuestion.h"
#include "editor/EditorAlert.h"

#include "lookandfeel/FontManager.h"
#include "params/ParamManager.h"
#include "processor/ProductInfo.h"

namespace
{
// A design length in whole pixels at scale s: (L + 0.5) x s, truncated.
int len (float designLength, float s) { return static_cast<int> ((designLength + 0.5f) * s); }

// Doubles as the maker's name in the export text and the delete tooltip, so a change to that
// constant changes the wording too.
const juce::String maker = ParamManager::DEFAULT_DIRECTORY;

// Turns an editor into a plain wrapped paragraph that the user cannot edit.
void setUpText (juce::TextEditor& t, const juce::String& text)
{
    t.setMultiLine (true, true);
    t.setReadOnly (true);
    t.setSelectAllWhenFocused (false);
    t.setCaretVisible (false);
    // With no scrollbar, nothing shows that a text is too long for its box: longer wording needs a
    // larger height in layoutFor().
    t.setScrollbarsShown (false);
    // Without border and indents the text starts at x = 0 of its box, in line with the headings,
    // whose borders are zero as well.
    t.setBorder ({ 0, 0, 0, 0 });
    t.setIndents (0, 0);
    t.setText (text, false);
}
} // namespace

LocalDataManager::LocalDataManager (DadoParamManager* manager)
{
    environment.texts = LocalData::Texts::framework (juce::SystemStats::getFullUserName());
    environment.manager = manager;
    // A plain this is enough here: the function is a member of the section, and prompts() checks
    // its SafePointer before calling it.
    chooseFile = [this] (const LocalData::ChooserRequest& request, std::function<void (const juce::File&)> done) {
        openChooser (request, std::move (done));
    };

    localDataLabel.setText ("Local Data Management", juce::dontSendNotification);
    exportLabel.setText ("Local Data Export", juce::dontSendNotification);
    importLabel.setText ("Local Data Import", juce::dontSendNotification);
    for (auto* label : { &localDataLabel, &exportLabel, &importLabel })
        label->setBorderSize ({ 0, 0, 0, 0 });

    setUpText (localDataText, "User preferences and presets are saved on this computer as configuration files. "
                              "The local data manager allows browsing, exporting and importing this data.\n\n"
                              "Important: These operations affect *all* QVL plugins, not just "
                                  + juce::String (ProductInfo::name));
    setUpText (exportText, "Creates a zip file of your " + maker + " local data: your preferences and presets.");
    setUpText (importText, "Imports a zipped local data package. This operation overwrites any previously present local data.");

    exportButton.setButtonText ("Export Zip");
    importButton.setButtonText ("Import Zip");
    // The caption is a single icon character; the look-and-feel given as symbol decides which font
    // draws it.
    deleteButton.setButtonText (juce::String::charToString ((juce::juce_wchar) FontAwesomeIcons::trash));
    deleteButton.setTooltip ("Delete local data for all " + maker
                             + " plugins. This includes your preferences and user presets. Everything!");
    revealButton.setButtonText (juce::String::charToString ((juce::juce_wchar) FontAwesomeIcons::folderOpen));
    revealButton.setTooltip ("View the local data directory in the file manager.");

    // Later children lie in front. localDataLabel spans the whole row that deleteButton and
    // revealButton stand in, so it has to be added before them or it would take their clicks.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &localDataLabel, &localDataText, &importLabel,
                                                                        &importText, &exportLabel, &exportText,
                                                                        &importButton, &exportButton, &deleteButton,
                                                                        &revealButton })
        addAndMakeVisible (c);
    for (auto* b : { &importButton, &exportButton, &deleteButton, &revealButton })
        b->addListener (this);

    // Comes last because it sets the fonts of the texts filled in above. The section has no width
    // yet, so this layout is provisional until the parent sets the bounds.
    setScale (1.0f);
}

LocalDataManager::~LocalDataManager()
{
    // The chooser goes first: its callback must not outlive what it reports to.
    chooser.reset();
    // The look-and-feels are only borrowed, and JUCE asserts in debug builds when one is destroyed
    // while a component still refers to it.
    for (auto* c : getChildren())
        c->setLookAndFeel (nullptr);
}

// Kept as a SafePointer, so a parent deleted later reads as null.
void LocalDataManager::setMessageParent (juce::Component* parent) { messageParent = parent; }

void LocalDataManager::setLookAndFeels (juce::LookAndFeel* heading, juce::LookAndFeel* textField,
                                        juce::LookAndFeel* textButton, juce::LookAndFeel* symbol)
{
    for (auto* label : { &localDataLabel, &exportLabel, &importLabel })
        label->setLookAndFeel (heading);
    for (auto* text : { &localDataText, &exportText, &importText })
        text->setLookAndFeel (textField);
    exportButton.setLookAndFeel (textButton);
    importButton.setLookAndFeel (textButton);
    deleteButton.setLookAndFeel (symbol);
    revealButton.setLookAndFeel (symbol);
}

void LocalDataManager::setScale (float s)
{
    scale = s;
    const auto font = FontManager::getRegularFont (14.0f * s, false);
    for (auto* text : { &localDataText, &exportText, &importText })
    {
        // setFont() alone affects only text inserted afterwards; the text already there needs
        // applyFontToAllText().
        text->setFont (font);
        text->applyFontToAllText (font);
    }
    // A new scale leaves the bounds as they are, so JUCE would not call this by itself. It reads
    // the scale stored above.
    resized();
    repaint();
}

// Offsets are sums of lengths truncated one by one, which can differ from scaling the total. At s
// = 1 importButton starts at 191 + 34 + 24 + 35 = 284; at s = 1.5 it starts at 287 + 51 + 36 + 53
// = 427, where len (284, 1.5) would give 426.
LocalDataManager::Layout LocalDataManager::layoutFor (int cw, float s)
{
    const int r = len (34, s), g = len (24, s), h = len (22, s);
    const int exportTextY = r + g + len (98, s);
    const int e = exportTextY + len (35, s);
    Layout l;
    // Both icon buttons are placed from the right edge: with cw = 400 and s = 1 this one covers
    // 344 to 370 and revealButton 372 to 398.
    l.deleteButton = { cw - len (56, s), 0, len (26, s), h };
    l.revealButton = { cw - len (28, s), 0, len (26, s), h };
    l.localDataLabel = { 0, 0, cw, h };
    l.localDataText = { 0, r, cw, len (85, s) };
    l.exportLabel = { 0, r + len (98, s), len (240, s), h };
    l.exportText = { 0, exportTextY, cw, len (30, s) };
    l.exportButton = { 0, e, cw - len (100, s), h };
    l.importLabel = { 0, e + r, cw, h };
    l.importText = { 0, e + r + g, cw, len (30, s) };
    l.importButton = { 0, e + r + g + len (35, s), cw, h };
    return l;
}

void LocalDataManager::resized()
{
    const auto l = layoutFor (getWidth(), scale);
    deleteButton.setBounds (l.deleteButton);
    revealButton.setBounds (l.revealButton);
    localDataLabel.setBounds (l.localDataLabel);
    localDataText.setBounds (l.localDataText);
    exportLabel.setBounds (l.exportLabel);
    exportText.setBounds (l.exportText);
    exportButton.setBounds (l.exportButton);
    importLabel.setBounds (l.importLabel);
    importText.setBounds (l.importText);
    importButton.setBounds (l.importButton);
}

void LocalDataManager::buttonClicked (juce::Button* b)
{
    if (b == &exportButton)
        exportLocalData();
    else if (b == &importButton)
        importLocalData();
    else if (b == &deleteButton)
        deleteLocalData();
    else if (b == &revealButton)
        revealLocalData();
}

void LocalDataManager::exportLocalData() { LocalData::runExport (environment, prompts()); }

void LocalDataManager::importLocalData() { LocalData::runImport (environment, prompts()); }

void LocalDataManager::deleteLocalData()
{
    auto p = prompts();
    // The closing message of a deletion stands on its own, not on the dialog.
    juce::Component::SafePointer<LocalDataManager> safe (this);
    // Only the report is replaced; the question before the deletion still comes from prompts() and
    // keeps its parent.
    p.tell = [safe] (const LocalData::Outcome& outcome) {
        if (safe != nullptr)
            safe->showOutcome (outcome, false);
    };
    LocalData::runDelete (environment, p);
}

void LocalDataManager::revealLocalData()
{
    // Needs no prompts, as the outcome is returned directly; success shows no box.
    const auto outcome = LocalData::revealLocalData (environment);
    if (! outcome.succeeded())
        showOutcome (outcome, true);
}

LocalData::Prompts LocalDataManager::prompts()
{
    juce::Component::SafePointer<LocalDataManager> safe (this);
    LocalData::Prompts p;
    p.chooseFile = [safe] (const LocalData::ChooserRequest& request, std::function<void (const juce::File&)> done) {
        // chooseFile is public and may have been emptied, and calling an empty std::function
        // throws. In that case the request is dropped and done is never called.
        if (safe != nullptr && safe->chooseFile)
            safe->chooseFile (request, [safe, done] (const juce::File& chosen) {
                if (safe != nullptr)
                    done (chosen);
            });
    };
    p.ask = [safe] (const LocalData::Question& q, std::function<void (bool)> answer) {
        if (safe == nullptr)
            return;
        // Chosen when the question is asked, not when prompts() ran, so a setMessageParent() in
        // between counts.
        auto* parent = safe->messageParent != nullptr ? safe->messageParent.getComponent() : safe.getComponent();
        // A late "yes" after the dialog closed no longer counts.
        DestructiveQuestion::show (q, parent, [safe, answer] (bool yes) {
            if (safe != nullptr)
                answer (yes);
        });
    };
    p.tell = [safe] (const LocalData::Outcome& outcome) {
        if (safe != nullptr)
            safe->showOutcome (outcome, true);
    };
    return p;
}

void LocalDataManager::showOutcome (const LocalData::Outcome& outcome, bool attached)
{
    // An outcome with neither title nor message ends silently; either one is enough for a box.
    if (outcome.title.isEmpty() && outcome.message.isEmpty())
        return;
    auto options = juce::MessageBoxOptions()
                       .withIconType (juce::MessageBoxIconType::NoIcon)
                       .withTitle (outcome.title)
                       .withMessage (outcome.message)
                       .withButton ("Ok");
    // The with... calls return a changed copy, so the result has to be assigned back.
    if (attached)
        options = options.withAssociatedComponent (messageParent != nullptr ? messageParent.getComponent() : this);
    EditorAlert::show (options);
}

void LocalDataManager::openChooser (const LocalData::ChooserRequest& request, std::function<void (const juce::File&)> done)
{
    using Browser = juce::FileBrowserComponent;
    const int flags = request.forSaving ? (Browser::saveMode | Browser::canSelectFiles | Browser::warnAboutOverwriting)
                                        : (Browser::openMode | Browser::canSelectFiles);
    // The chooser must outlive launchAsync(), hence the member. A second request replaces, and so
    // closes, one still open, whose done then never runs.
    chooser = std::make_unique<juce::FileChooser> (request.title, request.start, request.pattern, true);
    juce::Component::SafePointer<LocalDataManager> safe (this);
    chooser->launchAsync (flags, [safe, done] (const juce::FileChooser& fc) {
        if (safe != nullptr)
            done (fc.getResult());
    });
}
