/*
 * Shows a list of section names on the left and the selected section's items in a scrolling page
 * on the right. A caller adds sections, fills them by index and selects one; relayoutSection()
 * then places that section's widgets and hides the others. Headings have no widget and are painted
 * by the page from the same item bounds. Sizes are kept in design units, and setScale() turns them
 * into pixels before a new layout. A listener on the dialog window reports the end of the dialog
 * through onDialogEnded.
 */
#include "shell/KV_SettingsOverlay.h"

#include "gui/KV_Colours.h"
#include "params/DadoParamManager.h"
#include "shell/KV_DialogWindow.h"

#include <algorithm>

using namespace KV_SettingsParts;

KV_SettingsOverlay::Item::~Item()
{
    // The callbacks may refer to the widget: they go first.
    onToggle = nullptr;
    rescale = nullptr;
    heightForWidth = nullptr;
}

// Gives the widget that matches the kind. A heading has none, so callers must expect null.
juce::Component* KV_SettingsOverlay::Item::widget() const
{
    switch (kind)
    {
        case textKind: return textField.get();
        case toggleKind: return toggle.get();
        case customKind: return component.get();
        default: return nullptr;
    }
}

// The menu and highlight tones are both derived from the background, the highlight from the
// already brightened menu tone; the accent is passed on unchanged.
KV_SettingsOverlay::FrameColours KV_SettingsOverlay::FrameColours::fromProduct (juce::Colour background, juce::Colour accent)
{
    const auto menu = background.brighter (0.1f);
    return { menu, accent, menu.brighter (0.15f) };
}

KV_SettingsOverlay::KV_SettingsOverlay (DadoParamManager* manager) : paramManager (manager)
{
    content.owner = this;
    // False leaves ownership with this class: content is a member, and the viewport must not
    // delete it.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.getVerticalScrollBar().setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (viewport);
}

KV_SettingsOverlay::~KV_SettingsOverlay()
{
    // Cleared first, so that nothing during the teardown can report the end of the dialog.
    onDialogEnded = nullptr;
    // The watcher is a member of this overlay, and a window that outlives it would otherwise call
    // a dead listener.
    if (windowWatcher.watched != nullptr)
        windowWatcher.watched->removeComponentListener (&windowWatcher);
    // The widgets go while content and the look-and-feel they may use still exist; as members,
    // those are destroyed only after this body.
    sections.clear();
    viewport.getVerticalScrollBar().setLookAndFeel (nullptr);
}

// 460 by 360 at scale 1, which becomes 690 by 540 at scale 1.5. The title bar is not included.
juce::Point<int> KV_SettingsOverlay::dialogSize (float s) { return { px (460.0f, s), px (360.0f, s) }; }

// The returned index is what the add functions take. Sections are only appended, so it stays valid
// for the life of the overlay.
int KV_SettingsOverlay::addSection (const juce::String& name)
{
    sections.push_back ({ name, {}, {} });
    return static_cast<int> (sections.size()) - 1;
}

void KV_SettingsOverlay::addCustomComponent (int section, std::unique_ptr<juce::Component> component, int height,
                                             std::function<void (float)> rescale)
{
    // With a bad index or no component nothing is added, and a component passed in is destroyed on
    // return.
    if (section < 0 || section >= static_cast<int> (sections.size()) || component == nullptr)
        return;
    Item item;
    item.kind = Item::customKind;
    item.designHeight = static_cast<float> (height);
    // A height of 0 means the component's own current height, taken as pixels. Any other height is
    // in design units: 200 becomes 300 at scale 1.5.
    item.height = height != 0 ? px (static_cast<float> (height), scale) : component->getHeight();
    item.component = std::move (component);
    item.rescale = std::move (rescale);
    content.addAndMakeVisible (*item.component);
    sections[static_cast<size_t> (section)].items.push_back (std::move (item));
}

