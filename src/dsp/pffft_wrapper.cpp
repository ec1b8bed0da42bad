#include "dsp/pffft_wrapper.h"

#include <fftw3.h>

#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace
{
// FFTW's planner keeps process-wide state, shared with every other user of the
// same FFTW library in the host (another plug-in planning on its own threads),
// so a lock of our own could not keep them apart. FFTW's thread-safe planner
// mode puts one lock inside FFTW around every plan creation and destruction,
// whoever makes them. It is switched on for both precisions when the library
// loads, and again (at no cost) before our own first plan in case a static
// initialiser of another library plans earlier.
bool makePlannersThreadSafe()
{
    static const bool done = [] {
        fftw_make_planner_thread_safe();
        fftwf_make_planner_thread_safe();
        return true;
    }();
    return done;
}

[[maybe_unused]] const bool plannersThreadSafeAtLoad = makePlannersThreadSafe();

// Our own planner calls (plan creation and destruction, wisdom import and
// export, which FFTW's thread-safe mode does not cover) take this lock in
// addition, so that the background measurement and a set-up on another thread
// never meet inside FFTW. The audio thread never takes it: it only executes
// plans. Never destroyed, so that plans released at exit can still take it.
std::mutex& plannerLock()
{
    static auto* m = new std::mutex();
    return *m;
}

// Plans measured by timing candidates, counted per thread: the thread that
// prepares the plug-in for the host must never be the one that waits for them.
thread_local int measuredPlansMadeHere = 0;

template <typename Scalar>
struct Fftw;

template <>
struct Fftw<float>
{
    using Plan = fftwf_plan;
    using Complex = fftwf_complex;

    static void* malloc (std::size_t bytes) { return fftwf_malloc (bytes); }
    static void free (void* p) { fftwf_free (p); }
    static int alignmentOf (float* p) { return fftwf_alignment_of (p); }

    static Plan planR2C (int n, int lanes, float* in, Complex* out, unsigned flags)
    {
        return fftwf_plan_many_dft_r2c (1, &n, lanes, in, nullptr, lanes, 1, out, nullptr, lanes, 1, flags);
    }
    static Plan planC2R (int n, int lanes, Complex* in, float* out, unsigned flags)
    {
        return fftwf_plan_many_dft_c2r (1, &n, lanes, in, nullptr, lanes, 1, out, nullptr, lanes, 1, flags);
    }
    static Plan planC2C (int n, int lanes, Complex* data, int sign, unsigned flags)
    {
        return fftwf_plan_many_dft (1, &n, lanes, data, nullptr, lanes, 1, data, nullptr, lanes, 1, sign, flags);
    }
    static void executeR2C (Plan p, float* in, Complex* out) { fftwf_execute_dft_r2c (p, in, out); }
    static void executeC2R (Plan p, Complex* in, float* out) { fftwf_execute_dft_c2r (p, in, out); }
    static void executeC2C (Plan p, Complex* in, Complex* out) { fftwf_execute_dft (p, in, out); }
    static void destroy (Plan p) { fftwf_destroy_plan (p); }
};

template <>
struct Fftw<double>
{
    using Plan = fftw_plan;
    using Complex = fftw_complex;

    static void* malloc (std::size_t bytes) { return fftw_malloc (bytes); }
    static void free (void* p) { fftw_free (p); }
    static int alignmentOf (double* p) { return fftw_alignment_of (p); }

    static Plan planR2C (int n, int lanes, double* in, Complex* out, unsigned flags)
    {
        return fftw_plan_many_dft_r2c (1, &n, lanes, in, nullptr, lanes, 1, out, nullptr, lanes, 1, flags);
    }
    static Plan planC2R (int n, int lanes, Complex* in, double* out, unsigned flags)
    {
        return fftw_plan_many_dft_c2r (1, &n, lanes, in, nullptr, lanes, 1, out, nullptr, lanes, 1, flags);
    }
    static Plan planC2C (int n, int lanes, Complex* data, int sign, unsigned flags)
    {
        return fftw_plan_many_dft (1, &n, lanes, data, nullptr, lanes, 1, data, nullptr, lanes, 1, sign, flags);
    }
    static void executeR2C (Plan p, double* in, Complex* out) { fftw_execute_dft_r2c (p, in, out); }
    static void executeC2R (Plan p, Complex* in, double* out) { fftw_execute_dft_c2r (p, in, out); }
    static void executeC2C (Plan p, Complex* in, Complex* out) { fftw_execute_dft (p, in, out); }
    static void destroy (Plan p) { fftw_destroy_plan (p); }
};

// The scalar type FFTW computes in, and how many independent transforms
// (lanes) one element carries, interleaved element by element.
template <typename T>
struct Lanes
{
    using Scalar = T;
    static constexpr int count = 1;
};

template <>
struct Lanes<S_Sample>
{
    using Scalar = double;
    static constexpr int count = 2;
};

bool isSupportedSize (int n, bool real)
{
    if (n <= 0 || n % (real ? 32 : 16) != 0)
        return false;
    for (int p : { 2, 3, 5 })
        while (n % p == 0)
            n /= p;
    return n == 1;
}

// The forward and backward plan of one element type, kind and size, shared by
// every set-up of that shape. Plans made for arrays from FFTW's allocator run
// on any other such arrays through FFTW's new-array execution, which is
// thread-safe, so one pair serves every instance in the process.
template <typename T>
struct SharedPlans
{
    using Scalar = typename Lanes<T>::Scalar;
    using Api = Fftw<Scalar>;

    typename Api::Plan forward = nullptr;
    typename Api::Plan backward = nullptr;
    bool measured = false;

    SharedPlans() = default;
    SharedPlans (const SharedPlans&) = delete;
    SharedPlans& operator= (const SharedPlans&) = delete;

    ~SharedPlans()
    {
        const std::lock_guard<std::mutex> guard (plannerLock());
        if (forward != nullptr)
            Api::destroy (forward);
        if (backward != nullptr)
            Api::destroy (backward);
    }

    // Null when FFTW cannot plan (or, with FFTW_WISDOM_ONLY, has no wisdom).
    static std::shared_ptr<SharedPlans> make (int n, bool real, unsigned flags)
    {
        using Complex = typename Api::Complex;
        constexpr int L = Lanes<T>::count;
        const auto count = static_cast<std::size_t> ((real ? n / 2 + 1 : n) * L);
        // Scratch arrays from FFTW's allocator, so the plans suit every array
        // the set-ups allocate the same way. Measuring overwrites them.
        auto* freq = static_cast<Complex*> (Api::malloc (sizeof (Complex) * count));
        auto* time = real ? static_cast<Scalar*> (Api::malloc (sizeof (Scalar) * static_cast<std::size_t> (n * L))) : nullptr;

        auto plans = std::make_shared<SharedPlans>();
        // FFTW_MEASURE is FFTW's default (0): anything but an estimate measures.
        plans->measured = (flags & FFTW_ESTIMATE) == 0;
        if (freq != nullptr && (time != nullptr || ! real))
        {
            makePlannersThreadSafe();
            const std::lock_guard<std::mutex> guard (plannerLock());
            if (plans->measured && (flags & FFTW_WISDOM_ONLY) == 0)
                ++measuredPlansMadeHere;
            if (real)
            {
                plans->forward = Api::planR2C (n, L, time, freq, flags);
                plans->backward = Api::planC2R (n, L, freq, time, flags);
            }
            else
            {
                plans->forward = Api::planC2C (n, L, freq, FFTW_FORWARD, flags);
                plans->backward = Api::planC2C (n, L, freq, FFTW_BACKWARD, flags);
            }
        }
        Api::free (time);
        Api::free (freq);
        if (plans->forward == nullptr || plans->backward == nullptr)
            return nullptr;
        return plans;
    }
};

// The plans of one element type, kind and size, and which of them the
// set-ups run on now. Set-ups read the current pair once per transform
// (an atomic load: no lock, no allocation), so measured plans that arrive
// while the audio runs take over at the next transform. Plans once published
// stay alive as long as the slot, so a transform running on the old pair
// meanwhile is never left without it.
template <typename T>
struct PlanSlot
{
    using Plans = SharedPlans<T>;

    std::atomic<const Plans*> current { nullptr };
    std::vector<std::shared_ptr<const Plans>> owned; // under the table's lock

    const Plans* live() const noexcept { return current.load (std::memory_order_acquire); }
};

// The slots of one element type by kind and size. The lock guards the table
// and the slots' lists only: planning runs outside it, so a set-up that finds
// its size planned never waits for another thread's measuring.
template <typename T>
class PlanCache
{
public:
    using Slot = std::shared_ptr<PlanSlot<T>>;

    // The slot of this shape, planned now if it has none: from FFTW's wisdom
    // when the size was measured before (by another user of FFTW too, or in
    // an earlier run), otherwise by FFTW's estimate, which takes milliseconds.
    static Slot get (int n, bool real)
    {
        if (auto found = find (n, real))
            return found;
        std::shared_ptr<const SharedPlans<T>> fresh = SharedPlans<T>::make (n, real, FFTW_MEASURE | FFTW_WISDOM_ONLY);
        if (fresh == nullptr)
            fresh = SharedPlans<T>::make (n, real, FFTW_ESTIMATE);
        if (fresh == nullptr)
            return nullptr;
        return publish (n, real, std::move (fresh), false);
    }

    // Measures the plans of this shape unless they are measured already, and
    // makes every set-up of the shape run on them.
    static bool measure (int n, bool real)
    {
        if (isMeasured (n, real))
            return true;
        auto fresh = SharedPlans<T>::make (n, real, FFTW_MEASURE);
        if (fresh == nullptr)
            return false;
        publish (n, real, std::move (fresh), false);
        return isMeasured (n, real);
    }

    // Measured plans of this shape from FFTW's wisdom alone, when it has them.
    static bool adopt (int n, bool real)
    {
        if (isMeasured (n, real))
            return true;
        auto fresh = SharedPlans<T>::make (n, real, FFTW_MEASURE | FFTW_WISDOM_ONLY);
        if (fresh == nullptr)
            return false;
        publish (n, real, std::move (fresh), false);
        return isMeasured (n, real);
    }

    static bool isMeasured (int n, bool real)
    {
        const auto found = find (n, real);
        return found != nullptr && found->live()->measured;
    }

    // Every slot back on estimated plans (made now where a slot has none).
    static void useEstimated()
    {
        std::vector<std::pair<int, bool>> shapes;
        {
            const std::lock_guard<std::mutex> guard (lock());
            for (const auto& entry : table())
                shapes.emplace_back (entry.first.second, entry.first.first);
        }
        for (const auto& [n, real] : shapes)
        {
            auto estimate = SharedPlans<T>::make (n, real, FFTW_ESTIMATE);
            if (estimate != nullptr)
                publish (n, real, std::move (estimate), true);
        }
    }

private:
    using Key = std::pair<bool, int>;

    static std::mutex& lock()
    {
        static std::mutex m;
        return m;
    }

    static std::map<Key, Slot>& table()
    {
        // The lock outlives the table, which takes it no more once destroyed.
        lock();
        static std::map<Key, Slot> t;
        return t;
    }

    static Slot find (int n, bool real)
    {
        const std::lock_guard<std::mutex> guard (lock());
        const auto it = table().find (Key (real, n));
        return it != table().end() ? it->second : nullptr;
    }

    // Makes fresh the current plans of the shape when there are none, when it
    // is measured and they are not, or when asked to replace them whatever
    // they are. What another thread published meanwhile otherwise stays.
    static Slot publish (int n, bool real, std::shared_ptr<const SharedPlans<T>> fresh, bool replace)
    {
        const std::lock_guard<std::mutex> guard (lock());
        auto& slot = table()[Key (real, n)];
        if (slot == nullptr)
            slot = std::make_shared<PlanSlot<T>>();
        const auto* now = slot->live();
        if (now == nullptr || replace || (fresh->measured && ! now->measured))
        {
            slot->owned.push_back (fresh);
            slot->current.store (fresh.get(), std::memory_order_release);
        }
        return slot;
    }
};
} // namespace

