/*
 * Checks that the parameter and smoother calls made on the audio thread stay off the heap, and
 * that the counter used to show it works. Both tests build their objects first and open a
 * ScopedAllocationCounter afterwards, so setup stays out of the count. The second test backs the
 * first: a total of zero means something only if the counter registers allocations and frees by
 * every route in its table.
 */
#include "params/DiscreteParameter.h"
#include "params/FrequencyParameter.h"
#include "params/ParamSmoother.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
struct Plain
{
    double values[8];
};

// An alignment of 64 exceeds what plain operator new guarantees on common platforms, so since
// C++17 new and delete of this type use the aligned overloads.
struct alignas (64) Aligned
{
    double values[8];
};
} // namespace

// The value getters, the mappings, the changed bits and the smoothers run on the
// audio thread for every changed parameter in every block.
TEST (ParameterRealtime, AudioThreadOperationsAllocateNothing)
{
    Parameter depth ("depth", "Depth", "%", 0.0, 100.0, 50.0, 1, "", 0);
    depth.setInterpolationMap ("0,10,50,100");
    FrequencyParameter freq ("freq", "Freq", 20.0, 20000.0, 1000.0, 0, "", 0);
    DiscreteParameter mode ("mode", "Mode", "", 0, 2, 0, "L/R|M/S|Off", 0);
    ParamSmoother1 bank (99, 0.1);
    bank.setSampleRate (48000.0);

    // Summing the results and checking the sum at the end keeps the compiler from dropping the
    // calls as unused.
    double sink = 0.0;
    ScopedAllocationCounter counter;
    for (int i = 0; i < 1000; ++i)
    {
        const float n = static_cast<float> (i) / 999.0f;
        for (Parameter* p : { static_cast<Parameter*> (&depth), static_cast<Parameter*> (&freq), static_cast<Parameter*> (&mode) })
        {
            p->setNormalizedValue (n, false, 0xfffb);
            sink += p->getLogicalValue() + p->getValue() + p->getValueInt() + p->getNormalizedValue();
            sink += p->logicalToNormalized (p->normalizedToLogical (n));
            if (p->isChangedReset (0x1))
                sink += 1.0;
            p->forceChanged (0x2);
        }
        // The modulus keeps the index within the 99 slots, and 1000 passes reach each slot at
        // least ten times.
        bank.pushParamChange (i % 99, n);
        bank.applySmoothing();
        sink += bank[i % 99];
    }
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_TRUE (std::isfinite (sink));
}

// The counter behind every zero-allocation test must see each way to the heap,
// in the plain and in the sanitized build alike.
TEST (ParameterRealtime, CounterSeesEveryAllocationAndFree)
{
    struct Case
    {
        const char* what;
        void* (*allocate)();
        void (*release) (void*);
    };
    const Case cases[] = {
        { "operator new / delete", [] { return static_cast<void*> (new Plain()); },
          [] (void* p) { delete static_cast<Plain*> (p); } },
        { "malloc / free", [] { return std::malloc (64); }, [] (void* p) { std::free (p); } },
        { "calloc / free", [] { return std::calloc (8, 8); }, [] (void* p) { std::free (p); } },
        { "aligned_alloc / free", [] { return std::aligned_alloc (64, 256); }, [] (void* p) { std::free (p); } },
        { "posix_memalign / free",
          [] {
              void* p = nullptr;
              // A failed call yields null, which the ASSERT_NE below turns into a test failure.
              return posix_memalign (&p, 32, 128) == 0 ? p : nullptr;
          },
          [] (void* p) { std::free (p); } },
        { "aligned new / delete", [] { return static_cast<void*> (new Aligned()); },
          [] (void* p) { delete static_cast<Aligned*> (p); } },
    };

    for (const auto& c : cases)
    {
        // The pointer itself is volatile, so it must really be stored and reloaded, which hinders
        // the compiler from removing the allocation together with its free.
        void* volatile p = nullptr;
        std::size_t allocated = 0, freed = 0;
        {
            ScopedAllocationCounter counter;
            p = c.allocate();
            // The counts are copied out so that the assertions, which may allocate for their
            // messages, run outside the counted scope.
            allocated = counter.allocations();
            freed = counter.frees();
        }
        ASSERT_NE (p, nullptr) << c.what;
        EXPECT_EQ (allocated, 1u) << c.what;
        EXPECT_EQ (freed, 0u) << c.what;

        // Freeing alone, with nothing allocated in the scope, is reported too.
        std::size_t total = 0;
        {
            ScopedAllocationCounter counter;
            c.release (p);
            allocated = counter.allocations();
            freed = counter.frees();
            total = counter.count();
        }
        EXPECT_EQ (allocated, 0u) << c.what;
        EXPECT_EQ (freed, 1u) << c.what;
        EXPECT_EQ (total, 1u) << c.what;
    }

    // A last shared reference dropped in the scope frees its object.
    auto shared = std::make_shared<std::vector<double>> (16);
    // The vector holds its 16 doubles in a buffer of its own, so several frees may be seen and
    // only a lower bound is checked.
    ScopedAllocationCounter counter;
    shared.reset();
    EXPECT_GE (counter.frees(), 1u);
}
