/*
 * Drives the simulation model with fixed uniform draws, so that event times can be worked out by
 * hand, and checks the calendar, the waiting line and the statistics after single steps or a whole
 * run. An arrival first draws the gap to the next arrival and, if the server is idle, then its own
 * service time; a departure draws only when a waiting client starts. Draws are taken as events are
 * handled, so the fixed source must be in place before the first step. Further tests put items of
 * the wrong class into the typed queues, swap the source under a built model and check constness
 * at compile time.
 */
#include <cmath>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "sim/errors.hpp"
#include "sim/model.hpp"
#include "support/fixed_source.hpp"
#include "support/queue_check.hpp"

using namespace mm1sim;

namespace {

// Turns a uniform draw into an exponential time: 0.5 gives 41.6, 0.7 gives 21.4 and 1 gives 0, so
// a smaller draw means a longer gap. Tests compare with exact equality, so the model has to reach
// the very same double.
double Gap(double u) { return -MeanInterarrival * std::log(u); }
// With the service mean, 0.9 gives 4.7 and 0.3 gives 54.2.
double Service(double u) { return -MeanService * std::log(u); }

// The calendar drawn front to back, as "A@0 D@4.7" (A arrival, D departure).
std::string DrawCalendar(const TModel& m)
{
    // EXPECT, not ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_EQ(QueueInvariantViolation(m.Events()), "");
    EXPECT_EQ(QueueInvariantViolation(m.Clients()), "");
    std::string text;
    for (const TEvent* e = m.Events().FirstEvent(); e != nullptr; e = e->NextEvent()) {
        char buffer[32];
        // One decimal keeps the expected strings short (4.74 prints as 4.7); tests that need the
        // exact time compare Time itself.
        std::snprintf(buffer, sizeof buffer, "%s%c@%.1f", text.empty() ? "" : " ",
                      e->Kind == ekArrival ? 'A' : 'D', e->Time);
        text += buffer;
    }
    return text;
}

// A model driven by a fixed list of draws.
class ModelTest : public testing::Test {
protected:
    // Affects only draws still to come, so call it before the first step. A list of one value,
    // such as {1.0}, serves more than one draw.
    void Play(std::vector<double> draws) { Source.Draws = std::move(draws); }
    void Steps(TModel& m, int n)
    {
        for (int i = 0; i < n; ++i)
            m.Step();
    }

