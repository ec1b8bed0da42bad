#pragma once

#include <complex>
#include <cstddef>

// Natural logarithm, exponential and complex exponential over arrays, written
// so that the compiler computes several elements per instruction (two with
// SSE2, four where the processor has AVX2, chosen when the library loads).
//
// Accuracy: within about one unit in the last place of the double result for
// every argument the signal path gives them (log of positive normal numbers,
// exp of arguments below 700 in magnitude, complex exp with imaginary parts
// below 1e5 in magnitude). Any other argument (zero, negative, subnormal,
// infinite or NaN, or beyond those ranges) is handed to the standard library,
// so the results match std::log, std::exp and std::exp of std::complex there.
//
// In and out may be the same array. No allocation, no lock, no system call.
namespace kv_vector_math
{
void log (const double* x, double* y, std::size_t n) noexcept;
void exp (const double* x, double* y, std::size_t n) noexcept;
void cexp (const std::complex<double>* z, std::complex<double>* y, std::size_t n) noexcept;
} // namespace kv_vector_math
