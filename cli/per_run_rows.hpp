#pragma once

#include <string>
#include <vector>

#include "experiment/seeded_experiment.hpp"

namespace mm1sim {

// `text` as one CSV cell: quoted, its quotes doubled, where a comma, quote or
// line end in it (a file or station name may hold any) would split the row.
// O(length).
std::string CsvCell(const std::string& text);

// The text of the per-run CSV: run index, the designed five results (shortest
// text that reads back to the same double), the events handled, then the
// family's results; in a sweep, a row per point of each run with the point's
// index (from 0) among the family's results, and each swept option's value at
// the point in a column of its own, named by the option, at the end. A
// network's runs are in long form: a row per station and one for the network
// itself, named in a `station` column after the run's, with the network's
// quantities in columns of their own after the stations' ("network_" and
// the key) and NA in the cells a row does not have; the events handled are
// the network row's. Where a model reports classes, each station's row is
// followed by one per class, named in a last column, `class` (NA on the
// other rows). Apart from any file, so that a process that computes
// runs can write their rows for another that keeps the file.
class TPerRunRows {
public:
    // The columns of `plan`: a sweep adds the point's. O(points).
    explicit TPerRunRows(const TExperimentPlan& plan = {});
    // The header line, with its newline. O(columns).
    std::string Header() const;
    // The lines of `row`, one a point, each with its newline. O(points).
    std::string Text(const TRunRow& row) const;

private:
    // Whether rows carry the point's index: a sweep of more than one point,
    // as a sweep of one value has always been written without it.
    bool Sweep;
    // Each point's cells of the swept values, each with its comma before it.
    std::vector<std::string> PointValues;
    // The swept options' columns, each with its comma before it.
    std::string SweptColumns;
    // A network's stations in order; empty for a single station.
    std::vector<std::string> Stations;
    // The classes whose rows follow each station's, where the model
    // reports classes; named in a last column, `class`.
    std::vector<std::string> Classes;
    // Whether the network's rows carry the closed network's cycle time.
    bool Closed = false;

    std::string NetworkHeader() const;
    std::string NetworkText(const TRunRow& row) const;
};

} // namespace mm1sim
