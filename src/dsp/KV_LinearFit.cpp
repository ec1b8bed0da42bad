#include "dsp/KV_LinearFit.h"

#include "dsp/KV_Contract.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <numeric>
#include <stdexcept>

KV_LinearFit::KV_LinearFit()
    : line_slope (std::numeric_limits<double>::quiet_NaN()),
      line_intercept (std::numeric_limits<double>::quiet_NaN())
{
}

void KV_LinearFit::init (const arma::vec& x, const arma::vec& y, unsigned long long uniformPoints)
{
    uniform_points = uniformPoints;
    if (x.is_empty())
        return;

    initialized = true;
    setX (x);

    if (! y.is_empty())
    {
        arma::vec scratch (x_input.n_elem, arma::fill::zeros);
        fit_and_predict (y, scratch);
    }
}

void KV_LinearFit::setX (const arma::vec& x)
{
    if (&x != &x_input)
        x_input = x;

    const arma::uword n = x_input.n_elem;
    order.set_size (n);
    x_sorted.set_size (n);
    y_sorted.set_size (n);

    // The positions change only here, so their order is found once rather
    // than on every fit (which runs per block on the audio thread).
    x_has_nan = false;
    for (arma::uword i = 0; i < n; ++i)
        x_has_nan = x_has_nan || std::isnan (x_input (i));
    std::iota (order.begin(), order.end(), arma::u64 { 0 });
    if (! x_has_nan)
        std::sort (order.begin(), order.end(), [this] (arma::u64 a, arma::u64 b) { return x_input[a] < x_input[b]; });
    for (arma::uword i = 0; i < n; ++i)
        x_sorted (i) = x_input (static_cast<arma::uword> (order (i)));

    if (uniform_points == 0)
    {
        y_fit.set_size (n);
        prepare_x_core (x_input);
        return;
    }

    const auto count = static_cast<arma::uword> (uniform_points);
    kv_contract::require (n > 0, "min(): object has no elements");
    const double lo = x_input.min();
    const double hi = x_input.max();

    arma::vec u (count);
    if (std::abs (lo - hi) < 1e-10)
    {
        u.fill (lo);
    }
    else
    {
        // The last point is set to the largest x exactly, so that resampling
        // never asks for a value beyond the data.
        const double spacing = (hi - lo) / static_cast<double> (count - 1);
        for (arma::uword k = 0; k + 1 < count; ++k)
            u (k) = spacing * static_cast<double> (k) + lo;
        u (count - 1) = hi;
    }

    y_fit.set_size (count);
    prepare_x_core (u);
}

void KV_LinearFit::prepare_x_core (const arma::vec& u)
{
    if (&u != &x_fit)
        x_fit = u;

    num_fit = x_fit.n_elem;
    sum_x = arma::accu (x_fit);
    sum_xx = arma::accu (arma::square (x_fit));
    mean_x = sum_x / static_cast<double> (num_fit);
    ss_xx = sum_xx - (mean_x * mean_x) * static_cast<double> (num_fit);
}

void KV_LinearFit::calculate_parameters_core (const arma::vec& v)
{
    sum_y = arma::accu (v);
    // A length mismatch stops here, after sum_y, rather than reading past
    // the shorter column.
    kv_contract::requireSameSize (x_fit.n_elem, v.n_elem, "element-wise multiplication");
    sum_xy = arma::accu (x_fit % v);
    mean_y = sum_y / static_cast<double> (num_fit);

    // Positions that do not spread (all equal, or equal up to rounding noise)
    // define no slope. Rather than a non-finite line that would poison every
    // value derived from it, the best flat line is taken: the mean of y.
    if (! (ss_xx > sum_xx * 1e-12))
    {
        line_slope = 0.0;
        line_intercept = mean_y;
        return;
    }

    line_slope = (sum_xy - (static_cast<double> (num_fit) * mean_x) * mean_y) / ss_xx;
    line_intercept = mean_y - mean_x * line_slope;
}

void KV_LinearFit::fit_and_predict (const arma::vec& y, arma::vec& out)
{
    if (uniform_points > 0)
    {
        const arma::uword n = x_input.n_elem;
        if (x_has_nan)
            throw std::logic_error ("KV_LinearFit::fit_and_predict(): NaN in x");

        // Gathered in the order setX found, into buffers it sized: no
        // allocation per fit. order is a permutation of 0..n-1, so a y of n
        // values covers every index it holds.
        kv_contract::requireLength (y, n, "KV_LinearFit::fit_and_predict()");
        for (arma::uword i = 0; i < n; ++i)
            y_sorted[i] = y[static_cast<arma::uword> (order[i])];

        // Both the samples and the fit positions ascend, and the positions span
        // exactly the range of the samples.
        kv_contract::require (n >= 2, "interp1(): X must have at least two unique elements");
        arma::interp1 (x_sorted, y_sorted, x_fit, y_fit, "*linear");
    }
    else
    {
        y_fit = y;
    }

    calculate_parameters_core (y_fit);
    predict (out);
}

void KV_LinearFit::predict (arma::vec& out) const
{
    const arma::uword n = x_input.n_elem;
    if (n == 0)
        return;

    out.set_size (n);
    for (arma::uword j = 0; j < n; ++j)
        out (j) = x_input (j) * line_slope + line_intercept;
}

void KV_LinearFit::test()
{
    std::cout << "C++ Linear Fit Test:" << std::endl;

    auto run = [] (const char* title, const arma::vec& x, const arma::vec& y, unsigned long long points)
    {
        KV_LinearFit fit;
        fit.init (x, arma::vec(), points);
        arma::vec result;
        fit.fit_and_predict (y, result);
        std::cout << title << std::endl
                  << "Input x: " << x.t() << "Input y: " << y.t()
                  << "Results (predictions for x): " << result.t()
                  << "Slope: " << fit.getSlope() << std::endl
                  << "Y-Intercept: " << fit.getYIntercept() << std::endl;
    };

    run ("Test 1: Simple linear regression", { 1.0, 2.0, 3.0, 4.0, 5.0 }, { 2.0, 4.0, 6.0, 8.0, 10.0 }, 0);
    run ("Test 2: Resampling with uniform points", { 0.5, 1.0, 1.5, 3.0, 5.0 }, { 1.0, 3.0, 4.0, 7.0, 11.0 }, 10);
}
