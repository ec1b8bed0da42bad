#include "dsp/KV_InterpolationMap.h"

#include "dsp/KV_Contract.h"

namespace
{
constexpr const char* where = "KV_InterpolationMap";
}

void KV_InterpolationMap::setMapping (const arma::vec& x, const arma::vec& y)
{
    if (&x != &map_x)
        map_x = x;
    if (&y != &map_y)
        map_y = y;
    last_interval = 0;
}

arma::u64 KV_InterpolationMap::findInterval (double value) const
{
    // Fewer than two nodes have no interval (and n - 2 would wrap): the lookup
    // stops with the out-of-range error before the cached interval changes.
    // With two or more, every index below stays inside map_x.
    const arma::uword n = map_x.n_elem;
    kv_contract::requireLength (map_x, 2, where);
    const arma::uword lastInterval = n - 2;

    if (value >= map_x (lastInterval))
    {
        last_interval = lastInterval;
        return last_interval;
    }

    if (n > binarySearchAbove)
        return findIntervalBinary (value);

    arma::uword c = static_cast<arma::uword> (last_interval);
    arma::uword k;

    if (c >= n - 1 && map_x (0) > value)
    {
        k = 0;
    }
    else if (c < n - 1 && map_x (c) > value)
    {
        // Walk down to the first node not above the value; below the first
        // node the first interval is used.
        k = c > 0 ? c - 1 : 0;
        while (k > 0 && map_x (k) > value)
            --k;
    }
    else
    {
        if (c >= n - 1)
            c = 0;
        while (c < lastInterval && value > map_x (c + 1))
            ++c;
        k = c;
    }

    last_interval = k;
    return last_interval;
}

arma::u64 KV_InterpolationMap::findIntervalBinary (double value) const
{
    const arma::uword n = map_x.n_elem;
    kv_contract::requireLength (map_x, 2, where);
    const arma::uword lastInterval = n - 2;

    if (value >= map_x (lastInterval))
    {
        last_interval = lastInterval;
        return last_interval;
    }

    // Lower bound: the first node that is not below the value (NaN: node 0).
    arma::uword first = 0;
    arma::uword count = n;
    while (count > 0)
    {
        const arma::uword half = count / 2;
        if (value > map_x (first + half))
        {
            first += half + 1;
            count -= half + 1;
        }
        else
        {
            count = half;
        }
    }

    arma::uword k = 0;
    if (first > 0)
        k = map_x (first) > value ? first - 1 : first;
    if (k > lastInterval)
        k = lastInterval;

    last_interval = k;
    return last_interval;
}

double KV_InterpolationMap::process (double value, bool extrapolate) const
{
    // k + 1 < map_x.n_elem after the lookup; map_y may be shorter than map_x,
    // which stops here (the cached interval already updated).
    const auto k = static_cast<arma::uword> (findInterval (value));
    kv_contract::requireIndex (k + 1, map_y.n_elem, where);
    const double x0 = map_x (k);
    const double x1 = map_x (k + 1);
    const double y0 = map_y (k);
    const double y1 = map_y (k + 1);

    if (! extrapolate)
    {
        if (value < x0)
            return y0;
        if (value > x1)
            return y1;
    }
    return y0 + ((y1 - y0) / (x1 - x0)) * (value - x0);
}

arma::vec KV_InterpolationMap::processVector (const arma::vec& values, bool extrapolate) const
{
    arma::vec result (values.n_elem);
    for (arma::uword i = 0; i < values.n_elem; ++i)
        result (i) = process (values (i), extrapolate);
    return result;
}
