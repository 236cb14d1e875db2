/*
 * Checks that TEventSlots::Earliest names the place holding the least key, first over a table of
 * cases and then after a place's event has been taken back. Each case builds slots for a number of
 * places and sets keys on some or all of them, so a place that was never set must not win over one
 * that was.
 */
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "network/event_slots.hpp"

using namespace mm1sim;

namespace {

// Places' events as (place, time, order); the rest hold none.
struct SlotsCase {
    const char* name;
    std::size_t places;
    std::vector<std::pair<std::size_t, std::pair<double, std::uint64_t>>> events;
    std::size_t earliest;
};

class EventSlotsEarliest : public testing::TestWithParam<SlotsCase> {};

TEST_P(EventSlotsEarliest, FindsThePlaceOfTheLeastKey)
{
    const SlotsCase& c = GetParam();
    TEventSlots slots(c.places);
    for (const auto& [place, event] : c.events)
        slots.Set(place, EventKey(event.first, event.second));
    EXPECT_EQ(slots.Earliest(), c.earliest);
}

// In LeastTimeAmongSeveral the times 9, 3, 3.5 and 7 stand at places 0, 2, 4 and 5, so place 2 is
// expected. In EqualTimesByOrder places 1 and 3 share time 2, and order 5 beats order 8, so place
// 3 wins.
INSTANTIATE_TEST_SUITE_P(
    Cases, EventSlotsEarliest,
    testing::Values(SlotsCase{"OnePlace", 1, {{0, {5, 1}}}, 0},
                    SlotsCase{"LeastTimeAmongSeveral", 6, {{0, {9, 1}}, {2, {3, 2}}, {4, {3.5, 3}}, {5, {7, 4}}}, 2},
                    SlotsCase{"LastPlace", 6, {{0, {9, 1}}, {5, {0.25, 2}}}, 5},
                    SlotsCase{"TimeZero", 3, {{1, {0, 7}}, {2, {1e-300, 1}}}, 1},
                    // At equal times the order decides, not the place.
                    SlotsCase{"EqualTimesByOrder", 4, {{0, {3, 9}}, {1, {2, 8}}, {3, {2, 5}}}, 3},
                    SlotsCase{"EqualTimesFirstOrder", 4, {{0, {2, 1}}, {3, {2, 5}}}, 0},
                    // Past 64 places the keys decide throughout.
                    SlotsCase{"ManyPlaces", 70, {{3, {8, 1}}, {69, {4, 2}}, {40, {6, 3}}}, 69},
                    SlotsCase{"ManyPlacesEqualTimes", 70, {{65, {4, 9}}, {2, {4, 7}}, {66, {5, 1}}}, 2}),
    [](const auto& info) { return info.param.name; });

TEST(EventSlots, NoEventAnywhereLeavesAPlaceWithNone)
{
    // Place 0 is filled and then overwritten, so a stale key would show up here. The key of the
    // returned place is compared, not its number: with no events left, which place comes back is
    // left open.
    for (const std::size_t places : {std::size_t{1}, std::size_t{5}, std::size_t{80}}) {
        TEventSlots slots(places);
        slots.Set(0, EventKey(1, 1));
        slots.Set(0, NoEvent);
        EXPECT_EQ(slots.Key(slots.Earliest()), NoEvent) << places;
    }
}

} // namespace
