#pragma once

#include <armadillo>

#include <stdexcept>
#include <string>

// Size and index preconditions of the DSP classes, checked in every build.
// Shipping builds compile Armadillo's own run-time checks out (ARMA_NO_DEBUG),
// so a caller's broken size contract would otherwise read or write past a
// column. These stop the operation with the exception types Armadillo raises:
// std::out_of_range for an index, std::logic_error for sizes that do not fit.
// The throwing paths are kept out of line, so a passing check is one compare.

#if defined(__GNUC__) || defined(__clang__)
#define KV_CONTRACT_COLD __attribute__ ((cold, noinline))
#elif defined(_MSC_VER)
#define KV_CONTRACT_COLD __declspec (noinline)
#else
#define KV_CONTRACT_COLD
#endif

namespace kv_contract
{
[[noreturn]] KV_CONTRACT_COLD inline void failIndex (const char* where)
{
    throw std::out_of_range (std::string (where) + ": index out of bounds");
}

[[noreturn]] KV_CONTRACT_COLD inline void failSize (const char* where, arma::uword a, arma::uword b)
{
    throw std::logic_error (std::string (where) + ": incompatible matrix dimensions: " + std::to_string (a)
                            + "x1 and " + std::to_string (b) + "x1");
}

[[noreturn]] KV_CONTRACT_COLD inline void fail (const char* message)
{
    throw std::logic_error (message);
}

// Index i must lie inside a column of `size` elements.
inline void requireIndex (arma::uword i, arma::uword size, const char* where)
{
    if (i >= size) [[unlikely]]
        failIndex (where);
}

// v must hold at least n elements: the same stop as an access to v(n - 1).
// Nothing is required for n == 0.
template <typename Vec>
inline void requireLength (const Vec& v, arma::uword n, const char* where)
{
    if (v.n_elem < n) [[unlikely]]
        failIndex (where);
}

// Element i of v, or the out-of-range stop.
template <typename Vec>
inline decltype (auto) at (Vec& v, arma::uword i, const char* where)
{
    requireIndex (i, v.n_elem, where);
    return v[i];
}

// Element-wise operations need columns of equal length.
inline void requireSameSize (arma::uword a, arma::uword b, const char* where)
{
    if (a != b) [[unlikely]]
        failSize (where, a, b);
}

// A general precondition (too few elements and the like).
inline void require (bool condition, const char* message)
{
    if (! condition) [[unlikely]]
        fail (message);
}
} // namespace kv_contract
