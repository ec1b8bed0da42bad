#pragma once

#include <cstddef>
#include <vector>

// One cubic segment of a HermiteCubicCurve, in the normalised position
// u = (x - x0) * invDx: value = ((c3 u + c2) u + c1) u + c0.
template <typename T>
struct HermiteCubicSegment
{
    T invDx = 0;
    T c3 = 0;
    T c2 = 0;
    T c1 = 0;
    T c0 = 0;
    T x0 = 0;
    T x1 = 0;
};

// A piecewise cubic Hermite curve y(x) through points given in ascending x.
//
// The engine builds its Depth, Timing and Guard curves with the double
// instance, the curve editor draws its line with the float instance; both run
// the same steps and compute the segment coefficients in double, so the same
// points give the same curve up to the precision the coefficients are stored
// in. With the defaults (tangent mode 3, monotone, end tangent factor 0) the
// curve never overshoots: between two points it stays within their values, it
// is flat at both ends and at every strict local extremum.
//
// Use: clear(), addPoint() for each point in ascending x, finish(), then any
// number of at(). Points at the same x split the curve into independent runs
// that meet with a jump. The vectors keep their storage between curves, and a
// copy keeps the capacity of the original, so once reserve() has made room for
// the largest point count, building a curve allocates nothing.
template <typename T>
class HermiteCubicCurve
{
public:
    struct Point
    {
        T x = 0;
        T y = 0;
        T dx = 0;                // x of the next point minus x; 0 while last
        bool isExtremum = false; // the secants on both sides have strictly opposite signs
        T secant = 0;            // (next y - y) / dx; 0 when dx is 0 and while last
        T tangent = 0;           // set by finish()
    };

    HermiteCubicCurve() = default;
    HermiteCubicCurve (const HermiteCubicCurve& other);
    HermiteCubicCurve& operator= (const HermiteCubicCurve& other);
    HermiteCubicCurve (HermiteCubicCurve&&) noexcept = default;
    HermiteCubicCurve& operator= (HermiteCubicCurve&&) noexcept = default;
    ~HermiteCubicCurve() = default;

    void reserve (std::size_t maxPoints);

    // Forgets the points and the end copies; the segments stay until the next
    // finish() (an empty curve never reads them).
    void clear();

    void addPoint (T x, T y);

    // Tangents, end scaling and segments; empties the point list. Does nothing
    // without points.
    void finish();

    // Constant at the end values outside the points, the covering segment inside.
    T at (T x) const;

    Point firstPoint {};
    Point lastPoint {};
    std::vector<Point> points;
    int tangentMode = 3;        // interior tangents: 0 parabola, 1 and 2 weighted, 3 secant mean
    std::vector<HermiteCubicSegment<T>> segments;
    bool monotone = true;       // flat at extrema, tangents at most 3 x the neighbouring secants
    T endTangentScale = 0;      // factor on the first and last tangent
};

extern template class HermiteCubicCurve<double>;
extern template class HermiteCubicCurve<float>;

// Fills order with 0 ... n-1 sorted stably by values[index] (ascending by
// values[a] < values[b]; equal values keep the lower index first). An insertion
// sort: the lists hold at most a dozen points, and it needs no buffer, so it
// runs on the audio thread. order keeps its storage when it already has n elements.
template <typename V>
void KV_sortIndexes (const std::vector<V>& values, std::vector<int>& order)
{
    const std::size_t n = values.size();
    order.resize (n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = static_cast<int> (i);

    for (std::size_t i = 1; i < n; ++i)
    {
        const int moving = order[i];
        std::size_t j = i;
        while (j > 0 && values[static_cast<std::size_t> (moving)] < values[static_cast<std::size_t> (order[j - 1])])
        {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = moving;
    }
}
