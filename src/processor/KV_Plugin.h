/*
 * Takes audio one host sample at a time, raises it to the processing rate if oversampling is on,
 * and runs a control step before each sub-sample goes through the engine. That control step turns
 * flags left in the master stack by setParam into either a full reset or a fade to the other
 * instance, so parameter changes and audio meet at sample boundaries. The fade weight is the
 * shared state: it decides which instances run, how their outputs are mixed and which one feeds
 * the analyser. Entries have to be registered in the master stack before init, and init has to
 * precede processing or flush, which index both instances.
 */
#pragma once

#include "dsp/KV_LinearFade.h"
#include "engine/KV_Algorithm_GUI_Bridge.h"
#include "engine/KV_ParameterStack.h"
#include "processor/HalfBandFilters.h"
#include "processor/KVP.h"

#include <memory>
#include <vector>

// Runs two instances of an algorithm side by side, A and B, and mixes their
// outputs with a weight that normally rests at 1 for one of them. A change the
// algorithm cannot absorb without restarting (kind "crossfade") is handed to
// the silent instance, which restarts with it, and the output then moves to it
// over a crossfade instead of dropping out. Owns the master parameter stack,
// the analyser bridge (linked to the instance that carries the output) and the
// half-band resamplers for 2x, 4x and 8x processing.
template <typename Algorithm>
class KV_Plugin
{
public:
    static constexpr unsigned resamplerTaps = 125;

    KV_Plugin()
    {
        crossfadeManager.setName ("Plugin_CrossfadeManager");
    }

    ~KV_Plugin() = default;

    KV_Plugin (const KV_Plugin&) = delete;
    KV_Plugin& operator= (const KV_Plugin&) = delete;

    void init (int instanceId)
    {
        // Instances that already exist are kept, so flags set on them beforehand, such as
        // setUpDeferred in SorvaneProcessor's constructor, still hold when setParameters runs
        // below.
        instances.resize (2);
        fadeWindowMs = defaultFadeWindowMs;
        fadeWaitMs = defaultFadeWaitMs;
        for (int i = 0; i < 2; ++i)
        {
            instances[static_cast<size_t> (i)].instanceIndex = i;
            instances[static_cast<size_t> (i)].ownerInstanceId = instanceId;
        }
        // One set of resamplers per channel, built for all factors at once, so a later change of
        // factor in flush only has to clear them.
        for (int c = 0; c < 2; ++c)
        {
            up2[c] = std::make_unique<FirFilterHalfBandBase<double, double>> (resamplerTaps, 2.0, nullptr);
            down2[c] = std::make_unique<Downsampler2xBase<double>> (resamplerTaps, nullptr);
            up4[c] = std::make_unique<Upsampler4xBase<double>> (resamplerTaps, 2.0);
            down4[c] = std::make_unique<Downsampler4xBase<double>> (resamplerTaps);
            up8[c] = std::make_unique<Upsampler4xBase<double>> (resamplerTaps, 2.0);
            down8[c] = std::make_unique<Downsampler4xBase<double>> (resamplerTaps);
        }
        instances[0].setParameters (masterStack);
        instances[1].setParameters (masterStack);
        // Both instances now hold the master's values, so changes flagged during registration must
        // not start a reset or a fade on the first sample.
        masterStack.clearChangeFlags();
    }

    // The weight of A; B gets 1 - v.
    float crossfadeValue() const noexcept { return crossfadeManager.getValue(); }
    // The instance that carries the output: A above 0.5, otherwise B.
    int activeInstanceIndex() const noexcept { return crossfadeValue() > 0.5f ? 0 : 1; }
    Algorithm& activeInstance() noexcept { return instances[static_cast<size_t> (activeInstanceIndex())]; }
    const Algorithm& activeInstance() const noexcept { return instances[static_cast<size_t> (activeInstanceIndex())]; }
    // An instance runs while it has any weight, and both run for as long as a fade is unfinished.
    // At v = 1 with a fade just begun, B already runs although its weight is still 0, so it has
    // processed signal before it is heard.
    bool isRunning (int i) const noexcept
    {
        const float v = crossfadeValue();
        const bool fading = ! crossfadeManager.isFinished();
        return i == 0 ? (v > 0.0f || fading) : (v < 1.0f || fading);
    }

