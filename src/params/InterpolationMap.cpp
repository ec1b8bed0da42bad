/*
 * Converts between knob and linear position by walking one node list with the two axes swapped, so
 * each direction undoes the other as long as the nodes rise on both axes.
 */
#include "params/InterpolationMap.h"

namespace
{
// Walks the nodes with `from` as the searched axis and `to` as the interpolated one.
template <typename FromFn, typename ToFn>
float lookup (const std::vector<InterpolationMap::Node>& nodes, float x, FromFn from, ToFn to) noexcept
{
    if (nodes.empty())
        return x;

    const auto& first = nodes.front();
    const auto& last = nodes.back();

    // With one node at knob 0.5 and linear 0.2, knob 0.25 gives 0.25 / 0.5 * 0.2 = 0.1. The
    // divisor is greater than x here, so it cannot be zero.
    if (x >= 0.0f && x < from (first))
        return x / from (first) * to (first);

    if (x <= 1.0f && x > from (last))
        return to (last) + (x - from (last)) / (1.0f - from (last)) * (1.0f - to (last));

    // What is left is the node itself or an input outside 0 to 1, which passes unchanged.
    if (nodes.size() == 1)
        return x == from (first) ? to (first) : x;

    for (std::size_t i = 0; i + 1 < nodes.size(); ++i)
    {
        const auto& a = nodes[i];
        const auto& b = nodes[i + 1];
        if (from (a) <= x && x <= from (b))
        {
            const float span = from (b) - from (a);
            // Two nodes at the same position would divide zero by zero.
            if (span == 0.0f)
                return to (a);
            return to (a) + (x - from (a)) / span * (to (b) - to (a));
        }
    }
    return x;
}
} // namespace

float InterpolationMap::linear_to_interpolation (float knob) const noexcept
{
    return lookup (nodes, knob,
                   [] (const Node& n) { return n.knob; },
                   [] (const Node& n) { return n.linear; });
}

float InterpolationMap::interpolation_to_linear (float linear) const noexcept
{
    return lookup (nodes, linear,
                   [] (const Node& n) { return n.linear; },
                   [] (const Node& n) { return n.knob; });
}
