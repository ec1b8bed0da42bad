#include "dsp/KV_Hermite_Interpolation.h"

#include "dsp/KV_Contract.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iostream>
#include <stdexcept>
#include <utility>

namespace
{
constexpr double logFloor = 1e-12;
constexpr double ln10 = 2.302585092994046;
constexpr double ln10Over20 = 0.11512925464970229;

// Logarithms need a positive argument; the floor keeps zeros and negatives
// finite (NaN stays NaN).
void clampToFloor (const arma::vec& in, arma::vec& out, arma::uword count)
{
    for (arma::uword k = 0; k < count; ++k)
    {
        const double v = in (k);
        out (k) = v < logFloor ? logFloor : v;
    }
}
} // namespace

void KV_Hermite_Interpolation::init (const arma::vec& newX, const arma::vec& newXi, bool useLog, bool useDb)
{
    if (newX.is_empty())
        throw std::invalid_argument ("KV_Hermite_Interpolation::init(): no source points");

    use_log = useLog;
    use_db = useDb;

    if (! use_log)
    {
        _init (newX, newXi);
        return;
    }

    x_clamped.set_size (newX.n_elem);
    xi_clamped.set_size (newXi.n_elem);
    clampToFloor (newX, x_clamped, newX.n_elem);
    clampToFloor (newXi, xi_clamped, newXi.n_elem);
    log_x = arma::log10 (x_clamped);
    log_xi = arma::log10 (xi_clamped);
    _init (log_x, log_xi);
}

void KV_Hermite_Interpolation::_init (const arma::vec& newX, const arma::vec& newXi)
{
    // Checked before anything changes, so a failed init leaves the object as it was.
    if (newX.is_empty())
        throw std::invalid_argument ("KV_Hermite_Interpolation::init(): no source points");

    setSource (newX.memptr(), newX.n_elem, newXi);
}

void KV_Hermite_Interpolation::reinit (const arma::vec& newX, arma::uword numX, const arma::vec& newXi)
{
    if (numX == 0 || numX > newX.n_elem)
        throw std::invalid_argument ("KV_Hermite_Interpolation::reinit(): no source points or too few values");

    use_log = false;
    use_db = false;
    setSource (newX.memptr(), numX, newXi);
}

void KV_Hermite_Interpolation::reserve (arma::uword maxX)
{
    // resize keeps the values, so the current set-up stays usable.
    for (auto* v : { &x, &tangents, &secants, &y_clamped, &log_y })
        if (v->n_elem < maxX)
            v->resize (maxX);
}

arma::vec KV_Hermite_Interpolation::getTangents() const
{
    return arma::vec (tangents.head (static_cast<arma::uword> (num_x)));
}

arma::vec KV_Hermite_Interpolation::getSecants() const
{
    return num_x < 2 ? arma::vec() : arma::vec (secants.head (static_cast<arma::uword> (num_x - 1)));
}

void KV_Hermite_Interpolation::setSource (const double* source, arma::uword n, const arma::vec& newXi)
{
    // The source may be this object's own log_x; it is copied before anything
    // that could move it.
    if (x.n_elem < n)
    {
        arma::vec grown (n);
        std::copy (source, source + n, grown.memptr());
        x = std::move (grown);
    }
    else if (source != x.memptr())
    {
        std::copy (source, source + n, x.memptr());
    }
    if (&newXi != &xi)
        xi = newXi;

    const arma::uword nt = xi.n_elem;
    num_x = static_cast<int> (n);
    num_xi = static_cast<int> (nt);

    yi.zeros (nt);
    for (auto* v : { &tangents, &secants, &y_clamped, &log_y })
        if (v->n_elem < n)
            v->set_size (n);
    // The end tangents read the neighbouring tangent before the first pass has
    // set it (two points): it must start at 0 after every init.
    std::fill (tangents.begin(), tangents.begin() + static_cast<std::ptrdiff_t> (n), 0.0);
    std::fill (secants.begin(), secants.begin() + static_cast<std::ptrdiff_t> (n), 0.0);
    lower_index.zeros (nt);
    upper_index.zeros (nt);
    width.zeros (nt);
    position.zeros (nt);
    h00.zeros (nt);
    h10.zeros (nt);
    h01.zeros (nt);
    h11.zeros (nt);

    for (arma::uword j = 0; j < nt; ++j)
    {
        // The search never leaves the first or last interval, so targets
        // outside the grid get t < 0 or t > 1 there and the end cubic continues.
        const double target = xi (j);
        arma::uword lo = 0;
        arma::uword hi = n - 1;
        while (hi - lo > 1)
        {
            const arma::uword mid = (lo + hi) / 2;
            if (x (mid) > target)
                hi = mid;
            else
                lo = mid;
        }

        const double w = x (hi) - x (lo);
        const double t = (target - x (lo)) / w;
        const double t2 = t * t;
        const double t3 = t * t2;

        lower_index (j) = lo;
        upper_index (j) = hi;
        width (j) = w;
        position (j) = t;
        h00 (j) = 2.0 * t3 - 3.0 * t2 + 1.0;
        h10 (j) = t3 - 2.0 * t2 + t;
        h01 (j) = 3.0 * t2 - 2.0 * t3;
        h11 (j) = t3 - t2;
    }

    log_yi.set_size (nt);

    initialized = true;
}

