#pragma once

// A call of the host's under way on this thread that runs plug-in code which
// cannot tell so itself: the editor's destruction, which a VST3 host brings
// about from inside a call of its own (IPlugView::removed, or its last
// release of the view). While one is marked, nothing on this thread calls
// into the host: what is owed to it waits (see HostHandlerGate).
namespace InsideHostCall
{
inline thread_local int marks = 0;

inline bool isMarked() noexcept { return marks > 0; }

class Mark
{
public:
    Mark() noexcept { ++marks; }
    ~Mark() { --marks; }
    Mark (const Mark&) = delete;
    Mark& operator= (const Mark&) = delete;
};
} // namespace InsideHostCall