template <typename T>
struct FftwSetup
{
    using Scalar = typename Lanes<T>::Scalar;
    using Api = Fftw<Scalar>;
    using Complex = typename Api::Complex;
    static constexpr int L = Lanes<T>::count;

    int n = 0;
    bool real = true;
    std::shared_ptr<PlanSlot<T>> slot;
    Scalar* time = nullptr;    // n x L scalars (real transforms only)
    Complex* freq = nullptr;   // (n/2 + 1) x L or n x L complex values
    int freqCount = 0;

    // Scalar view of bin k, lane l, part p (0 real, 1 imaginary) of freq.
    Scalar& bin (int k, int l, int p) noexcept { return freq[k * L + l][p]; }

    static FftwSetup* create (int size, bool isReal)
    {
        auto slot = PlanCache<T>::get (size, isReal);
        if (slot == nullptr)
            return nullptr;

        auto* s = new FftwSetup();
        s->n = size;
        s->real = isReal;
        s->slot = std::move (slot);
        s->freqCount = (isReal ? size / 2 + 1 : size) * L;
        s->freq = static_cast<Complex*> (Api::malloc (sizeof (Complex) * static_cast<std::size_t> (s->freqCount)));
        if (isReal)
            s->time = static_cast<Scalar*> (Api::malloc (sizeof (Scalar) * static_cast<std::size_t> (size * L)));

        if (s->freq == nullptr || (isReal && s->time == nullptr))
        {
            destroy (s);
            return nullptr;
        }
        return s;
    }

