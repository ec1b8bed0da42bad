#pragma once

// One-pole smoother of a stream of floats with a time constant in milliseconds
// at a given update rate. With exponent 2 it follows the mean square of its
// input and returns the root (an RMS follower); with any other exponent it
// smooths the input itself, optionally rectified. Single precision throughout;
// calc() is a handful of float operations and may run per sample.
class KV_RMS
{
public:
    KV_RMS() = default;

    // The coefficients are not recomputed here: call setWindow() afterwards.
    void setSampleRate (float rate) noexcept { update_rate = rate; }
    void setWindow (float ms) noexcept;
    void setExponent (float e) noexcept;
    void setDoAbs (bool flag) noexcept { rectify = flag; }
    void setNumIterations (int n) noexcept { steps = n; }
    void setInitValue (float v) noexcept;
    void setValue (float v) noexcept { level = v; }
    float getValue() const noexcept;

    float calc (float x) noexcept;
    void flush() noexcept { level = reset_value; }

    float getCoefficient() const noexcept { return pole; }
    float getInputWeight() const noexcept { return input_weight; }
    float getWindow() const noexcept { return window_ms; }
    float getUpdateRate() const noexcept { return update_rate; }
    bool isSquareMode() const noexcept { return square_mode; }

private:
    bool rectify = true;
    int steps = 1;
    // Until configured the follower passes its input through (window 0) from a
    // state of 0.
    float level = 0.0f;
    float pole = -1.0f; // not yet computed
    float input_weight = 1.0f;
    float update_rate = -1.0f; // not yet set
    float window_ms = 0.0f;
    float reset_value = 0.0f;
    float power = 2.0f;
    bool square_mode = true;
};
