/*
 * Shows the settings dialog: a navigation column picks one of eight sections, and showView() makes
 * that section the sole child of contentArea. The SettingsRules functions turn plain values into
 * texts, checked addresses and rectangles, and the dialog copies the results into its controls.
 * reset() loads current settings without notifications; a user's change goes out as an action
 * message that names the setting, and the getSelected methods then give the value. Links and the
 * two AAX flags are handled here directly. A search for updates starts in buttonClicked() and ends
 * in refreshProductUpdateText() or, without an answer, in timerCallback().
 */
#include "editor/SettingsOverlay.h"

#include "editor/EditorAlert.h"
#include "editor/QuendalEditor.h"
#include "lookandfeel/FontManager.h"
#include "params/DadoParamManager.h"
#include "params/ParamList.h"
#include "processor/ProductInfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

// The addresses behind the link buttons; the build sets them, empty means none.
#ifndef SORVANE_MANUAL_URL
 #define SORVANE_MANUAL_URL ""
#endif
#ifndef SORVANE_VIDEO_URL
 #define SORVANE_VIDEO_URL ""
#endif
#ifndef SORVANE_BUG_REPORT_URL
 #define SORVANE_BUG_REPORT_URL ""
#endif
#ifndef SORVANE_SUPPORT_EMAIL
 // A bare mail address, not a link: supportMail() checks it and puts the mailto scheme and the
 // subject around it.
 #define SORVANE_SUPPORT_EMAIL ""
#endif
#ifndef SORVANE_SOCIAL_URL
 #define SORVANE_SOCIAL_URL ""
#endif

namespace
{
using SettingsRules::len;

constexpr const char* betaNumber = "1";
// A neutral "share" symbol of the icon font for the social page: the dialog
// shows no network's own logo.
constexpr int shareGlyph = 0xf1e0;

// Makes a one-character string so that an icon can serve as button text. It draws as an icon only
// in a font that has a glyph at this code point.
juce::String glyph (int codePoint) { return juce::String::charToString (static_cast<juce::juce_wchar> (codePoint)); }

// One value shared by the dialogs of this process, made at first use. The constructor copies from
// it, so a change reaches dialogs opened afterwards and leaves an open one alone.
std::optional<SettingsRules::Links>& injectedLinks()
{
    static std::optional<SettingsRules::Links> links;
    return links;
}

// The test for emptiness is needed because containsOnly() is true for an empty string. Signs,
// blanks and decimal points fail as well, so "-5" is not a number here.
bool isDigits (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789");
}

juce::String credits()
{
    return juce::String (ProductInfo::name)
           + " is designed, programmed and tested by the Quendal team.\n"
             "Spectral analysis uses FFTW and Armadillo; the user interface is built with JUCE. "
             "Texts are set in Open Sans, symbols come from an icon font.\n"
             "Thanks to everyone who tried the early versions and told us what they heard.";
}

// Turns a text editor into a wrapped, read-only text without caret, border or indents. The user
// can still select and copy from it, which a label would not offer.
void setUpText (juce::TextEditor& t, const juce::String& text, bool scrollBars)
{
    t.setMultiLine (true, true);
    t.setReadOnly (true);
    t.setSelectAllWhenFocused (false);
    t.setBorder ({ 0, 0, 0, 0 });
    t.setCaretVisible (false);
    t.setIndents (0, 0);
    t.setScrollbarsShown (scrollBars);
    t.setText (text, false);
}

// The label does not own the look-and-feel, so lf has to outlive it.
void setUpHeading (juce::Label& l, const juce::String& text, juce::LookAndFeel& lf)
{
    l.setText (text, juce::dontSendNotification);
    l.setLookAndFeel (&lf);
    l.setBorderSize ({ 0, 0, 0, 0 });
}

// The maker's mark: a ring with a tail, the letter Q.
juce::Path makeLogo()
{
    // The circle has radius 40 and the line is 20 wide, so the stroked outline is a ring from
    // radius 30 to 50, spanning 0 to 100. The stroke is turned into an outline because the button
    // fills its shape. The tail starts inside the hole and reaches 104, just past the ring.
    juce::Path circle;
    circle.addEllipse (10.0f, 10.0f, 80.0f, 80.0f);
    juce::Path logo;
    juce::PathStrokeType (20.0f).createStrokedPath (logo, circle);
    juce::Path tail;
    tail.startNewSubPath (56.0f, 68.0f);
    tail.lineTo (70.0f, 54.0f);
    tail.lineTo (104.0f, 90.0f);
    tail.lineTo (90.0f, 104.0f);
    tail.closeSubPath();
    logo.addPath (tail);
    return logo;
}

// A mouse seen from above: two buttons with the wheel between them and the body.
juce::Path makeMouse()
{
    // Drawn in units of 60 by 100; paintButton() scales it. The buttons cover 0 to 26 and 34 to
    // 60, which leaves a gap of 8 where the wheel, 5 wide, sits centred on 30. The corner flags
    // round just the outer top corners of the buttons and the bottom corners of the body.
    juce::Path p;
    p.addRoundedRectangle (0.0f, 0.0f, 26.0f, 42.0f, 24.0f, 24.0f, true, false, false, false);
    p.addRoundedRectangle (34.0f, 0.0f, 26.0f, 42.0f, 24.0f, 24.0f, false, true, false, false);
    p.addRoundedRectangle (27.5f, 9.0f, 5.0f, 16.0f, 2.5f);
    p.addRoundedRectangle (0.0f, 45.0f, 60.0f, 55.0f, 28.0f, 28.0f, false, false, true, true);
    return p;
}
} // namespace

//==============================================================================
// Plain rules

