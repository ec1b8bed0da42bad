/*
 * Times the parameter and smoother code by itself, with no processor around it. Each benchmark
 * builds its object once before the timed loop, so construction and map parsing stay out of the
 * result, and passes what it computes to DoNotOptimize so that the compiler cannot drop the work.
 */
#include "params/FrequencyParameter.h"
#include "params/ParamSmoother.h"

#include <benchmark/benchmark.h>

// What the audio thread does with a changed parameter: set its position, read
// its value, test and clear the DSP bit.
static void BM_ParameterSetAndRead (benchmark::State& state)
{
    Parameter p ("timing", "Timing", "ms", 50.0, 1000.0, 200.0, 0, "", 0);
    p.setInterpolationMap ("50,100,200,300,400,500,600,700,800,900,1000");
    float n = 0.0f;
    for (auto _ : state)
    {
        n += 0.001f;
        if (n > 1.0f)
            n = 0.0f;
        // The mask 0xfffb has bit 0 set and bit 2 clear; bit 0 is the one isChangedReset (0x1)
        // tests below.
        p.setNormalizedValue (n, false, 0xfffb);
        benchmark::DoNotOptimize (p.getLogicalValue());
        benchmark::DoNotOptimize (p.isChangedReset (0x1));
    }
}
BENCHMARK (BM_ParameterSetAndRead);

static void BM_FrequencyMapping (benchmark::State& state)
{
    FrequencyParameter f ("freq", "Freq", 20.0, 20000.0, 1000.0, 0, "", 0);
    float n = 0.0f;
    for (auto _ : state)
    {
        n += 0.001f;
        if (n > 1.0f)
            n = 0.0f;
        benchmark::DoNotOptimize (f.logicalToNormalized (f.normalizedToLogical (n)));
    }
}
BENCHMARK (BM_FrequencyMapping);

static void BM_ValueTextRoundTrip (benchmark::State& state)
{
    Parameter p ("guard", "Guard", "dB", -60.0, 0.0, -20.0, 1, "", 0);
    for (auto _ : state)
    {
        const auto text = p.getValueText();
        benchmark::DoNotOptimize (p.setValueText (text));
    }
}
BENCHMARK (BM_ValueTextRoundTrip);

// One block of 512 samples of the smoother bank with all 99 smoothers gliding.
static void BM_SmootherBankBlock (benchmark::State& state)
{
    ParamSmoother1 bank (99, 0.1);
    bank.setSampleRate (48000.0);
    double target = 0.0;
    for (auto _ : state)
    {
        // Flips between 1 and 0, so each block gives the smoothers a new target instead of letting
        // them settle.
        target = 1.0 - target;
        for (int i = 0; i < 99; ++i)
            bank.pushParamChange (i, target);
        for (int s = 0; s < 512; ++s)
            bank.applySmoothing();
        benchmark::DoNotOptimize (bank[0]);
    }
    // Counts samples, not smoother steps: one item is one step of the whole bank.
    state.SetItemsProcessed (state.iterations() * 512);
}
BENCHMARK (BM_SmootherBankBlock);
