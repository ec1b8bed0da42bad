#include "dsp/KV_FFTPlans.h"

#include "dsp/pffft_wrapper.h"

#include <pthread.h>
#include <unistd.h>

#include <fftw3.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace
{
using Wrapper = PFFFTBase<float>;

// FFTW's wisdom for a few dozen sizes is a few kilobytes.
constexpr std::uintmax_t maxWisdomBytes = 1u << 20;

// One lock and signal for the measurer, its queue and the holds; never
// destroyed, so a user released at exit still finds them.
std::mutex& stateLock()
{
    static auto* m = new std::mutex();
    return *m;
}

std::condition_variable& stateChanged()
{
    static auto* c = new std::condition_variable();
    return *c;
}

int holds = 0; // under stateLock

class Measurer;
Measurer* live = nullptr; // the measurer requests go to; under stateLock

class Measurer
{
public:
    explicit Measurer (std::string file)
        : wisdomFile (std::move (file))
    {
        stale = ! KV_FFTPlans::readWisdom (wisdomFile);
        live = this;
        thread = std::thread ([this] { run(); });
        pthread_setname_np (thread.native_handle(), "FFT plans");
    }

    ~Measurer()
    {
        {
            const std::lock_guard<std::mutex> guard (stateLock());
            stop = true;
            if (live == this)
                live = nullptr;
        }
        stateChanged().notify_all();
        // The host's thread waits only for what the measuring thread does
        // after the cut: milliseconds, and a file write when something new
        // was measured.
        aside.cut_short();
        thread.join();
    }

    // Under stateLock. True when the measurer should look now: it sleeps
    // while held and finds the queue itself when it ends a measurement, so
    // the asking thread wakes it only then and never meets it on the lock.
    bool enqueue (int n)
    {
        if (std::find (queue.begin(), queue.end(), n) != queue.end())
            return false;
        queue.push_back (n);
        return holds == 0 && ! busy;
    }

    bool idle() const { return queue.empty() && ! busy && ! stale; }
    bool hasMeasured() const { return begun > 0; }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock (stateLock());
        for (;;)
        {
            stateChanged().wait (lock, [this] { return stop || (holds == 0 && (! queue.empty() || stale)); });
            if (stop)
                break;
            busy = true;
            if (! queue.empty())
            {
                const int n = queue.front();
                queue.pop_front();
                lock.unlock();
                const bool fresh = measure (n);
                lock.lock();
                stale = stale || fresh;
            }
            else
            {
                // Nothing left to measure: keep what was learnt.
                stale = false;
                lock.unlock();
                KV_FFTPlans::writeWisdom (wisdomFile);
                lock.lock();
            }
            busy = false;
            stateChanged().notify_all();
        }
        if (stale)
        {
            lock.unlock();
            KV_FFTPlans::writeWisdom (wisdomFile);
        }
    }

    // True when FFTW learnt something the file does not hold. The process's
    // planner is taken only for milliseconds: to take the copy's wisdom in
    // and to make plans from it.
    bool measure (int n)
    {
        constexpr auto real = Wrapper::Transform::Real;
        if (Wrapper::has_measured_plans (n, real) || Wrapper::adopt_measured (n, real))
            return false;
        {
            const std::lock_guard<std::mutex> guard (stateLock());
            ++begun;
        }
        stateChanged().notify_all();
        const auto wisdom = aside.measure_real (n);
        return ! wisdom.empty() && pffft_import_float_wisdom (wisdom.c_str()) && Wrapper::adopt_measured (n, real);
    }

    const std::string wisdomFile;
    std::deque<int> queue;  // under stateLock, as are the flags
    bool stale = false;     // FFTW knows more than the file holds, or the file is unusable
    bool busy = false;
    int begun = 0; // measurements begun aside
    bool stop = false;
    PFFFTPrivatePlanner aside; // used on the thread only, but for the cut
    std::thread thread;
};

std::weak_ptr<Measurer>& running() // under stateLock
{
    static auto* m = new std::weak_ptr<Measurer>();
    return *m;
}

