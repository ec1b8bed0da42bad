#pragma once

#include <string>

// An X server of this test process's own (Xvfb) with a reparenting window
// manager (openbox) on it, for tests that need a real manager: reparenting,
// focus given by the manager. start() runs both once per process and points
// DISPLAY at the new server; call it before anything connects to a display.
// Both end with the process.
namespace PrivateDesktop
{
// Empty when the desktop runs; else what is missing or went wrong.
std::string start();
} // namespace PrivateDesktop
