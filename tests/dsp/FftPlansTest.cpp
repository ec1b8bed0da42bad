/*
 * Tests how FFTW plans are measured in the background and how the resulting wisdom is kept in a
 * file. The first group offers damaged, foreign and valid files to KV_FFTPlans::readWisdom() and
 * then follows a file through use(), request() and the write that comes at idle or at the stop.
 * The last test watches the measuring thread itself. Plans and wisdom are shared by the whole
 * process, so tests that need a known start reset them first, and the handle from use() has to be
 * alive for a request to count.
 */
#include "dsp/KV_FFT.h"
#include "dsp/KV_FFTPlans.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <fftw3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace
{
namespace fs = std::filesystem;

std::string wisdomPath (const std::string& name)
{
    return (fs::path (TestHome::path()) / ".config" / "plans" / name).string();
}

// Replaces what the file held. The stream is a temporary, closed at the end of the statement, so
// the text is complete on disk before the caller's next step reads it.
void writeFile (const std::string& path, const std::string& text)
{
    fs::create_directories (fs::path (path).parent_path());
    std::ofstream (path, std::ios::binary) << text;
}

// A file that cannot be opened gives an empty string rather than an error, which
// measurerThreadRuns() relies on when a thread ends during its scan.
std::string readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// FFTW's own single-precision wisdom, with at least one measured size in it.
std::string realWisdom()
{
    // Measured first, so that the export holds a real entry and not just the enclosing list.
    KV_FFT::prepare_measured_plans (64);
    return pffft_export_float_wisdom();
}

std::string withPrecisionOnSecondLine (std::string text)
{
    // The match begins at the space, so the break goes in front of it and the precision name moves
    // to the second line. Text without the name is returned unchanged.
    const auto name = text.find (" fftwf_wisdom");
    if (name != std::string::npos)
        text.insert (name, "\n");
    return text;
}

template <typename Condition>
bool waitFor (Condition condition, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    while (! condition())
    {
        // Checked after the condition, so the condition is tried at least once, even with a time
        // of zero.
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

// Whether a thread of this process carries the measurer's name.
bool measurerThreadRuns()
{
    // Linux lists one directory per thread here. Its comm file ends in a newline, so the name is
    // compared as a prefix.
    for (const auto& task : fs::directory_iterator ("/proc/self/task"))
        if (readFile ((task.path() / "comm").string()).rfind ("FFT plans", 0) == 0)
            return true;
    return false;
}
} // namespace

TEST (FftWisdomFile, DamagedOrForeignFilesAreRefusedAndValidOnesTaken)
{
    const std::string valid = realWisdom();
    ASSERT_EQ (valid.rfind ("(fftw-3.", 0), 0u) << valid;

    // Another precision's wisdom: the same syntax, refused by its preamble.
    char* doubleText = fftw_export_wisdom_to_string();
    const std::string otherPrecision = doubleText != nullptr ? doubleText : "";
    // FFTW allocates the exported text with malloc and leaves it to the caller to free.
    std::free (doubleText);
    // The same text with another build's configuration signature: only FFTW
    // itself can tell.
    std::string otherBuild = valid;
    const auto hex = otherBuild.find ("#x");
    ASSERT_NE (hex, std::string::npos);
    // Changes the first digit after "#x" to one that surely differs: an f becomes 0 and anything
    // else becomes f, so "#x3a" would turn into "#xfa".
    otherBuild[hex + 2] = otherBuild[hex + 2] == 'f' ? '0' : 'f';

    struct Case
    {
        const char* name;
        std::string text;
        bool taken;
    };
    // The binary case gives its length of 8 because the literal contains zero bytes. The deeply
    // nested case is balanced, 1 + 64 opening against 65 closing brackets, so depth and not
    // balance is what it tries. The oversized case adds 2 << 20 = 2097152 spaces to otherwise
    // valid text.
    const Case cases[] = {
        { "empty", "", false },
        { "binary", std::string ("\x7f" "ELF\0\0\xff\xfe", 8) + valid, false },
        { "text of another kind", "[settings]\nscale=2\n", false },
        { "cut short", valid.substr (0, valid.size() / 2), false },
        { "unbalanced", valid + ")", false },
        { "nested deeply", "(fftw-3.3.10 fftwf_wisdom" + std::string (64, '(') + std::string (65, ')'), false },
        // FFTW's reader stops at the end of its list and takes these two.
        { "nested deeper than FFTW writes, after the list", valid + "(((x)))", false },
        { "precision not on the first line", withPrecisionOnSecondLine (valid), false },
        { "larger than any wisdom", valid + std::string (2 << 20, ' '), false },
        { "another precision", otherPrecision, false },
        { "another build", otherBuild, false },
        { "valid", valid, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path = wisdomPath ("case");
        writeFile (path, c.text);
        EXPECT_EQ (KV_FFTPlans::readWisdom (path), c.taken);
        // Whatever was offered, what FFTW knows is intact.
        EXPECT_EQ (pffft_export_float_wisdom(), valid);
    }
    EXPECT_FALSE (KV_FFTPlans::readWisdom (wisdomPath ("missing")));
}

TEST (FftWisdomFile, ADamagedFileIsRewrittenWithWhatWasMeasured)
{
    const auto path = wisdomPath ("rewritten");
    writeFile (path, "(fftw-3.3.10 fftwf_wisdom #x0 garbage");
    {
        // The handle lives only for this block, so the measurer's last user is gone before the
        // file is examined below.
        auto user = KV_FFTPlans::use (path);
        KV_FFTPlans::request (128);
        ASSERT_TRUE (KV_FFTPlans::waitUntilIdle (120.0));
        EXPECT_TRUE (PFFFTBase<float>::has_measured_plans (128, PFFFTBase<float>::Transform::Real));
    }
    EXPECT_TRUE (KV_FFTPlans::readWisdom (path)) << readFile (path);
    EXPECT_EQ (readFile (path), pffft_export_float_wisdom());
    // A leftover temporary file would show that a write was not carried through to its final name.
    for (const auto& entry : fs::directory_iterator (fs::path (path).parent_path()))
        EXPECT_EQ (entry.path().filename().string().find (".tmp"), std::string::npos) << "left behind: " << entry.path();
}

// What the measurer learns reaches the file from a valid one that lacks it:
// when the measurer is idle again, and when its last user goes before that.
TEST (FftWisdomFile, WhatIsMeasuredIsWrittenWhenIdleAndAtTheStop)
{
    using Wrapper = PFFFTBase<float>;
    struct Case
    {
        const char* name;
        int size;
        bool stopFirst;
    };
    for (const Case c : { Case { "idle", 480, false }, Case { "stop", 960, true } })
    {
        SCOPED_TRACE (c.name);
        // Nothing measured, whatever ran before in this process.
        Wrapper::use_estimated_plans();
        // Replacing the plans is not enough: FFTW's wisdom would still hold earlier sizes, and the
        // starting file has to lack the one measured here.
        fftwf_forget_wisdom();
        const auto path = wisdomPath (std::string ("written-") + c.name);
        const auto before = pffft_export_float_wisdom();
        writeFile (path, before);
        // Shows that the starting file is accepted, so a later rewrite comes from new measurements
        // and not from damage as in the test above.
        ASSERT_TRUE (KV_FFTPlans::readWisdom (path));

        auto user = KV_FFTPlans::use (path);
        KV_FFTPlans::request (c.size);
        if (c.stopFirst)
        {
            // Held once the measurement began: it is taken up, but the
            // measurer writes nothing more until it stops.
            ASSERT_TRUE (KV_FFTPlans::waitUntilMeasuring (120.0));
            const KV_FFTPlans::Hold hold;
            ASSERT_TRUE (waitFor ([&] { return Wrapper::has_measured_plans (c.size, Wrapper::Transform::Real); }, 120.0));
            EXPECT_NE (readFile (path), pffft_export_float_wisdom()) << "written while held";
            // The hold is still in force here, since it ends with the enclosing block. The write
            // checked below therefore has to come from the stop.
            user.reset();
        }
        else
        {
            ASSERT_TRUE (KV_FFTPlans::waitUntilIdle (120.0));
            EXPECT_TRUE (Wrapper::has_measured_plans (c.size, Wrapper::Transform::Real));
        }
        // Without this the next comparison would also pass if nothing had been learnt and the file
        // had stayed as it was.
        EXPECT_NE (pffft_export_float_wisdom(), before);
        EXPECT_EQ (readFile (path), pffft_export_float_wisdom());
    }
}

TEST (FftPlanMeasurer, MeasuresInTheBackgroundSwitchesRunningSetUpsAndStopsWithItsLastUser)
{
    const int n = 512;
    // Taken as a baseline, because realWisdom() and other tests may already have measured on this
    // same thread.
    const int measuredHere = PFFFTBase<float>::measured_plans_made_on_this_thread();
    KV_FFT running;
    running.init (n, true, FFT_Precision::Float);
    PFFFTBase<float>::use_estimated_plans();
    ASSERT_FALSE (running.uses_measured_plans());

    auto first = KV_FFTPlans::use (wisdomPath ("measurer"));
    auto second = KV_FFTPlans::use (wisdomPath ("measurer"));
    EXPECT_EQ (first, second) << "one measurer for the process";
    EXPECT_TRUE (measurerThreadRuns());
    {
        // Taken before the requests so that the measurer cannot start on them. The short wait
        // below must then run out with the work still pending.
        const KV_FFTPlans::Hold hold;
        KV_FFTPlans::request (n);
        KV_FFTPlans::request (n);
        EXPECT_FALSE (KV_FFTPlans::waitUntilIdle (0.05)) << "held: nothing measured yet";
        EXPECT_FALSE (running.uses_measured_plans());
    }
    ASSERT_TRUE (KV_FFTPlans::waitUntilIdle (120.0));
    EXPECT_TRUE (running.uses_measured_plans()) << "taken up without a new set-up";
    EXPECT_EQ (PFFFTBase<float>::measured_plans_made_on_this_thread(), measuredHere) << "never on the asking thread";

    first.reset();
    EXPECT_TRUE (measurerThreadRuns()) << "a user is left";
    second.reset();
    EXPECT_FALSE (measurerThreadRuns()) << "joined with its last user";
    KV_FFTPlans::request (1024); // no user: ignored, nothing to wait for
    EXPECT_TRUE (KV_FFTPlans::waitUntilIdle (0.0));
}
