#include "dsp/KV_RMS.h"

#include <cmath>

void KV_RMS::setWindow (float ms) noexcept
{
    window_ms = ms;

    if (ms == 0.0f)
    {
        pole = 0.0f;
        input_weight = 1.0f;
        return;
    }

    // A time constant that is not positive (negative window, rate not set yet)
    // would give a pole above 1 and a state that grows without bound; such a
    // follower follows its input without smoothing instead.
    const float samples = ms * 0.001f * update_rate;
    if (! (samples > 0.0f))
    {
        pole = 0.0f;
        input_weight = 1.0f;
        return;
    }

    pole = std::exp (-1.0f / samples);
    input_weight = 1.0f - pole;
}

void KV_RMS::setExponent (float e) noexcept
{
    power = e;
    square_mode = (e == 2.0f);
}

void KV_RMS::setInitValue (float v) noexcept
{
    reset_value = v;
    level = v;
}

float KV_RMS::getValue() const noexcept
{
    return square_mode ? std::sqrt (level) : level;
}

float KV_RMS::calc (float x) noexcept
{
    if (window_ms == 0.0f)
        return (rectify || square_mode) ? std::fabs (x) : x;

    if (steps <= 0)
        return getValue();

    if (square_mode)
    {
        float u = x;
        for (int i = 0; i < steps; ++i)
        {
            level = pole * level + (input_weight * u) * u;
            u = std::sqrt (level);
        }
        return std::sqrt (level);
    }

    float u = rectify ? std::fabs (x) : x;
    for (int i = 0; i < steps; ++i)
    {
        level = pole * level + input_weight * u;
        u = rectify ? std::fabs (level) : level;
    }
    return level;
}
