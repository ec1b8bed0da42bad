#pragma once

#include "params/DadoParamManager.h"
#include "params/ParamManager.h"

#include <memory>

namespace SorvaneParameters
{
constexpr int numPresets = 25;
constexpr int numUserPresets = 20;
constexpr const char* configFileName = "Sorvane.conf";

// The product's 99 parameters, committed, with the factory presets installed.
// The caller owns the result.
ParamManager* create();

// The set-up a processor runs: the parameters with the factory presets, the
// user presets of the configuration file, the front end over both, and the
// knobs' snap lists and remaps.
std::unique_ptr<DadoParamManager> createManager();

// The snap lists and knob remaps of the product's knobs; an entry of the
// configuration's "snap" section replaces a built-in snap list.
void applySnapValues (DadoParamManager& manager);
} // namespace SorvaneParameters
