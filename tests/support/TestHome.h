#pragma once

#include <string>

// The temporary folder that HOME and XDG_CONFIG_HOME point at for this test run.
namespace TestHome
{
const std::string& path();
} // namespace TestHome