juce::String SettingsRules::ageLine (std::int64_t elapsedMs)
{
    // The largest unit that comes to at least one whole wins, and days, hours and minutes are cut,
    // not rounded: 7,000,000 ms is 1.94 hours and reads "1 hour(s)". A negative age, as after the
    // clock was set back, passes no test and ends at "just a moment ago". A float is exact enough
    // for so rough a text.
    const float d = static_cast<float> (elapsedMs);
    const juce::String prefix ("Searched for updates ");
    if (const int days = static_cast<int> (d / 86400000.0f); days > 0)
        return prefix + juce::String (days) + " day(s) ago.";
    if (const int hours = static_cast<int> (d / 3600000.0f); hours > 0)
        return prefix + juce::String (hours) + " hour(s) ago.";
    if (const int minutes = static_cast<int> (d / 60000.0f); minutes > 0)
        return prefix + juce::String (minutes) + " minute(s) ago.";
    // Seconds are rounded, unlike the units above: 500 ms counts as 1 second, 400 ms as none, and
    // 59,600 ms reads "60 second(s)" because the minute test has already failed.
    if (const int seconds = static_cast<int> (d / 1000.0f + 0.5f); seconds >= 1)
        return prefix + juce::String (seconds) + " second(s) ago.";
    return "Searched for updates just a moment ago.";
}

// The order of the tests is the order of precedence: a build without checks, then a running
// search, then an error, then what is stored. The values after the text say whether the check
// button and the download button are enabled, and whether the caller should touch them at all.
SettingsRules::UpdateStatus SettingsRules::updateStatus (const UpdateFacts& f)
{
    if (! f.buildChecks)
        return { noCheckText, false, false, true };
    // This hides errors and stored results while a search runs, so whoever ends a search must
    // clear the flag before asking for the status.
    if (f.searching)
        return { searchingText, false, false, true };
    // Both buttons are enabled after a failure: the user can try again or go to the product page
    // without knowing whether a newer version exists.
    if (f.error.isNotEmpty())
        return { "Can't check update, " + f.error + "\n", true, true, true };
    if (f.storedVersion.isEmpty())
        return { {}, true, false, false };
    // A time that is no number was never written by a check.
    if (! isDigits (f.storedTime))
        return { "Haven't searched for updates yet", true, false, true };
    // The stored version itself decides, not the editor's flag, which the
    // update banner clears once it has been shown.
    if (VersionCheck::evaluate (f.storedVersion).available)
        return { "A product update is available!\nPlease download version " + f.storedVersion, true, true, true };
    // The stored time is in milliseconds since the epoch, which no longer fits 32 bits, hence
    // getLargeIntValue().
    return { "Product is up to date.\n" + ageLine (f.nowMs - f.storedTime.getLargeIntValue()), true, false, true };
}

juce::String SettingsRules::processingText (int latencySamples, double sampleRate)
{
    // One sample lasts 1000 / rate ms, so 512 samples at 48000 Hz give 10.667 ms. The guard avoids
    // dividing by a zero rate and shows 0.000 ms when there is no latency or no rate yet.
    const double ms = (latencySamples >= 1 && sampleRate > 0.0) ? 1000.0 / sampleRate * latencySamples : 0.0;
    return "Plugin Latency: " + juce::String (latencySamples) + " samples (" + juce::String (ms, 3) + " ms)\n\n"
           + "I/O Sample-Rate: " + juce::String (sampleRate) + " Hz";
}

juce::String SettingsRules::aboutText (juce::AudioProcessor::WrapperType wrapperType)
{
    // Each known name ends in a blank so that "64-bit" can follow directly. For a wrapper type
    // without a case, such as the standalone one, the name stays empty and the line reads "Format:
    // 64-bit".
    juce::String format;
    switch (wrapperType)
    {
        case juce::AudioProcessor::wrapperType_VST: format = "VST2 "; break;
        case juce::AudioProcessor::wrapperType_VST3: format = "VST3 "; break;
        case juce::AudioProcessor::wrapperType_AudioUnit: format = "AU "; break;
        case juce::AudioProcessor::wrapperType_AAX: format = "AAX "; break;
        default: break;
    }

    return "** Beta " + juce::String (betaNumber) + " **\n\n" + "Version: " + juce::String (ProductInfo::version)
           + "\n" + "Commit: " + ProductInfo::commit() + "\n" + "Format: " + format + "64-bit" + "\n\n" + credits() + "\n\n"
           + ProductInfo::licence + "\n";
}

// Compares without tolerance. The scales getSelectedScale() returns, 1, 1.25, 1.5 and 2, are exact
// in binary, so equality is reliable for them; a scale in between, such as 1.3, matches no choice.
int SettingsRules::scaleIndexFor (float scale)
{
    for (int i = 0; i < 4; ++i)
        if (scale == scaleChoices[i])
            return i;
    // With -1, reset() switches off all four scale buttons, and getSelectedScale() then answers
    // 1.0.
    return -1;
}

SettingsRules::Links SettingsRules::Links::fromBuild()
{
    // The values are taken over unchecked. webAddress() and supportMail() judge them at the point
    // of use.
    Links l;
    l.manual = SORVANE_MANUAL_URL;
    l.video = SORVANE_VIDEO_URL;
    l.bugReport = SORVANE_BUG_REPORT_URL;
    l.supportEmail = SORVANE_SUPPORT_EMAIL;
    // The one address that does not come from a macro above but from the editor.
    l.productPage = QuendalEditor::getProductPageAddress();
    l.social = SORVANE_SOCIAL_URL;
    return l;
}

// Returns an empty URL for whatever it refuses. applyLinks() hides a button on that result and
// openLink() opens nothing for it, so both must go through this function to agree.
juce::URL SettingsRules::webAddress (const juce::String& address)
{
    // The trimmed copy serves for comparison: an address with blanks around it is refused, not
    // repaired. Quotes, angle brackets, backslashes and inner white space are refused too.
    const auto text = address.trim();
    if (text.isEmpty() || text != address || text.containsAnyOf (" \t\r\n\"<>\\"))
        return {};
    juce::URL url (text);
    // The scheme must be https, in upper or lower case; plain http, file and mailto addresses fail
    // here.
    if (! url.isWellFormed() || ! url.getScheme().equalsIgnoreCase ("https") || url.getDomain().isEmpty())
        return {};
    return url;
}

