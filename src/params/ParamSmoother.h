#pragma once

#include <cstdint>
#include <memory>

// Glides one value to a new target along a cubic whose length is a fixed time at
// a given rate. A retarget during a glide takes over the current slope, so the
// value moves on without a kink.
class SmoothParam1
{
public:
    SmoothParam1() = default;

    void setSmoothing (double seconds) noexcept;
    void setSampleRate (double rate) noexcept;
    void refresh() noexcept;
    void setNewValue (double newTarget) noexcept;
    void applySmoothing() noexcept;
    void reset() noexcept;

    double getValue() const noexcept { return value; }
    double getTarget() const noexcept { return target; }
    bool isActive() const noexcept { return active; }
    uint32_t getStepCount() const noexcept { return stepCount; }
    double getSmoothingTime() const noexcept { return smoothingTime; }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    double smoothingTime = 0.1;
    double sampleRate = 44100.0;
    bool active = false;
    int stepIndex = 0;
    uint32_t stepCount = 0;
    double position = 0.0;
    double positionStep = 0.0;
    double coefficients[4] = { 0.0, 0.0, 0.0, 0.0 };
    double value = 0.0;
    double target = 0.0;
};

// One smoother per parameter, addressed by parameter index.
class ParamSmoother1
{
public:
    ParamSmoother1 (int count, double seconds);

    void pushParamChange (int index, double value) noexcept;
    void applySmoothing() noexcept;
    void reset() noexcept;
    void setSampleRate (double rate) noexcept;
    double operator[] (int index) const noexcept;
    void setCustomParamSmoothing (int index, double seconds) noexcept;

    int size() const noexcept { return count; }
    const SmoothParam1& smoother (int index) const noexcept { return smoothers[static_cast<size_t> (index)]; }

private:
    std::unique_ptr<SmoothParam1[]> smoothers;
    int count = 0;
};
