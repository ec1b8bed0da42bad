// Any bytes as "global.conf": the shared settings as every instance reads
// them, the change check that rereads the file, the saving of a setting, and
// the local-data check that looks at the same file.
#include "FuzzSupport.h"

#include "editor/LocalDataCore.h"
#include "params/ParamList.h"

#include <cmath>

namespace
{
constexpr const char* fileName = "global.conf";

void checkSettings (GlobalParamList& settings)
{
    for (int i = 0; i < settings.size(); ++i)
        if (const auto* p = settings[i])
        {
            const double v = p->getLogicalValue();
            FUZZ_CHECK (std::isfinite (v) && v >= p->getMinValue() && v <= p->getMaxValue());
        }
}
} // namespace

SORVANE_FUZZ_TARGET (global_conf)
{
    fuzz::prepareProcess();
    fuzz::resetConfiguration();
    const auto file = fuzz::configFile (fileName);
    fuzz::writeFile (file, data, size);

    GlobalParamList settings;
    settings.addSettings();
    settings.commit();
    settings.setConfigFileName (fileName);
    checkSettings (settings);

    // Reading alone never rewrites the file.
    settings.idleCheck (juce::Time::currentTimeMillis() + 5000);
    checkSettings (settings);
    FUZZ_CHECK (fuzz::readFile (file) == fuzz::bytes (data, size));

    LocalData::checkLocalData (fuzz::configFolder());

    // A setting the user changes is written, and reads back in another instance.
    auto* sensitivity = settings[GlobalParamList::mouseSensitivity];
    sensitivity->setLogicalValue (137.0, true);
    settings.saveConfig();

    GlobalParamList other;
    other.addSettings();
    other.commit();
    other.setConfigFileName (fileName);
    checkSettings (other);
    FUZZ_CHECK (other[GlobalParamList::mouseSensitivity]->getLogicalValue() == 137.0);
    return 0;
}
