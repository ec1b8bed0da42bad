#include "editor/XErrorFilter.h"

namespace
{
// The filters this thread is inside now, innermost last. A filter entered
// again for the same error was reached through a handler above one of its
// places in the chain: the error goes on to the next place down.
thread_local std::array<const XErrorFilter*, 16> active {};
thread_local int activeCount = 0;

int timesActive (const XErrorFilter* filter)
{
    int n = 0;
    for (int i = 0; i < activeCount; ++i)
        n += active[static_cast<size_t> (i)] == filter ? 1 : 0;
    return n;
}
} // namespace

bool XErrorFilter::acquire (Display* display)
{
    const std::lock_guard<std::mutex> lock (mutex);
    Entry* entry = nullptr;
    for (auto& e : displays)
        if (e.users > 0 && e.display == display)
            entry = &e;
    for (auto& e : displays)
        if (entry == nullptr && e.users == 0)
            entry = &e;
    if (entry == nullptr)
        return false;
    if (entry->users == 0)
        entry->dropped = 0;
    entry->display = display;
    ++entry->users;

    if (++totalUsers == 1)
    {
        const auto current = set (self);
        if (current == self && places == 0 && below[0] != nullptr)
            places = 1; // put back by a handler that had kept it: it leads where it last did
        else if (current != self && places < static_cast<int> (below.size()))
            below[static_cast<size_t> (places++)] = current;
        else if (current != self)
            set (current); // no room for another place: the chain stays as it was
    }
    return true;
}

bool XErrorFilter::release (Display* display)
{
    const std::lock_guard<std::mutex> lock (mutex);
    for (auto& e : displays)
        if (e.users > 0 && e.display == display)
        {
            if (--e.users == 0)
                e.display = nullptr;
            --totalUsers;
            break;
        }
    if (totalUsers > 0 || places == 0)
        return false;

    const auto current = set (below[static_cast<size_t> (places - 1)]);
    if (current == self)
        --places;
    else
        set (current); // a later handler is on top: leave it there
    return places > 0;
}

int XErrorFilter::handle (Display* display, XErrorEvent* event)
{
    XErrorHandler next = nullptr;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        for (auto& e : displays)
            if (e.users > 0 && e.display == display)
            {
                ++e.dropped;
                return 0;
            }
        const int depth = timesActive (this);
        if (depth < places)
            next = below[static_cast<size_t> (places - 1 - depth)];
        else if (depth == 0)
            next = below[0]; // out of the chain, yet still called: where it last led
    }
    // A chain that leads back here once more than it has places has no end.
    if (next == nullptr || next == self || activeCount == static_cast<int> (active.size()))
        return 0;

    active[static_cast<size_t> (activeCount++)] = this;
    const int result = next (display, event);
    --activeCount;
    return result;
}

bool XErrorFilter::isInChain() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return places > 0;
}

unsigned long XErrorFilter::errorsDropped (Display* display) const
{
    const std::lock_guard<std::mutex> lock (mutex);
    for (const auto& e : displays)
        if (e.users > 0 && e.display == display)
            return e.dropped;
    return 0;
}
