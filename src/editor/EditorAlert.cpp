#include "editor/EditorAlert.h"

#include "editor/DialogFollower.h"

namespace
{
// One open box: owns the window and its cover, and deletes itself with them
// when answered or when the associated component goes.
class Box : private juce::ComponentListener,
            private juce::KeyListener
{
public:
    Box (std::unique_ptr<juce::AlertWindow> w, juce::Component* associated, std::function<void (int)> d)
        : window (std::move (w)),
          watched (associated),
          done (std::move (d))
    {
        // JUCE 7's buttons end the window's modal state, which does nothing
        // for a window that is not modal: the box answers them itself.
        for (auto* child : window->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                button->onClick = [this, result = button->getCommandID()] { answer (result); };
        window->addKeyListener (this);
        window->setAlwaysOnTop (true);

        if (associated != nullptr)
        {
            associated->addComponentListener (this);
            follower = std::make_unique<DialogFollower> (*window, *associated->getTopLevelComponent(), true);
            follower->show();
        }
        else
        {
            window->setVisible (true);
        }

        window->toFront (true);
        window->grabKeyboardFocus();
    }

    ~Box() override
    {
        if (auto* a = watched.getComponent())
            a->removeComponentListener (this);
        follower.reset();
        window->removeKeyListener (this);
    }

    juce::AlertWindow& getWindow() { return *window; }

private:
    void answer (int result)
    {
        auto callback = std::move (done);
        delete this;
        if (callback)
            callback (result);
    }

    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        if (! key.isKeyCode (juce::KeyPress::escapeKey))
            return false;
        answer (0);
        return true;
    }

    // The one who asked is gone: nobody is left to answer to.
    void componentBeingDeleted (juce::Component&) override { delete this; }

    std::unique_ptr<juce::AlertWindow> window;
    juce::Component::SafePointer<juce::Component> watched;
    std::function<void (int)> done;
    std::unique_ptr<DialogFollower> follower; // with the window the associated component sits in
};
} // namespace

namespace EditorAlert
{
juce::AlertWindow* show (std::unique_ptr<juce::AlertWindow> window, juce::Component* associated,
                         std::function<void (int)> done)
{
    return &(new Box (std::move (window), associated, std::move (done)))->getWindow();
}

juce::AlertWindow* show (const juce::MessageBoxOptions& options)
{
    auto* associated = options.getAssociatedComponent();
    auto& lf = associated != nullptr ? associated->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();
    std::unique_ptr<juce::AlertWindow> window (lf.createAlertWindow (
        options.getTitle(), options.getMessage(), options.getButtonText (0), options.getButtonText (1),
        options.getButtonText (2), options.getIconType(), options.getNumButtons(), associated));
    return show (std::move (window), associated, {});
}
} // namespace EditorAlert
