/*
 * Answers lookups on a network's model, resolving what a class overrides against what its station
 * sets, and builds the one-station network from single-station parameters. Impatient rests on
 * PatienceOf, so the rule for whose patience applies stands in one place.
 */
#include "network/network_model.hpp"

namespace mm1sim {

std::optional<std::size_t> TNetworkModel::StationIndex(std::string_view name) const
{
    for (std::size_t i = 0; i < Stations.size(); ++i)
        if (Stations[i].Name == name)
            return i;
    return std::nullopt;
}

bool TNetworkModel::Scheduled() const noexcept
{
    for (const TStation& s : Stations)
        if (!s.ServersSchedule.Empty())
            return true;
    for (const TSource& s : Sources)
        if (!s.Schedule.Empty())
            return true;
    return false;
}

// A class may override the station's patience with none at all, so a null law here does not mean
// falling back to the station. The pointer leads into this model and lasts no longer than it.
std::pair<const TLaw*, double> TNetworkModel::PatienceOf(std::size_t c, std::size_t i) const noexcept
{
    if (c < Classes.size() && !Classes[c].Service.empty() && Classes[c].Service[i] &&
        Classes[c].Service[i]->OwnPatience) {
        const TClassService& own = *Classes[c].Service[i];
        return {own.Patience ? &*own.Patience : nullptr, own.MeanPatience};
    }
    const TStation& s = Stations[i];
    return {s.Patience ? &*s.Patience : nullptr, s.MeanPatience};
}

bool TNetworkModel::Impatient(std::size_t i) const noexcept
{
    for (std::size_t c = 0; c < ClassCount(); ++c)
        if (PatienceOf(c, i).first != nullptr)
            return true;
    return false;
}

std::string TNetworkModel::BlockName(std::size_t b) const
{
    const std::size_t n = Stations.size();
    if (b < n)
        return Stations[b].Name;
    // Undoes the layout n + i * k + c. With 3 stations and 2 classes, block 6 gives (6 - 3) / 2 =
    // 1 and (6 - 3) % 2 = 1: station 1, class 1.
    const std::size_t k = Classes.size();
    return Stations[(b - n) / k].Name + '.' + Classes[(b - n) % k].Name;
}

TNetworkModel SingleStation(const TModelParameters& p)
{
    TNetworkModel network;
    network.Stations.push_back(
        TStation{.Name = "station", .Servers = p.Servers, .Capacity = p.Capacity, .Service = p.Service,
                 .MeanService = p.MeanService, .Discipline = p.Discipline,
                 .Patience = p.Patience, .MeanPatience = p.MeanPatience, .ServiceLevel = p.ServiceLevel});
    network.Sources.push_back(
        TSource{.Station = 0, .Interarrival = p.Interarrival, .MeanInterarrival = p.MeanInterarrival});
    // A row summing to 0 sends every served client out.
    network.Routing = {{0.0}};
    network.Horizon = p.Horizon;
    network.WarmUp = p.WarmUp;
    return network;
}

} // namespace mm1sim
