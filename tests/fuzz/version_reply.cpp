// Any bytes as the version server's reply: the reply as the fetcher hands it
// over, its classification, the version stored as the editor stores it, and
// what the stored value then means.
#include "FuzzSupport.h"

#include "editor/QuendalEditor.h"
#include "processor/SorvaneParameters.h"

#include <memory>

namespace
{
DadoParamManager& manager()
{
    static auto* m = [] {
        fuzz::prepareProcess();
        fuzz::resetConfiguration();
        auto* created = SorvaneParameters::createManager().release();
        fuzz::onTeardown ([created] { delete created; });
        return created;
    }();
    return *m;
}
} // namespace

SORVANE_FUZZ_TARGET (version_reply)
{
    auto& m = manager();
    const auto body = AsyncUrl::bodyText (juce::MemoryBlock (data, size));

    juce::String version;
    const auto reply = VersionCheck::classifyReply (body, version);
    if (reply != VersionCheck::Reply::version)
    {
        FUZZ_CHECK (version.isEmpty());
        // A hand-edited stored value goes through the same evaluation.
        const auto info = VersionCheck::evaluate (body);
        FUZZ_CHECK (! info.available || VersionCheck::isVersionText (info.latestVersion));
        return 0;
    }
    FUZZ_CHECK (VersionCheck::isVersionText (version));

    FUZZ_CHECK (m.setConfigValue ("last_update_check", "version", version));
    juce::String stored;
    FUZZ_CHECK (m.getConfigValue ("last_update_check", "version", stored) && stored == version);

    const auto info = VersionCheck::evaluate (stored);
    const int order = VersionCheck::compare (stored, VersionCheck::builtInVersion);
    FUZZ_CHECK (info.available == (order > 0));
    FUZZ_CHECK (info.latestVersion == (order == 0 ? juce::String (VersionCheck::builtInVersion) : stored));
    return 0;
}
