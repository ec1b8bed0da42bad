/*
 * Builds a smooth curve through points given in ascending x and evaluates it with one cubic per
 * interval. addPoint works out the secant of the interval it closes; finish then picks a tangent
 * for each point, turns the intervals into polynomial segments and empties the point list. at
 * reads only those segments and the two saved end points, so points added since the last finish do
 * not show yet. Two points with the same x make a jump.
 */
#include "engine/HermiteCubicCurve.h"

#include <cmath>

namespace
{
bool oppositeSigns (double a, double b) noexcept
{
    return (a > 0.0 && b < 0.0) || (a < 0.0 && b > 0.0);
}

// Limits a tangent to three times the secant beside it, which keeps the cubic
// of that interval free of overshoot.
double limitToThreeSecants (double tangent, double secant) noexcept
{
    // A tangent of 10 beside a secant of 2 becomes 6; beside a flat secant it becomes 0.
    return std::abs (tangent) > 3.0 * std::abs (secant) ? 3.0 * secant : tangent;
}
} // namespace

template <typename T>
HermiteCubicCurve<T>::HermiteCubicCurve (const HermiteCubicCurve& other)
    : firstPoint (other.firstPoint),
      lastPoint (other.lastPoint),
      points (other.points),
      tangentMode (other.tangentMode),
      segments (other.segments),
      monotone (other.monotone),
      endTangentScale (other.endTangentScale)
{
    // A copied vector only gets room for its contents; the copy must build
    // curves as large as the original's without allocating.
    points.reserve (other.points.capacity());
    segments.reserve (other.segments.capacity());
}

template <typename T>
HermiteCubicCurve<T>& HermiteCubicCurve<T>::operator= (const HermiteCubicCurve& other)
{
    if (this != &other)
    {
        firstPoint = other.firstPoint;
        lastPoint = other.lastPoint;
        points = other.points;
        tangentMode = other.tangentMode;
        segments = other.segments;
        monotone = other.monotone;
        endTangentScale = other.endTangentScale;
        points.reserve (other.points.capacity());
        segments.reserve (other.segments.capacity());
    }
    return *this;
}

template <typename T>
void HermiteCubicCurve<T>::reserve (std::size_t maxPoints)
{
    points.reserve (maxPoints);
    // The test keeps 0 - 1 from wrapping round to a huge unsigned size.
    segments.reserve (maxPoints > 0 ? maxPoints - 1 : 0);
}

template <typename T>
void HermiteCubicCurve<T>::clear()
{
    points.clear();
    // The segments stay, but at() no longer uses them: both ends now share one x, so an end test
    // answers first.
    firstPoint = Point {};
    lastPoint = Point {};
}

template <typename T>
void HermiteCubicCurve<T>::addPoint (T x, T y)
{
    if (! points.empty())
    {
        Point& p = points.back();
        p.dx = x - p.x;
        if (p.dx != 0)
            p.secant = (y - p.y) / p.dx;

        if (points.size() >= 2)
        {
            // The previous point can be judged only now that the secant to its right is known.
            const Point& o = points[points.size() - 2];
            p.isExtremum = (o.secant < 0 && p.secant > 0) || (o.secant > 0 && p.secant < 0);
        }
    }

    Point added;
    added.x = x;
    added.y = y;
    points.push_back (added);
}

