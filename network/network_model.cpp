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

std::string TNetworkModel::BlockName(std::size_t b) const
{
    const std::size_t n = Stations.size();
    if (b < n)
        return Stations[b].Name;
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
    network.Routing = {{0.0}};
    network.Horizon = p.Horizon;
    network.WarmUp = p.WarmUp;
    return network;
}

} // namespace mm1sim
