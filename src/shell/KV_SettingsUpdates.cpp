/*
 * Shows the result of the last update check, starts a new one on request and stores the choice of
 * daily checks. A click sets waiting and asks the editor to start the request; the editor's
 * fetcher then reports to asyncUrlResult or asyncUrlFault, while a timer catches a request that
 * ends in silence. The endings of a wait pass through finishWaiting, which makes the check button
 * usable again. The status after a success is read back from the stored config, so the editor must
 * have handled the reply before this body does.
 */
#include "shell/KV_SettingsUpdates.h"

#include "editor/QuendalEditor.h"
#include "params/ParamList.h"
#include "processor/ProductInfo.h"
#include "processor/QuendalProcessor.h"
#include "shell/KV_SettingsText.h"

#include <algorithm>

using namespace KV_SettingsParts;

KV_UpdatesSectionBody::KV_UpdatesSectionBody (KV_SettingsLF* lf, QuendalEditor* e, QuendalAudioProcessor* p)
    : editor (e), processor (p), lookAndFeel (lf)
{
    heading.setText ("Product Updates", juce::dontSendNotification);
    autoHeading.setText ("Automatic Lookups", juce::dontSendNotification);
    for (auto* l : { &heading, &autoHeading })
        l->setBorderSize ({ 0, 0, 0, 0 });
    setUpStaticText (status);
    downloadButton.setEnabled (false);

    for (juce::Component* c : std::initializer_list<juce::Component*> { &heading, &status, &checkButton, &autoHeading,
                                                                        &dailyToggle })
    {
        c->setLookAndFeel (lookAndFeel);
        addAndMakeVisible (c);
    }
    downloadButton.setLookAndFeel (lookAndFeel);
    // Added without being shown: visibility depends on the product page address and is decided
    // once, here. Whether the button is enabled is a separate matter that follows the update
    // status.
    addChildComponent (downloadButton);
    downloadButton.setVisible (KV_SettingsLinks::isUsable (KV_SettingsLinks::website()));

    if (processor != nullptr)
        dailyToggle.setToggleState (processor->m_global_params[GlobalParamList::checkForUpdate]->getValueBool(),
                                    juce::dontSendNotification);

    checkButton.onClick = [this] { checkClicked(); };
    downloadButton.onClick = [this] { downloadClicked(); };
    dailyToggle.onClick = [this] { dailyToggled(); };

    // The destructor reaches the fetcher through the same pointer to leave its listeners, so the
    // editor has to outlive this body.
    if (editor != nullptr)
        editor->versionFetcher.addListener (this);

    refreshUpdateText();
}

KV_UpdatesSectionBody::~KV_UpdatesSectionBody()
{
    stopTimer();
    // The fetcher calls its listeners with the message thread held, so no
    // answer can be on its way into this body while it leaves.
    if (editor != nullptr)
        editor->versionFetcher.removeListener (this);
    detachLookAndFeels (*this);
}

void KV_UpdatesSectionBody::setStatusText (const juce::String& text)
{
    status.setText (text, false);
    const float s = lookAndFeel != nullptr ? lookAndFeel->scale : 1.0f;
    // Applied after the text is set, because it restyles the characters already in the editor. At
    // scale 1.5 the size is 19.5.
    status.applyFontToAllText (KV_Fonts::getRegular (13.0f * s));
}

void KV_UpdatesSectionBody::refreshUpdateText()
{
    if (editor == nullptr || processor == nullptr)
        return;
    // This state is final for the body: checkClicked comes back here before it would start a
    // request.
    if (! QuendalEditor::hasVersionCheck())
    {
        // Nothing to ask: the build has no version endpoint.
        setStatusText (KV_SettingsText::noUpdateCheck);
        checkButton.setEnabled (false);
        downloadButton.setEnabled (false);
        dailyToggle.setEnabled (false);
        return;
    }
    juce::String version, time;
    auto& manager = processor->m_dado_param_manager;
    manager.getConfigValue ("last_update_check", "version", {}, version);
    manager.getConfigValue ("last_update_check", "time", {}, time);
    // The editor supplies whether an update exists, the config the version and time. With version
    // 1.2.0 stored an hour ago and no update flagged, the status says up to date, searched 1
    // hour(s) ago.
    const auto result = KV_SettingsText::storedUpdateStatus (version, time, editor->updateAvailable,
                                                             juce::Time::currentTimeMillis());
    setStatusText (result.text);
    downloadButton.setEnabled (result.downloadEnabled);
}

void KV_UpdatesSectionBody::checkClicked()
{
    if (editor == nullptr)
        return;
    if (! QuendalEditor::hasVersionCheck())
    {
        refreshUpdateText();
        return;
    }
    // Set before the request starts, so that a failure arriving early is still recognised as the
    // answer to this click. The disabled check button prevents a second click in the meantime.
    waiting = true;
    setStatusText (KV_SettingsText::searching);
    downloadButton.setEnabled (false);
    checkButton.setEnabled (false);
    editor->checkProductUpdateExists (true);
    startTimer (watchIntervalMs);
}

