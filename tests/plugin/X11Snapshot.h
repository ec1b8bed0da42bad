#pragma once

#include <cstdint>
#include <vector>

// The pixels of a window as the X server shows them, child windows of other
// clients (a plug-in's own view) included. Read over a connection of its own,
// so neither JUCE copy in the process (the host's, the plug-in's) is involved.
struct X11Snapshot
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb; // row by row, opaque

    // Empty when there is no display or the window is not viewable. A
    // top-level window is raised above the others first (see the source).
    static X11Snapshot of (unsigned long window);
};
