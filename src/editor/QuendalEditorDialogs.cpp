/*
 * Creates, replaces and closes the editor's dialog, banner and help overlay, carries out the
 * commands they send back, and asks a server for the newest product version. The editor holds one
 * of each window by raw pointer and deletes the previous one when a new one is set. A window
 * answers in two ways: a change message asks to be closed, an action string names a command, and
 * dialog commands read the user's choices from the content still held in dialogContent. A server
 * reply is classified first; only a well-formed version is written to the configuration, and the
 * update state shown to the user is derived from there.
 */
#include "editor/QuendalEditor.h"

#include "editor/DynamicHelpOverlay.h"
#include "editor/NativeWindow.h"
#include "editor/PresetConfirmOverlays.h"
#include "editor/PresetNameOverlays.h"
#include "editor/SettingsOverlay.h"
#include "lookandfeel/FontManager.h"
#include "processor/ProductInfo.h"
#include "processor/QuendalProcessor.h"

#include <cmath>

#ifndef SORVANE_VERSION_CHECK_URL
 #define SORVANE_VERSION_CHECK_URL ""
#endif

// The product's web page, opened from the update banner. A build-time
// constant like the version endpoint; empty: the banner's click opens nothing.
#ifndef SORVANE_PRODUCT_PAGE_URL
 #define SORVANE_PRODUCT_PAGE_URL ""
#endif

//==============================================================================
// Version decisions

bool VersionCheck::isVersionText (const juce::String& text)
{
    // Four parts of five digits plus three dots make 23 characters, the longest text the loop
    // below can accept.
    if (text.isEmpty() || text.length() > 23)
        return false;

    // parts starts at 1 because a text without a dot is already one part; digits counts the
    // current part only. "1.12" ends with 2 parts and 2 digits.
    int parts = 1, digits = 0;
    for (auto c : text)
    {
        if (c == '.')
        {
            // A dot must close a part that has digits, so ".1" and "1..2" fail here, and a fourth
            // dot fails because it would open a fifth part.
            if (digits == 0 || ++parts > 4)
                return false;
            digits = 0;
        }
        else if (c >= '0' && c <= '9')
        {
            // Five digits cap a part at 99999, so compare() can turn it into an int without
            // overflow.
            if (++digits > 5)
                return false;
        }
        else
            return false;
    }
    // A trailing dot leaves digits at 0, which refuses "1.2.".
    return digits > 0;
}

VersionCheck::Reply VersionCheck::classifyReply (const juce::String& body, juce::String& version)
{
    // Cleared first, so the caller gets a non-empty version only together with Reply::version.
    version = {};
    // Tested on the untrimmed body and case-sensitively: "unknown", or a blank before the word,
    // ends as invalid instead.
    if (body.startsWith ("Unknown"))
        return Reply::unknownProduct;

    // A server may well end its text with a line break.
    const auto trimmed = body.trim();
    if (! isVersionText (trimmed))
        return Reply::invalid;
    version = trimmed;
    return Reply::version;
}

// Compares part by part as numbers, not as text, so "1.10" ranks above "1.9". The result is 1 when
// stored is newer and -1 when it is older.
int VersionCheck::compare (const juce::String& stored, const juce::String& builtIn)
{
    const auto s = juce::StringArray::fromTokens (stored, ".", "");
    const auto b = juce::StringArray::fromTokens (builtIn, ".", "");
    for (int i = 0; i < s.size(); ++i)
    {
        const int a = s[i].getIntValue();
        // A part the built-in version lacks counts as 0: stored "1.2.1" against "1.2" compares 1
        // with 0 and is newer, while "1.2.0" comes out equal.
        const int c = i < b.size() ? b[i].getIntValue() : 0;
        if (a > c)
            return 1;
        if (a < c)
            return -1;
    }
    return 0;
}

VersionCheck::UpdateInfo VersionCheck::evaluate (const juce::String& stored, const juce::String& builtIn)
{
    // The answer for a missing or malformed stored value: no update, and the built-in version as
    // the latest known.
    UpdateInfo info { false, builtIn };
    // Only a version text counts: a hand-edited or damaged value is no news.
    if (! isVersionText (stored))
        return info;

    const int order = compare (stored, builtIn);
    // Stored "1.4" against built-in "1.3" gives an available update named "1.4". On equal order
    // the built-in spelling stays, so "1.2.0" against "1.2" reports "1.2".
    if (order != 0)
    {
        info.available = order > 0;
        info.latestVersion = stored;
    }
    return info;
}