juce::URL SettingsRules::supportMail (const juce::String& email, const juce::String& product)
{
    // An index of 0 means nothing stands before the '@' and -1 means there is none, so one
    // comparison rejects both. A second '@' makes the first and last index differ.
    const auto at = email.indexOfChar ('@');
    if (at <= 0 || at != email.lastIndexOfChar ('@'))
        return {};
    const auto local = email.substring (0, at);
    const auto domain = email.substring (at + 1);
    const juce::String letters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    // An empty domain passes containsOnly() but fails for lack of a dot. Neither set of letters
    // holds '?', '&' or a blank, so the first '?' in the finished link is the one that starts the
    // subject.
    if (! local.containsOnly (letters + "._%+-") || ! domain.containsOnly (letters + ".-") || ! domain.contains (".")
        || domain.startsWith (".") || domain.endsWith (".") || domain.contains (".."))
        return {};
    // The product name is escaped because a blank or an '&' in it would otherwise break or cut
    // short the subject.
    return juce::URL ("mailto:" + email + "?subject=Technical%20support%20for%20"
                      + juce::URL::addEscapeChars (product, true, true));
}

// Finds out by really creating a file, since permission bits alone do not reveal a read-only or
// full volume. The folder itself is created if it is missing and stays afterwards; the probe file
// does not.
juce::Result SettingsRules::probeWriteAccess (const juce::File& folder)
{
    if (! folder.isDirectory())
    {
        // Not a directory and yet present: an ordinary file has the folder's name. It is left
        // alone.
        if (folder.exists())
            return juce::Result::fail ("not a folder");
        if (! folder.createDirectory())
            return juce::Result::fail ("the folder cannot be created");
    }

    // A name no other file has: made exclusively, so an existing file is never
    // opened, and removed again only because this call made it.
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const auto probe = folder.getChildFile (".write-probe-" + juce::Uuid().toString() + ".tmp");
        // With O_CREAT, O_EXCL makes the call fail with EEXIST if the name is taken, even by a
        // symbolic link. O_CLOEXEC keeps the descriptor out of a program the host may start at
        // this moment, and 0600 limits the file to its owner.
        const int fd = ::open (probe.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                               0600);
        if (fd >= 0)
        {
            ::close (fd);
            ::unlink (probe.getFullPathName().toRawUTF8());
            // Creating the file was the whole test; whether closing or removing it succeeded does
            // not change the answer.
            return juce::Result::ok();
        }
        // Only a taken name is worth another round, which makes a new Uuid. Other errors, such as
        // EACCES or EROFS, would come back the same and are reported at once with the system's
        // text.
        if (errno != EEXIST)
            return juce::Result::fail (std::strerror (errno));
    }
    return juce::Result::fail ("no free file name");
}

SettingsRules::Navigation SettingsRules::navigation (float s, bool aax)
{
    // Rows are placed by adding the same scaled step, so their spacing is even at any scale. In
    // unscaled units the rows without AAX start at 15, 38 and 61, then entry 4 at 84 and entry 5
    // at 107, with its marker at 113; with AAX entry 5 moves to 130. The skipped entry keeps an
    // empty rectangle, so indices still match navButtons.
    Navigation n;
    int y = len (15, s);
    for (int k = 0; k < 8; ++k)
    {
        if (k == 3 && ! aax)
            continue;
        n.buttons[(size_t) k] = { len (15, s), y, len (100, s), len (22, s) };
        if (k == 5)
            n.marker = { len (66, s), y + len (6, s), len (10, s), len (10, s) };
        y += len (23, s);
    }
    return n;
}

juce::Rectangle<int> SettingsRules::contentArea (int width, int height, float s)
{
    // The margins in unscaled units: 120 on the left for the navigation column, whose buttons end
    // at 115; 135 - 120 = 15 on the right; 15 at the top and 20 - 15 = 5 at the bottom.
    return { len (120, s), len (15, s), width - len (135, s), height - len (20, s) };
}

//==============================================================================
MouseToggleButton::MouseToggleButton() : mouse (makeMouse())
{
    // A click flips the state before listeners are called, so buttonClicked() already reads the
    // new one.
    setClickingTogglesState (true);
    setRepaintsOnMouseActivity (true);
}

MouseToggleButton::~MouseToggleButton() = default;

// The two labels swap places with the toggle state, so they name what the mouse buttons do while
// the drawing between them stays the same.
juce::String MouseToggleButton::leftLabel() const { return getToggleState() ? "Continuous" : "Stepped"; }
juce::String MouseToggleButton::rightLabel() const { return getToggleState() ? "Stepped" : "Continuous"; }

void MouseToggleButton::paintButton (juce::Graphics& g, bool, bool)
{
    const int w = getWidth(), h = getHeight();
    g.setFont (FontManager::getRegularFont (static_cast<float> (h / 4), false));

    // The left label ends at 30 % of the width and the right one starts at 70 %, which keeps the
    // middle free for the mouse.
    const int leftEnd = static_cast<int> (0.3f * w);
    const int rightStart = static_cast<int> (0.7f * w);
    const auto drawLabels = [&] (juce::Colour c, int baseline)
    {
        g.setColour (c);
        g.drawSingleLineText (leftLabel(), leftEnd, baseline, juce::Justification::right);
        g.drawSingleLineText (rightLabel(), rightStart, baseline, juce::Justification::left);
    };
    // The same labels are drawn twice, white one pixel higher and then black over it, which leaves
    // a light edge. In the other order the white would cover the black.
    drawLabels (juce::Colour (0xffffffff), h / 3 - 1);
    drawLabels (juce::Colour (0xff000000), h / 3);

    // The mouse keeps its proportions and is centred in this area, so the height usually sets its
    // size: in a button of 200 by 56 it is 56 * 60 / 100 = 33.6 wide, well inside the gap between
    // the labels.
    const juce::Rectangle<float> area (static_cast<float> (juce::roundToInt (0.2f * w)), 0.0f,
                                       static_cast<float> (juce::roundToInt (0.6f * w)), static_cast<float> (h));
    g.setColour (juce::Colour (0xff202020));
    g.fillPath (mouse, mouse.getTransformToScaleToFit (area, true));
}

// The marker lies over the "Updates" button; it lets clicks through so that the button still gets
// them there.
MenuMarker::MenuMarker() { setInterceptsMouseClicks (false, false); }
MenuMarker::~MenuMarker() = default;

void MenuMarker::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff0084f2));
    g.fillEllipse (bounds);
    g.setColour (juce::Colours::white);
    g.setFont (FontManager::getIconFont (bounds.getHeight()));
    g.drawText (glyph (FontAwesomeIcons::exclamation), bounds, juce::Justification::centred, false);
}

