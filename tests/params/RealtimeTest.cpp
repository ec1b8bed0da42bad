#include "params/DiscreteParameter.h"
#include "params/FrequencyParameter.h"
#include "params/ParamSmoother.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The value getters, the mappings, the changed bits and the smoothers run on the
// audio thread for every changed parameter in every block.
TEST (ParameterRealtime, AudioThreadOperationsAllocateNothing)
{
    Parameter depth ("depth", "Depth", "%", 0.0, 100.0, 50.0, 1, "", 0);
    depth.setInterpolationMap ("0,10,50,100");
    FrequencyParameter freq ("freq", "Freq", 20.0, 20000.0, 1000.0, 0, "", 0);
    DiscreteParameter mode ("mode", "Mode", "", 0, 2, 0, "L/R|M/S|Off", 0);
    ParamSmoother1 bank (99, 0.1);
    bank.setSampleRate (48000.0);

    double sink = 0.0;
    ScopedAllocationCounter counter;
    for (int i = 0; i < 1000; ++i)
    {
        const float n = static_cast<float> (i) / 999.0f;
        for (Parameter* p : { static_cast<Parameter*> (&depth), static_cast<Parameter*> (&freq), static_cast<Parameter*> (&mode) })
        {
            p->setNormalizedValue (n, false, 0xfffb);
            sink += p->getLogicalValue() + p->getValue() + p->getValueInt() + p->getNormalizedValue();
            sink += p->logicalToNormalized (p->normalizedToLogical (n));
            if (p->isChangedReset (0x1))
                sink += 1.0;
            p->forceChanged (0x2);
        }
        bank.pushParamChange (i % 99, n);
        bank.applySmoothing();
        sink += bank[i % 99];
    }
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_TRUE (std::isfinite (sink));
}

TEST (ParameterRealtime, CounterSeesAllocations)
{
    ScopedAllocationCounter counter;
    auto* p = new Parameter ("x", "", "", 0.0, 1.0, 0.0, 0, "", 0);
    delete p;
    EXPECT_GT (counter.count(), 0u);
}

TEST (ParameterRealtime, CounterSeesMalloc)
{
    // The sanitizers own malloc in their build; there only operator new counts.
    ScopedAllocationCounter counter;
    void* volatile p = std::malloc (64);
    std::free (p);
    if (ScopedAllocationCounter::countsMalloc())
        EXPECT_GT (counter.count(), 0u);
    else
        EXPECT_EQ (counter.count(), 0u);
}
