/*
 * Stores frames back to back in ring and reads them by age. write_index names the slot the next
 * addValue overwrites, so the newest frame sits just behind it. Both reads count back from there
 * and copy through readSlot into the shared frame_out.
 */
#include "dsp/KV_SampleBuffer.h"

#include <algorithm>
#include <cmath>

void KV_SampleBuffer::setSize (int length, int channels)
{
    num_channels = std::max (channels, 0);
    ring_frames = length;

    const int slots = numSlots();
    is_pow2 = (slots & (slots - 1)) == 0;
    wrap_mask = slots - 1;

    ring.resize (static_cast<size_t> (slots) * static_cast<size_t> (num_channels), 0.0);
    frame_out.resize (static_cast<size_t> (num_channels), 0.0);
    write_index = 0;
}

void KV_SampleBuffer::addValue (const std::vector<double>& frame) noexcept
{
    const size_t base = static_cast<size_t> (write_index) * static_cast<size_t> (num_channels);
    const size_t given = std::min (frame.size(), static_cast<size_t> (num_channels));

    for (size_t c = 0; c < given; ++c)
        ring[base + c] = frame[c];
    for (size_t c = given; c < static_cast<size_t> (num_channels); ++c)
        ring[base + c] = 0.0;

    // Before setSize, ring_frames is 0 and is_pow2 false, so wrap would take a remainder by zero.
    if (numSlots() > 1)
        write_index = wrap (write_index + 1);
}

const std::vector<double>& KV_SampleBuffer::readSlot (int slot) noexcept
{
    const size_t base = static_cast<size_t> (slot) * static_cast<size_t> (num_channels);
    for (size_t c = 0; c < frame_out.size(); ++c)
        frame_out[c] = ring[base + c];
    return frame_out;
}

const std::vector<double>& KV_SampleBuffer::getDelayedSample (int d) noexcept
{
    const int slots = numSlots();
    if (slots <= 1)
        return readSlot (0);

    d = std::clamp (d, 0, slots - 1);
    // Adding ring_frames keeps the index from going negative: with 5 frames, write_index 2 and d
    // 3, slot 3.
    return readSlot (wrap (write_index + ring_frames - 1 - d));
}

const std::vector<double>& KV_SampleBuffer::getRelSample (float position) noexcept
{
    // NaN and positions outside 0 ... 1 read the nearest end of the ring.
    if (! (position >= 0.0f))
        position = 0.0f;
    if (position > 1.0f)
        position = 1.0f;

    const int slots = numSlots();
    if (slots <= 1)
        return readSlot (0);

    // k is the delay plus one: 5 frames at position 0.5 give 3, two frames before the newest.
    const int k = static_cast<int> (std::round (static_cast<float> (ring_frames - 1) * position + 1.0f));
    return readSlot (wrap (write_index + ring_frames - k));
}

void KV_SampleBuffer::flush (double v) noexcept
{
    std::fill (ring.begin(), ring.end(), v);
    // Every slot now holds v, so restarting at 0 loses no order.
    write_index = 0;
}