//==============================================================================
const juce::String SettingsOverlay::navLabels[8] = { "Sliders",    "Graphics", "Processing", "AAX Config",
                                                     "Local Data", "Updates",  "Help",       "About" };
// Static, so a dialog opens at the section last shown by any dialog in this process, whichever
// editor it belonged to.
int SettingsOverlay::lastSelectedView = 0;

// Has to be called before the dialog is made, because the constructor copies the links. An empty
// optional brings back the addresses of the build.
void SettingsOverlay::setLinksForTesting (std::optional<SettingsRules::Links> l) { injectedLinks() = std::move (l); }

// The order in the body matters: controls are set up, put into their sections, hidden where they
// do not apply, and only then sized and shown. Manager and editor are not owned; the methods below
// test both for null. Without an editor buildChecks is false, as there would be nobody to run a
// check.
SettingsOverlay::SettingsOverlay (const juce::String& title, juce::AudioProcessor::WrapperType wrapper,
                                  DadoParamManager* manager, QuendalEditor* editorToUse)
    : WindowOverlay (title),
      editor (editorToUse),
      localData (manager),
      logoButton ("logo", juce::Colours::black, juce::Colours::black, juce::Colours::black),
      wrapperType (wrapper),
      paramManager (manager),
      links (injectedLinks().value_or (SettingsRules::Links::fromBuild())),
      buildChecks (editorToUse != nullptr && QuendalEditor::hasVersionCheck())
{
    const juce::String product (ProductInfo::name);

    // Sliders
    setUpHeading (sliderModeLabel, "Continuous Drag", buttonLookAndFeel);
    for (auto* b : { &linearButton, &velocityButton })
    {
        // A radio group works among children of the same parent, so both buttons have to stay in
        // one section. The same holds for the scale buttons.
        b->setRadioGroupId (1);
        b->setLookAndFeel (&dialogLookAndFeel);
    }
    linearButton.setTooltip ("Linear: Control movement proportional to mouse movement.");
    velocityButton.setTooltip ("Velocity: Control movement depends on mouse speed.");
    setUpHeading (sensitivityLabel, "Drag Sensitivity", buttonLookAndFeel);
    sensitivitySlider.setSliderStyle (juce::Slider::LinearBarVertical);
    sensitivitySlider.setRange (1.0, 200.0, 1.0);
    sensitivitySlider.setValue (100.0, juce::dontSendNotification);
    sensitivitySlider.setDoubleClickReturnValue (true, 100.0);
    sensitivitySlider.setTextValueSuffix ("%");
    sensitivitySlider.setColour (0x1000282, juce::Colour (0xff444444));
    sensitivitySlider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 50, 18);
    sensitivitySlider.setTooltip ("Linear mode mouse sensivity.");
    setUpHeading (mouseConfigLabel, "Mouse Configuration", buttonLookAndFeel);
    invertButton.setLookAndFeel (&checkboxLookAndFeel);
    invertButton.setClickingTogglesState (true);

    // Graphics
    setUpHeading (scaleLabel, "User Interface Scale", buttonLookAndFeel);
    for (auto& b : scaleButtons)
    {
        b.setRadioGroupId (22);
        b.setLookAndFeel (&dialogLookAndFeel);
    }
    setUpHeading (framerateLabel, "Framerate", buttonLookAndFeel);
    framerateSlider.setSliderStyle (juce::Slider::LinearBarVertical);
    framerateSlider.setRange (1.0, 100.0, 1.0);
    framerateSlider.setDoubleClickReturnValue (true, 25.0);
    framerateSlider.setTextValueSuffix (" FPS");
    framerateSlider.setColour (0x1000282, juce::Colour (0xff444444));
    // The editor runs at the highest rate; this dialog offers no other.
    framerateSlider.setValue (100.0, juce::dontSendNotification);
    framerateSlider.setEnabled (false);

    // Help
    setUpHeading (helpLabel, "Documentation and Support", buttonLookAndFeel);
    manualButton.setButtonText ("User manual");
    videoButton.setButtonText ("Official video tutorial");
    bugReportButton.setButtonText ("Report a bug");
    supportButton.setButtonText ("Support");
    videoButton.setEnabled (true);
    setUpText (noLinksText, "This build carries no documentation or support links.", false);

    // Updates
    setUpHeading (updatesLabel, "Product Updates", buttonLookAndFeel);
    setUpText (updateText, {}, false);
    checkUpdateButton.setButtonText ("Check for updates");
    downloadButton.setButtonText ("Download latest version");
    setUpHeading (autoLookupLabel, "Automatic Lookups", buttonLookAndFeel);

    // Local data: the section keeps its own controls; they get this dialog's look.
    localData.setLookAndFeels (&buttonLookAndFeel, &textEditorLookAndFeel, &checkboxLookAndFeel, &symbolLookAndFeel);
    localData.setMessageParent (this);

    // AAX Config
    setUpHeading (aaxLabel, "AAX Configuration", buttonLookAndFeel);
    setUpText (aaxText, "These settings are meant to troubleshoot AAX specific issues. Use only if advised to do so.",
               true);
    setUpText (aaxStepText, "Enable compatibility with automations created by early AAX versions of this plugin.",
               true);
    setUpText (aaxIdText, "Fix an AAX Plugin ID issue preventing Protools from identifying " + product + " on recall.",
               true);

    // Processing
    setUpHeading (processingLabel, "Processing", buttonLookAndFeel);
    setUpText (processingText, {}, true);

    // About
    productNameLabel.setText (product, juce::dontSendNotification);
    productNameLabel.setLookAndFeel (&bigLabelLookAndFeel);
    productNameLabel.setBorderSize ({ 0, 0, 0, 0 });
    logoButton.setShape (makeLogo(), false, true, false);
    setUpText (aboutText, {}, true);
    aboutText.setBorder (juce::BorderSize<int> (static_cast<int> (2.5f * scale)));
    websiteButton.setButtonText (glyph (FontAwesomeIcons::globe));
    websiteButton.setTooltip ("Quendal website");
    socialButton.setButtonText (glyph (shareGlyph));
    socialButton.setTooltip ("Quendal on social media");

    for (auto* t : { &aaxText, &aaxStepText, &aaxIdText, &processingText, &aboutText, &updateText, &noLinksText })
        t->setLookAndFeel (&textEditorLookAndFeel);
    for (auto* b : { &oldStepButton, &legacyIdButton, &highestQualityButton, &autoCheckButton })
        b->setLookAndFeel (&checkboxLookAndFeel);
    for (auto* b : { &manualButton, &videoButton, &bugReportButton, &supportButton, &checkUpdateButton, &downloadButton })
        b->setLookAndFeel (&checkboxLookAndFeel);
    for (auto* b : { &websiteButton, &socialButton })
        b->setLookAndFeel (&symbolLookAndFeel);

    // The dialog hears every button but the logo, and both sliders.
    for (juce::Button* b : std::initializer_list<juce::Button*> {
             &linearButton, &velocityButton, &mouseButton, &invertButton, &scaleButtons[0], &scaleButtons[1],
             &scaleButtons[2], &scaleButtons[3], &manualButton, &videoButton, &bugReportButton, &supportButton,
             &checkUpdateButton, &downloadButton, &autoCheckButton, &oldStepButton, &legacyIdButton,
             &highestQualityButton, &websiteButton, &socialButton })
        b->addListener (this);
    sensitivitySlider.addListener (this);
    framerateSlider.addListener (this);

    // The sections.
    const auto fill = [] (juce::Component& section, std::initializer_list<juce::Component*> children)
    {
        // Adds children without taking ownership: they are members of the dialog. It also makes
        // each one visible, so code that hides a control has to run after the sections are filled.
        for (auto* c : children)
            section.addAndMakeVisible (c);
    };
    fill (sections[0], { &mouseConfigLabel, &invertButton, &mouseButton, &sliderModeLabel, &linearButton,
                         &velocityButton, &sensitivityLabel, &sensitivitySlider });
    fill (sections[1], { &scaleLabel, &scaleButtons[0], &scaleButtons[1], &scaleButtons[2], &scaleButtons[3],
                         &framerateLabel, &framerateSlider });
    fill (sections[2], { &processingText, &processingLabel, &highestQualityButton });
    fill (sections[3], { &aaxLabel, &aaxText, &aaxStepText, &oldStepButton, &aaxIdText, &legacyIdButton });
    fill (sections[4], { &localData });
    fill (sections[5], { &updatesLabel, &updateText, &autoLookupLabel, &downloadButton, &checkUpdateButton,
                         &autoCheckButton });
    fill (sections[6], { &helpLabel, &manualButton, &videoButton, &bugReportButton, &supportButton, &noLinksText });
    fill (sections[7], { &productNameLabel, &logoButton, &websiteButton, &socialButton, &aboutText });

    // Must follow the filling of the sections, which would show the hidden link buttons again, and
    // come before setSize(), whose layout closes the gaps between the visible ones.
    applyLinks();
    if (! buildChecks)
    {
        // Nothing here would ever be answered.
        autoCheckButton.setEnabled (false);
        checkUpdateButton.setEnabled (false);
    }

    // The navigation column.
    for (int k = 0; k < 8; ++k)
    {
        auto& b = navButtons[k];
        b.setButtonText (navLabels[k]);
        b.setLookAndFeel (&buttonLookAndFeel);
        b.setRepaintsOnMouseActivity (true);
        b.addListener (this);
        addAndMakeVisible (b);
    }
    // Comes after the loop because addAndMakeVisible() has just shown this button as well.
    navButtons[3].setVisible (isAax());
    navButtons[0].setToggleState (true, juce::dontSendNotification);
    addAndMakeVisible (updateMarker);
    updateMarker.setVisible (false);
    refreshMenuMarkers();
    addAndMakeVisible (contentArea);

    updateInfoText();
    applyUpdateStatus ({});

    // Two ticks a second for timerCallback(), which ends a search that got no answer.
    startTimer (500);
    // Leads to resized(), so the sections must be complete by now. The products are cut to whole
    // pixels: 460 by 360 at scale 1, 575 by 450 at 1.25, 921 by 721 at 2.
    setSize (static_cast<int> (460.5f * scale), static_cast<int> (360.5f * scale));
    showView (lastSelectedView);

    // Last, because it may put up an alert tied to this component, which has to be fully built by
    // then.
    checkWriteAccess();
}