    static void destroy (FftwSetup* s)
    {
        Api::free (s->time);
        Api::free (s->freq);
        delete s;
    }

    // Into freq, DC and Nyquist with exact zero imaginary parts.
    void forwardToHalf (const Scalar* in) noexcept
    {
        // The plan may run straight on the caller's array when its alignment
        // matches the planned one; r2c leaves its input untouched.
        auto* src = const_cast<Scalar*> (in);
        if (Api::alignmentOf (src) != Api::alignmentOf (time))
        {
            std::memcpy (time, in, sizeof (Scalar) * static_cast<std::size_t> (n * L));
            src = time;
        }
        Api::executeR2C (slot->live()->forward, src, freq);
        const int half = n / 2;
        for (int l = 0; l < L; ++l)
        {
            bin (0, l, 1) = 0;
            bin (half, l, 1) = 0;
        }
    }

    // From freq (destroyed: c2r overwrites its input, which is our own buffer).
    void backwardFromHalf (Scalar* out) noexcept
    {
        const int half = n / 2;
        for (int l = 0; l < L; ++l)
        {
            bin (0, l, 1) = 0;
            bin (half, l, 1) = 0;
        }
        const auto backward = slot->live()->backward;
        if (Api::alignmentOf (out) == Api::alignmentOf (time))
        {
            Api::executeC2R (backward, freq, out);
        }
        else
        {
            Api::executeC2R (backward, freq, time);
            std::memcpy (out, time, sizeof (Scalar) * static_cast<std::size_t> (n * L));
        }
    }

