#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "sim/errors.hpp"

namespace mm1sim {

// Graphviz refused or failed to lay out a graph; the message is its own, or
// names what in the graph was wrong.
class EGraphLayout : public Exception {
public:
    using Exception::Exception;
};

// A point of a laid-out graph, in points (1/72 inch), y growing downwards
// from the top left of the drawing.
struct TLayoutPoint {
    double X = 0;
    double Y = 0;
};

// A directed graph to lay out: boxes of a given size, and edges between them
// that may carry a label of a given size. Sizes are in points.
struct TGraphBoxes {
    struct TNode {
        double Width = 0;
        double Height = 0;
    };
    struct TEdge {
        std::size_t From = 0;
        std::size_t To = 0;
        // No label when both are 0.
        double LabelWidth = 0;
        double LabelHeight = 0;
    };
    std::vector<TNode> Nodes;
    std::vector<TEdge> Edges;
    // Ranks run left to right; otherwise top to bottom.
    bool LeftToRight = true;
};

// Where Graphviz's dot put everything, node and edge in the order they were given.
struct TGraphLayout {
    // The drawing's size, from (0, 0) to (Width, Height).
    double Width = 0;
    double Height = 0;
    // Each node's centre.
    std::vector<TLayoutPoint> Nodes;
    // Each edge's path as a cubic Bézier curve: its start, then three
    // points per piece; it ends where the arrowhead's base is.
    std::vector<std::vector<TLayoutPoint>> Edges;
    // Each edge's arrow tip.
    std::vector<TLayoutPoint> Tips;
    // Each edge label's centre; unset for an edge without a label.
    std::vector<std::optional<TLayoutPoint>> Labels;
};

// Lay out `graph` with Graphviz's dot, whose layout plugin is linked in, so
// no Graphviz configuration or plugin folder is read. Raises EGraphLayout for
// an edge naming a node that is not there, a size that is not finite and
// positive (labels: not negative), or a failure of Graphviz, and
// std::bad_alloc; frees everything Graphviz made either way. Graphviz keeps
// global state, so call it from one thread at a time. O(dot's layout).
TGraphLayout LayOutGraph(const TGraphBoxes& graph);

} // namespace mm1sim