void KV_SettingsOverlay::addToggle (int section, const juce::String& label, bool initial, const juce::String& configSection,
                                    const juce::String& configKey, std::function<void (bool)> onToggle)
{
    if (section < 0 || section >= static_cast<int> (sections.size()))
        return;

    // The configuration is used only when there is a manager and both names are given; otherwise
    // the toggle starts from initial and is not saved.
    const bool stored = paramManager != nullptr && configSection.isNotEmpty() && configKey.isNotEmpty();
    bool state = initial;
    if (stored)
    {
        juce::String value;
        // A stored value wins over initial. Only the exact texts 1, yes and true mean on, and any
        // other non-empty text means off; a missing or empty value keeps initial.
        if (paramManager->getConfigValue (configSection, configKey, value) && value.isNotEmpty())
            state = value == "1" || value == "yes" || value == "true";
    }

    Item item;
    item.kind = Item::toggleKind;
    item.label = label;
    item.designHeight = 28.0f;
    item.height = px (28.0f, scale);
    item.configSection = configSection;
    item.configKey = configKey;
    item.onToggle = std::move (onToggle);
    item.toggle = std::make_unique<juce::ToggleButton> (label);
    // Set without notification, so that building the toggle neither writes the configuration nor
    // runs the callback.
    item.toggle->setToggleState (state, juce::dontSendNotification);

    auto* button = item.toggle.get();
    auto* manager = paramManager;
    auto callback = item.onToggle;
    // Captures copies and the button's address, not the item, because the item is moved into the
    // vector below. The button itself stays at its place on the heap. The manager is held as a
    // plain pointer and must outlive the button's clicks.
    button->onClick = [button, manager, configSection, configKey, callback]
    {
        const bool v = button->getToggleState();
        // Written before the callback runs, so a callback that reads the configuration finds the
        // new value.
        if (manager != nullptr && configSection.isNotEmpty() && configKey.isNotEmpty())
            manager->setConfigValue (configSection, configKey, v ? "1" : "0");
        if (callback)
            callback (v);
    };
    content.addAndMakeVisible (*button);
    sections[static_cast<size_t> (section)].items.push_back (std::move (item));
}

void KV_SettingsOverlay::addHeading (int section, const juce::String& text, int designHeight)
{
    if (section < 0 || section >= static_cast<int> (sections.size()))
        return;
    Item item;
    item.kind = Item::headingKind;
    item.text = text;
    item.designHeight = static_cast<float> (designHeight);
    item.height = px (static_cast<float> (designHeight), scale);
    sections[static_cast<size_t> (section)].items.push_back (std::move (item));
}

void KV_SettingsOverlay::addText (int section, const juce::String& text)
{
    if (section < 0 || section >= static_cast<int> (sections.size()))
        return;
    Item item;
    item.kind = Item::textKind;
    item.text = text;
    // Lines of about 60 characters, 16 units each.
    const int breaks = text.length() - text.removeCharacters ("\n").length();
    // An estimate, made without measuring the font. 200 characters with one line break give 2
    // lines plus (200 - 60) / 60 = 2 wrapped ones, so 4 * 16 + 10 = 74 units. The lower limit of 0
    // matters for many short lines, where the subtraction goes negative.
    const int lines = 1 + breaks;
    const int wrapped = std::max (0, (text.length() - 60 * breaks) / 60);
    item.designHeight = static_cast<float> ((lines + wrapped) * 16 + 10);
    item.height = px (item.designHeight, scale);

    auto field = std::make_unique<KV_StaticTextEditor>();
    setUpStaticText (*field);
    field->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    field->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    field->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    field->setText (text, false);
    content.addAndMakeVisible (*field);
    item.textField = std::move (field);
    sections[static_cast<size_t> (section)].items.push_back (std::move (item));
}

// Names need not be unique: the first match wins. The -1 for an unknown name is limited to 0 by
// selectSection(), which then opens the first section.
int KV_SettingsOverlay::indexOfSection (const juce::String& name) const
{
    for (size_t i = 0; i < sections.size(); ++i)
        if (sections[i].name == name)
            return static_cast<int> (i);
    return -1;
}

void KV_SettingsOverlay::selectSection (int index)
{
    // With three sections, index 5 selects 2 and -1 selects 0. With no sections the result is 0,
    // which relayoutSection() treats as out of range.
    selectedSection = juce::jlimit (0, std::max (0, static_cast<int> (sections.size()) - 1), index);
    relayoutSection();
    repaint();
}

void KV_SettingsOverlay::relayoutSection()
{
    if (selectedSection < 0 || selectedSection >= static_cast<int> (sections.size()))
    {
        content.setBounds (0, 0, viewport.getWidth(), 100);
        return;
    }

    // The widgets of all sections are children of the same page, so all are hidden before the
    // selected ones are shown.
    for (auto& section : sections)
        for (auto& item : section.items)
            if (auto* w = item.widget())
                w->setVisible (false);

    int y = px (8.0f, scale);
    const int x = px (20.0f, scale);
    // The 16 pixels are kept free at the right at any scale. At scale 1 a viewport 315 wide gives
    // a page of 299 and items of 299 - 2 * 20 = 259.
    const int cw = viewport.getWidth() - 16;
    const int rw = cw - 2 * x;
    for (auto& item : sections[static_cast<size_t> (selectedSection)].items)
    {
        // Asked on each layout, since the width is known only here; the result replaces the height
        // set by setScale().
        if (item.heightForWidth)
            item.height = item.heightForWidth (rw);
        item.bounds = { x, y, rw, item.height };
        if (auto* w = item.widget())
        {
            w->setBounds (item.bounds);
            w->setVisible (true);
        }
        y += item.height + px (4.0f, scale);
    }
    content.setBounds (0, 0, cw, y + px (12.0f, scale));
}