void KV_Hermite_Interpolation::interpolate (const arma::vec& y)
{
    // A short y, or an object with fewer than two points (never initialised
    // included), stops with the out-of-range error before the secants, yi or
    // the caller's output change. Past this check every index is in range.
    const int n = num_x;
    if (n < 2 || y.n_elem < static_cast<arma::uword> (n))
        kv_contract::failIndex ("KV_Hermite_Interpolation::calc()");

    for (int k = 0; k + 1 < n; ++k)
        secants (k) = (y (k + 1) - y (k)) / (x (k + 1) - x (k));

    // Harmonic mean of the neighbouring secants where they agree in sign, flat
    // at a local extremum: this is what keeps every interval monotone.
    for (int k = 1; k + 1 < n; ++k)
    {
        const double a = secants (k - 1);
        const double b = secants (k);
        tangents (k) = a * b > 0.0 ? ((a + a) * b) / (a + b) : 0.0;
    }

    {
        const double s = 2.0 * secants (0) - tangents (1);
        tangents (0) = secants (0) * s > 0.0 ? s : 0.0;
    }
    {
        const double s = 2.0 * secants (n - 2) - tangents (n - 2);
        tangents (n - 1) = secants (n - 2) * s > 0.0 ? s : 0.0;
    }

    for (int j = 0; j < num_xi; ++j)
    {
        const auto i0 = static_cast<arma::uword> (lower_index (j));
        const auto i1 = static_cast<arma::uword> (upper_index (j));
        const double w = width (j);
        const double y0 = y (i0);
        const double y1 = y (i1);
        double m0 = tangents (i0);
        double m1 = tangents (i1);

        if (y1 == y0)
        {
            m0 = 0.0;
            m1 = 0.0;
        }
        else
        {
            // Fritsch-Carlson limit (radius 3) on the tangents of this interval.
            const double d = (y1 - y0) / w;
            const double alpha = m0 / d;
            if (alpha < 0.0)
            {
                m0 = 0.0;
                m1 = 0.0;
            }
            else
            {
                const double beta = m1 / d;
                if (beta < 0.0)
                {
                    m0 = 0.0;
                    m1 = 0.0;
                }
                else
                {
                    const double r2 = alpha * alpha + beta * beta;
                    if (r2 > 9.0)
                    {
                        const double tau = 3.0 / std::sqrt (r2);
                        m0 = alpha * tau * (y1 - y0) / w;
                        m1 = beta * tau * (y1 - y0) / w;
                    }
                }
            }
        }

        yi (j) = ((y0 * h00 (j) + h10 (j) * w * m0) + y1 * h01 (j)) + h11 (j) * w * m1;
    }
}

arma::vec KV_Hermite_Interpolation::_calc (const arma::vec& y)
{
    interpolate (y);
    return yi;
}

void KV_Hermite_Interpolation::calc (const arma::vec& y, arma::vec& out)
{
    const auto nt = static_cast<arma::uword> (num_xi);

    if (! use_log)
    {
        interpolate (y);
        out.set_size (nt);
        for (arma::uword j = 0; j < nt; ++j)
            out (j) = yi (j);
        return;
    }

    // The log pass reads y before interpolate() can check it.
    const auto n = static_cast<arma::uword> (num_x);
    kv_contract::requireLength (y, n, "KV_Hermite_Interpolation::calc()");
    clampToFloor (y, y_clamped, n);
    for (arma::uword k = 0; k < n; ++k)
    {
        const double l = std::log10 (y_clamped (k));
        log_y (k) = use_db ? 20.0 * l : l;
    }

    interpolate (log_y);

    out.set_size (nt);
    const double scale = use_db ? ln10Over20 : ln10;
    for (arma::uword j = 0; j < nt; ++j)
    {
        log_yi (j) = yi (j);
        out (j) = std::exp (scale * log_yi (j));
    }
}

void KV_Hermite_Interpolation::test()
{
    std::cout << "C++ Hermite Interpolation Test:" << std::endl;

    {
        const arma::vec tx { 0.0, 1.0, 2.0, 3.0, 4.0 };
        const arma::vec ty { 1.0, 2.0, 1.5, 3.0, 2.5 };
        const arma::vec txi { 0.5, 1.5, 2.5, 3.5 };
        KV_Hermite_Interpolation h;
        h.init (tx, txi, false, false);
        arma::vec result;
        h.calc (ty, result);
        std::cout << "Input x: " << tx.t() << "Input y: " << ty.t()
                  << "Interpolation points xi: " << txi.t() << "Results: " << result.t();
    }

    std::cout << "Log Space Test:" << std::endl;
    {
        const arma::vec tx { 1.0, 10.0, 100.0, 1000.0 };
        const arma::vec ty { 2.0, 5.0, 8.0, 12.0 };
        const arma::vec txi { 5.0, 50.0, 500.0 };
        KV_Hermite_Interpolation h;
        h.init (tx, txi, true, false);
        arma::vec result;
        h.calc (ty, result);
        std::cout << "Input x: " << tx.t() << "Input y: " << ty.t()
                  << "Interpolation points xi: " << txi.t() << "Results: " << result.t();
    }
}