bool looksLikeWisdom (const std::string& text)
{
    // FFTW's text: a parenthesised list that opens with the library's name
    // and the precision's on its first line, its entries one level inside,
    // printable characters only. FFTW's own reader stops at the list's end
    // and would take what follows, so the whole file is checked here.
    constexpr int wisdomDepth = 2;
    if (text.rfind ("(fftw-3.", 0) != 0)
        return false;
    const auto firstLine = text.substr (0, text.find ('\n'));
    if (firstLine.find (" fftwf_wisdom") == std::string::npos)
        return false;
    int depth = 0;
    for (const unsigned char c : text)
    {
        if (c == '(' && ++depth > wisdomDepth)
            return false;
        if (c == ')' && --depth < 0)
            return false;
        if (! (c == '\n' || c == '\t' || c == '\r' || (c >= 0x20 && c < 0x7f)))
            return false;
    }
    return depth == 0;
}
} // namespace

KV_FFTPlans::User KV_FFTPlans::use (const std::string& wisdomFile)
{
    const std::lock_guard<std::mutex> guard (stateLock());
    if (auto current = running().lock())
        return current;
    // The measurer's thread waits for the lock before it looks at anything.
    auto fresh = std::make_shared<Measurer> (wisdomFile);
    running() = fresh;
    return fresh;
}

std::string KV_FFTPlans::wisdomFileName()
{
    std::string name = fftwf_version; // "fftw-3.3.10-sse2-avx": version and build
    for (auto& c : name)
        if (! (std::isalnum (static_cast<unsigned char> (c)) || c == '.' || c == '-'))
            c = '-';
    return name + "-single.wisdom";
}

void KV_FFTPlans::request (int n)
{
    bool wake = false;
    {
        const std::lock_guard<std::mutex> guard (stateLock());
        if (live == nullptr)
            return;
        wake = live->enqueue (n);
    }
    if (wake)
        stateChanged().notify_all();
}

bool KV_FFTPlans::waitUntilIdle (double seconds)
{
    std::unique_lock<std::mutex> lock (stateLock());
    return stateChanged().wait_for (lock, std::chrono::duration<double> (seconds),
                                    [] { return live == nullptr || live->idle(); });
}

bool KV_FFTPlans::waitUntilMeasuring (double seconds)
{
    std::unique_lock<std::mutex> lock (stateLock());
    return stateChanged().wait_for (lock, std::chrono::duration<double> (seconds),
                                    [] { return live != nullptr && live->hasMeasured(); });
}

KV_FFTPlans::Hold::Hold()
{
    const std::lock_guard<std::mutex> guard (stateLock());
    ++holds;
}

KV_FFTPlans::Hold::~Hold()
{
    {
        const std::lock_guard<std::mutex> guard (stateLock());
        --holds;
    }
    stateChanged().notify_all();
}

bool KV_FFTPlans::readWisdom (const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size (path, error);
    if (error || size == 0 || size > maxWisdomBytes)
        return false;
    std::ifstream in (path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (! in || ! looksLikeWisdom (text.str()))
        return false;
    return pffft_import_float_wisdom (text.str().c_str());
}

bool KV_FFTPlans::writeWisdom (const std::string& path)
{
    const auto text = pffft_export_float_wisdom();
    if (text.empty())
        return false;
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path target (path);
    if (target.has_parent_path())
        fs::create_directories (target.parent_path(), error);

    static std::atomic<int> serial { 0 };
    const fs::path temporary = target.string() + ".tmp-" + std::to_string (getpid()) + "-" + std::to_string (serial++);
    bool written = false;
    if (std::FILE* f = std::fopen (temporary.c_str(), "wb"))
    {
        written = std::fwrite (text.data(), 1, text.size(), f) == text.size();
        written = std::fclose (f) == 0 && written;
    }
    if (written)
        fs::rename (temporary, target, error);
    if (! written || error)
    {
        fs::remove (temporary, error);
        return false;
    }
    return true;
}