    void realForward (const Scalar* in, Scalar* out) noexcept
    {
        forwardToHalf (in);

        const int half = n / 2;
        for (int l = 0; l < L; ++l)
        {
            out[l] = bin (0, l, 0);
            out[L + l] = bin (half, l, 0);
        }
        if constexpr (L == 1)
        {
            // Bins 1 ... N/2-1 are already interleaved as the ordered layout wants.
            std::memcpy (out + 2, &freq[1][0], sizeof (Scalar) * static_cast<std::size_t> (n - 2));
        }
        else
        {
            for (int k = 1; k < half; ++k)
                for (int l = 0; l < L; ++l)
                {
                    out[(2 * k) * L + l] = bin (k, l, 0);
                    out[(2 * k + 1) * L + l] = bin (k, l, 1);
                }
        }
    }

    void realBackward (const Scalar* in, Scalar* out) noexcept
    {
        const int half = n / 2;
        for (int l = 0; l < L; ++l)
        {
            bin (0, l, 0) = in[l];
            bin (half, l, 0) = in[L + l];
        }
        if constexpr (L == 1)
        {
            std::memcpy (&freq[1][0], in + 2, sizeof (Scalar) * static_cast<std::size_t> (n - 2));
        }
        else
        {
            for (int k = 1; k < half; ++k)
                for (int l = 0; l < L; ++l)
                {
                    bin (k, l, 0) = in[(2 * k) * L + l];
                    bin (k, l, 1) = in[(2 * k + 1) * L + l];
                }
        }
        backwardFromHalf (out);
    }

