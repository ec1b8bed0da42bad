#include "editor/DestructiveQuestion.h"

#include "editor/EditorAlert.h"

namespace DestructiveQuestion
{
juce::TextButton* buttonOf (juce::AlertWindow& window, const juce::String& text)
{
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

std::unique_ptr<juce::AlertWindow> create (const LocalData::Question& question, juce::Component* associated)
{
    auto window = std::make_unique<juce::AlertWindow> (question.title, question.message,
                                                       juce::MessageBoxIconType::QuestionIcon, associated);
    // JUCE's own two-button box gives the first button Return and its initial
    // letter: one keypress would destroy the data.
    static_assert (JUCE_VERSION == 0x70005, "JUCE update: re-check which keys AlertWindow::addButton gives a two-button box, and that its buttons are TextButton children");
    window->addButton (question.yesButton, 1);
    window->addButton (question.cancelButton, 0, juce::KeyPress (juce::KeyPress::returnKey),
                       juce::KeyPress (juce::KeyPress::escapeKey));
    if (auto* yes = buttonOf (*window, question.yesButton))
        yes->setWantsKeyboardFocus (false);
    return window;
}

juce::AlertWindow* show (const LocalData::Question& question, juce::Component* associated,
                         std::function<void (bool)> answer)
{
    auto* window = EditorAlert::show (create (question, associated), associated, [answer] (int result) {
        if (answer)
            answer (result == 1);
    });
    // The only button that takes the focus; said outright in case the window
    // system hands the focus over before the window asks for it.
    if (auto* cancel = buttonOf (*window, question.cancelButton); cancel != nullptr && cancel->isShowing())
        cancel->grabKeyboardFocus();
    return window;
}
} // namespace DestructiveQuestion
