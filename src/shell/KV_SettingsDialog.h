#pragma once

#include "shell/KV_SettingsAbout.h"
#include "shell/KV_SettingsDrawing.h"
#include "shell/KV_SettingsHelp.h"
#include "shell/KV_SettingsLocalData.h"
#include "shell/KV_SettingsOverlay.h"
#include "shell/KV_SettingsProcessing.h"
#include "shell/KV_SettingsSliders.h"
#include "shell/KV_SettingsText.h"
#include "shell/KV_SettingsUpdates.h"

#include <functional>
#include <memory>

class KV_DialogWindow;
class QuendalAudioProcessor;
class QuendalEditor;

//==============================================================================
// The product's settings dialog, assembled from the frame and its sections.
// An editor opens it with showKvSettings and, whenever its UI scale changes,
// hands the new dialog scale to KV_SettingsOverlay::followEditorScale.
//==============================================================================

// Fills a fresh dialog with the product's sections: Sliders, Drawing,
// Processing, (AAX Maintenance under the AAX wrapper only), Local Data,
// Updates, Help, About.
void buildSettingsContent (KV_SettingsOverlay& dialog, QuendalEditor* editor, QuendalAudioProcessor* processor,
                           const KV_SettingsTheme& theme, float dialogScale);

// Opens the product's settings dialog for `editor`, modal and following the
// editor, in place of the dialog `settingsWindow` holds (which is destroyed
// first). `background` and `accent` are the widget asset set's background and
// red colours. onOpenChanged (true) runs before the window shows;
// onOpenChanged (false) runs once when the dialog is closed, not while it is
// hidden with the editor nor when it is destroyed while open. The editor keeps the window in
// settingsWindow and passes every later UI scale change to
// KV_SettingsOverlay::followEditorScale.
void showKvSettings (std::unique_ptr<KV_DialogWindow>& settingsWindow, QuendalEditor& editor,
                     QuendalAudioProcessor& processor, juce::Colour background, juce::Colour accent,
                     std::function<void (bool open)> onOpenChanged);

// The settings dialog `settingsWindow` shows (if any) takes the colours of the
// product theme now in force, as a newly opened one would have them, wherever
// the theme was changed (in another editor, say).
void followProductTheme (KV_DialogWindow* settingsWindow, juce::Colour background, juce::Colour accent);
