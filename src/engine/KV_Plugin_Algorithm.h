#pragma once

#include "engine/KV_Algorithm_GUI_Bridge.h"
#include "engine/KV_ParameterStack.h"

#include <cstdint>

// The per-sample interface through which the two-instance plug-in host drives
// an algorithm: one call per frame (one sample per channel), the parameter
// intake, and the link to the analyser bridge. `in` and `out` may name the
// same variable.
class KV_Plugin_Algorithm
{
public:
    virtual ~KV_Plugin_Algorithm() = default;

    virtual void processMono (const double& in, double& out) = 0;
    virtual void processStereo (const double& inL, const double& inR, double& outL, double& outR) = 0;

    // Algorithms without a key input ignore the key samples.
    virtual void processMonoSidechain (const double& in, const double& key, double& out)
    {
        (void) key;
        processMono (in, out);
    }

    virtual void processStereoSidechain (const double& inL, const double& inR, const double& keyL, const double& keyR,
                                         double& outL, double& outR)
    {
        (void) keyL;
        (void) keyR;
        processStereo (inL, inR, outL, outR);
    }

    virtual void findParameterChanges() = 0;

    // A null pointer unlinks.
    virtual void linkGuiBridge (KV_Algorithm_GUI_Bridge* bridge) { guiBridge = bridge; }

    // The instance's own copy of the DSP parameters. The host writes changes
    // into it, advances its ramps before every per-sample call and hands over
    // the whole master stack through the algorithm's setParameters.
    KV_ParameterStack paramStack;
    KV_Algorithm_GUI_Bridge* guiBridge = nullptr; // not owned
    bool flushPending = true;                     // a flush is due at the end of the next intake
    int32_t ownerInstanceId = 0;                  // the processor's instance number, for the host
    int32_t instanceIndex = -1;                   // 0 or 1 once the host owns the instance
};
