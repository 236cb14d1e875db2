/*
 * Turns one run's raw measures of a network into an array of doubles by way of a constant table,
 * each row of which carries a small function for its own value. NetworkValues calls these
 * functions row by row, so a value's index is its row's position, and the same index finds its
 * name in the span that NetworkQuantities returns.
 */
#include "experiment/network_quantity.hpp"

#include <cstdint>

namespace mm1sim {

namespace {

double Count(std::int64_t n) { return static_cast<double>(n); }

double Ratio(double sum, std::int64_t n) { return n > 0 ? sum / static_cast<double>(n) : 0.0; }

// The rows stand in the order of TNetworkQuantity, and a new quantity needs its enumerator, its
// row and NetworkQuantityCount changed together. Two rows divide by the horizon without a check,
// so it must be above 0.
constexpr std::array<TNetworkQuantityInfo, NetworkQuantityCount> Table = {{
    {TNetworkQuantity::Entered, "entered", "clients entered", true, false,
     [](const TNetworkMeasures& m, double) { return Count(m.Entered); }},
    {TNetworkQuantity::Left, "left", "clients left", true, false,
     [](const TNetworkMeasures& m, double) { return Count(m.Left); }},
    {TNetworkQuantity::Throughput, "throughput", "throughput", false, false,
     [](const TNetworkMeasures& m, double horizon) { return Count(m.Completions) / horizon; }},
    {TNetworkQuantity::TimeInNetwork, "time_in_network", "time in network", false, false,
     [](const TNetworkMeasures& m, double) { return Ratio(m.TotalTimeInNetwork, m.Left); }},
    {TNetworkQuantity::MaxTimeInNetwork, "max_time_in_network", "longest time in network", false, false,
     [](const TNetworkMeasures& m, double) { return m.MaxTimeInNetwork; }},
    {TNetworkQuantity::NumberInNetwork, "number_in_network", "number in network", false, false,
     [](const TNetworkMeasures& m, double horizon) { return m.NumberInNetworkArea / horizon; }},
    {TNetworkQuantity::Lost, "lost", "clients lost", true, false,
     [](const TNetworkMeasures& m, double) { return Count(m.Lost); }},
    {TNetworkQuantity::CycleTime, "cycle_time", "cycle time", false, true,
     [](const TNetworkMeasures& m, double) { return Ratio(m.TotalCycleTime, m.Cycles); }},
}};

} // namespace

std::span<const TNetworkQuantityInfo, NetworkQuantityCount> NetworkQuantities() { return Table; }

TNetworkResult NetworkValues(const TNetworkMeasures& m, double horizon)
{
    TNetworkResult values{};
    for (std::size_t q = 0; q < NetworkQuantityCount; ++q)
        values[q] = Table[q].Value(m, horizon);
    return values;
}

} // namespace mm1sim