    void complexTransform (const Scalar* in, Scalar* out, bool isForward) noexcept
    {
        for (int k = 0; k < n; ++k)
            for (int l = 0; l < L; ++l)
            {
                bin (k, l, 0) = in[(2 * k) * L + l];
                bin (k, l, 1) = in[(2 * k + 1) * L + l];
            }
        // Planned in place on the cache's own array; freq has the same alignment.
        const auto* plans = slot->live();
        Api::executeC2C (isForward ? plans->forward : plans->backward, freq, freq);
        for (int k = 0; k < n; ++k)
            for (int l = 0; l < L; ++l)
            {
                out[(2 * k) * L + l] = bin (k, l, 0);
                out[(2 * k + 1) * L + l] = bin (k, l, 1);
            }
    }
};

template <typename T>
PFFFTBase<T>::~PFFFTBase()
{
    destroy_setup();
}

template <typename T>
void PFFFTBase<T>::new_setup (int n, Transform kind)
{
    // Replacing a set-up releases the old one rather than leaking it.
    if (setup != nullptr)
    {
        FftwSetup<T>::destroy (setup);
        setup = nullptr;
    }

    setup_length = n;
    transform_kind = kind;

    const bool real = kind == Transform::Real;
    if (isSupportedSize (n, real))
        setup = FftwSetup<T>::create (n, real);
}

template <typename T>
void PFFFTBase<T>::destroy_setup()
{
    if (setup != nullptr)
        FftwSetup<T>::destroy (setup);
    setup = nullptr;
    setup_length = 0;
}

template <typename T>
void PFFFTBase<T>::transform_ordered (const T* input, T* output, T* work, Direction direction) const noexcept
{
    (void) work;
    using Scalar = typename Lanes<T>::Scalar;

    if (setup == nullptr)
    {
        const int count = transform_kind == Transform::Real ? setup_length : 2 * setup_length;
        for (int i = 0; i < count; ++i)
            output[i] = T();
        return;
    }

    const auto* in = reinterpret_cast<const Scalar*> (input);
    auto* out = reinterpret_cast<Scalar*> (output);
    const bool forward = direction == Direction::Forward;

    if (! setup->real)
        setup->complexTransform (in, out, forward);
    else if (forward)
        setup->realForward (in, out);
    else
        setup->realBackward (in, out);
}

template <typename T>
void PFFFTBase<T>::transform (const T* input, T* output, T* work, Direction direction) const noexcept
{
    transform_ordered (input, output, work, direction);
}

template <typename T>
void PFFFTBase<T>::zreorder (const T* input, T* output, Direction direction) const noexcept
{
    (void) direction;
    const int count = transform_kind == Transform::Real ? setup_length : 2 * setup_length;
    if (input != output)
        for (int i = 0; i < count; ++i)
            output[i] = input[i];
}

