#pragma once

#include <vector>

// A ring of multichannel frames (one double per channel) read out at a delay.
// With a ring of latency + 1 frames and a delay of latency, adding a frame and
// then reading gives the frame added exactly latency samples before: a delay
// line for the dry signal. Only setSize allocates; power-of-two lengths wrap
// with a mask, others with a remainder.
class KV_SampleBuffer
{
public:
    KV_SampleBuffer() = default;

    // Existing values in the first places survive (flush afterwards to clear).
    void setSize (int length, int channels);
    void setDelay (int d) noexcept { delay_frames = d; }

    // Stores one frame; channels missing from a short frame are stored as 0.
    void addValue (const std::vector<double>& frame) noexcept;

    // The frame added d frames before the newest (0 = newest). Delays outside
    // 0 ... L - 1 read the nearest end of the ring. The returned vector is the
    // buffer's own and stays valid until the next read or setSize.
    const std::vector<double>& getDelayedSample (int d) noexcept;
    const std::vector<double>& getDelayedSample() noexcept { return getDelayedSample (delay_frames); }

    // The frame at position 0 (newest) ... 1 (oldest) of the ring, clamped.
    const std::vector<double>& getRelSample (float position) noexcept;

    void flush() noexcept { flush (0.0); }
    void flush (double v) noexcept;

    int getNumChannels() const noexcept { return num_channels; }
    int getLength() const noexcept { return ring_frames; }
    int getDelay() const noexcept { return delay_frames; }
    int getWriteIndex() const noexcept { return write_index; }
    bool isPowerOfTwo() const noexcept { return is_pow2; }

private:
    int numSlots() const noexcept { return ring_frames > 1 ? ring_frames : 1; }
    int wrap (int index) const noexcept;
    const std::vector<double>& readSlot (int slot) noexcept;

    std::vector<double> ring;
    std::vector<double> frame_out;
    int write_index = 0;
    int num_channels = 0;
    int ring_frames = 0;
    int wrap_mask = 0;
    bool is_pow2 = false;
    int delay_frames = 0;
};