    // Writes the master first, then the running instances. An idle instance is left out of date on
    // purpose: it receives the whole master stack when a crossfade or a reset brings it back.
    void setParam (int index, float value)
    {
        auto* entry = masterStack.find (index);
        if (entry == nullptr)
            return;
        // Value and target must both be within 1e-6 for the write to be skipped; an entry still on
        // its way to another target is written even if its current value happens to match.
        if (std::abs (entry->value - value) >= 1e-6f || std::abs (entry->target - value) >= 1e-6f)
            masterStack.set (index, value, false);
        // Passing this kind on would disturb the instance being heard; processCommonBase hands it
        // to the incoming one instead.
        if (entry->changeKind == KV_ParameterStack::crossfade)
            return;
        // The size test covers calls made before init, when there are no instances yet.
        for (int i = 0; i < 2 && static_cast<size_t> (i) < instances.size(); ++i)
            if (isRunning (i))
                instances[static_cast<size_t> (i)].paramStack.set (index, value, true);
    }

    void processMono (const double& in, double& out)
    {
        if (oversamplingFactor < 2)
        {
            // Runs once per engine sample, not per host sample, because fadeStepMs is the length
            // of one sub-sample.
            processCommonBase();
            double a = 0.0, b = 0.0;
            runInstances ([&] (Algorithm& algo, double& o) { algo.processMono (in, o); }, a, b);
            out = mix (a, b);
            return;
        }
        // Eight is the largest factor; upsample returns how many of these slots it filled.
        double subIn[8], subOut[8];
        const int n = upsample (0, in, subIn);
        for (int s = 0; s < n; ++s)
        {
            processCommonBase();
            double a = 0.0, b = 0.0;
            runInstances ([&] (Algorithm& algo, double& o) { algo.processMono (subIn[s], o); }, a, b);
            subOut[s] = mix (a, b);
        }
        out = downsample (0, subOut);
    }

    // With a mono main signal the second channel's filters are free. They have the same length as
    // the first channel's, so the key stays aligned with the input.
    void processMonoSidechain (const double& in, const double& key, double& out)
    {
        if (oversamplingFactor < 2)
        {
            processCommonBase();
            double a = 0.0, b = 0.0;
            runInstances ([&] (Algorithm& algo, double& o) { algo.processMonoSidechain (in, key, o); }, a, b);
            out = mix (a, b);
            return;
        }
        double subIn[8], subKey[8], subOut[8];
        const int n = upsample (0, in, subIn);
        upsample (1, key, subKey); // the key uses the second channel's up-sampler
        for (int s = 0; s < n; ++s)
        {
            processCommonBase();
            double a = 0.0, b = 0.0;
            runInstances ([&] (Algorithm& algo, double& o) { algo.processMonoSidechain (subIn[s], subKey[s], o); }, a, b);
            subOut[s] = mix (a, b);
        }
        out = downsample (0, subOut);
    }

    void processStereo (const double& inL, const double& inR, double& outL, double& outR)
    {
        // The trailing underscore in or_ is needed because "or" is an operator keyword in C++.
        processStereoFrame (inL, inR, [] (Algorithm& algo, const double& l, const double& r, double& ol, double& or_) {
            algo.processStereo (l, r, ol, or_);
        }, outL, outR);
    }

    void processStereoSidechain (const double& inL, const double& inR, const double& keyL, const double& keyR,
                                 double& outL, double& outR)
    {
        // The key is held for the whole host sample when oversampling.
        processStereoFrame (inL, inR, [&keyL, &keyR] (Algorithm& algo, const double& l, const double& r, double& ol, double& or_) {
            algo.processStereoSidechain (l, r, keyL, keyR, ol, or_);
        }, outL, outR);
    }