SettingsOverlay::~SettingsOverlay()
{
    // Stopped first so that no tick reaches members that are already gone; the timer base would
    // stop itself only after they were destroyed.
    stopTimer();
    // The controls die before the look-and-feels they use (declaration order);
    // the sections drop their children first so nothing repaints half-destroyed.
    contentArea.removeAllChildren();
}

//==============================================================================
void SettingsOverlay::paint (juce::Graphics& g) { WindowOverlay::paint (g); }

// The look-and-feels get the new scale before setSize(), so that the layout and drawing it sets
// off find the new value.
void SettingsOverlay::setScale (float s)
{
    WindowOverlay::setScale (s);
    dialogLookAndFeel.scale = s;
    bigLabelLookAndFeel.scale = s;
    checkboxLookAndFeel.scale = s;
    symbolLookAndFeel.scale = s;
    textEditorLookAndFeel.scale = s;
    setSize (static_cast<int> (460.5f * s), static_cast<int> (360.5f * s));
}

void SettingsOverlay::resized()
{
    WindowOverlay::resized();
    const float s = scale;

    sensitivitySlider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, len (50, s), len (18, s));

    const auto nav = SettingsRules::navigation (s, isAax());
    for (int k = 0; k < 8; ++k)
        navButtons[k].setBounds (nav.buttons[(size_t) k]);
    updateMarker.setBounds (nav.marker);

    // Set before the sections and layOutSections(), which both take their size from this
    // component. All eight sections get their bounds, shown or not, so showView() can swap them
    // without a new layout.
    contentArea.setBounds (SettingsRules::contentArea (getWidth(), getHeight(), s));
    for (auto& section : sections)
        section.setBounds (contentArea.getLocalBounds());

    layOutSections();

    const auto font = FontManager::getRegularFont (14.0f * s, false);
    for (auto* t : { &processingText, &aaxText, &aaxStepText, &aaxIdText, &updateText, &aboutText, &noLinksText })
    {
        t->setFont (font);
        // setFont() affects text added later; text already in the field needs this second call to
        // follow a change of scale.
        t->applyFontToAllText (font);
    }
    dialogLookAndFeel.scale = s;
    aboutText.setScrollBarThickness (static_cast<int> (8.5f * s));
}