// Builds the request address, or returns an empty URL when the address is unusable; callers take
// the empty URL to mean that no check is possible.
juce::URL VersionCheck::endpointUrl (const juce::String& address, const juce::String& product, bool allowLoopbackHttp)
{
    const auto text = address.trim();
    if (text.isEmpty())
        return {};

    juce::URL url (text);
    if (! url.isWellFormed() || url.getDomain().isEmpty())
        return {};

    const auto scheme = url.getScheme();
    const bool https = scheme.equalsIgnoreCase ("https");
    const bool loopbackHttp = scheme.equalsIgnoreCase ("http") && url.getDomain() == "127.0.0.1";
    if (! (https || (allowLoopbackHttp && loopbackHttp)))
        return {};

    // The address may name the server alone; the endpoint's path then follows.
    const auto path = url.getSubPath();
    // Trailing slashes go before the path is appended, so an address with or without a final "/"
    // gives the same endpoint. An address with a path of its own is used as it is.
    if (path.isEmpty() || path == "/")
        url = juce::URL (text.trimCharactersAtEnd ("/") + endpointPath);

    return url.withParameter ("p", product);
}

//==============================================================================
// Where the check asks

namespace
{
juce::String& injectedVersionAddress()
{
    // Built on the first call and shared by all editors, so an injected address applies to each of
    // them until it is set to an empty text again.
    static juce::String address;
    return address;
}
} // namespace

juce::String QuendalEditor::getVersionCheckAddress()
{
    const auto& injected = injectedVersionAddress();
    return injected.isNotEmpty() ? injected : juce::String (SORVANE_VERSION_CHECK_URL);
}

void QuendalEditor::setVersionCheckAddressForTesting (const juce::String& address) { injectedVersionAddress() = address; }

bool QuendalEditor::hasVersionCheck()
{
    // Takes the same arguments as the request in checkProductUpdateExists(), so the two agree on
    // whether an address is usable.
    return ! VersionCheck::endpointUrl (getVersionCheckAddress(), ProductInfo::name,
                                        injectedVersionAddress().isNotEmpty())
                 .isEmpty();
}

juce::String QuendalEditor::getProductPageAddress() { return SORVANE_PRODUCT_PAGE_URL; }

//==============================================================================
// Dialogs

void QuendalEditor::deleteDialog()
{
    // The window deletes its content with itself.
    auto* d = dialog;
    // Both members are cleared before the delete, so anything called back during destruction sees
    // no dialog instead of a half-destroyed one.
    dialog = nullptr;
    dialogContent = nullptr;
    delete d;
}

void QuendalEditor::deleteBanner()
{
    if (banner == nullptr)
        return;
    // Takes over ownership, so the banner is destroyed at the end of this function, after it has
    // left the editor and let go of its look-and-feel.
    std::unique_ptr<InfoBanner> old (banner);
    banner = nullptr;
    removeChildComponent (old.get());
    old->setLookAndFeel (nullptr);
}

void QuendalEditor::deleteHelpOverlay()
{
    if (helpOverlay == nullptr)
        return;
    std::unique_ptr<DynamicHelpOverlay> old (helpOverlay);
    helpOverlay = nullptr;
    removeChildComponent (old.get());
    // Undoes the switch-off in addDynamicHelpOverlay(); removing the overlay by another route
    // would leave the tooltips disabled.
    tooltipWindow.setEnabled (true);
}

// Takes ownership of content, which is deleted along with its window. A null content just closes
// the current dialog.
void QuendalEditor::createDialog (WindowOverlay* content, bool resizable, juce::String windowState, bool modal)
{
    deleteDialog();
    if (content == nullptr)
        return;

    dialogContent = content;
    // Centred over the editor unless it restores a stored place.
    dialog = new QVLDialog (content->title, *content, scale * hostScale, resizable, windowState, modal, this);

    // The change message closes the dialog through changeListenerCallback(); the action strings
    // arrive in actionListenerCallback().
    content->addChangeListener (this);
    content->addActionListener (this);
    dialog->addListener (this);
}

void QuendalEditor::qvlDialogClosed (QVLDialog* d)
{
    if (d == nullptr)
        return;
    // The current dialog goes through deleteDialog() so that dialog and dialogContent are cleared
    // too. Another window has no member pointing to it and is deleted directly; either way d is
    // gone afterwards.
    if (d == dialog)
        deleteDialog();
    else
        delete d;
}

void QuendalEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // A close request closes what sent it and nothing else: a banner timing
    // out must not throw away a dialog the user is typing into.
    if (banner != nullptr && source == banner)
        deleteBanner();
    else if (helpOverlay != nullptr && source == helpOverlay)
    {
        deleteHelpOverlay();
        // Set without notification, as the button only has to show that the help is gone; a
        // notified change would come back as a click.
        helpButton.setToggleState (false, juce::dontSendNotification);
    }
    else if (dialog != nullptr && dialogContent != nullptr
             && source == static_cast<juce::ChangeBroadcaster*> (dialogContent))
        deleteDialog();
}

