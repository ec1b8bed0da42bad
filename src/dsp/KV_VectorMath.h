#pragma once

#include <complex>
#include <cstddef>

// Natural logarithm, exponential and complex exponential over arrays, several
// elements per instruction: SLEEF's vector functions, on the widest registers
// the processor has (two doubles with SSE2, four with AVX2, eight with
// AVX-512), chosen when the library loads.
//
// Accuracy: within one unit in the last place of the double result for every
// argument the signal path gives them (log of positive normal numbers, exp of
// arguments below 700 in magnitude, complex exp with imaginary parts below 1e5
// in magnitude). The instruction sets may round differently within that bound
// (AVX2 and AVX-512 fuse multiplies and adds), so results can differ in the
// last place from one processor to another, never from one run to the next on
// the same one. Any other argument (zero, negative, subnormal, infinite or NaN,
// or beyond those ranges) is handed to the standard library, so the results
// match std::log, std::exp and std::exp of std::complex there.
//
// In and out may be the same array. No allocation, no lock, no system call.
namespace kv_vector_math
{
void log (const double* x, double* y, std::size_t n) noexcept;
void exp (const double* x, double* y, std::size_t n) noexcept;
void cexp (const std::complex<double>* z, std::complex<double>* y, std::size_t n) noexcept;

// The instruction sets the functions can run on, narrowest first. The widest
// supported one is selected at load; a narrower one can be selected so that
// each can be checked on a processor that has them all. Select only while no
// other thread calls the functions.
enum class InstructionSet
{
    sse2,
    avx2,
    avx512
};

bool isSupported (InstructionSet set) noexcept;
InstructionSet selectedInstructionSet() noexcept;
// False (and nothing changes) if the processor does not support the set.
bool selectInstructionSet (InstructionSet set) noexcept;
} // namespace kv_vector_math