void SettingsOverlay::layOutSections()
{
    const float s = scale;
    const int cw = contentArea.getWidth(), ch = contentArea.getHeight();
    // R is the step from a heading to its first control and from group to group, G the closer step
    // between lines of a group, M the room for a status text, h the height of a control. Each is
    // scaled to whole pixels before it is multiplied, so equal rows stay equally far apart.
    // Positions are relative to the section.
    const int R = len (34, s), G = len (24, s), M = len (45, s), h = len (22, s);

    // Sliders
    sliderModeLabel.setBounds (0, 0, cw, h);
    velocityButton.setBounds (0, R, len (110, s), h);
    linearButton.setBounds (velocityButton.getRight(), R, len (64, s), h);
    sensitivityLabel.setBounds (0, 2 * R, cw, h);
    sensitivitySlider.setBounds (0, 3 * R, len (60, s), len (18, s));
    mouseConfigLabel.setBounds (0, 4 * R, cw, h);
    invertButton.setBounds (0, 5 * R, cw, h);
    mouseButton.setBounds (0, 6 * R, cw / 2 + len (30, s), len (56, s));

    // Graphics
    scaleLabel.setBounds (0, 0, cw, h);
    for (int i = 0; i < 4; ++i)
        scaleButtons[i].setBounds (0, R + i * len (28, s), cw, h);
    // In unscaled units the last scale button starts at 34 + 84 = 118 and ends at 140. F is 68 +
    // 10 + 84 = 162, which leaves 22 free before the next heading.
    const int F = 2 * R + len (10, s) + 3 * len (28, s);
    framerateLabel.setBounds (0, F, cw, h);
    framerateSlider.setBounds (0, F + R, len (60, s), h);

    // Processing
    processingLabel.setBounds (0, 0, cw, h);
    processingText.setBounds (0, R, cw, len (45, s));
    highestQualityButton.setBounds (0, R + len (55, s), cw, h);

    // AAX Config, only where it can be reached.
    if (isAax())
    {
        aaxLabel.setBounds (0, 0, cw, h);
        aaxText.setBounds (0, R, cw, len (35, s));
        aaxStepText.setBounds (0, 2 * R + G, cw, len (35, s));
        oldStepButton.setBounds (0, 3 * R + G, cw, h);
        aaxIdText.setBounds (0, 4 * R + G, cw, len (35, s));
        legacyIdButton.setBounds (0, 5 * R + G, cw, h);
    }

    // Help: the visible link buttons close up, so no gap stands for a missing link.
    helpLabel.setBounds (0, 0, cw, h);
    {
        // The slots lie at 34, 58, 92 and 116 unscaled. If the video link is missing, "Report a
        // bug" takes 58 instead of 92. isVisible() gives the button's own flag, not whether it is
        // on screen, so this also works while the Help section is not shown.
        const int ys[] = { R, R + G, 2 * R + G, 2 * R + 2 * G };
        int slot = 0;
        for (auto* b : { &manualButton, &videoButton, &bugReportButton, &supportButton })
            if (b->isVisible())
                b->setBounds (0, ys[slot++], cw, h);
        // Shares its place with the first link button; applyLinks() shows this text only when all
        // four buttons are hidden.
        noLinksText.setBounds (0, R, cw, len (35, s));
    }

    // Updates
    updatesLabel.setBounds (0, 0, cw, h);
    updateText.setBounds (0, R, cw, len (35, s));
    // The status text above can have two lines and covers 34 to 69 unscaled, so the button starts
    // at 34 + 45 = 79.
    checkUpdateButton.setBounds (0, R + M, cw, h);
    downloadButton.setBounds (0, R + G + M, cw, h);
    autoLookupLabel.setBounds (0, 2 * R + G + M, cw, h);
    autoCheckButton.setBounds (0, 2 * R + 2 * G + M, cw, h);

    // Local data: the section lays itself out at the dialog's scale.
    localData.setBounds (0, 0, cw, ch);
    // Left out when the section already has this scale, as on an ordinary resize.
    if (localData.getScale() != s)
        localData.setScale (s);

    // About
    logoButton.setBounds (0, 0, len (26, s), len (25, s));
    productNameLabel.setBounds (len (32, s), len (1, s), cw - len (84, s), h);
    websiteButton.setBounds (cw - len (56, s), 0, len (26, s), h);
    socialButton.setBounds (cw - len (28, s), 0, len (26, s), h);
    const int A = G + len (10, s);
    aboutText.setBounds (0, A, cw, ch - A + 5);
}

//==============================================================================
void SettingsOverlay::showView (int index)
{
    // An index out of range leaves the current section as it is. The test comes before the index
    // is used on the arrays below.
    if (index < 0 || index > 7)
        return;
    // The AAX entry exists only in an AAX host.
    if (index == 3 && ! isAax())
        index = 0;

    // Without notification: otherwise setting the state could call buttonClicked() and from there
    // this method again.
    for (int k = 0; k < 8; ++k)
        navButtons[k].setToggleState (k == index, juce::dontSendNotification);
    // This detaches the old section but does not delete it, since the sections are members and
    // keep their own children and bounds.
    contentArea.removeAllChildren();
    contentArea.addAndMakeVisible (sections[index]);
    shownView = index;
    // Stored after the AAX fallback, so a dialog outside AAX asked for view 3 leaves 0 here.
    lastSelectedView = index;
}