    // Must be declared before Scope, which is built from it: members are destroyed in reverse
    // order, so the source outlives the scope.
    TFixedSource Source{{0.5}};
    TScopedUniformSource Scope{Source};
};

TEST_F(ModelTest, FreshModelHoldsOnlyTheFirstArrival)
{
    TModel m;
    // Building a model reseeds the source once but draws nothing, as the first arrival is fixed at
    // time 0.
    EXPECT_EQ(Source.Reseeds, 1);
    EXPECT_EQ(Source.DrawCount, 0);
    EXPECT_EQ(DrawCalendar(m), "A@0.0");
    EXPECT_EQ(m.Clients().Count(), 0);
    EXPECT_EQ(m.InService(), nullptr);
    EXPECT_EQ(m.Time(), 0);
    EXPECT_EQ(m.Served(), 0);
    EXPECT_EQ(m.MaxWait(), 0);
    EXPECT_EQ(m.TotalWait(), 0);
    EXPECT_EQ(m.MaxQueue(), 0);
}

TEST_F(ModelTest, FirstArrivalStartsServiceAndDrawsTheGapBeforeTheService)
{
    Play({0.5, 0.9});
    TModel m;
    m.Step();
    // A client counts as served when its service starts; this one is still with the server.
    EXPECT_EQ(m.Served(), 1);
    EXPECT_EQ(m.MaxWait(), 0);
    EXPECT_EQ(m.TotalWait(), 0);
    EXPECT_EQ(m.MaxQueue(), 0);
    ASSERT_NE(m.InService(), nullptr);
    EXPECT_EQ(m.InService()->ArrivalTime, 0);
    // Swapped draws would give a gap of 6.3 and a service of 31.2, and so put the arrival first.
    // ASSERT, because the next lines dereference both events.
    ASSERT_EQ(DrawCalendar(m), "D@4.7 A@41.6");
    EXPECT_EQ(m.Events().FirstEvent()->Time, Service(0.9));
    EXPECT_EQ(m.Events().FirstEvent()->NextEvent()->Time, Gap(0.5));
}

TEST_F(ModelTest, AmongEqualTimesTheLatestScheduledEventIsHandledFirst)
{
    // A draw of 1 gives a time of 0: the next arrival and the first departure
    // both fall at time 0, the departure scheduled second.
    Play({1.0});
    TModel m;
    m.Step();
    EXPECT_EQ(DrawCalendar(m), "D@0.0 A@0.0");
    // Had the arrival gone first, the server would still be busy and a client would be waiting.
    m.Step();
    EXPECT_EQ(m.InService(), nullptr) << "the departure went first";
    EXPECT_EQ(m.Clients().Count(), 0);
    EXPECT_EQ(DrawCalendar(m), "A@0.0");
}

TEST_F(ModelTest, DepartureIntoAnEmptyLineIdlesTheServerUntilTheNextArrival)
{
    Play({0.5, 0.9});
    TModel m;
    // The arrival at 0 and the departure at 4.7; with nobody waiting, the departure takes no draw.
    Steps(m, 2);
    EXPECT_EQ(m.InService(), nullptr);
    EXPECT_EQ(DrawCalendar(m), "A@41.6");
    m.Step();
    EXPECT_EQ(m.Served(), 2);
    ASSERT_NE(m.InService(), nullptr);
    EXPECT_EQ(m.InService()->ArrivalTime, m.Time());
    EXPECT_EQ(m.MaxWait(), 0);
    EXPECT_EQ(m.TotalWait(), 0);
}

TEST_F(ModelTest, SingleWaitingClientsLeaveMaxQueueAtZero)
{
    // Arrivals at 0 and 21.4; the first service ends at 54.2, when the second
    // client starts with nobody behind it.
    Play({0.7, 0.3, 0.3, 0.9});
    TModel m;
    // The second arrival finds the server busy, so it draws only the next gap (0.3, or 72.2) and
    // joins the line. Its service comes from the 0.9, drawn when it starts.
    Steps(m, 2);
    EXPECT_EQ(m.Clients().Count(), 1);
    m.Step();
    EXPECT_EQ(m.Time(), Service(0.3));
    EXPECT_EQ(m.Clients().Count(), 0);
    // The line is measured after the starting client has left it, so a client who waited alone
    // leaves the maximum at 0.
    EXPECT_EQ(m.MaxQueue(), 0);
    // 54.2 - 21.4 = 32.8, the wait from arrival to start of service.
    EXPECT_EQ(m.MaxWait(), Service(0.3) - Gap(0.7));
    EXPECT_EQ(m.TotalWait(), Service(0.3) - Gap(0.7));
}

TEST_F(ModelTest, MaxQueueCountsOnlyThoseBehindTheClientThatStarts)
{
    // Arrivals at 0, 21.4 and 42.8 while the first service lasts until 54.2:
    // two wait, and when the first of them starts, one is left behind.
    Play({0.7, 0.3, 0.7, 0.7, 0.9});
    TModel m;
    Steps(m, 3);
    EXPECT_EQ(m.Clients().Count(), 2);
    EXPECT_EQ(DrawCalendar(m), "D@54.2 A@64.2");
    m.Step();
    EXPECT_EQ(m.MaxQueue(), 1);
    EXPECT_EQ(m.Served(), 2);
    ASSERT_NE(m.InService(), nullptr);
    EXPECT_EQ(m.InService()->ArrivalTime, Gap(0.7));
    // Only the client that started has a recorded wait, 32.8; the one still in line adds nothing
    // yet.
    EXPECT_EQ(m.MaxWait(), Service(0.3) - Gap(0.7));
}

TEST_F(ModelTest, TheFirstEventBeyondTheHorizonIsHandledInFull)
{
    // Service of the first client ends at 4.7; the next arrival comes only at
    // 28,873.6, finds the server idle and is served although past the horizon.
    const double farGap = std::exp(-28873.6 / MeanInterarrival);
    Play({farGap, 0.9});
    TModel m;
    m.Run();
    EXPECT_GT(m.Time(), Horizon);
    // Compared with the recomputed gap rather than 28,873.6, since exp and log both round.
    EXPECT_EQ(m.Time(), Gap(farGap));
    // The arrival at 0, the departure at 4.7 and the late arrival, after which the run stops.
    EXPECT_EQ(m.EventCount(), 3);
    EXPECT_EQ(m.Served(), 2);
    EXPECT_NE(m.InService(), nullptr);
    // The late arrival still schedules its successor and its own departure.
    EXPECT_EQ(m.Events().Count(), 2);
}

TEST_F(ModelTest, AveragesDivideByServedAndByTheHorizonNotTheFinalClock)
{
    Play({0.7, 0.3, 0.3, 0.9});
    TModel m;
    m.Run();
    // With no waiting at all both averages would be 0 whatever the divisor, and the checks below
    // would prove nothing.
    ASSERT_GT(m.TotalWait(), 0);
    EXPECT_GT(m.Time(), Horizon);
    EXPECT_EQ(m.AverageWait(), m.TotalWait() / m.Served());
    EXPECT_EQ(m.AverageQueueLength(), m.TotalWait() / 28800.0);
}

TEST_F(ModelTest, DestroyingAModelMidRunReleasesEverythingItHolds)
{
    // Under the sanitizer build a leak of a waiting client, a pending event or
    // the client in service fails this test.
    Play({0.7, 0.3, 0.7, 0.7, 0.9});
    auto m = std::make_unique<TModel>();
    Steps(*m, 3);
    // Makes sure that the model holds all three kinds of object at the moment it is destroyed.
    ASSERT_EQ(m->Clients().Count(), 2);
    ASSERT_NE(m->InService(), nullptr);
    ASSERT_EQ(m->Events().Count(), 2);
    m.reset();
}

// A list of draws ending in a zero, and the steps to take before Run reaches that zero.
struct ZeroDrawCase {
    const char* name;
    std::vector<double> draws;
    int stepsBefore;
};

class ModelZeroDraw : public testing::TestWithParam<ZeroDrawCase> {};

// The exception leaves a step halfway through, so both queues are checked afterwards: their links
// must still be whole for the model to be destroyed properly.
TEST_P(ModelZeroDraw, RaisesDivisionByZeroAndLeaksNothing)
{
    TFixedSource source(GetParam().draws);
    TScopedUniformSource scope(source);
    TModel m;
    for (int i = 0; i < GetParam().stepsBefore; ++i)
        m.Step();
    try {
        m.Run();
        FAIL() << "no failure";
    } catch (const EZeroDivide& e) {
        EXPECT_STREQ(e.what(), "Floating point division by zero");
    }
    EXPECT_EQ(QueueInvariantViolation(m.Events()), "");
    EXPECT_EQ(QueueInvariantViolation(m.Clients()), "");
}

// In the last case two steps use up 0.7, 0.3 and 0.3; the departure at 54.2 then draws the zero
// for the waiting client's service.
INSTANTIATE_TEST_SUITE_P(Draws, ModelZeroDraw,
                         testing::Values(ZeroDrawCase{"GapOfTheFirstArrival", {0.0}, 0},
                                         ZeroDrawCase{"FirstService", {0.5, 0.0}, 0},
                                         ZeroDrawCase{"ServiceOfAWaitingClient", {0.7, 0.3, 0.3, 0.0}, 2}),
                         [](const auto& info) { return info.param.name; });

} // namespace

