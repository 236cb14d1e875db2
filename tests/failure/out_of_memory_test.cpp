#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "experiment/experiment.hpp"
#include "failure/allocation_failure.hpp"
#include "sim/model.hpp"
#include "sim/uniform_source.hpp"
#include "support/fixed_source.hpp"
#include "support/queue_check.hpp"

using namespace mm1sim;

namespace {

// The program's own generator, restarted on the same stream at every reseed,
// so that every attempt asks for the same allocations in the same order.
class TSameSeedSource final : public TUniformSource {
public:
    void Reseed() override { Engine.Seed(20240601, 1); }
    double Draw() override { return Engine.Draw(); }

private:
    TClockSeededSource Engine;
};

// A repeating list of draws whose run lets clients wait behind each other.
TFixedSource ShortDraws()
{
    TFixedSource source({0.9, 0.2, 0.6, 0.05, 0.8, 0.3, 0.95, 0.5});
    source.RestartOnReseed = true;
    return source;
}

// What a model left behind after a failure: empty when its calendar and
// waiting line are sound and the client in service stands in neither.
std::string ModelViolation(const TModel& model)
{
    for (const TQueue* q : {static_cast<const TQueue*>(&model.Events()), static_cast<const TQueue*>(&model.Clients())}) {
        const std::string broken = QueueInvariantViolation(*q);
        if (!broken.empty())
            return (q == &model.Events() ? "calendar: " : "waiting line: ") + broken;
    }
    double previous = 0;
    for (const TQueueItem* it = model.Events().First(); it != nullptr; it = it->Next()) {
        const auto* event = dynamic_cast<const TEvent*>(it);
        if (event == nullptr)
            return "the calendar holds something other than an event";
        if (event->Time < previous)
            return "the calendar is out of time order";
        previous = event->Time;
    }
    for (const TQueueItem* it = model.Clients().First(); it != nullptr; it = it->Next())
        if (dynamic_cast<const TClient*>(it) == nullptr)
            return "the waiting line holds something other than a client";
    if (model.InService() != nullptr && !IsFree(*model.InService()))
        return "the client in service is linked into a queue";
    if (model.InService() == nullptr && model.Clients().Count() > 0)
        return "clients wait while the server is idle";
    return {};
}

// One attempt at the work with one allocation set to fail.
struct TAttempt {
    bool Completed = false;
    std::int64_t Requests = 0;
};

// Construct a model and run it; on failure, check the model before it goes.
TAttempt ModelRun(std::int64_t n, TFailMode mode)
{
    TAttempt attempt;
    std::optional<TModel> model;
    {
        TAllocationFailure failure(n, mode);
        try {
            model.emplace();
            model->Run();
            attempt.Completed = true;
        } catch (const std::bad_alloc&) {
        }
        attempt.Requests = failure.Requests();
    }
    if (model && !attempt.Completed) {
        EXPECT_EQ(ModelViolation(*model), "") << "allocation " << n << " failed";
    }
    return attempt;
}

TAttempt ExperimentOfThree(std::int64_t n, TFailMode mode)
{
    TAttempt attempt;
    TAllocationFailure failure(n, mode);
    try {
        static_cast<void>(RunExperiment(3));
        attempt.Completed = true;
    } catch (const std::bad_alloc&) {
    }
    attempt.Requests = failure.Requests();
    return attempt;
}

enum class TSourceKind { FixedDraws, SameSeed };

struct TOutOfMemoryCase {
    const char* name;
    TAttempt (*work)(std::int64_t, TFailMode);
    TSourceKind source;
    TFailMode mode;
    friend void PrintTo(const TOutOfMemoryCase& c, std::ostream* os) { *os << c.name; }
};

class OutOfMemory : public testing::TestWithParam<TOutOfMemoryCase> {};

// Fail allocation 1, 2, 3, ... until the work gets through: every failure must
// come out as std::bad_alloc, release everything, and leave the model sound.
TEST_P(OutOfMemory, EveryAllocationInTurnFailsCleanly)
{
    const TOutOfMemoryCase& c = GetParam();
    TFixedSource fixed = ShortDraws();
    TSameSeedSource sameSeed;
    TScopedUniformSource use(c.source == TSourceKind::FixedDraws ? static_cast<TUniformSource&>(fixed) : sameSeed);

    // Far above what the work allocates; only a work that never finishes gets here.
    constexpr std::int64_t attemptLimit = 100000;
    for (std::int64_t n = 1; n <= attemptLimit; ++n) {
        const std::int64_t before = LiveAllocations();
        const TAttempt attempt = c.work(n, c.mode);
        EXPECT_EQ(LiveAllocations(), before) << "leak with allocation " << n << " failing";
        if (attempt.Completed) {
            // It got through because it needed fewer than n allocations, not
            // because an allocation it made slipped past the failure.
            EXPECT_EQ(attempt.Requests, n - 1);
            EXPECT_GT(n, 1) << "the work allocated nothing: the replaced allocator is not in use";
            return;
        }
        EXPECT_GE(attempt.Requests, n) << "std::bad_alloc without a failed allocation";
        if (HasFailure())
            return;
    }
    FAIL() << "the work did not complete within " << attemptLimit << " allocations";
}

INSTANTIATE_TEST_SUITE_P(
    Work, OutOfMemory,
    testing::Values(
        TOutOfMemoryCase{"ModelWithFixedDrawsOnlyNth", ModelRun, TSourceKind::FixedDraws, TFailMode::OnlyNth},
        TOutOfMemoryCase{"ModelWithFixedDrawsFromNth", ModelRun, TSourceKind::FixedDraws, TFailMode::FromNth},
        TOutOfMemoryCase{"ModelWithGeneratorOnlyNth", ModelRun, TSourceKind::SameSeed, TFailMode::OnlyNth},
        TOutOfMemoryCase{"ModelWithGeneratorFromNth", ModelRun, TSourceKind::SameSeed, TFailMode::FromNth},
        TOutOfMemoryCase{"ExperimentOfThreeOnlyNth", ExperimentOfThree, TSourceKind::SameSeed, TFailMode::OnlyNth},
        TOutOfMemoryCase{"ExperimentOfThreeFromNth", ExperimentOfThree, TSourceKind::SameSeed, TFailMode::FromNth}),
    [](const auto& info) { return info.param.name; });

// The replacement allocator itself, form by form: it must be the one in use
// (also under AddressSanitizer), count what lives, and fail when told to.
struct TAllocatorForm {
    const char* name;
    void* (*allocate)();
    void (*release)(void*);
    bool nothrow;
    friend void PrintTo(const TAllocatorForm& form, std::ostream* os) { *os << form.name; }
};

constexpr std::align_val_t Wide{64};

class ReplacedAllocator : public testing::TestWithParam<TAllocatorForm> {};

TEST_P(ReplacedAllocator, CountsAndFailsOnRequest)
{
    const TAllocatorForm& form = GetParam();
    const std::int64_t before = LiveAllocations();
    void* block = form.allocate();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(LiveAllocations(), before + 1);
    form.release(block);
    EXPECT_EQ(LiveAllocations(), before);

    TAllocationFailure failure(1, TFailMode::OnlyNth);
    if (form.nothrow) {
        EXPECT_EQ(form.allocate(), nullptr);
    } else {
        EXPECT_THROW(form.allocate(), std::bad_alloc);
    }
    EXPECT_EQ(failure.Requests(), 1);
    EXPECT_EQ(LiveAllocations(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ReplacedAllocator,
    testing::Values(
        TAllocatorForm{"Plain", [] { return ::operator new(24); }, [](void* p) { ::operator delete(p); }, false},
        TAllocatorForm{"Sized", [] { return ::operator new(24); }, [](void* p) { ::operator delete(p, 24); }, false},
        TAllocatorForm{"Array", [] { return ::operator new[](24); }, [](void* p) { ::operator delete[](p); }, false},
        TAllocatorForm{"Aligned", [] { return ::operator new(24, Wide); },
                       [](void* p) { ::operator delete(p, 24, Wide); }, false},
        TAllocatorForm{"AlignedArray", [] { return ::operator new[](24, Wide); },
                       [](void* p) { ::operator delete[](p, Wide); }, false},
        TAllocatorForm{"Nothrow", [] { return ::operator new(24, std::nothrow); },
                       [](void* p) { ::operator delete(p, std::nothrow); }, true},
        TAllocatorForm{"NothrowAlignedArray", [] { return ::operator new[](24, Wide, std::nothrow); },
                       [](void* p) { ::operator delete[](p, Wide, std::nothrow); }, true},
        TAllocatorForm{"NewExpression", [] { return static_cast<void*>(new double(1.5)); },
                       [](void* p) { delete static_cast<double*>(p); }, false}),
    [](const auto& info) { return info.param.name; });

} // namespace
