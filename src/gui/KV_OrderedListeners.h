#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

// A listener list that calls its listeners in the order they were added.
//
// juce::ListenerList (JUCE 7) runs from the last listener added to the first;
// the curve widgets rely on the opposite order (a handle set hears a handle's
// events before the curve editor that owns the set, so that the selected
// handles have followed a drag step before the editor reads their positions).
//
// A call stays safe when a listener removes itself or any other listener,
// adds listeners (those join from the next call on), clears the list or
// destroys it: the running call only goes on with listeners that are still
// in the list. With callChecked the call also ends as soon as the checker
// bails out (typically a juce::Component::BailOutChecker on the component that
// owns the list), without touching anything of the list afterwards.
//
// Same interface as juce::ListenerList for what the widgets use: add, remove,
// contains, size, isEmpty, clear, call, callChecked. Message thread only.
template <class ListenerClass>
class KV_OrderedListeners
{
public:
    KV_OrderedListeners() = default;
    ~KV_OrderedListeners() { clear(); }

    KV_OrderedListeners (const KV_OrderedListeners&) = delete;
    KV_OrderedListeners& operator= (const KV_OrderedListeners&) = delete;

    // Appends the listener; a null pointer or one already listed is ignored.
    void add (ListenerClass* listener)
    {
        if (listener != nullptr && ! contains (listener))
            shared->items.push_back (listener);
    }

    void remove (ListenerClass* listener)
    {
        auto& items = shared->items;
        const auto it = std::find (items.begin(), items.end(), listener);
        if (it == items.end())
            return;

        const auto removed = static_cast<std::ptrdiff_t> (it - items.begin());
        items.erase (it);

        // Keep every running call on the listener it would have reached next.
        for (auto* cursor : shared->cursors)
        {
            if (removed < cursor->end)
                --cursor->end;
            if (removed <= cursor->index)
                --cursor->index;
        }
    }

    bool contains (ListenerClass* listener) const noexcept
    {
        const auto& items = shared->items;
        return std::find (items.begin(), items.end(), listener) != items.end();
    }

    int size() const noexcept { return static_cast<int> (shared->items.size()); }
    bool isEmpty() const noexcept { return shared->items.empty(); }

    void clear()
    {
        shared->items.clear();
        for (auto* cursor : shared->cursors)
            cursor->end = 0;
    }

    // Calls callback (listener) on each listener, first added first.
    template <typename Callback>
    void call (Callback&& callback)
    {
        callChecked (NeverBailOut {}, std::forward<Callback> (callback));
    }

    // As call, but stops as soon as checker.shouldBailOut() returns true after
    // a listener has run.
    template <typename Checker, typename Callback>
    void callChecked (const Checker& checker, Callback&& callback)
    {
        // A local share keeps the items and the cursor registry alive even when
        // a listener destroys this list during the call.
        const auto keep = shared;
        Cursor cursor;
        cursor.end = static_cast<std::ptrdiff_t> (keep->items.size());
        keep->cursors.push_back (&cursor);

        struct Unregister
        {
            Shared& s;
            Cursor* c;
            ~Unregister() { s.cursors.erase (std::remove (s.cursors.begin(), s.cursors.end(), c), s.cursors.end()); }
        } unregister { *keep, &cursor };

        for (cursor.index = 0; cursor.index < cursor.end; ++cursor.index)
        {
            auto* listener = keep->items[static_cast<std::size_t> (cursor.index)];
            callback (*listener);
            if (checker.shouldBailOut())
                return;
        }
    }

private:
    struct NeverBailOut
    {
        bool shouldBailOut() const noexcept { return false; }
    };

    struct Cursor
    {
        std::ptrdiff_t index = 0; // the listener being called
        std::ptrdiff_t end = 0;   // one past the last listener this call reaches
    };

    struct Shared
    {
        std::vector<ListenerClass*> items;
        std::vector<Cursor*> cursors;
    };

    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
};