template <typename T>
void PFFFTBase<T>::zconvolve_accumulate (const T* a, const T* b, T* ab, T scaling) const noexcept
{
    int first = 0;
    const int count = setup_length;
    if (transform_kind == Transform::Real)
    {
        if (count < 2)
            return;
        // DC and Nyquist are real and sit in the first two places.
        ab[0] += a[0] * b[0] * scaling;
        ab[1] += a[1] * b[1] * scaling;
        first = 1;
    }

    const int pairs = transform_kind == Transform::Real ? count / 2 : count;
    for (int k = first; k < pairs; ++k)
    {
        const T ar = a[2 * k], ai = a[2 * k + 1];
        const T br = b[2 * k], bi = b[2 * k + 1];
        ab[2 * k] += (ar * br - ai * bi) * scaling;
        ab[2 * k + 1] += (ar * bi + ai * br) * scaling;
    }
}

template <typename T>
typename PFFFTBase<T>::Scalar* PFFFTBase<T>::half_spectrum() const noexcept
{
    return setup != nullptr && setup->real ? &setup->freq[0][0] : nullptr;
}

template <typename T>
void PFFFTBase<T>::forward_to_half_spectrum (const T* input) const noexcept
{
    if (setup != nullptr && setup->real)
        setup->forwardToHalf (reinterpret_cast<const Scalar*> (input));
}

template <typename T>
void PFFFTBase<T>::backward_from_half_spectrum (T* output) const noexcept
{
    if (setup != nullptr && setup->real)
        setup->backwardFromHalf (reinterpret_cast<Scalar*> (output));
}

template <typename T>
bool PFFFTBase<T>::prepare_measured (int n, Transform kind)
{
    const bool real = kind == Transform::Real;
    return isSupportedSize (n, real) && PlanCache<T>::measure (n, real);
}

template <typename T>
bool PFFFTBase<T>::adopt_measured (int n, Transform kind)
{
    const bool real = kind == Transform::Real;
    return isSupportedSize (n, real) && PlanCache<T>::adopt (n, real);
}

template <typename T>
bool PFFFTBase<T>::has_measured_plans (int n, Transform kind)
{
    const bool real = kind == Transform::Real;
    return isSupportedSize (n, real) && PlanCache<T>::isMeasured (n, real);
}

template <typename T>
bool PFFFTBase<T>::uses_measured_plans() const noexcept
{
    return setup != nullptr && setup->slot->live()->measured;
}

template <typename T>
bool PFFFTBase<T>::prepare_plans (int n, Transform kind)
{
    const bool real = kind == Transform::Real;
    return isSupportedSize (n, real) && PlanCache<T>::get (n, real) != nullptr;
}

template <typename T>
void PFFFTBase<T>::use_estimated_plans()
{
    PlanCache<T>::useEstimated();
}

template <typename T>
int PFFFTBase<T>::measured_plans_made_on_this_thread() noexcept
{
    return measuredPlansMadeHere;
}

bool pffft_import_float_wisdom (const char* text)
{
    makePlannersThreadSafe();
    const std::lock_guard<std::mutex> guard (plannerLock());
    return fftwf_import_wisdom_from_string (text) != 0;
}

std::string pffft_export_float_wisdom()
{
    const std::lock_guard<std::mutex> guard (plannerLock());
    char* text = fftwf_export_wisdom_to_string();
    if (text == nullptr)
        return {};
    std::string result (text);
    std::free (text);
    return result;
}

// The copy's functions, looked up by name: the same signatures as the
// process's own FFTW, whose header declares them.
struct PFFFTPrivatePlanner::Library
{
    void* handle = nullptr;
    decltype (&fftwf_malloc) malloc = nullptr;
    decltype (&fftwf_free) free = nullptr;
    decltype (&fftwf_plan_many_dft_r2c) planR2C = nullptr;
    decltype (&fftwf_plan_many_dft_c2r) planC2R = nullptr;
    decltype (&fftwf_destroy_plan) destroy = nullptr;
    decltype (&fftwf_export_wisdom) exportWisdom = nullptr;
    decltype (&fftwf_set_timelimit) setTimeLimit = nullptr;

    // The file the process's own FFTW was loaded from, so that the copy is the
    // same build and its wisdom is taken; none when FFTW is linked statically.
    static std::string processLibrary()
    {
        Dl_info info {};
        if (dladdr (reinterpret_cast<void*> (&fftwf_plan_many_dft_r2c), &info) == 0 || info.dli_fname == nullptr)
            return {};
        const std::string file (info.dli_fname);
        return file.find ("libfftw3f") != std::string::npos ? file : std::string();
    }

