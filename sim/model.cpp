#include "sim/model.hpp"

#include <cmath>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "sim/block_recycler.hpp"
#include "sim/errors.hpp"
#include "sim/uniform_source.hpp"

namespace mm1sim {

namespace {

// One pair per thread, so models on different threads never touch each
// other's kept blocks. Constant-initialised, so no guard on the way to them.
constinit thread_local TBlockRecycler EventBlocks(sizeof(TEvent));
constinit thread_local TBlockRecycler ClientBlocks(sizeof(TClient));

// The tag that vouches for an item of class T (or of a class derived from it).
template <class T>
constexpr TItemClass ClassOf = TItemClass::Other;
template <>
constexpr TItemClass ClassOf<TEvent> = TItemClass::Event;
template <>
constexpr TItemClass ClassOf<TClient> = TItemClass::Client;

// The rare path of ItemAs: where the tag does not vouch for the item,
// dynamic_cast decides, and an item that is no T raises EInvalidCast. Kept out
// of line so that the common path stays small.
template <class T, class Item>
[[gnu::noinline]] T* ItemAsOther(Item* item)
{
    if (auto* typed = dynamic_cast<T*>(item))
        return typed;
    throw EInvalidCast("Invalid class typecast");
}

// Checked conversion of a queue item: null stays null, an item of another
// class raises EInvalidCast. The tag is tried first: it is a byte compare, and
// it vouches for every item the model itself stores. T is const-qualified for
// a const item.
template <class T, class Item>
T* ItemAs(Item* item)
{
    constexpr TItemClass tag = ClassOf<std::remove_const_t<T>>;
    static_assert(tag != TItemClass::Other);
    if (item == nullptr || item->Class() == tag) [[likely]]
        return static_cast<T*>(item);
    return ItemAsOther<T>(item);
}

// Pop the front item as a T. The type is checked before the pop, so a
// rejected call leaves the queue as it was.
template <class T>
std::unique_ptr<T> PopAs(TQueue& queue)
{
    T* front = ItemAs<T>(queue.First());
    queue.Pop().release();
    return std::unique_ptr<T>(front);
}

// The item `item` of the model's calendar or line as the class the model made
// it of; see TModel::TOwnEvent.
template <class TOwn, class TItem>
std::unique_ptr<TOwn> AsOwn(std::unique_ptr<TItem>&& item)
{
    static_assert(sizeof(TOwn) == sizeof(TItem), "an own item must fit its class's recycled blocks");
    return std::unique_ptr<TOwn>(static_cast<TOwn*>(item.release()));
}

} // namespace

void* TClient::operator new(std::size_t size) { return ClientBlocks.Allocate(size); }

void TClient::operator delete(void* block, std::size_t size) noexcept
{
    ClientBlocks.Deallocate(block, size);
}

void* TEvent::operator new(std::size_t size) { return EventBlocks.Allocate(size); }

void TEvent::operator delete(void* block, std::size_t size) noexcept
{
    EventBlocks.Deallocate(block, size);
}

TEvent* TEvent::NextEvent() { return ItemAs<TEvent>(Next()); }

const TEvent* TEvent::NextEvent() const { return ItemAs<const TEvent>(Next()); }

std::unique_ptr<TClient> TClientQueue::PopClient() { return PopAs<TClient>(*this); }

TEvent* TEventQueue::FirstEvent() { return ItemAs<TEvent>(First()); }

const TEvent* TEventQueue::FirstEvent() const { return ItemAs<const TEvent>(First()); }

std::unique_ptr<TEvent> TEventQueue::PopEvent() { return PopAs<TEvent>(*this); }

TModel::TModel()
{
    UniformSource().Reseed();
    FEvents = std::make_unique<TEventQueue>();
    FClients = std::make_unique<TClientQueue>();
    Schedule(std::make_unique<TOwnEvent>(ekArrival, 0.0));
}

TModel::TModel(TUniformSource& source, const TModelParameters& parameters, TModelObserver* observer)
    : FSource(&source), FParameters(parameters), FObserver(observer)
{
    const TModelParameters designed;
    if (parameters.Servers != 1 || parameters.Capacity || !(parameters.Interarrival == designed.Interarrival) ||
        !(parameters.Service == designed.Service) || parameters.WarmUp != 0)
        throw std::invalid_argument("TModel simulates one server, an unlimited line and exponential laws "
                                    "without a warm-up");
    FEvents = std::make_unique<TEventQueue>();
    FClients = std::make_unique<TClientQueue>();
    Schedule(std::make_unique<TOwnEvent>(ekArrival, 0.0));
}

TModel::~TModel()
{
    FInService.reset();
    FClients.reset();
    FEvents.reset();
    EventBlocks.ReleaseAll();
    ClientBlocks.ReleaseAll();
}

void TModel::Run()
{
    const double horizon = FParameters.Horizon;
    while (FTime <= horizon)
        Step();
}

bool TModel::Run(const std::atomic<bool>& stop)
{
    const double horizon = FParameters.Horizon;
    while (FTime <= horizon) {
        Step();
        if ((FEventCount & 1023) == 0 && stop.load(std::memory_order_relaxed))
            return FTime > horizon;
    }
    return true;
}

void TModel::Step()
{
    const std::unique_ptr<TOwnEvent> e = AsOwn<TOwnEvent>(FEvents->PopEvent());
    FTime = e->Time;
    if (e->Kind != ekDeparture) {
        HandleArrival();
    } else {
        if (FObserver != nullptr)
            FObserver->Departed(FTime);
        HandleDeparture();
    }
    ++FEventCount;
}

// Schedule and StartService run once or twice per event and are inlined where
// they are called: a call, and the check of the moved-from pointer it leaves
// behind, cost more than the copies of the code.
[[gnu::always_inline]] inline void TModel::Schedule(std::unique_ptr<TOwnEvent>&& e)
{
    TEvent* current = FEvents->FirstEvent();
    while (current != nullptr && current->Time < e->Time)
        current = current->NextEvent();
    if (current == nullptr)
        FEvents->Append(std::move(e));
    else
        current->InsertBefore(std::move(e));
}

inline double TModel::Exponential(double mean)
{
    const double u = Source().Draw();
    // The logarithm of zero would make an infinite time; report it as the
    // division by zero that it is instead.
    if (u == 0)
        throw EZeroDivide();
    return -mean * std::log(u);
}

void TModel::HandleArrival()
{
    Schedule(std::make_unique<TOwnEvent>(ekArrival, Exponential(FParameters.MeanInterarrival) + FTime));
    auto client = std::make_unique<TOwnClient>(FTime);
    if (FInService != nullptr) {
        FClients->Append(std::move(client));
        if (FObserver != nullptr)
            FObserver->Arrived(FTime, FClients->Count());
    } else {
        if (FObserver != nullptr)
            FObserver->Arrived(FTime, FClients->Count());
        StartService(std::move(client));
    }
}

void TModel::HandleDeparture()
{
    FInService.reset();
    if (FClients->Count() > 0)
        StartService(AsOwn<TOwnClient>(FClients->PopClient()));
}

[[gnu::always_inline]] inline void TModel::StartService(std::unique_ptr<TOwnClient>&& c)
{
    ++FServed;
    FInService = std::move(c);
    if (FClients->Count() > FMaxQueue)
        FMaxQueue = FClients->Count();
    const double wait = FTime - FInService->ArrivalTime;
    if (wait > FMaxWait)
        FMaxWait = wait;
    FTotalWait += wait;
    if (FObserver != nullptr)
        FObserver->ServiceStarted(FTime, wait, FClients->Count());
    Schedule(std::make_unique<TOwnEvent>(ekDeparture, Exponential(FParameters.MeanService) + FTime));
}

} // namespace mm1sim
