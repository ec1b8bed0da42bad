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

// For a test program that shows components without the editor they live in
// in the product: an editor covers JUCE's X connection for as long as JUCE's
// windows may live (a request of JUCE's about a window that vanished a moment
// before, such as another test process's, is not the host's business). Such a
// program declares it once, at namespace scope, with its reason: errors on
// JUCE's connection are then reported and forgiven; any other error still
// ends the process.
struct ComponentsWithoutEditor
{
    explicit ComponentsWithoutEditor (const char* reason);
};
} // namespace TestDisplay