    // The per-sample control step: resets, crossfade start and progress, bridge link.
    void processCommonBase()
    {
        // A reset wins over a crossfade: flush gives both instances the full master stack and
        // drops any pending fade, so nothing is left to fade to.
        if (masterStack.kindCounts[KV_ParameterStack::reset] > 0)
            flush();
        else if (masterStack.kindCounts[KV_ParameterStack::crossfade] > 0)
            crossfadePending = true;

        // A request that arrives during a fade waits for its end. Changes made meanwhile collect
        // in the master stack and go to the next incoming instance together.
        if (crossfadePending && crossfadeManager.isFinished())
        {
            crossfadePending = false;
            // Above 0.5 A is being heard, so the weight goes from 1 to 0 and instance 1 comes in;
            // otherwise it goes from 0 to 1 and instance 0 does.
            const bool towardsB = crossfadeValue() > 0.5f;
            crossfadeManager.beginFade (towardsB ? 1.0f : 0.0f, towardsB ? 0.0f : 1.0f, fadeWindowMs, fadeWaitMs);
            // The incoming instance takes every parameter and restarts.
            auto& incoming = instances[towardsB ? 1u : 0u];
            incoming.setParameters (masterStack);
            // Without this the same change would still be counted on the next sample and request
            // another fade.
            masterStack.clearChangeFlags();
        }

        if (! crossfadeManager.isFinished())
            crossfadeManager.update (fadeStepMs);

        // The active index flips when the weight crosses 0.5, so the analyser changes over in the
        // middle of a fade. Relinking is limited to that moment instead of being repeated per
        // sample.
        const int active = activeInstanceIndex();
        if (active != linkedInstance)
        {
            instances[static_cast<size_t> (active)].linkGuiBridge (guiBridge.get());
            instances[static_cast<size_t> (1 - active)].linkGuiBridge (nullptr);
            linkedInstance = active;
        }
    }

    // The reset: rate and factor from the master stack, silent resamplers, both
    // instances restarted with the master values, the output on A alone.
    void flush()
    {
        const auto* rateEntry = masterStack.find (KVP.hostSampleRate);
        const auto* factorEntry = masterStack.find (KVP.oversamplingX);
        const double rate = rateEntry != nullptr ? rateEntry->value : 0.0;
        int factor = factorEntry != nullptr ? static_cast<int> (factorEntry->value) : 1;
        // A missing entry or a value below 1 means no oversampling, which also keeps the division
        // below away from a zero factor.
        if (factor < 1)
            factor = 1;
        oversamplingFactor = factor;
        // Milliseconds per sub-sample: 48000 Hz at factor 4 gives 1000 / 192000, about 0.0052 ms.
        fadeStepMs = rate > 0.0 ? static_cast<float> (1000.0 / (rate * factor)) : 0.0f;

        for (int c = 0; c < 2; ++c)
        {
            // Testing one pointer is enough, since init creates all six together.
            if (up2[c] != nullptr)
            {
                up2[c]->clear();
                down2[c]->clear();
                up4[c]->clear();
                down4[c]->clear();
                up8[c]->clear();
                down8[c]->clear();
            }
        }

        instances[0].setParameters (masterStack);
        instances[1].setParameters (masterStack);
        masterStack.clearChangeFlags();
        instances[0].linkGuiBridge (guiBridge.get());
        instances[1].linkGuiBridge (nullptr);
        linkedInstance = 0;
        crossfadePending = false;
        crossfadeManager.resetTo (1.0f);
    }

