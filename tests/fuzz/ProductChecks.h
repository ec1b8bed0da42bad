#pragma once

#include "FuzzSupport.h"

#include "params/DadoParamManager.h"
#include "params/ParamManager.h"

#include <cmath>

namespace fuzz
{
// Every parameter of the set holds a finite value inside its range.
inline void checkValues (const ParamManager& set)
{
    for (int i = 0; i < set.size(); ++i)
        if (const auto* p = set[i])
        {
            const double v = p->getLogicalValue();
            FUZZ_CHECK (std::isfinite (v) && v >= p->getMinValue() && v <= p->getMaxValue());
        }
}

// Every stored value of a preset lies inside its parameter's range.
inline void checkPreset (const ParamManager& set, const ParamManager::Preset& preset)
{
    for (int i = 0; i < set.size() && i < preset.count; ++i)
        if (const auto* p = set[i])
        {
            const double v = preset.valueAt (i);
            FUZZ_CHECK (std::isfinite (v) && v >= p->getMinValue() && v <= p->getMaxValue());
        }
}
} // namespace fuzz