void QuendalEditor::actionListenerCallback (const juce::String& action)
{
    auto& manager = *paramManager;
    auto& set = manager.getParamManager();

    if (action.startsWith ("changeSettings_"))
    {
        handleSettingsAction (action);
    }
    else if (action == "addUserPresetOverlay_add")
    {
        auto* content = dynamic_cast<AddUserPresetOverlay*> (dialogContent);
        // An action can arrive after its dialog was closed or replaced, and the cast then gives
        // null. The second cast keeps an open overwrite dialog from creating a new preset through
        // this action.
        if (content == nullptr || dynamic_cast<OverwriteUserPresetOverlay*> (dialogContent) != nullptr)
            return;
        int slot = -1;
        {
            // The manager's lock comes first and file_guard second, as wherever the editor looks
            // for a free slot; taking them in the opposite order could deadlock. Both are released
            // before the save below.
            const juce::ScopedLock ml (manager.getLock());
            const juce::ScopedLock fl (DadoParamManager::file_guard);
            slot = set.getFreeUserPreset (manager.getConfigFileName());
        }
        // The slots may have filled up (in another instance, say) while the
        // dialog was open.
        if (slot == -1)
            showProblemBanner ("Preset not saved: all user preset slots are in use.");
        else if (manager.saveCurrentFactoryPresetAsUserFromUI (slot, content->enteredName))
            quendalProcessor.updateHostDisplay();
        else
            reportPresetFailure ("Preset not saved");
    }
    else if (action == "overwriteUserPresetOverlay_add")
    {
        auto* content = dynamic_cast<OverwriteUserPresetOverlay*> (dialogContent);
        if (content == nullptr)
            return;
        // The host may have switched to a factory preset while the dialog was
        // open: a factory preset is never overwritten or renamed.
        if (! isCurrentPresetUserPreset())
        {
            showProblemBanner ("Preset not saved: the current preset is no longer a user preset.");
            return;
        }
        // Only a changed name goes to the overload that takes one, and only then is the host's
        // display refreshed: saving under the same name changes nothing the host shows.
        const bool renamed = content->enteredName != manager.getCurrentPresetName();
        if (! (renamed ? manager.saveCurrentUserPresetFromUI (content->enteredName) : manager.saveCurrentUserPresetFromUI()))
            reportPresetFailure (renamed ? "Preset not renamed or saved" : "Preset not saved");
        else if (renamed)
            quendalProcessor.updateHostDisplay();
    }
    else if (action == "deleteUserPresetOverlay_delete")
    {
        auto* content = dynamic_cast<DeleteUserPresetOverlay*> (dialogContent);
        if (content == nullptr)
            return;
        // The preset the user confirmed, not whatever is current by now (the
        // host may have switched presets while the dialog was open).
        if (content->presetIndex >= 0 && content->presetIndex != set.getCurrentPreset())
            return;
        // Must be taken before the delete, since reportValuesToHost() finds the moved values by
        // comparing with it.
        const auto before = captureHostView();
        if (! manager.deleteCurrentUserPreset())
        {
            reportPresetFailure ("Preset not deleted");
            return;
        }
        reportValuesToHost (before);
        // Sent whether or not a value moved, because the preset itself has gone.
        quendalProcessor.updateHostDisplay();
    }
    else if (action == "revertDefaultPresetOverlay_revert")
    {
        const auto before = captureHostView();
        if (! manager.revertDefaultPresetFromUI())
        {
            reportPresetFailure ("Default preset not reverted");
            return;
        }
        reportValuesToHost (before);
    }
    else if (action == "overwriteDefaultPresetOverlay_overwrite")
    {
        if (! manager.saveCurrentPresetAsDefaultFromUI())
            reportPresetFailure ("Default preset not saved");
    }
    else if (action == "infoOverlay_checkForUpdate")
    {
        // Forced, so a check the user asks for does not wait until the next one is due.
        checkProductUpdateExists (true);
    }
    else if (action == "updateNotificationBanner_download")
    {
        const juce::URL page (getProductPageAddress());
        // Only an https address with a domain is opened; with anything else the click does
        // nothing.
        if (page.isWellFormed() && page.getScheme().equalsIgnoreCase ("https") && page.getDomain().isNotEmpty())
            page.launchInDefaultBrowser();
    }
}