template <typename T>
void HermiteCubicCurve<T>::finish()
{
    const std::size_t n = points.size();
    if (n == 0)
        return;

    firstPoint = points.front();
    lastPoint = points.back();

    auto& P = points;
    for (std::size_t i = 0; i < n; ++i)
    {
        // A zero-width interval counts as no neighbour, so slopes are not carried across a jump.
        const bool hasLeft = i > 0 && P[i - 1].dx != 0;
        const bool hasRight = i + 1 < n && P[i].dx != 0;
        double t = 0.0;

        if (monotone && P[i].isExtremum)
        {
            t = 0.0;
        }
        else if (hasLeft && hasRight)
        {
            const double hL = P[i - 1].dx, hR = P[i].dx;
            const double mL = P[i - 1].secant, mR = P[i].secant;
            const double dL = static_cast<double> (P[i].y) - static_cast<double> (P[i - 1].y);
            const double dR = static_cast<double> (P[i + 1].y) - static_cast<double> (P[i].y);
            const double parabola = (hL * mR + hR * mL) / (hL + hR);

            // The modes differ in how they weigh the two secants. With widths 1 and 4 and secants
            // 4 and 1 (both rises 4), mode 0 weighs by width and gives 3.4, mode 1 by rise gives
            // 2.5, mode 2 by the root of width times rise gives 3, and the plain mean gives 2.5.
            switch (tangentMode)
            {
                case 0:
                    t = parabola;
                    break;
                case 1:
                {
                    const double wL = std::abs (dL), wR = std::abs (dR);
                    t = wL + wR == 0.0 ? parabola : (wL * mR + wR * mL) / (wL + wR);
                    break;
                }
                case 2:
                {
                    const double wL = std::sqrt (std::abs (dL * hL)), wR = std::sqrt (std::abs (dR * hR));
                    t = wL + wR > 0.0 ? (wL * mR + wR * mL) / (wL + wR) : parabola;
                    break;
                }
                default:
                    t = (mL + mR) * 0.5;
                    break;
            }

            if (monotone)
                t = limitToThreeSecants (limitToThreeSecants (t, mR), mL);
        }
        else if (hasLeft)
        {
            // The end of a run: extrapolate the slope from the last two secants,
            // but never against the direction of the last one.
            const double m = P[i - 1].secant;
            if (i == 1 || P[i - 2].dx == 0)
            {
                t = m;
            }
            else
            {
                const T r = P[i - 1].isExtremum ? T (0) : P[i - 2].secant;
                // This is 1.5 * m - 0.5 * r: secants 4 then 2 give 1, while 5 then 1 give -1,
                // which the sign test turns into 0.
                t = 1.5 * static_cast<double> (P[i - 1].secant - r) + static_cast<double> (r);
                if (oppositeSigns (t, m))
                    t = 0.0;
                if (monotone)
                    t = limitToThreeSecants (t, m);
            }
        }
        else
        {
            // The start of a run, mirrored.
            if (i + 2 < n && P[i + 1].dx != 0)
            {
                const double m = P[i].secant;
                const T r = P[i + 1].isExtremum ? T (0) : P[i + 1].secant;
                t = 1.5 * static_cast<double> (P[i].secant - r) + static_cast<double> (r);
                if (oppositeSigns (t, m))
                    t = 0.0;
            }
            else if (hasRight)
            {
                t = P[i].secant;
            }
        }

        P[i].tangent = static_cast<T> (t);
    }

    // Only the outermost two tangents are scaled, not those beside a jump inside the curve.
    P[0].tangent *= endTangentScale;
    P[n - 1].tangent *= endTangentScale;

    segments.clear();
    segments.reserve (n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i)
    {
        // A jump gets no segment, since 1 / h would divide by zero.
        if (P[i].x == P[i + 1].x)
            continue;

        const double h = static_cast<double> (P[i + 1].x) - static_cast<double> (P[i].x);
        const double y0 = P[i].y, y1 = P[i + 1].y;
        const double t0 = P[i].tangent, t1 = P[i + 1].tangent;

        // The cubic runs over u from 0 to 1, so slopes per x are multiplied by h. At u = 1 the
        // four coefficients add up to y1. For y 0 to 1, h = 2 and both tangents 0.5, c1 is 1 and
        // c2 and c3 vanish: a straight line.
        HermiteCubicSegment<T> s;
        s.invDx = static_cast<T> (1.0 / h);
        s.c0 = static_cast<T> (y0);
        s.c1 = static_cast<T> (t0 * h);
        s.c2 = static_cast<T> (3.0 * (y1 - y0) - 2.0 * t0 * h - t1 * h);
        s.c3 = static_cast<T> (2.0 * (y0 - y1) + (t0 + t1) * h);
        s.x0 = P[i].x;
        s.x1 = P[i + 1].x;
        segments.push_back (s);
    }

    points.clear();
}

template <typename T>
T HermiteCubicCurve<T>::at (T x) const
{
    if (x <= firstPoint.x)
        return firstPoint.y;
    if (x >= lastPoint.x)
        return lastPoint.y;

    // Searching from the back finds the last segment that starts at or before x, so exactly on an
    // inner jump the value after it is returned.
    for (auto s = segments.rbegin(); s != segments.rend(); ++s)
    {
        if (s->x0 <= x)
        {
            const T u = (x - s->x0) * s->invDx;
            return ((s->c3 * u + s->c2) * u + s->c1) * u + s->c0;
        }
    }
    // With ascending points, only a NaN x gets this far.
    return firstPoint.y;
}

// The member templates are defined in this source file, so other files can link only against these
// two types.
template class HermiteCubicCurve<double>;
template class HermiteCubicCurve<float>;
