#pragma once

#include "editor/QuendalEditor.h"

#include "../processor/ProductTestHome.h"
#include "support/MessagePump.h"

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace editor_test
{
// The smallest product editor: its own tick thread stopped and its poll
// empty, so only the test moves anything.
class StillEditor : public QuendalEditor
{
public:
    explicit StillEditor (QuendalAudioProcessor* p) : QuendalEditor (p)
    {
        forceScale();
        timerThread.stopThread (5000);
    }
    void timerCallback() override {}
};

// The alert windows open at the moment, modal or not, the front-most last.
inline std::vector<juce::AlertWindow*> openAlerts()
{
    std::vector<juce::AlertWindow*> alerts;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)); alert != nullptr && alert->isVisible())
            alerts.push_back (alert);
    return alerts;
}

// The front-most open alert window, or null.
inline juce::AlertWindow* frontAlert()
{
    const auto alerts = openAlerts();
    return alerts.empty() ? nullptr : alerts.back();
}

// The same as "title. message".
inline juce::StringArray openAlertTexts()
{
    juce::StringArray texts;
    for (auto* alert : openAlerts())
        texts.add (alert->getDescription());
    return texts;
}

// A key pressed in an alert window, as the window system delivers it.
inline void pressKeyIn (juce::AlertWindow& alert, const juce::KeyPress& key)
{
    if (auto* peer = alert.getPeer())
        peer->handleKeyPress (key);
}

// Answers every open alert window with Escape, as a user would close them.
inline void dismissAlerts()
{
    for (int guard = 0; guard < 20; ++guard)
    {
        auto* alert = frontAlert();
        if (alert == nullptr)
            break;
        pressKeyIn (*alert, juce::KeyPress (juce::KeyPress::escapeKey));
        test_pump::pumpMessages();
    }
}

// A component as a window of its own at a known place of the test display.
inline void putOnDesktop (juce::Component& c, juce::Point<int> at)
{
    c.setTopLeftPosition (at);
    c.addToDesktop (0);
    c.setVisible (true);
}

// A left click through a window's peer, as the window system delivers it:
// pressed at `down` and released at `up`, both in the window's coordinates.
inline void clickThroughPeer (juce::Component& window, juce::Point<float> down, juce::Point<float> up)
{
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    // Far apart in time, so no two clicks count as a double click.
    static juce::int64 time = juce::Time::currentTimeMillis();
    time += 10000;
    const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto none = juce::ModifierKeys();
    const auto p = juce::MouseInputSource::defaultPressure;
    const auto o = juce::MouseInputSource::defaultOrientation;
    peer->handleMouseEvent (mouse, down, none, p, o, time);
    peer->handleMouseEvent (mouse, down, left, p, o, time + 1);
    if (up != down)
        peer->handleMouseEvent (mouse, up, left, p, o, time + 2);
    peer->handleMouseEvent (mouse, up, none, p, o, time + 3);
}

inline void clickThroughPeer (juce::Component& window, juce::Point<float> at) { clickThroughPeer (window, at, at); }

// The same at a point of `target`, a component inside the window.
inline void clickThroughPeer (juce::Component& window, juce::Component& target, juce::Point<int> at)
{
    clickThroughPeer (window, window.getLocalPoint (&target, at).toFloat());
}

// What an owner hears from a dialog content or an overlay, in order.
struct Recorder : juce::ActionListener, juce::ChangeListener
{
    std::vector<std::string> events;
    std::function<void (const juce::String&)> onAction;
    std::function<void()> onClose;

    // Listens to something that is both an action and a change broadcaster.
    template <typename Broadcaster>
    void listenTo (Broadcaster& b)
    {
        b.addActionListener (this);
        b.addChangeListener (this);
    }
    void actionListenerCallback (const juce::String& action) override
    {
        events.push_back (action.toStdString());
        if (onAction)
            onAction (action);
    }
    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        events.push_back ("close");
        if (onClose)
            onClose();
    }
    int count (const std::string& e) const { return (int) std::count (events.begin(), events.end(), e); }
};

// A product processor and an editor of type Editor made on it, on a fresh
// message manager and configuration folder. Teardown closes every modal
// window, deletes the editor before the processor, and handles what they
// left in the message queue.
template <typename Editor>
class EditorOnProcessor : public ProductTest
{
protected:
    void SetUp() override
    {
        ProductTest::SetUp();
        processor = std::make_unique<SorvaneProcessor>();
    }

    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        test_pump::pumpMessages();
        editor.reset();
        processor.reset();
        test_pump::pumpMessages();
        ProductTest::TearDown();
    }

    // A new editor on the processor, in place of any earlier one.
    Editor& makeEditor()
    {
        editor = std::make_unique<Editor> (processor.get());
        return *editor;
    }

    // The editor as a window of its own, once the display shows it.
    void showOnDesktop (juce::Point<int> at)
    {
        putOnDesktop (*editor, at);
        EXPECT_TRUE (test_pump::pumpUntil ([this] { return editor->getPeer() != nullptr && editor->isShowing(); }));
        test_pump::pumpMessages();
    }

    DadoParamManager& manager() { return processor->m_dado_param_manager; }

    // A value of the product configuration, as the processor holds it.
    juce::String config (const juce::String& section, const juce::String& key)
    {
        juce::String value;
        manager().getConfigValue (section, key, {}, value);
        return value;
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    std::unique_ptr<SorvaneProcessor> processor;
    std::unique_ptr<Editor> editor;
};
} // namespace editor_test
