#pragma once

#include <string>

// The temporary folder that HOME, XDG_CONFIG_HOME (its .config) and
// XDG_CACHE_HOME (its .cache) point at for this test run. Desktop settings
// that child processes read (GSETTINGS_BACKEND) stay in memory.
namespace TestHome
{
const std::string& path();
} // namespace TestHome
