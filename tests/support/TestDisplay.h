#pragma once

// Makes the test display (an X server without a window manager) usable by
// JUCE's windows, and makes the process answer X errors as a GTK host does:
// call once, before JUCE connects to the display. Nothing happens without a
// display.
namespace TestDisplay
{
void prepare();

// From prepare() on, an X error that no handler installed later takes ends
// the process, as in a GTK host: a test that opens windows proves that no
// request of ours raises one. A test that must live with such errors (because
// its own test host raises them, not the code under test) holds one of these
// for as long as it must, naming its reason: errors are then reported and
// forgiven. Nest them with the windows they cover.
class ForgivingXErrors
{
public:
    explicit ForgivingXErrors (const char* reason);
    ~ForgivingXErrors();

    ForgivingXErrors (const ForgivingXErrors&) = delete;
    ForgivingXErrors& operator= (const ForgivingXErrors&) = delete;

private:
    void* previous = nullptr;
};
} // namespace TestDisplay
