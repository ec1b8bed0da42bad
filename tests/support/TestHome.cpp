#include "support/TestHome.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace
{
std::string makeTemporaryHome()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "sorvane-test-XXXXXX").string();
    if (mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("cannot create a temporary home folder");

    const auto config = std::filesystem::path (pattern) / ".config";
    const auto cache = std::filesystem::path (pattern) / ".cache";
    std::filesystem::create_directories (config);
    setenv ("HOME", pattern.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv ("XDG_CACHE_HOME", cache.c_str(), 1);
    // JUCE asks the desktop's settings for the theme and the scale by running
    // gsettings, and stops waiting for it after 200 ms, which a busy machine
    // exceeds; the abandoned gsettings then writes dconf's file into the home
    // (.cache/dconf/user), also after the test has removed it. The settings
    // in memory answer the same defaults and write nothing.
    setenv ("GSETTINGS_BACKEND", "memory", 1);
    return pattern;
}
} // namespace

namespace TestHome
{
const std::string& path()
{
    static const std::string home = makeTemporaryHome();
    return home;
}
} // namespace TestHome
