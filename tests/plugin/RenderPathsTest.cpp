// What the host hears does not depend on the way the plug-in's values got
// there: a program the host chose, the same program loaded from a saved
// state, and the same values written one by one render the same, sample for
// sample.
#include "RawVST3Host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <sstream>

namespace
{
constexpr double rate = 44100.0;
constexpr int block = 512;

// Noise with two resonances standing well above it, at 1 kHz and 3.2 kHz.
std::vector<std::vector<float>> resonantNoise (int numSamples, int silentLead)
{
    std::mt19937 rng (29);
    std::uniform_real_distribution<double> dist (-0.15, 0.15);
    std::vector<std::vector<float>> x (2, std::vector<float> (static_cast<size_t> (numSamples)));
    for (int i = silentLead; i < numSamples; ++i)
    {
        const double t = static_cast<double> (i) / rate;
        for (size_t c = 0; c < 2; ++c)
            x[c][static_cast<size_t> (i)] = static_cast<float> (dist (rng) + 0.2 * std::sin (2.0 * M_PI * 1000.0 * t + c)
                                                                + 0.15 * std::sin (2.0 * M_PI * 3200.0 * t + 2.0 * c));
    }
    return x;
}

// The level of frequency f in x from sample `from` on (Goertzel, Hann window), in dB.
double levelAt (const std::vector<float>& x, size_t from, double f)
{
    const size_t n = x.size() - from;
    const double w = 2.0 * M_PI * f / rate;
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double hann = 0.5 - 0.5 * std::cos (2.0 * M_PI * static_cast<double> (i) / static_cast<double> (n - 1));
        const double s = hann * x[from + i] + 2.0 * std::cos (w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - 2.0 * std::cos (w) * s1 * s2;
    return 10.0 * std::log10 (std::max (power, 1e-30));
}

std::string describeDifference (const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b)
{
    size_t differing = 0, first = a.empty() ? 0 : a[0].size();
    double worst = 0.0;
    for (size_t c = 0; c < a.size() && c < b.size(); ++c)
        for (size_t i = 0; i < a[c].size() && i < b[c].size(); ++i)
            if (a[c][i] != b[c][i])
            {
                ++differing;
                first = std::min (first, i);
                worst = std::max (worst, std::abs (static_cast<double> (a[c][i]) - b[c][i]));
            }
    std::ostringstream out;
    out << differing << " samples differ, the first at " << first << ", by up to " << worst;
    return out.str();
}

class RenderPaths : public ::testing::Test
{
protected:
    static std::unique_ptr<RawVST3Host> load()
    {
        auto host = std::make_unique<RawVST3Host> (RawVST3Host::builtBundle());
        EXPECT_TRUE (host->isLoaded()) << host->loadError();
        return host->isLoaded() ? std::move (host) : nullptr;
    }
};
} // namespace

TEST_F (RenderPaths, ProgramStateAndSingleValuesRenderTheSame)
{
    // The transforms are measured once for the process first, so that every
    // render below runs on the same plans.
    auto source = load();
    ASSERT_NE (source, nullptr);
    source->prepareAudio (rate, block);
    ASSERT_TRUE (source->waitForMeasuredPlans (300.0));

    const int program = source->programIndex ("Double S");
    ASSERT_GE (program, 0);
    const auto programId = source->programParameterId();
    const double programValue = source->programValue (program);
    source->setParamNormalized (programId, programValue);
    // The host learns the program's values with its next process call.
    source->render (std::vector<std::vector<float>> (2, std::vector<float> (block, 0.0f)));
    source->pump (50);
    const int count = source->numParameters();
    const auto values = source->hostValues (count);
    const auto componentState = source->getComponentState();
    const auto controllerState = source->getControllerState();

    constexpr int silentLead = 128 * block;
    const auto input = resonantNoise (silentLead + static_cast<int> (4 * rate), silentLead);

    using Setup = std::function<void (RawVST3Host&, int block)>;
    const auto setValues = [&] (RawVST3Host& host, int i) {
        const auto id = host.parameterId (i);
        if (id == programId)
            return;
        host.setParamNormalized (id, values[static_cast<size_t> (i)]);
        host.queueChange (id, values[static_cast<size_t> (i)]);
    };
    struct Path
    {
        const char* name;
        bool beforePreparing;
        Setup setup;
    };
    const Path paths[] = {
        { "program through the controller", false,
          [&] (RawVST3Host& host, int b) { if (b == 0) host.setParamNormalized (programId, programValue); } },
        { "program through the controller before preparing", true,
          [&] (RawVST3Host& host, int b) { if (b == 0) host.setParamNormalized (programId, programValue); } },
        { "program through both", false,
          [&] (RawVST3Host& host, int b) {
              if (b == 0)
              {
                  host.setParamNormalized (programId, programValue);
                  host.queueChange (programId, programValue);
              }
          } },
        { "saved state", false, [&] (RawVST3Host& host, int b) { if (b == 0) host.setState (componentState, controllerState); } },
        { "saved state before preparing", true,
          [&] (RawVST3Host& host, int b) { if (b == 0) host.setState (componentState, controllerState); } },
        { "values all in the first block", false,
          [&] (RawVST3Host& host, int b) {
              if (b == 0)
                  for (int i = 0; i < count; ++i)
                      setValues (host, i);
          } },
        { "values written, then the saved state before the block that brings them", false,
          [&] (RawVST3Host& host, int b) {
              if (b != 0)
                  return;
              for (int i = 0; i < count; ++i)
                  setValues (host, i);
              host.setState (componentState, controllerState);
          } },
        { "values one per block", false,
          [&] (RawVST3Host& host, int b) {
              if (b < count)
                  setValues (host, b);
          } },
    };

    // The reduction at f, averaged over both channels, in the steady state
    // (from 2 s after the signal begins).
    const auto reduction = [&] (const std::vector<std::vector<float>>& out, double f) {
        constexpr size_t latency = 4096;
        const auto from = static_cast<size_t> (silentLead + 2 * rate);
        double sum = 0.0;
        for (size_t c = 0; c < 2; ++c)
        {
            const std::vector<float> in (input[c].begin(), input[c].end() - static_cast<std::ptrdiff_t> (latency));
            const std::vector<float> o (out[c].begin() + static_cast<std::ptrdiff_t> (latency), out[c].end());
            sum += levelAt (o, from, f) - levelAt (in, from, f);
        }
        return sum / 2.0;
    };

    auto render = [&] (const Path& path) {
        auto host = load();
        if (host == nullptr)
            return std::vector<std::vector<float>> {};
        if (path.beforePreparing)
            path.setup (*host, 0);
        host->prepareAudio (rate, block);
        auto out = host->render (input, [&] (int b) {
            if (! path.beforePreparing || b > 0)
                path.setup (*host, b);
        });
        // The program's values, as the host reads them once its idle time
        // has taken in what the process calls told it (the program itself
        // only where the host chose one).
        std::vector<double> got;
        host->pumpUntil ([&] {
            got = host->hostValues (count);
            for (int i = 0; i < count; ++i)
                if (host->parameterId (i) != programId
                    && static_cast<float> (got[static_cast<size_t> (i)]) != static_cast<float> (values[static_cast<size_t> (i)]))
                    return false;
            return true;
        }, 20000);
        for (int i = 0; i < count; ++i)
        {
            if (host->parameterId (i) != programId)
            {
                EXPECT_EQ (static_cast<float> (got[static_cast<size_t> (i)]), static_cast<float> (values[static_cast<size_t> (i)]))
                    << "parameter " << i;
            }
        }
        return out;
    };

    const auto reference = render (paths[0]);
    ASSERT_FALSE (reference.empty());
    // Double S reduces the resonances; the figures go to the log.
    const double at1k = reduction (reference, 1000.0), at3k = reduction (reference, 3200.0);
    RecordProperty ("reduction_1kHz_dB", std::to_string (at1k));
    RecordProperty ("reduction_3k2Hz_dB", std::to_string (at3k));
    EXPECT_LT (at1k, -3.0);

    for (size_t k = 1; k < std::size (paths); ++k)
    {
        SCOPED_TRACE (paths[k].name);
        const auto other = render (paths[k]);
        EXPECT_TRUE (other == reference) << describeDifference (reference, other);
    }
}
