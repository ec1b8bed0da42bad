#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// Recorded output of the signal path on fixed signals, and the signals
// themselves. The recordings were made once from an earlier build of the engine
// (see fixtures/MakeEngineReference.cpp and the processor's counterpart), so a
// change of the engine's inner workings can be checked against the samples it
// produced before.
//
// File layout (little-endian): the eight bytes "SRVREF1\0", int32 channels,
// int32 frames, then frames x channels float32, frame by frame.
namespace reference_output
{
// Interleaved samples, frame by frame.
struct Recording
{
    int channels = 0;
    int frames = 0;
    std::vector<float> samples;

    float at (int frame, int channel) const
    {
        return samples[static_cast<size_t> (frame) * static_cast<size_t> (channels) + static_cast<size_t> (channel)];
    }
};

inline constexpr char magic[8] = { 'S', 'R', 'V', 'R', 'E', 'F', '1', '\0' };

inline bool write (const std::string& path, const Recording& r)
{
    std::ofstream out (path, std::ios::binary);
    if (! out)
        return false;
    const int32_t header[2] = { r.channels, r.frames };
    out.write (magic, sizeof (magic));
    out.write (reinterpret_cast<const char*> (header), sizeof (header));
    out.write (reinterpret_cast<const char*> (r.samples.data()),
               static_cast<std::streamsize> (r.samples.size() * sizeof (float)));
    return static_cast<bool> (out);
}

// An empty recording when the file is missing or malformed.
inline Recording read (const std::string& path)
{
    Recording r;
    std::ifstream in (path, std::ios::binary);
    char m[8] = {};
    int32_t header[2] = { 0, 0 };
    if (! in.read (m, sizeof (m)) || std::memcmp (m, magic, sizeof (m)) != 0
        || ! in.read (reinterpret_cast<char*> (header), sizeof (header)) || header[0] <= 0 || header[1] <= 0)
        return {};
    r.channels = header[0];
    r.frames = header[1];
    r.samples.resize (static_cast<size_t> (r.channels) * static_cast<size_t> (r.frames));
    if (! in.read (reinterpret_cast<char*> (r.samples.data()),
                   static_cast<std::streamsize> (r.samples.size() * sizeof (float))))
        return {};
    return r;
}

// Uniform noise from a fixed generator (xorshift64*), so the signals do not
// depend on how a standard library implements its distributions.
class Noise
{
public:
    explicit Noise (uint64_t seed) : state (seed * 0x9E3779B97F4A7C15ull + 1) {}

    // Uniform in [-1, 1).
    double next()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        const uint64_t r = state * 0x2545F4914F6CDD1Dull;
        return static_cast<double> (r >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }

private:
    uint64_t state;
};

struct Tone
{
    double hz;
    double amplitude;
};

// Noise of the given RMS plus sines, one channel.
inline std::vector<double> signal (int frames, double rate, double noiseRms, const std::vector<Tone>& tones,
                                   uint64_t seed)
{
    Noise noise (seed);
    const double scale = noiseRms * std::sqrt (3.0); // uniform noise on [-a, a] has RMS a / sqrt 3
    std::vector<double> x (static_cast<size_t> (frames));
    for (int j = 0; j < frames; ++j)
    {
        double v = scale * noise.next();
        for (const auto& t : tones)
            v += t.amplitude * std::sin (2.0 * M_PI * t.hz * static_cast<double> (j) / rate);
        x[static_cast<size_t> (j)] = v;
    }
    return x;
}

// The resonances a de-esser preset is made for: 1, 2.9, 4.4 and 7.2 kHz in noise.
inline std::vector<Tone> resonances()
{
    return { { 1000, 0.25 }, { 2900, 0.25 }, { 4400, 0.2 }, { 7200, 0.15 } };
}

// [channel][frame] in, rounded to float32.
inline Recording record (const std::vector<std::vector<double>>& out)
{
    Recording r;
    r.channels = static_cast<int> (out.size());
    r.frames = out.empty() ? 0 : static_cast<int> (out[0].size());
    r.samples.reserve (static_cast<size_t> (r.channels) * static_cast<size_t> (r.frames));
    for (int j = 0; j < r.frames; ++j)
        for (int c = 0; c < r.channels; ++c)
            r.samples.push_back (static_cast<float> (out[static_cast<size_t> (c)][static_cast<size_t> (j)]));
    return r;
}
struct Difference
{
    double maxAbs = 0.0;    // the largest sample difference
    int frame = -1;         // where it is
    double rms = 0.0;       // over all samples
    double referencePeak = 0.0;
};

// got[channel][frame + lag] against the recording's frame, as far as got goes.
inline Difference compare (const std::vector<std::vector<double>>& got, const Recording& expected, int lag = 0)
{
    Difference d;
    double sum = 0.0;
    long count = 0;
    for (int c = 0; c < expected.channels && c < static_cast<int> (got.size()); ++c)
        for (int j = 0; j < expected.frames && j + lag < static_cast<int> (got[static_cast<size_t> (c)].size()); ++j)
        {
            const double e = expected.at (j, c);
            const double diff = std::abs (got[static_cast<size_t> (c)][static_cast<size_t> (j + lag)] - e);
            d.referencePeak = std::max (d.referencePeak, std::abs (e));
            sum += diff * diff;
            ++count;
            if (diff > d.maxAbs || std::isnan (diff))
            {
                d.maxAbs = std::isnan (diff) ? INFINITY : diff;
                d.frame = j;
            }
        }
    d.rms = count > 0 ? std::sqrt (sum / static_cast<double> (count)) : 0.0;
    return d;
}
} // namespace reference_output
