#pragma once

#include <string>

// The temporary folder that HOME, XDG_CONFIG_HOME (its .config) and
// XDG_CACHE_HOME (its .cache) point at for this test run.
namespace TestHome
{
const std::string& path();
} // namespace TestHome