// Updates scales and heights but places nothing: the caller must run resized() afterwards, as
// followEditorScale() does.
void KV_SettingsOverlay::setScale (float s)
{
    scale = s;
    // Set before the items are rescaled, because section bodies read their scale from this
    // look-and-feel.
    lookAndFeel.scale = s;
    for (auto& section : sections)
        for (auto& item : section.items)
        {
            if (item.rescale)
                item.rescale (s);
            else if (item.component != nullptr)
            {
                // Called directly because the component's bounds have not changed yet, so JUCE
                // would not call it.
                item.component->resized();
                item.component->repaint();
            }
            // Every item keeps its design height, so that a scale change
            // never cuts a section body off.
            if (item.designHeight > 0.0f)
                item.height = px (item.designHeight, s);
            else if (item.component != nullptr)
                item.height = item.component->getHeight();
        }
}

void KV_SettingsOverlay::resized()
{
    // Takes away the list, a one-pixel divider and the padding. For 460 by 360 at scale 1 the
    // viewport starts at x = 133, y = 14 and measures 315 by 340. The list widths here, in
    // layoutRows() and in paint() must stay equal.
    auto area = getLocalBounds();
    const int pad = px (12.0f, scale);
    area.removeFromTop (std::min (px (8.0f, scale), area.getHeight()));
    area.removeFromLeft (std::min (px (120.0f, scale), area.getWidth()));
    area.removeFromLeft (std::min (1, area.getWidth()));
    area.removeFromLeft (std::min (pad, area.getWidth()));
    area.removeFromRight (std::min (pad, area.getWidth()));
    area.removeFromTop (std::min (pad / 2, area.getHeight()));
    area.removeFromBottom (std::min (pad / 2, area.getHeight()));
    viewport.setBounds (area);
    layoutRows();
    relayoutSection();
}

void KV_SettingsOverlay::layoutRows()
{
    const int rowH = px (28.0f, scale);
    const int top = std::min (px (8.0f, scale), getHeight());
    const int listW = std::min (px (120.0f, scale), getWidth());
    int y = top, remaining = getHeight() - top;
    for (auto& section : sections)
    {
        // Rows are cut off at the bottom edge. One that no longer fits gets height 0, and as an
        // empty rectangle contains no point, it cannot be hovered or clicked.
        const int h = std::max (0, std::min (remaining, rowH));
        section.rowBounds = { 0, y, listW, h };
        y += h;
        remaining -= h;
    }
}

void KV_SettingsOverlay::paint (juce::Graphics& g)
{
    // Until the frame colours are set there is only a plain fill, with no section names.
    if (! frameColours.has_value())
    {
        g.fillAll (juce::Colour (0xff202020));
        return;
    }
    const auto& colours = *frameColours;
    g.fillAll (colours.menuBackground);

    // Repeated here because addSection() does not lay out rows: a section added after the last
    // resize would otherwise have an empty one.
    layoutRows();
    const int pad = px (12.0f, scale);
    g.setFont (KV_Fonts::getRegular (14.0f * lookAndFeel.scale));
    for (size_t j = 0; j < sections.size(); ++j)
    {
        const auto& section = sections[j];
        const auto row = section.rowBounds;
        juce::Colour textColour (KV::TEXT_LABEL);
        if (static_cast<int> (j) == selectedSection)
        {
            g.setColour (colours.accent);
            g.fillRect (row);
            // Black text on a bright accent and white on a dark one keep the selected name
            // readable.
            textColour = colours.accent.getPerceivedBrightness() > 0.55f ? juce::Colours::black : juce::Colours::white;
        }
        else if (static_cast<int> (j) == hoveredSection)
        {
            g.setColour (colours.highlight);
            g.fillRect (row);
        }
        g.setColour (textColour);
        g.drawText (section.name, juce::Rectangle<int> (pad, row.getY(), std::max (0, row.getWidth() - 2 * pad), row.getHeight()),
                    juce::Justification::centredLeft, true);
    }

    const int top = std::min (px (8.0f, scale), getHeight());
    const int listW = std::min (px (120.0f, scale), getWidth());
    // Drawn in the one-pixel column that resized() leaves between the list and the page.
    g.setColour (KV::FFT_LINES);
    g.drawVerticalLine (listW, static_cast<float> (top), static_cast<float> (getHeight()));
}