namespace {

// Shows that the typed accessors accept descendants of TEvent, not just TEvent itself.
class TLateEvent : public TEvent {
public:
    TLateEvent() : TEvent(ekArrival, 99) {}
};

// An empty calendar yields null, whereas an item of the wrong class throws. The class has to be
// checked before the item is unlinked, or a failed pop would lose it; the counts of 1 verify that.
TEST(TypedQueues, ForeignItemsRaiseInvalidCastAndStayQueued)
{
    TEventQueue events;
    EXPECT_EQ(events.FirstEvent(), nullptr);
    events.Append(std::make_unique<TClient>(1.0));
    EXPECT_THROW(events.FirstEvent(), EInvalidCast);
    EXPECT_THROW(auto e = events.PopEvent(), EInvalidCast);
    EXPECT_EQ(events.Count(), 1);

    TClientQueue clients;
    clients.Append(std::make_unique<TEvent>(ekDeparture, 2.0));
    try {
        auto c = clients.PopClient();
        FAIL() << "no EInvalidCast";
    } catch (const EInvalidCast& e) {
        EXPECT_STREQ(e.what(), "Invalid class typecast");
    }
    EXPECT_EQ(clients.Count(), 1);
}

// An item that is neither an event nor a client, as another program's might be.
class TForeignItem : public TQueueItem {};

// The item derives straight from TQueueItem, so a check that merely told events from clients would
// let it through.
TEST(TypedQueues, ItemsOfNeitherModelClassRaiseInvalidCast)
{
    TEventQueue events;
    events.Append(std::make_unique<TForeignItem>());
    EXPECT_THROW(events.FirstEvent(), EInvalidCast);
    EXPECT_THROW(auto e = events.PopEvent(), EInvalidCast);
    EXPECT_EQ(events.Count(), 1);

    TClientQueue clients;
    clients.Append(std::make_unique<TForeignItem>());
    EXPECT_THROW(auto c = clients.PopClient(), EInvalidCast);
    EXPECT_EQ(clients.Count(), 1);
}

TEST(TypedQueues, SubclassesAndTheEndOfTheCalendarPass)
{
    TEventQueue events;
    events.Append(std::make_unique<TLateEvent>());
    events.Append(std::make_unique<TClient>(1.0));
    ASSERT_NE(events.FirstEvent(), nullptr);
    EXPECT_EQ(events.FirstEvent()->Time, 99);
    // The event's successor is a client, so the step along the calendar throws. Once popped, the
    // event has no successor and gives null.
    EXPECT_THROW(events.FirstEvent()->NextEvent(), EInvalidCast);
    std::unique_ptr<TEvent> late = events.PopEvent();
    EXPECT_EQ(late->NextEvent(), nullptr);
}

} // namespace

