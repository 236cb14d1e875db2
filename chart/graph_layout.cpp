/*
 * Turns a list of box sizes and edges into coordinates by running Graphviz's dot on an in-memory
 * graph. The input is checked first, then copied into Graphviz's nodes and edges, laid out, and
 * read back with the y axis turned over. Meanwhile Graphviz's messages are collected in a
 * thread-local string, from which the exception for a failed layout takes its text. The Graphviz
 * objects are held by guards whose order of declaration sets the order in which they are freed.
 */
#include "chart/graph_layout.hpp"

#include <cmath>
#include <memory>
#include <new>
#include <string>

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>
#include <graphviz/gvplugin.h>

// The dot layout plugin's table, exported by libgvplugin_dot_layout.
extern "C" gvplugin_library_t gvplugin_dot_layout_LTX_library;

namespace mm1sim {

namespace {

// Given to Graphviz in place of the plugins it would find through its
// configuration file, which a machine without the graphviz package may lack.
const lt_symlist_t LinkedPlugins[] = {
    {"gvplugin_dot_layout_LTX_library", &gvplugin_dot_layout_LTX_library},
    {nullptr, nullptr},
};

// What Graphviz said while laying out the current graph, for the message of
// the failure it ends in; printed nowhere else.
thread_local std::string GraphvizMessages;

// Appends rather than assigns, since Graphviz may pass one message in several calls.
int CollectMessage(char* message)
{
    GraphvizMessages += message;
    return 0;
}

struct TContextDelete {
    void operator()(GVC_t* c) const noexcept { gvFreeContext(c); }
};
struct TGraphDelete {
    void operator()(Agraph_t* g) const noexcept { agclose(g); }
};

// The layout of a graph, freed before the graph and the context are.
class TLayoutGuard {
public:
    // Owns neither pointer: it only undoes the layout, so both must outlive it.
    TLayoutGuard(GVC_t* context, Agraph_t* graph) : Context(context), Graph(graph) {}
    TLayoutGuard(const TLayoutGuard&) = delete;
    TLayoutGuard& operator=(const TLayoutGuard&) = delete;
    ~TLayoutGuard() { gvFreeLayout(Context, Graph); }

private:
    GVC_t* Context;
    Agraph_t* Graph;
};

// Graphviz's own error text, trimmed, or `fallback` when it said nothing.
std::string Reason(const std::string& fallback)
{
    std::string text = GraphvizMessages;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text.empty() ? fallback : text;
}

// Set attribute `name` of `object` to `value`, declaring it with no default.
void Set(void* object, const char* name, const std::string& value)
{
    // The casts are there because the C interface takes plain char pointers; cgraph keeps its own
    // copies of the strings, so temporaries may be passed.
    agsafeset(object, const_cast<char*>(name), const_cast<char*>(value.c_str()), const_cast<char*>(""));
}

// Graphviz takes node sizes in inches, 72 points each: 144 points become "2.000000".
std::string Inches(double points) { return std::to_string(points / 72.0); }

void Check(const TGraphBoxes& graph)
{
    // The finiteness test also turns away NaN. A label may measure 0, which stands for no label,
    // but a node may not.
    const auto positive = [](double x) { return std::isfinite(x) && x > 0; };
    const auto label = [](double x) { return std::isfinite(x) && x >= 0; };
    for (std::size_t i = 0; i < graph.Nodes.size(); ++i)
        if (!positive(graph.Nodes[i].Width) || !positive(graph.Nodes[i].Height))
            throw EGraphLayout("node " + std::to_string(i) + " has no positive, finite size");
    for (std::size_t k = 0; k < graph.Edges.size(); ++k) {
        const TGraphBoxes::TEdge& e = graph.Edges[k];
        // The indices are unsigned, so the upper bound is the only one to test. LayOutGraph later
        // indexes its nodes with them unchecked and relies on this.
        if (e.From >= graph.Nodes.size() || e.To >= graph.Nodes.size())
            throw EGraphLayout("edge " + std::to_string(k) + " joins node " + std::to_string(e.From) + " to node " +
                               std::to_string(e.To) + ", of " + std::to_string(graph.Nodes.size()) + " nodes");
        if (!label(e.LabelWidth) || !label(e.LabelHeight))
            throw EGraphLayout("edge " + std::to_string(k) + "'s label has a negative or infinite size");
    }
}

} // namespace

TGraphLayout LayOutGraph(const TGraphBoxes& graph)
{
    Check(graph);
    GraphvizMessages.clear();
    // The handler is global to Graphviz, so the previous one is put back on every way out. As the
    // restorer is declared before the context and the graph, it is destroyed after them, and
    // messages raised while they are freed are still collected.
    const agusererrf previous = agseterrf(CollectMessage);
    struct TRestore {
        agusererrf Previous;
        ~TRestore() { agseterrf(Previous); }
    } restore{previous};

    // The 0 turns off loading plugins on demand, leaving just the linked table.
    const std::unique_ptr<GVC_t, TContextDelete> context(gvContextPlugins(LinkedPlugins, 0));
    if (!context)
        throw std::bad_alloc();
    Agdesc_t directed = Agdirected;
    // Declared after the context so that the graph is closed before the context is freed.
    const std::unique_ptr<Agraph_t, TGraphDelete> g(agopen(const_cast<char*>("network"), directed, nullptr));
    if (!g)
        throw std::bad_alloc();
    Set(g.get(), "rankdir", graph.LeftToRight ? "LR" : "TB");
    // Both separations are in inches: 18 points between neighbours in a rank and 14.4 between
    // ranks.
    Set(g.get(), "nodesep", "0.25");
    Set(g.get(), "ranksep", "0.2");

    std::vector<Agnode_t*> nodes;
    for (std::size_t i = 0; i < graph.Nodes.size(); ++i) {
        // The index in the name keeps the nodes distinct, and the final 1 asks for the node to be
        // created.
        Agnode_t* n = agnode(g.get(), const_cast<char*>(("n" + std::to_string(i)).c_str()), 1);
        if (!n)
            throw std::bad_alloc();
        Set(n, "shape", "box");
        // With a fixed size and an empty label, dot keeps the box exactly as measured by the
        // caller.
        Set(n, "fixedsize", "true");
        Set(n, "label", "");
        Set(n, "width", Inches(graph.Nodes[i].Width));
        Set(n, "height", Inches(graph.Nodes[i].Height));
        nodes.push_back(n);
    }
    std::vector<Agedge_t*> edges;
    for (std::size_t k = 0; k < graph.Edges.size(); ++k) {
        const TGraphBoxes::TEdge& wanted = graph.Edges[k];
        // Each edge has its own key, so two edges between the same pair of nodes stay separate
        // instead of the second call finding the first edge.
        Agedge_t* e = agedge(g.get(), nodes[wanted.From], nodes[wanted.To], const_cast<char*>(("e" + std::to_string(k)).c_str()), 1);
        if (!e)
            throw std::bad_alloc();
        if (wanted.LabelWidth > 0 || wanted.LabelHeight > 0) {
            // An empty table of the label's size: dot leaves room for it and
            // says where, and the drawing writes the text there itself.
            const std::string table = "<table border=\"0\" cellborder=\"0\" cellspacing=\"0\" cellpadding=\"0\" "
                                      "fixedsize=\"true\" width=\"" +
                                      std::to_string(static_cast<int>(std::ceil(wanted.LabelWidth))) +
                                      "\" height=\"" +
                                      std::to_string(static_cast<int>(std::ceil(wanted.LabelHeight))) +
                                      "\"><tr><td></td></tr></table>";
            // The string has to be marked as HTML, or Graphviz would take the markup as the
            // label's literal text. Sizes are rounded up to whole points, so a width of 40.2
            // reserves 41.
            agsafeset(e, const_cast<char*>("label"), agstrdup_html(g.get(), const_cast<char*>(table.c_str())),
                      const_cast<char*>(""));
        }
        edges.push_back(e);
    }

    if (gvLayout(context.get(), g.get(), "dot") != 0)
        throw EGraphLayout("Graphviz could not lay out the graph: " + Reason("no reason given"));
    // Declared last and so destroyed first, while the graph and context it refers to still exist.
    const TLayoutGuard layout(context.get(), g.get());

    const boxf box = GD_bb(g.get());
    // Graphviz's y grows upwards.
    const auto point = [&box](pointf p) { return TLayoutPoint{p.x - box.LL.x, box.UR.y - p.y}; };
    TGraphLayout result;
    result.Width = box.UR.x - box.LL.x;
    result.Height = box.UR.y - box.LL.y;
    for (Agnode_t* n : nodes)
        result.Nodes.push_back(point(ND_coord(n)));
    for (Agedge_t* e : edges) {
        const splines* spl = ED_spl(e);
        // A cubic piece needs four control points, and the code below reads the first and last
        // pieces without further tests.
        if (spl == nullptr || spl->size < 1 || spl->list[0].size < 4)
            throw EGraphLayout("Graphviz left an edge without a path: " + Reason("no reason given"));
        const bezier& b = spl->list[spl->size - 1];
        std::vector<TLayoutPoint> path;
        // Each piece starts where the one before it ended, so later pieces skip their first point.
        // Two pieces of four points give 4 + 3 = 7, the start and three points per piece.
        for (std::size_t s = 0; s < static_cast<std::size_t>(spl->size); ++s)
            for (int p = s == 0 ? 0 : 1; p < spl->list[s].size; ++p)
                path.push_back(point(spl->list[s].list[p]));
        result.Edges.push_back(std::move(path));
        // The last piece carries the arrowhead's tip when there is one. Otherwise the tip is the
        // path's own end, and an arrowhead drawn between them has no length.
        result.Tips.push_back(b.eflag ? point(b.ep) : point(b.list[b.size - 1]));
        const textlabel_t* label = ED_label(e);
        // An entry is added even for an edge without a label, so that paths, tips and labels share
        // the edge's index.
        result.Labels.push_back(label != nullptr && label->set ? std::optional(point(label->pos)) : std::nullopt);
    }
    return result;
}

} // namespace mm1sim
