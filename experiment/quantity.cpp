#include "experiment/quantity.hpp"

namespace mm1sim {

namespace {

// Counts stay exact as doubles up to 2^53, far beyond any run's.
constexpr std::array<TQuantityInfo, QuantityCount> Table = {{
    {TQuantity::Served, "served", "clients served", "Clients served", "clients served (clients)", "served", true,
     [](const TRunResult& r) { return static_cast<double>(r.Served); }, &TTheoryFigures::Served},
    {TQuantity::AverageWait, "average_wait", "average wait", "Average wait", "average wait (time units)", "average wait", false,
     [](const TRunResult& r) { return r.AverageWait; }, &TTheoryFigures::AverageWait},
    {TQuantity::MaxWait, "max_wait", "maximum wait", "Longest wait", "longest wait (time units)", "longest wait", false,
     [](const TRunResult& r) { return r.MaxWait; }, nullptr},
    {TQuantity::AverageQueueLength, "average_queue_length", "average queue length", "Average queue length",
     "average queue length (clients)", "average queue", false, [](const TRunResult& r) { return r.AverageQueueLength; },
     &TTheoryFigures::AverageQueueLength},
    {TQuantity::MaxQueue, "max_queue", "maximum queue length", "Longest queue", "longest queue (clients)", "longest queue", true,
     [](const TRunResult& r) { return static_cast<double>(r.MaxQueue); }, nullptr},
    {TQuantity::Utilisation, "utilisation", "utilisation", "Utilisation", "busy share of server time", "utilisation", false,
     [](const TRunResult& r) { return r.Utilisation; }, &TTheoryFigures::Utilisation},
    {TQuantity::Lost, "lost", "clients lost", "Clients lost", "clients turned away (clients)", "lost", true,
     [](const TRunResult& r) { return static_cast<double>(r.Lost); }, &TTheoryFigures::Lost},
    // The designed maximum queue length is the line a service start leaves
    // behind; this is the longest line at any instant, which pictures of a
    // day show.
    {TQuantity::PeakQueue, "peak_queue", "peak queue length", "Peak queue", "peak queue (clients)", "peak queue", true,
     [](const TRunResult& r) { return static_cast<double>(r.PeakQueue); }, nullptr},
    // Wait and service together, of the clients whose service ended in the
    // window: under a discipline that shares the servers it is the figure
    // that matters.
    {TQuantity::TimeInSystem, "time_in_system", "time in system", "Time in system", "time in system (time units)",
     "time in system", false, [](const TRunResult& r) { return r.TimeInSystem; }, &TTheoryFigures::TimeInSystem},
    // Impatience: the clients who left the line unserved, their share of
    // those admitted, and how long they waited first.
    {TQuantity::Abandoned, "abandoned", "clients abandoned", "Clients abandoned", "clients abandoned (clients)",
     "abandoned", true, [](const TRunResult& r) { return static_cast<double>(r.Abandoned); },
     &TTheoryFigures::Abandoned},
    {TQuantity::AbandonedShare, "abandoned_share", "abandoned share", "Abandoned share",
     "share of admitted clients who abandoned", "abandoned share", false,
     [](const TRunResult& r) { return r.AbandonedShare; }, &TTheoryFigures::AbandonedShare},
    {TQuantity::AbandonedWait, "abandoned_wait", "wait before abandoning", "Wait before abandoning",
     "wait before abandoning (time units)", "abandoned wait", false,
     [](const TRunResult& r) { return r.AbandonedWait; }, &TTheoryFigures::AbandonedWait},
    // The service level: abandoned clients count as not served within TAU.
    {TQuantity::ServedWithin, "served_within", "served within TAU", "Served within TAU",
     "share served within TAU", "served within", false, [](const TRunResult& r) { return r.ServedWithin; },
     &TTheoryFigures::ServedWithin},
}};

} // namespace

std::span<const TQuantityInfo, QuantityCount> Quantities() { return Table; }

bool ShowsQuantity(TQuantity q, bool patience, bool serviceLevel)
{
    switch (q) {
    case TQuantity::Abandoned:
    case TQuantity::AbandonedShare:
    case TQuantity::AbandonedWait:
        return patience;
    case TQuantity::ServedWithin:
        return serviceLevel;
    default:
        return true;
    }
}

const TQuantityInfo& Info(TQuantity q) { return Table[static_cast<std::size_t>(q)]; }

} // namespace mm1sim