void SettingsOverlay::buttonClicked (juce::Button* b)
{
    WindowOverlay::buttonClicked (b);

    for (int k = 0; k < 8; ++k)
        if (b == &navButtons[k])
        {
            showView (k);
            return;
        }

    if (b == &linearButton || b == &velocityButton)
    {
        sendActionMessage ("changeSettings_sliderMode");
        repaint();
    }
    else if (b == &mouseButton || b == &invertButton)
    {
        auto& other = (b == &mouseButton) ? static_cast<juce::Button&> (invertButton)
                                          : static_cast<juce::Button&> (mouseButton);
        // The two controls show one setting with opposite states. They are paired by hand, not as
        // a radio group, so that a second click on the same control flips both back; a radio
        // button would stay on. No notification, so one click sends one message.
        other.setToggleState (! b->getToggleState(), juce::dontSendNotification);
        sendActionMessage ("changeSettings_sliderIncrementMode");
        repaint();
    }
    else if (b == &scaleButtons[0] || b == &scaleButtons[1] || b == &scaleButtons[2] || b == &scaleButtons[3])
    {
        sendActionMessage ("changeSettings_scale");
    }
    else if (b == &highestQualityButton)
    {
        sendActionMessage ("changeSettings_useHighestQualityRendering");
    }
    else if (b == &autoCheckButton)
    {
        sendActionMessage ("changeSettings_checkForUpdate");
        repaint();
    }
    else if (b == &checkUpdateButton)
    {
        // A second request during a search would gain nothing, and in a build without checks no
        // answer would come to end the search.
        if (! buildChecks || searching)
            return;
        // Until the answer arrives nothing older may pass for it.
        searching = true;
        idleSearchTicks = 0;
        // Needs searching to be true already: it then shows the searching text and disables both
        // buttons. The request goes out after this, so that an answer, however quick, is not
        // overwritten by the searching text.
        applyUpdateStatus ({});
        sendActionMessage ("infoOverlay_checkForUpdate");
    }
    else if (b == &manualButton)
        openLink (SettingsRules::webAddress (links.manual));
    else if (b == &videoButton)
        openLink (SettingsRules::webAddress (links.video));
    else if (b == &bugReportButton)
        openLink (SettingsRules::webAddress (links.bugReport));
    else if (b == &supportButton)
        openLink (SettingsRules::supportMail (links.supportEmail, ProductInfo::name));
    else if (b == &downloadButton || b == &websiteButton)
        openLink (SettingsRules::webAddress (links.productPage));
    else if (b == &socialButton)
        openLink (SettingsRules::webAddress (links.social));
    else if (b == &oldStepButton)
        setAaxFlag (oldStepButton, "AAX_stepped_force_old_behavior", "Old step mode is now %s. Please reload the affected session.");
    else if (b == &legacyIdButton)
        setAaxFlag (legacyIdButton, "AAX_useLegacyPluginID",
                    "Legacy Plugin ID support is now %s. Please restart Pro Tools and reload the affected session.");
}

void SettingsOverlay::sliderValueChanged (juce::Slider* s)
{
    if (s == &sensitivitySlider)
        sendActionMessage ("changeSettings_mouseSensitivity");
}

void SettingsOverlay::openLink (const juce::URL& u)
{
    // An empty URL is how webAddress() and supportMail() refuse an address; openUrl may also be
    // unset.
    if (! u.isEmpty() && openUrl != nullptr)
        openUrl (u);
}

void SettingsOverlay::setAaxFlag (juce::ToggleButton& button, const juce::String& key, const juce::String& message)
{
    // The click has already flipped the button, so this is the new state. It is stored as "1" or
    // "0", and reset() treats anything but "1" as off, a missing entry included. The message asks
    // for a reload because the section is named for what is read on load.
    const bool on = button.getToggleState();
    if (paramManager != nullptr)
        paramManager->setConfigValue ("on_load", key, on ? "1" : "0");
    // Only the flag is stored: files of the host are none of our business.
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::NoIcon)
                             .withTitle ("Flag updated")
                             .withMessage (message.replace ("%s", on ? "active" : "inactive"))
                             .withButton ("Ok")
                             .withAssociatedComponent (this);
    EditorAlert::show (options);
}

void SettingsOverlay::applyLinks()
{
    using namespace SettingsRules;
    // Tests the links with the same functions buttonClicked() uses, so a visible button is one
    // whose address was accepted. It changes visibility only; positions follow in
    // layOutSections().
    manualButton.setVisible (! webAddress (links.manual).isEmpty());
    videoButton.setVisible (! webAddress (links.video).isEmpty());
    bugReportButton.setVisible (! webAddress (links.bugReport).isEmpty());
    supportButton.setVisible (! supportMail (links.supportEmail, ProductInfo::name).isEmpty());
    noLinksText.setVisible (! (manualButton.isVisible() || videoButton.isVisible() || bugReportButton.isVisible()
                               || supportButton.isVisible()));

    const bool page = ! webAddress (links.productPage).isEmpty();
    downloadButton.setVisible (page);
    websiteButton.setVisible (page);
    socialButton.setVisible (! webAddress (links.social).isEmpty());
}

void SettingsOverlay::checkWriteAccess()
{
    const juce::File folder (ParamList::getConfigFileFullPath ({}));
    if (SettingsRules::probeWriteAccess (folder).wasOk())
        return;

    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::WarningIcon)
                             .withTitle (ProductInfo::name)
                             .withMessage ("Can't get write access to config directory: " + folder.getFullPathName()
                                           + "\n" + "Please verify the access rights for your computer user.")
                             .withButton ("OK")
                             .withAssociatedComponent (this);
    EditorAlert::show (options);
    // If the folder could not be created there is nothing to open, so the user gets the message
    // alone.
    if (folder.isDirectory() && localData.environment.openFolder)
        localData.environment.openFolder (folder);
}

//==============================================================================
void SettingsOverlay::reset (int sliderMode, int mouseSensitivity, int incrementMode, bool checkForUpdate, bool,
                             float newScale, int latency, double rate, bool highestQuality)
{
    // 0 is velocity and 1 is linear, as in getSelectedSliderMode(); another value leaves both
    // buttons as they are. Everything in this method is set without notification, or loading the
    // settings would send them out again as the user's changes.
    if (sliderMode == 0 || sliderMode == 1)
    {
        velocityButton.setToggleState (sliderMode == 0, juce::dontSendNotification);
        linearButton.setToggleState (sliderMode == 1, juce::dontSendNotification);
    }

    const int chosen = SettingsRules::scaleIndexFor (newScale);
    for (int i = 0; i < 4; ++i)
        scaleButtons[i].setToggleState (i == chosen, juce::dontSendNotification);

    mouseButton.setToggleState (incrementMode == 0, juce::dontSendNotification);
    invertButton.setToggleState (incrementMode != 0, juce::dontSendNotification);
    sensitivitySlider.setValue (mouseSensitivity, juce::dontSendNotification);
    autoCheckButton.setToggleState (checkForUpdate, juce::dontSendNotification);
    highestQualityButton.setToggleState (highestQuality, juce::dontSendNotification);
    latencySamples = latency;
    sampleRate = rate;

    oldStepButton.setToggleState (configValue ("on_load", "AAX_stepped_force_old_behavior") == "1",
                                  juce::dontSendNotification);
    legacyIdButton.setToggleState (configValue ("on_load", "AAX_useLegacyPluginID") == "1", juce::dontSendNotification);

    updateInfoText();
    // A search under way keeps its text, because applyUpdateStatus() takes the searching flag from
    // the dialog. An earlier error is not passed on, so the stored result replaces it.
    applyUpdateStatus ({});
    refreshMenuMarkers();
}