    static Library* load()
    {
        const auto file = processLibrary();
        if (file.empty())
            return nullptr;
        // A new namespace: the copy and its own C library share no state with
        // the process's, so its planner's lock is its own.
        void* handle = dlmopen (LM_ID_NEWLM, file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return nullptr;
        auto* lib = new Library();
        lib->handle = handle;
        auto find = [handle] (auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (dlsym (handle, name));
            return function != nullptr;
        };
        if (! (find (lib->malloc, "fftwf_malloc") && find (lib->free, "fftwf_free")
               && find (lib->planR2C, "fftwf_plan_many_dft_r2c") && find (lib->planC2R, "fftwf_plan_many_dft_c2r")
               && find (lib->destroy, "fftwf_destroy_plan") && find (lib->exportWisdom, "fftwf_export_wisdom")
               && find (lib->setTimeLimit, "fftwf_set_timelimit")))
        {
            dlclose (handle);
            delete lib;
            return nullptr;
        }
        // Creates the copy's planner here, on the measuring thread, before
        // cut_short may set its time limit from another.
        lib->setTimeLimit (FFTW_NO_TIMELIMIT);
        return lib;
    }
};

PFFFTPrivatePlanner::~PFFFTPrivatePlanner()
{
    if (library != nullptr)
    {
        dlclose (library->handle);
        delete library;
    }
}

std::string PFFFTPrivatePlanner::measure_real (int n)
{
    if (cut.load() || ! isSupportedSize (n, true))
        return {};
    if (library == nullptr)
    {
        library = Library::load();
        if (library == nullptr)
            return {};
        setTimeLimit.store (library->setTimeLimit);
        // A cut that came before the time limit could be set is seen here.
        if (cut.load())
            return {};
    }
    auto& lib = *library;
    // As SharedPlans makes them: one lane, arrays from FFTW's own allocator.
    const auto bins = static_cast<std::size_t> (n / 2 + 1);
    auto* time = static_cast<float*> (lib.malloc (sizeof (float) * static_cast<std::size_t> (n)));
    auto* freq = static_cast<fftwf_complex*> (lib.malloc (sizeof (fftwf_complex) * bins));
    bool planned = false;
    if (time != nullptr && freq != nullptr)
    {
        fftwf_plan forward = lib.planR2C (1, &n, 1, time, nullptr, 1, 1, freq, nullptr, 1, 1, FFTW_MEASURE);
        fftwf_plan backward = lib.planC2R (1, &n, 1, freq, nullptr, 1, 1, time, nullptr, 1, 1, FFTW_MEASURE);
        planned = forward != nullptr && backward != nullptr;
        if (forward != nullptr)
            lib.destroy (forward);
        if (backward != nullptr)
            lib.destroy (backward);
    }
    lib.free (time);
    lib.free (freq);
    // A measurement cut short leaves guesses in the copy's wisdom.
    if (! planned || cut.load())
        return {};
    std::string text;
    lib.exportWisdom ([] (char c, void* into) { static_cast<std::string*> (into)->push_back (c); }, &text);
    return text;
}

void PFFFTPrivatePlanner::cut_short() noexcept
{
    cut.store (true);
    // FFTW reads its time limit while it measures; at zero it stops at its
    // next check. The copy's planner is ours alone, so nobody else's planning
    // changes.
    if (const auto limit = setTimeLimit.load())
        limit (0.0);
}

template <typename T>
T* PFFFTBase<T>::aligned_malloc (unsigned long bytes)
{
    return static_cast<T*> (Fftw<typename Lanes<T>::Scalar>::malloc (bytes));
}

template <typename T>
void PFFFTBase<T>::aligned_free (void* p)
{
    Fftw<typename Lanes<T>::Scalar>::free (p);
}

template class PFFFTBase<float>;
template class PFFFTBase<double>;
template class PFFFTBase<S_Sample>;
