#pragma once

#include <emmintrin.h>

// Two doubles in one SSE2 register: left and right, or mid and side. Every
// operation works lane by lane, and a double operand applies to both lanes, so
// a stereo pair runs through the same code as a mono sample at the same cost.
struct alignas (16) S_Sample
{
    __m128d v;

    S_Sample() noexcept : v (_mm_setzero_pd()) {}
    explicit S_Sample (double both) noexcept : v (_mm_set1_pd (both)) {}
    S_Sample (double lane0, double lane1) noexcept : v (_mm_set_pd (lane1, lane0)) {}
    explicit S_Sample (__m128d x) noexcept : v (x) {}

    double lane0() const noexcept { return _mm_cvtsd_f64 (v); }
    double lane1() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }
    double operator[] (int lane) const noexcept { return lane == 0 ? lane0() : lane1(); }

    S_Sample& operator+= (S_Sample o) noexcept { v = _mm_add_pd (v, o.v); return *this; }
    S_Sample& operator-= (S_Sample o) noexcept { v = _mm_sub_pd (v, o.v); return *this; }
    S_Sample& operator*= (S_Sample o) noexcept { v = _mm_mul_pd (v, o.v); return *this; }
    S_Sample& operator/= (S_Sample o) noexcept { v = _mm_div_pd (v, o.v); return *this; }
    S_Sample& operator*= (double d) noexcept { v = _mm_mul_pd (v, _mm_set1_pd (d)); return *this; }

    friend S_Sample operator+ (S_Sample a, S_Sample b) noexcept { return S_Sample (_mm_add_pd (a.v, b.v)); }
    friend S_Sample operator- (S_Sample a, S_Sample b) noexcept { return S_Sample (_mm_sub_pd (a.v, b.v)); }
    friend S_Sample operator* (S_Sample a, S_Sample b) noexcept { return S_Sample (_mm_mul_pd (a.v, b.v)); }
    friend S_Sample operator/ (S_Sample a, S_Sample b) noexcept { return S_Sample (_mm_div_pd (a.v, b.v)); }
    friend S_Sample operator* (S_Sample a, double d) noexcept { return S_Sample (_mm_mul_pd (a.v, _mm_set1_pd (d))); }
    friend S_Sample operator* (double d, S_Sample a) noexcept { return S_Sample (_mm_mul_pd (_mm_set1_pd (d), a.v)); }

    friend bool operator== (S_Sample a, S_Sample b) noexcept { return _mm_movemask_pd (_mm_cmpeq_pd (a.v, b.v)) == 3; }

    static S_Sample max (S_Sample a, S_Sample b) noexcept { return S_Sample (_mm_max_pd (a.v, b.v)); }
    static S_Sample min (S_Sample a, S_Sample b) noexcept { return S_Sample (_mm_min_pd (a.v, b.v)); }

    // Lane masks (all bits set where the comparison holds) and a per-lane choice
    // between two values by such a mask.
    static S_Sample lessThan (S_Sample a, S_Sample b) noexcept { return S_Sample (_mm_cmplt_pd (a.v, b.v)); }
    static S_Sample greaterThan (S_Sample a, S_Sample b) noexcept { return S_Sample (_mm_cmpgt_pd (a.v, b.v)); }
    static S_Sample select (S_Sample mask, S_Sample ifSet, S_Sample ifClear) noexcept
    {
        return S_Sample (_mm_or_pd (_mm_and_pd (mask.v, ifSet.v), _mm_andnot_pd (mask.v, ifClear.v)));
    }
};

static_assert (sizeof (S_Sample) == 16 && alignof (S_Sample) == 16);

// Two floats, lane 0 and lane 1; two of them fill one SSE register.
struct alignas (8) F_Sample
{
    float lane[2] = { 0.0f, 0.0f };

    float operator[] (int i) const noexcept { return lane[i]; }
};

static_assert (sizeof (F_Sample) == 8);