void QuendalEditor::handleSettingsAction (const juce::String& action)
{
    // The new settings are read from the dialog's controls, as the action string carries none of
    // them. With another dialog open, or none, the action is dropped.
    auto* settings = dynamic_cast<SettingsOverlay*> (dialogContent);
    if (settings == nullptr)
        return;

    auto& global = quendalProcessor.m_global_params;
    // Takes the logical value, such as a mode number or 0/1, and converts it to the normalized one
    // the parameter expects. The branches using it call saveConfig() afterwards.
    const auto setGlobal = [&global] (int index, double value)
    {
        auto* p = global[index];
        p->setNormalizedValue (p->logicalToNormalized (value), true, 0xffff);
    };

    if (action == "changeSettings_sliderMode")
    {
        setGlobal (GlobalParamList::sliderMode, settings->getSelectedSliderMode());
        global.saveConfig();
    }
    else if (action == "changeSettings_mouseSensitivity")
    {
        setGlobal (GlobalParamList::mouseSensitivity, settings->getSelectedMouseSensitivity());
        global.saveConfig();
    }
    else if (action == "changeSettings_sliderIncrementMode")
    {
        // Stored as text, "0" with the mouse button on and "1" otherwise; openSettings() reads the
        // same entry back as an integer.
        paramManager->setConfigValue ("sliderIncrement", "mode", settings->mouseButton.getToggleState() ? "0" : "1");
        sliderModeDirty = true;
    }
    else if (action == "changeSettings_scale")
    {
        chooseScaleByUser (settings->getSelectedScale());
    }
    else if (action == "changeSettings_useHighestQualityRendering")
    {
        quendalProcessor.setAlwaysHighestQuality (settings->highestQualityButton.getToggleState());
    }
    else if (action == "changeSettings_checkForUpdate")
    {
        // One button drives both parameters, so they are set together and saved once.
        const double on = settings->autoCheckButton.getToggleState() ? 1.0 : 0.0;
        setGlobal (GlobalParamList::checkForUpdate, on);
        setGlobal (GlobalParamList::showUpdateNotifications, on);
        global.saveConfig();
    }
    else if (action == "changeSettings_framerate")
    {
        // A negative value is raised to 0 before the cast; -1 would otherwise turn into a huge
        // unsigned number.
        resetTimer (static_cast<unsigned> (std::max (0, static_cast<int> (settings->framerateSlider.getValue()))));
    }
}

//==============================================================================
// Banners and the hover help

void QuendalEditor::showBanner (juce::Colour colour, const juce::String& text, const juce::String& action,
                                bool closable, int timeoutMs)
{
    // Built before the old banner is deleted, because text and action are references and may
    // belong to that banner.
    auto fresh = std::make_unique<InfoBanner> (colour, text, action, closable, timeoutMs);
    fresh->setBounds (0, 0, getWidth(), toolbarHeight);

    deleteBanner();

    banner = fresh.release();
    banner->addChangeListener (this);
    banner->addActionListener (this);
    banner->setScale (scale);
    banner->resized();
    addAndMakeVisible (banner);
    // False leaves the keyboard focus where it is, so a banner does not interrupt typing.
    banner->toFront (false);
}

void QuendalEditor::showProblemBanner (const juce::String& text, int timeoutMs)
{
    showBanner (juce::Colour (problemBannerColour), text, {}, true, timeoutMs);
}

void QuendalEditor::showInfoBanner (const juce::String& text)
{
    showBanner (juce::Colour (infoBannerColour), text, {}, true, infoBannerTimeoutMs);
}

void QuendalEditor::reportPresetFailure (const juce::String& what)
{
    auto why = paramManager->getPresetFileProblem();
    // The caller's text and the reason form one sentence, for example "Preset not saved: the
    // configuration file could not be written."
    if (why.isEmpty())
        why = "the configuration file could not be written";
    showProblemBanner (what + ": " + why + ".");
}

// Takes ownership of overlay; a null one just removes the help shown now.
void QuendalEditor::addDynamicHelpOverlay (DynamicHelpOverlay* overlay)
{
    deleteHelpOverlay();
    if (overlay == nullptr)
        return;

    helpOverlay = overlay;
    overlay->addChangeListener (this);
    overlay->addActionListener (this);

    overlay->setScale (scale);
    overlay->helpScaleFactor = hostScale;
    // Reads overlay->scale, so it has to follow setScale(). The font size is then rounded to whole
    // units: a tipScale of 1.25 gives 18.75, and adding 0.5 before floor makes it 19.
    overlay->tip.tipScale = hostScale * overlay->scale;
    overlay->tip.bubbleText.applyFontToAllText (
        FontManager::getRegularFont (std::floor (15.0f * overlay->tip.tipScale + 0.5f), false));
    overlay->tip.repaint();

    overlay->setBounds (0, 0, getWidth(), getHeight());
    addAndMakeVisible (overlay);
    overlay->toFront (false);

    // Has to come after deleteHelpOverlay() above, which enables the tooltips again when it
    // removes an earlier overlay. hideTip() takes away a tip already on screen.
    tooltipWindow.setEnabled (false);
    tooltipWindow.hideTip();
}