void KV_UpdatesSectionBody::timerCallback()
{
    // Reached without a wait if the answer came before checkClicked started the timer; this tick
    // then ends it.
    if (editor == nullptr || ! waiting)
    {
        stopTimer();
        return;
    }
    // A request that ended tells its listeners before its thread ends, so a
    // fetcher that is no longer running without having answered never will.
    if (! editor->versionFetcher.isThreadRunning())
        showFailure ("no request could be made");
}

void KV_UpdatesSectionBody::finishWaiting()
{
    // Once this is false, later faults and refused replies no longer change the status text.
    waiting = false;
    stopTimer();
    checkButton.setEnabled (true);
}

// Ends the wait first, then shows the reason along with the age of the last successful search, if
// one is stored. The stored result itself is not altered, so a later refreshUpdateText brings it
// back.
void KV_UpdatesSectionBody::showFailure (const juce::String& reason)
{
    finishWaiting();
    juce::String time;
    if (processor != nullptr)
        processor->m_dado_param_manager.getConfigValue ("last_update_check", "time", {}, time);
    setStatusText (KV_SettingsText::failedUpdateStatus (reason, time, juce::Time::currentTimeMillis()));
    downloadButton.setEnabled (false);
}

void KV_UpdatesSectionBody::asyncUrlResult (AsyncUrl* source, const juce::String& body)
{
    if (editor == nullptr || source != &editor->versionFetcher)
        return;
    // The editor heard the answer first (it joined the fetcher first) and has
    // stored what it means.
    juce::String version;
    switch (VersionCheck::classifyReply (body, version))
    {
        // Accepted even when this body is not waiting, so a check started elsewhere on the same
        // fetcher updates the text too. The two failures below are shown only during a wait, so
        // such a check cannot replace the stored status with an error nobody asked for here.
        case VersionCheck::Reply::version:
            finishWaiting();
            refreshUpdateText();
            return;
        case VersionCheck::Reply::unknownProduct:
            if (waiting)
                showFailure ("the update server knows no version of " + juce::String (ProductInfo::name));
            return;
        case VersionCheck::Reply::invalid:
            if (waiting)
                showFailure ("the update server's reply was not a version number");
            return;
    }
}

void KV_UpdatesSectionBody::asyncUrlFault (AsyncUrl* source, const juce::String& statusText)
{
    if (editor == nullptr || source != &editor->versionFetcher || ! waiting)
        return;
    // Reads the number at the start of the text: "404 Not Found" gives 404, while text that begins
    // with no number gives 0 and counts as an unreachable server.
    const int code = statusText.getIntValue();
    showFailure (code > 0 ? "the update server answered with HTTP status " + juce::String (code)
                          : juce::String ("the update server could not be reached"));
}

// Needs no test of its own, since open refuses an unusable address.
void KV_UpdatesSectionBody::downloadClicked() { KV_SettingsLinks::open (KV_SettingsLinks::website()); }

void KV_UpdatesSectionBody::dailyToggled()
{
    if (processor == nullptr)
        return;
    auto& global = processor->m_global_params;
    // The parameter takes a number, so the choice is stored as 1 or 0 and read back with
    // getValueBool in the constructor.
    setGlobal (global, GlobalParamList::checkForUpdate, dailyToggle.getToggleState() ? 1.0 : 0.0);
    // Saved at once: a choice kept only in memory would be lost with the session.
    global.saveConfig();
}

void KV_UpdatesSectionBody::setTheme (const KV_SettingsTheme& t)
{
    theme = t;
    const float s = lookAndFeel != nullptr ? lookAndFeel->scale : 1.0f;
    kv_themeLabel (heading, theme, s);
    kv_themeLabel (autoHeading, theme, s);
    kv_themeTextEditor (status, theme, s);
    kv_themeTextButton (checkButton, theme);
    kv_themeTextButton (downloadButton, theme);
    kv_themeToggle (dailyToggle, theme);
    repaint();
}

void KV_UpdatesSectionBody::resized()
{
    const float s = lookAndFeel != nullptr ? lookAndFeel->scale : 1.0f;
    auto area = getLocalBounds();
    heading.setBounds (takeTop (area, px (22, s)));
    takeTop (area, px (8, s));
    status.setBounds (takeTop (area, px (40, s)));
    takeTop (area, px (8, s));
    checkButton.setBounds (takeTop (area, px (22, s)));
    // A hidden download button takes no space, so the rows below move up. At scale 1 the section
    // needs a height of 156 without it and 182 with it, 4 for the gap and 22 for the button.
    if (downloadButton.isVisible())
    {
        takeTop (area, px (8, s) / 2);
        downloadButton.setBounds (takeTop (area, px (22, s)));
    }
    takeTop (area, px (8, s));
    autoHeading.setBounds (takeTop (area, px (22, s)));
    takeTop (area, px (8, s) / 2);
    dailyToggle.setBounds (takeTop (area, px (22, s)));
}
