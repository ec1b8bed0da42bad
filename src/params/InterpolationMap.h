#pragma once

#include <cstddef>
#include <utility>
#include <vector>

// A piecewise-linear bend between a knob position and the linear position in a
// parameter's range, so chosen values sit at chosen knob positions. The map
// always passes through (0, 0) and (1, 1) without storing them; an empty map is
// the identity. Both lookups are allocation-free and run on the audio thread.
class InterpolationMap
{
public:
    struct Node
    {
        float knob = 0.0f;   // position seen by the host and the controls
        float linear = 0.0f; // fraction of the range before inversion and range mapping
    };

    InterpolationMap() = default;

    bool isEmpty() const noexcept { return nodes.empty(); }
    void clear() noexcept { nodes.clear(); }
    void setNodes (std::vector<Node> newNodes) { nodes = std::move (newNodes); }
    const std::vector<Node>& getNodes() const noexcept { return nodes; }

    float linear_to_interpolation (float knob) const noexcept;
    float interpolation_to_linear (float linear) const noexcept;

private:
    std::vector<Node> nodes;
};