namespace {

TEST(ModelSource, DrawsFromTheSourceInUseAtEachDraw)
{
    // Built on the process-wide source, then run with another in its place.
    TModel m;
    TFixedSource zero({0.0});
    TScopedUniformSource scope(zero);
    EXPECT_THROW(m.Step(), EZeroDivide);
    // The gap is drawn first and fails, so no service draw follows.
    EXPECT_EQ(zero.DrawCount, 1);
}

} // namespace

namespace {

// A const model, calendar or event hands out nothing that could change them.
template <class T>
constexpr bool IsConstPointer = std::is_const_v<std::remove_pointer_t<T>>;

TEST(ModelConstPath, HandsOutReadOnlyEventsAndItems)
{
    TModel m;
    const TModel& model = m;
    // decltype does not evaluate its operand, so the chains through Clients().First() below are
    // fine although the line is empty.
    static_assert(IsConstPointer<decltype(model.Events().FirstEvent())>);
    static_assert(IsConstPointer<decltype(model.Events().FirstEvent()->NextEvent())>);
    static_assert(IsConstPointer<decltype(model.Events().First())>);
    static_assert(IsConstPointer<decltype(model.Events().Last())>);
    static_assert(IsConstPointer<decltype(model.Clients().First()->Next())>);
    static_assert(IsConstPointer<decltype(model.Clients().First()->Prev())>);
    static_assert(IsConstPointer<decltype(model.Clients().First()->Owner())>);
    ASSERT_NE(model.Events().FirstEvent(), nullptr);
    EXPECT_EQ(model.Events().FirstEvent(), m.Events().First());
    EXPECT_EQ(model.Events().FirstEvent()->NextEvent(), nullptr);
}

} // namespace
