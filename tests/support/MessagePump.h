#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

// JUCE's own step of the message loop: one batch of ready messages and events;
// false when nothing was ready (with returnIfNoPendingMessages), otherwise it
// waits for the next event.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace test_pump
{
// JUCE's Linux queue signals a posted message with a byte in a pipe, but at
// most 128 of them: a message posted beyond that waits until a later post
// writes a byte again. Whenever nothing is ready, the pump therefore posts an
// empty message of its own, which moves such a waiting message forward.
inline void nudgeQueue()
{
    juce::MessageManager::callAsync ([] {});
}

// Handles messages until done() holds or maxMs of wall time have passed (an
// upper bound for a message another thread posts, never a timing assertion).
// Returns whether done() held. It is not asked again once it has: what it
// reads may change a moment later (another test's window taking the focus
// of the display they share, say), and it held when asked.
inline bool pumpUntil (const std::function<bool()>& done, int maxMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + maxMs;
    for (;;)
    {
        if (done())
            return true;
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
        {
            nudgeQueue();
            juce::Thread::sleep (1);
        }
    }
}

// Runs `work` on JUCE's own message thread, as JUCE's plug-in client has one
// while no editor is on screen: a juce::Thread made the message thread for as
// long as `work` runs; the calling thread takes the part back afterwards.
inline void onJucesOwnMessageThread (const std::function<void()>& work)
{
    struct Own : juce::Thread
    {
        explicit Own (const std::function<void()>& w) : juce::Thread ("JUCE's own message thread"), work (w) {}
        void run() override
        {
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
            work();
        }
        const std::function<void()>& work;
    } own (work);
    own.startThread();
    own.waitForThreadToExit (-1);
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

// Handles the messages posted so far and those they post in turn, on the
// calling (message) thread: a marker posted last has run, so everything posted
// before it has too. Stopping runDispatchLoop would end message posting for
// the rest of the process (JUCE drops every message once a quit was posted),
// so tests drain the queue directly and may do so any number of times.
inline void pumpMessages()
{
    auto drain = []
    {
        for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
    };
    drain();
    auto marker = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([marker] { *marker = true; });
    pumpUntil ([&marker] { return *marker; });
    drain();
}
} // namespace test_pump
