/*
 * Turns the load per server into a mean time in system, in closed form at one server and through
 * the Erlang C wait at several.
 */
#include "theory/processor_sharing.hpp"

#include "theory/erlang_c.hpp"

namespace mm1sim {

std::optional<double> ProcessorSharingTime(std::int64_t servers, double meanInterarrival, double meanService,
                                           bool exponentialService)
{
    const double load = meanService / (meanInterarrival * static_cast<double>(servers));
    // Negated so that a NaN load also gives nothing.
    if (!(load < 1))
        return std::nullopt;
    if (servers == 1)
        return meanService / (1 - load);
    if (!exponentialService)
        return std::nullopt;
    return ErlangWait(servers, meanInterarrival, meanService) + meanService;
}

} // namespace mm1sim
