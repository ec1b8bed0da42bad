#pragma once

// Marks a function whose loops the compiler should also build for wider
// vector units: one copy each for x86-64-v4 (AVX-512), AVX2 and the baseline,
// the right one chosen once when the library loads. Only for functions whose
// results must not depend on the copy: the copies differ in vector width
// alone, never in rounding (no contraction into fused multiply-adds at this
// language level). Sanitized builds keep the plain function.
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__) && ! defined(__SANITIZE_ADDRESS__)
#define KV_SIMD_CLONES __attribute__ ((target_clones ("arch=x86-64-v4", "avx2", "default")))
#else
#define KV_SIMD_CLONES
#endif
