#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "sim/model_observer.hpp"
#include "sim/model_parameters.hpp"
#include "sim/queue.hpp"
#include "sim/uniform_source.hpp"

namespace mm1sim {

// One client of the system.
class TClient : public TQueueItem {
public:
    // Create a free client that arrived at `arrivalTime`.
    explicit TClient(double arrivalTime) : TQueueItem(TItemClass::Client), ArrivalTime(arrivalTime) {}

    // Clients' memory is recycled by the thread that frees it while its models
    // live, and returned to the heap when a model is destroyed. O(1).
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size) noexcept;

    double ArrivalTime;
};

enum TEventKind : std::uint8_t { ekDeparture = 0, ekArrival = 1 };

// One scheduled event.
class TEvent : public TQueueItem {
public:
    // Create a free event of `kind` at model time `time`.
    TEvent(TEventKind kind, double time) : TQueueItem(TItemClass::Event), Kind(kind), Time(time) {}

    // Events' memory is recycled by the thread that frees it while its models
    // live, and returned to the heap when a model is destroyed. O(1).
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size) noexcept;

    // The event behind this one in the calendar; null at the back. Raises
    // EInvalidCast if that item is not an event. O(1).
    TEvent* NextEvent();
    const TEvent* NextEvent() const;

    TEventKind Kind;
    double Time;
};

// The waiting line: clients, oldest first.
class TClientQueue : public TQueue {
public:
    // Pop the front client; the caller owns it. Raises EInvalidCast, leaving
    // the item queued, if it is not a client. O(1).
    [[nodiscard]] std::unique_ptr<TClient> PopClient();
};

// The calendar: pending events in ascending time.
class TEventQueue : public TQueue {
public:
    // The front event, null while empty. Raises EInvalidCast if the front item
    // is not an event. Through a const calendar the event is read-only. O(1).
    TEvent* FirstEvent();
    const TEvent* FirstEvent() const;
    // Pop the front event; the caller owns it. Raises EInvalidCast, leaving
    // the item queued, if it is not an event. O(1).
    [[nodiscard]] std::unique_ptr<TEvent> PopEvent();
};

// One simulation run of the single-server, first-come-first-served system
// over model time 0 to Horizon, gathering five results. Models on different
// threads share nothing as long as each has a source of its own.
class TModel : public TObject {
public:
    // The designed model: reseed the process-wide uniform source, which it
    // draws from, and schedule the first arrival at time 0.
    TModel();
    // A model of `parameters` that draws from `source` as it stands (no
    // reseed) and tells `observer` of each change, if one is given. Both stay
    // the caller's and must outlive the model. Raises std::invalid_argument
    // unless the parameters have one server, no capacity, exponential laws and
    // no warm-up: the model family runs on TQueueSystem.
    explicit TModel(TUniformSource& source, const TModelParameters& parameters = {},
                    TModelObserver* observer = nullptr);
    // The model owns its calendar, waiting line and client in service; copying
    // would split that ownership.
    TModel(const TModel&) = delete;
    TModel& operator=(const TModel&) = delete;
    // Release every pending event, waiting client and the client in service,
    // and return the memory kept for recycling events and clients to the heap.
    ~TModel() override;

    // Handle events until the clock has passed Horizon. The first event beyond
    // Horizon is still handled in full.
    void Run();
    // Run, looking at `stop` every 1024 events: returns false, leaving the run
    // unfinished, once it reads true, else true when the run is complete.
    bool Run(const std::atomic<bool>& stop);
    // Handle the next event in the calendar: advance the clock to it, apply it,
    // destroy it. O(1).
    void Step();

    // Model clock: the time of the event handled last.
    double Time() const noexcept { return FTime; }
    const TModelParameters& Parameters() const noexcept { return FParameters; }
    const TEventQueue& Events() const noexcept { return *FEvents; }
    const TClientQueue& Clients() const noexcept { return *FClients; }
    // The client being served; null while the server is idle.
    const TClient* InService() const noexcept { return FInService.get(); }
    // Number of events handled so far.
    std::int64_t EventCount() const noexcept { return FEventCount; }

    // Clients that have begun service.
    std::int64_t Served() const noexcept { return FServed; }
    // Largest waiting time of a client that has begun service.
    double MaxWait() const noexcept { return FMaxWait; }
    // Sum of the waiting times of all clients that have begun service.
    double TotalWait() const noexcept { return FTotalWait; }
    // Largest waiting-line length seen at the start of a service.
    std::int64_t MaxQueue() const noexcept { return FMaxQueue; }
    // TotalWait / Served; meaningful once a client has begun service.
    double AverageWait() const noexcept { return FTotalWait / FServed; }
    // Time-average number of waiting clients: TotalWait / Horizon.
    double AverageQueueLength() const noexcept { return FTotalWait / FParameters.Horizon; }

private:
    // The model's own events and clients. Final, so that deleting one is a
    // direct call the compiler inlines, not a virtual one. The calendar and the
    // waiting line hold no other items: nothing but the model fills them.
    class TOwnEvent final : public TEvent {
    public:
        using TEvent::TEvent;
    };
    class TOwnClient final : public TClient {
    public:
        using TClient::TClient;
    };

    void Schedule(std::unique_ptr<TOwnEvent>&& e);
    double Exponential(double mean);
    TUniformSource& Source() { return FSource != nullptr ? *FSource : UniformSource(); }
    void HandleArrival();
    void HandleDeparture();
    void StartService(std::unique_ptr<TOwnClient>&& c);

    double FTime = 0;
    // Null for the designed model, which draws from whatever source is in use
    // at each draw.
    TUniformSource* FSource = nullptr;
    TModelParameters FParameters;
    TModelObserver* FObserver = nullptr;
    std::unique_ptr<TEventQueue> FEvents;
    std::unique_ptr<TClientQueue> FClients;
    std::unique_ptr<TOwnClient> FInService;
    std::int64_t FServed = 0;
    double FMaxWait = 0;
    double FTotalWait = 0;
    std::int64_t FMaxQueue = 0;
    std::int64_t FEventCount = 0;
};

} // namespace mm1sim