void QuendalEditor::createHelpContent (DynamicHelpOverlay* overlay)
{
    if (overlay == nullptr)
        return;

    // Gives the smallest rectangle around the components, gaps included: x ranges 0 to 20 and 30
    // to 50 become 0 to 50. Components without a size are skipped, and if all are, the area stays
    // empty.
    const auto unite = [] (std::initializer_list<juce::Component*> components)
    {
        juce::Rectangle<int> area;
        for (auto* c : components)
        {
            const auto b = c->getBounds();
            if (b.isEmpty())
                continue;
            area = area.isEmpty() ? b : area.getUnion (b);
        }
        return area;
    };

    overlay->clearHelpAreas();
    overlay->addHelpArea (unite ({ &undoButton, &redoButton }), "undoRedo", 0, -1);
    overlay->addHelpArea (unite ({ &nextPresetButton, &prevPresetButton, &presetBox }), "presetManagement", 0, -1);
    overlay->addHelpArea (unite ({ &copyABButton, &stateAButton }), "abStates", 0, -1);
    overlay->addHelpArea (settingsButton.getBounds(), "settings", 0, -1);
    overlay->addHelpArea (helpButton.getBounds(), "help", 0, -1);
}

//==============================================================================
// The version check

void QuendalEditor::checkProductUpdateExists (bool force)
{
    // Reads as 0 when no time is stored. handleVersionReply() writes the time together with a
    // valid version, so a failed check does not postpone the next one.
    const auto last = configValue ("last_update_check", "time").getLargeIntValue();
    const auto now = juce::Time::currentTimeMillis();
    if (! force && ! VersionCheck::isDue (last, now))
        return;

    const auto url = VersionCheck::endpointUrl (getVersionCheckAddress(), ProductInfo::name,
                                                injectedVersionAddress().isNotEmpty());
    if (url.isEmpty())
        return;
    // The answer comes later, through asyncUrlResult() or asyncUrlFault().
    versionFetcher.retrieveFullText (url);
}

void QuendalEditor::refreshLocalProductUpdateInfo()
{
    // Works from the stored version alone, so it needs no request.
    const auto info = VersionCheck::evaluate (configValue ("last_update_check", "version"));
    latestVersion = info.latestVersion;
    updateAvailable = info.available;
}

void QuendalEditor::tellSettingsDialog (const juce::String& error)
{
    // Without an open settings dialog the cast gives null and the message is dropped. An empty
    // error stands for a successful check.
    if (auto* settings = dynamic_cast<SettingsOverlay*> (dialogContent))
        settings->refreshProductUpdateText (error);
}

void QuendalEditor::asyncUrlResult (AsyncUrl* source, const juce::String& body)
{
    if (source != &versionFetcher)
        return;
    handleVersionReply (body);
}

void QuendalEditor::handleVersionReply (const juce::String& body)
{
    juce::String version;
    switch (VersionCheck::classifyReply (body, version))
    {
        case VersionCheck::Reply::unknownProduct:
            // Withdraws a known update but leaves the stored version and time alone.
            updateAvailable = false;
            tellSettingsDialog ("no version is known for this product");
            return;

        case VersionCheck::Reply::invalid:
            // A proxy's page or a broken answer says nothing about versions:
            // keep what we know and report a failure, never "up to date".
            tellSettingsDialog ("the update server's reply was not a version");
            return;

        case VersionCheck::Reply::version:
            break;
    }

    auto& manager = *paramManager;
    // Has to precede the refresh below, which reads the version back from the configuration; the
    // dialog is told last, once the members are up to date.
    manager.setConfigValues ({ { "last_update_check", "version", version },
                               { "last_update_check", "time", juce::String (juce::Time::currentTimeMillis()) } });
    refreshLocalProductUpdateInfo();
    tellSettingsDialog ({});
}

void QuendalEditor::asyncUrlFault (AsyncUrl* source, const juce::String& statusText)
{
    if (source != &versionFetcher)
        return;
    // A failed request changes neither the stored version nor updateAvailable; it is only reported
    // in an open settings dialog.
    tellSettingsDialog ("http error status: " + statusText);
}