    KV_ParameterStack masterStack;
    std::vector<Algorithm> instances;
    // Owned here; the instances are handed the raw pointer, and at most one of them is linked to
    // it after a changeover.
    std::unique_ptr<KV_Algorithm_GUI_Bridge> guiBridge;
    KV_LinearFade crossfadeManager;
    bool crossfadePending = false;
    // These two are what beginFade receives; init overwrites them with the defaults below.
    float fadeWindowMs = 10.0f;
    float fadeWaitMs = 10.0f;
    float defaultFadeWindowMs = 10.0f;
    // SorvaneProcessor sets the wait to twice the engine's latency: 4096 samples at 44.1 kHz make
    // about 186 ms.
    float defaultFadeWaitMs = 10.0f;
    float fadeStepMs = 1000.0f / 44100.0f;
    // Minus one matches neither instance, so the first control step makes a link.
    int linkedInstance = -1;
    // Serves factor 2 alone and is also the first stage of factor 8, as down2 is its last.
    std::unique_ptr<FirFilterHalfBandBase<double, double>> up2[2];
    std::unique_ptr<Downsampler2xBase<double>> down2[2];
    std::unique_ptr<Upsampler4xBase<double>> up4[2];
    std::unique_ptr<Downsampler4xBase<double>> down4[2];
    // A 4x stage despite its name: it follows up2, and 2 times 4 makes 8.
    std::unique_ptr<Upsampler4xBase<double>> up8[2];
    std::unique_ptr<Downsampler4xBase<double>> down8[2];
    int oversamplingFactor = 1;

private:
    // The weights add up to 1, so equal outputs pass at unchanged level: v = 0.25 with a = 0.8 and
    // b = 0.4 gives 0.2 + 0.3 = 0.5.
    double mix (double a, double b) const noexcept
    {
        const double v = crossfadeValue();
        return v * a + (1.0 - v) * b;
    }

    // Smooths the instance's own parameters before it processes the sample. An idle instance
    // leaves its output at the caller's 0, where its weight is 0 too.
    template <typename Fn>
    void runInstances (Fn&& fn, double& a, double& b)
    {
        if (isRunning (0))
        {
            instances[0].paramStack.smoothAll (0);
            fn (instances[0], a);
        }
        if (isRunning (1))
        {
            instances[1].paramStack.smoothAll (0);
            fn (instances[1], b);
        }
    }

    template <typename Fn>
    void processStereoFrame (const double& inL, const double& inR, Fn&& fn, double& outL, double& outR)
    {
        // The stereo counterpart of runInstances plus mix, forced inline because it sits in the
        // innermost loop.
        auto runFrame = [&] (double l, double r, double& ol, double& or_) __attribute__ ((always_inline)) {
            processCommonBase();
            double al = 0.0, ar = 0.0, bl = 0.0, br = 0.0;
            if (isRunning (0))
            {
                instances[0].paramStack.smoothAll (0);
                fn (instances[0], l, r, al, ar);
            }
            if (isRunning (1))
            {
                instances[1].paramStack.smoothAll (0);
                fn (instances[1], l, r, bl, br);
            }
            ol = mix (al, bl);
            or_ = mix (ar, br);
        };

        if (oversamplingFactor < 2)
        {
            runFrame (inL, inR, outL, outR);
            return;
        }
        double subL[8], subR[8], subOutL[8], subOutR[8];
        const int n = upsample (0, inL, subL);
        upsample (1, inR, subR);
        for (int s = 0; s < n; ++s)
            runFrame (subL[s], subR[s], subOutL[s], subOutR[s]);
        outL = downsample (0, subOutL);
        outR = downsample (1, subOutR);
    }

    // One host sample to oversamplingFactor sub-samples on channel c.
    int upsample (int c, double x, double* out)
    {
        if (oversamplingFactor == 2)
        {
            up2[c]->pushSample (x);
            up2[c]->getSamples (out);
            return 2;
        }
        if (oversamplingFactor == 4)
        {
            up4[c]->processSample (x, out);
            return 4;
        }
        // Any factor other than 2 or 4 ends up here. The two half-rate samples must go through up8
        // in time order, as the filter carries history: the first fills slots 0 to 3, the second 4
        // to 7.
        double two[2];
        up2[c]->pushSample (x);
        up2[c]->getSamples (two);
        up8[c]->processSample (two[0], out);
        up8[c]->processSample (two[1], out + 4);
        return 8;
    }

    double downsample (int c, const double* in)
    {
        if (oversamplingFactor == 2)
            return down2[c]->processSample (in);
        if (oversamplingFactor == 4)
            return down4[c]->processSample (in);
        // A braced list is evaluated left to right, which guarantees that down8 sees the earlier
        // four sub-samples first; ordinary function arguments would give no such order.
        const double two[2] = { down8[c]->processSample (in), down8[c]->processSample (in + 4) };
        return down2[c]->processSample (two);
    }
};
