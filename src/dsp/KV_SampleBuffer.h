#pragma once

#include <cstddef>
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

    // addValue of a frame of count values, then getDelayedSample(), without
    // the vectors: the delayed frame is returned where it lies in the ring,
    // valid until the next change. For the per-sample loop of a dry delay.
    const double* addAndReadDelayed (const double* frame, int count) noexcept
    {
        const size_t base = static_cast<size_t> (write_index) * static_cast<size_t> (num_channels);
        const int given = count < num_channels ? count : num_channels;
        for (int c = 0; c < given; ++c)
            ring[base + static_cast<size_t> (c)] = frame[c];
        for (int c = given; c < num_channels; ++c)
            ring[base + static_cast<size_t> (c)] = 0.0;

        const int slots = numSlots();
        if (slots <= 1)
            return ring.data();
        write_index = wrap (write_index + 1);
        const int d = delay_frames < 0 ? 0 : (delay_frames > slots - 1 ? slots - 1 : delay_frames);
        return ring.data() + static_cast<size_t> (wrap (write_index + ring_frames - 1 - d)) * static_cast<size_t> (num_channels);
    }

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
    int wrap (int index) const noexcept
    {
        if (is_pow2)
            return index & wrap_mask;
        return static_cast<int> (static_cast<unsigned> (index) % static_cast<unsigned> (ring_frames));
    }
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
