#pragma once

#include <memory>
#include <string>

// Measured transform plans without anyone waiting for them. Set-ups run at
// once on plans from FFTW's wisdom or its estimate; sizes asked for here are
// measured on a background thread, in a private copy of FFTW so that nobody's
// planning waits for it (PFFFTPrivatePlanner), and set-ups of those sizes move
// to the measured plans at their next transform (see PFFFTBase). What FFTW
// learns by measuring is kept in a wisdom file, so that later runs on the
// machine plan measured at once and only the first run measures.
class KV_FFTPlans
{
public:
    // Keeps the background measurer running. The first user of a run reads
    // the wisdom file (a damaged or foreign one is ignored, and rewritten once
    // the measurer is idle). The measurer stops when the last user goes: a
    // measurement in flight is cut short, what was measured before is written,
    // and its thread is joined, so nothing runs once a host unloads the
    // library.
    using User = std::shared_ptr<void>;
    static User use (const std::string& wisdomFile);

    // The wisdom file's name: FFTW's version and build, and the precision,
    // since wisdom holds only for the FFTW that wrote it.
    static std::string wisdomFileName();

    // Asks for measured single-precision real plans of size n (a size the
    // real transforms take); returns at once. Ignored without a user.
    static void request (int n);

    // Waits until nothing is waiting, being measured or left to write, or
    // the time is up; true when idle. For tests and tools.
    static bool waitUntilIdle (double seconds);
    // Waits until the running measurer has begun a measurement (which may
    // have ended since), or the time is up. For tests.
    static bool waitUntilMeasuring (double seconds);

    // While one exists, the measurer starts no new measurement and writes
    // nothing; one in flight still finishes and is taken up. For tests.
    class Hold
    {
    public:
        Hold();
        ~Hold();
        Hold (const Hold&) = delete;
        Hold& operator= (const Hold&) = delete;
    };

    // Takes in a wisdom file: false (and nothing taken) when it is missing,
    // empty, larger than any real wisdom, not wisdom text, or refused by FFTW.
    static bool readWisdom (const std::string& path);
    // Writes what FFTW knows now: a temporary file beside the target, then
    // renamed over it, so a reader never sees half a file. Not synced: the
    // file is a cache, and a damaged one is only measured again.
    static bool writeWisdom (const std::string& path);
};