int KV_SettingsOverlay::rowAt (juce::Point<int> p) const
{
    for (size_t i = 0; i < sections.size(); ++i)
        if (sections[i].rowBounds.contains (p))
            return static_cast<int> (i);
    return -1;
}

void KV_SettingsOverlay::mouseMove (const juce::MouseEvent& e)
{
    const int row = rowAt (e.getPosition());
    // Repaints only when the pointer enters another row or leaves the rows, not on each movement.
    if (row != hoveredSection)
    {
        hoveredSection = row;
        repaint();
    }
}

void KV_SettingsOverlay::mouseExit (const juce::MouseEvent&)
{
    if (hoveredSection != -1)
    {
        hoveredSection = -1;
        repaint();
    }
}

void KV_SettingsOverlay::mouseDown (const juce::MouseEvent& e)
{
    const int row = rowAt (e.getPosition());
    // A press outside the rows gives -1 and must be dropped here, since selectSection() would turn
    // it into the first section.
    if (row >= 0)
        selectSection (row);
}

void KV_SettingsOverlay::ContentContainer::paint (juce::Graphics& g)
{
    if (owner == nullptr || ! owner->frameColours.has_value() || owner->selectedSection < 0
        || owner->selectedSection >= static_cast<int> (owner->sections.size()))
        return;
    // The bounds were set by relayoutSection() in the page's own coordinates, so the headings
    // scroll together with the widgets.
    g.setColour (KV::TEXT_LABEL);
    g.setFont (juce::Font (15.0f * (owner->scale > 0.0f ? owner->scale : 1.0f)).boldened());
    for (const auto& item : owner->sections[static_cast<size_t> (owner->selectedSection)].items)
        if (item.kind == Item::headingKind)
            g.drawText (item.text, item.bounds, juce::Justification::centredLeft, true);
}

// Null both for a null window and for a window whose content is of another type.
KV_SettingsOverlay* KV_SettingsOverlay::of (KV_DialogWindow* window)
{
    return window != nullptr ? dynamic_cast<KV_SettingsOverlay*> (window->getContentComponent()) : nullptr;
}

void KV_SettingsOverlay::followEditorScale (KV_DialogWindow* window, float t)
{
    auto* overlay = of (window);
    if (overlay == nullptr)
        return;
    // The title bar first, so that the window fits the new content at once.
    window->lookAndFeel.scale = t;
    window->setTitleBarHeight (KV_DialogWindow::titleBarHeightFor (t));
    const auto size = dialogSize (t);
    // A change of size runs resized() at once, still with the old scale, and an unchanged size
    // does not run it at all. That is why resized() is called again once setScale() has set the
    // new scale.
    overlay->setSize (size.x, size.y);
    overlay->setScale (t);
    overlay->resized();
    overlay->repaint();
    window->setSize (overlay->getWidth(), overlay->getHeight() + window->getTitleBarHeight());
}

void KV_SettingsOverlay::watchWindow (juce::Component* window)
{
    // One window is watched at a time, so the old one is released first. Passing null just stops
    // the watching.
    if (windowWatcher.watched != nullptr)
        windowWatcher.watched->removeComponentListener (&windowWatcher);
    windowWatcher.watched = window;
    if (window != nullptr)
        window->addComponentListener (&windowWatcher);
}

void KV_SettingsOverlay::endDialog()
{
    if (! onDialogEnded)
        return;
    // The callback is moved out and cleared before it runs, so it runs once even if it leads back
    // here. Being local, it also survives if it deletes this overlay, and no member is touched
    // after it.
    auto ended = std::move (onDialogEnded);
    onDialogEnded = nullptr;
    ended();
}

void KV_SettingsOverlay::WindowWatcher::componentVisibilityChanged (juce::Component& c)
{
    // Hidden while its editor cannot be seen, the dialog is still open: it
    // comes back with the editor.
    if (auto* window = dynamic_cast<KV_DialogWindow*> (&c); window != nullptr && window->isHiddenWithOwner())
        return;
    // Hiding the watched window is what counts as the end of the dialog; becoming visible is
    // ignored.
    if (&c == watched && ! c.isVisible())
        overlay.endDialog();
}

void KV_SettingsOverlay::WindowWatcher::componentBeingDeleted (juce::Component& c)
{
    if (&c == watched)
    {
        // Deletion does not report an end. It only forgets the window, so that watchWindow() and
        // the destructor do not use a dead pointer.
        c.removeComponentListener (this);
        watched = nullptr;
    }
}