void SettingsOverlay::reset (int sliderMode, int mouseSensitivity, bool checkForUpdate, bool showNotifications,
                             float newScale, int latency, double rate, bool highestQuality)
{
    // Callers without an increment mode get 0, which switches mouseButton on and invertButton off.
    reset (sliderMode, mouseSensitivity, 0, checkForUpdate, showNotifications, newScale, latency, rate, highestQuality);
}

juce::String SettingsOverlay::configValue (const juce::String& section, const juce::String& key) const
{
    // Without a manager the result stays empty, which reset() reads as a flag that is off and
    // updateStatus() as no stored version.
    juce::String value;
    if (paramManager != nullptr)
        paramManager->getConfigValue (section, key, {}, value);
    return value;
}

void SettingsOverlay::refreshProductUpdateText (const juce::String& error)
{
    lastUpdateError = error;
    ++updateReports;
    // Cleared before the status is worked out, since a running search would hide both the error
    // and the result. An empty error means the check succeeded, and the stored version then
    // decides the text.
    searching = false;

    SettingsRules::UpdateFacts facts;
    facts.error = error;
    applyUpdateStatus (facts);
    // The editor has taken in the answer already (a failure changes nothing
    // there): the marker follows its flag as it is now.
    if (editor != nullptr)
        updateMarker.setVisible (buildChecks && editor->updateAvailable);
}

void SettingsOverlay::applyUpdateStatus (const SettingsRules::UpdateFacts& given)
{
    // Of the caller's facts only the error survives; the other fields are filled in fresh here.
    // That is why callers with no error to report can pass an empty set.
    auto facts = given;
    facts.buildChecks = buildChecks;
    facts.searching = searching;
    facts.storedVersion = configValue ("last_update_check", "version");
    facts.storedTime = configValue ("last_update_check", "time");
    facts.nowMs = juce::Time::currentTimeMillis();

    const auto status = SettingsRules::updateStatus (facts);
    updateText.setText (status.text, false);
    if (status.changesButtons)
    {
        checkUpdateButton.setEnabled (status.checkEnabled);
        downloadButton.setEnabled (status.downloadEnabled);
    }
}

void SettingsOverlay::updateInfoText()
{
    aboutText.setText (SettingsRules::aboutText (wrapperType), false);
    processingText.setText (SettingsRules::processingText (latencySamples, sampleRate), false);
    // setText keeps the font of the empty field; the text takes the current one.
    const auto font = FontManager::getRegularFont (14.0f * scale, false);
    for (auto* t : { &processingText, &aboutText })
        t->applyFontToAllText (font);
}

void SettingsOverlay::refreshMenuMarkers()
{
    if (editor == nullptr)
    {
        updateMarker.setVisible (false);
        return;
    }
    // updateAvailable is read only after this call, unlike in refreshProductUpdateText(), which
    // takes the flag as it stands.
    editor->refreshLocalProductUpdateInfo();
    updateMarker.setVisible (buildChecks && editor->updateAvailable);
}

void SettingsOverlay::timerCallback()
{
    // A check whose request was never started (the fetcher was just finishing
    // an earlier one and dropped it) would leave "Searching..." for good. Once
    // no request has run for two ticks in a row, the search is over: what is
    // stored is then the newest answer there is.
    if (! searching || editor == nullptr)
    {
        idleSearchTicks = 0;
        return;
    }
    if (editor->versionFetcher.isThreadRunning())
    {
        // A running request starts the count again, so the idle ticks have to be consecutive.
        idleSearchTicks = 0;
        return;
    }
    // At 500 ms a tick, a request that never starts is given up after half a second to one second:
    // the first idle tick counts 1, the second 2. Waiting for the second leaves time for a request
    // just sent to start, or for an answer just fetched to arrive.
    if (++idleSearchTicks >= 2)
    {
        // Cleared first, or applyUpdateStatus() would show the searching text again. A late answer
        // is still taken, as refreshProductUpdateText() does not ask whether a search is on.
        searching = false;
        idleSearchTicks = 0;
        applyUpdateStatus ({});
    }
}

// Success and failure are treated alike: the arguments are not read, and the marker is set again
// from the editor's state.
void SettingsOverlay::asyncUrlResult (AsyncUrl*, const juce::String&) { refreshMenuMarkers(); }
void SettingsOverlay::asyncUrlFault (AsyncUrl*, const juce::String&) { refreshMenuMarkers(); }

//==============================================================================
int SettingsOverlay::getSelectedSliderMode() const { return linearButton.getToggleState() ? 1 : 0; }

int SettingsOverlay::getSelectedSliderIncrementMode() const { return mouseButton.getToggleState() ? 1 : 0; }

float SettingsOverlay::getSelectedScale() const
{
    // The order of the values must match SettingsRules::scaleChoices, because reset() ticks the
    // buttons by index. The first button needs no test: it and the case of no button ticked both
    // give 1.0.
    if (scaleButtons[1].getToggleState())
        return 1.25f;
    if (scaleButtons[2].getToggleState())
        return 1.5f;
    if (scaleButtons[3].getToggleState())
        return 2.0f;
    return 1.0f;
}

// The slider moves in whole steps from 1 to 200, so the cast cuts nothing off.
int SettingsOverlay::getSelectedMouseSensitivity() const { return static_cast<int> (sensitivitySlider.getValue()); }
