#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>

#include "experiment/part_file.hpp"
#include "fuzz/part_check.hpp"
#include "fuzz/targets.hpp"

namespace mm1sim {

namespace {

using TLimbs = std::array<std::uint64_t, TExactSum::LimbCount>;

// The fuzz bytes taken in order, zeros once they run out, so that every input
// makes a part.
class TBytes {
public:
    explicit TBytes(std::span<const std::uint8_t> data) : Data(data) {}

    std::uint8_t Byte()
    {
        if (Data.empty())
            return 0;
        const std::uint8_t b = Data.front();
        Data = Data.subspan(1);
        return b;
    }

    std::uint64_t Word()
    {
        std::uint64_t w = 0;
        for (int i = 0; i < 8; ++i)
            w = w << 8 | Byte();
        return w;
    }

    double Double() { return std::bit_cast<double>(Word()); }

private:
    std::span<const std::uint8_t> Data;
};

// How each quantity's sums are made.
enum class TSums : std::uint8_t {
    // Up to 7 values through TMoments::Add: sums some runs really give.
    Values,
    // Limbs of one repeated byte with a few whole limbs overwritten: any
    // accumulator, including the largest and the most negative.
    RawLimbs,
    // ±(runs · 2^(256k) + 0 or ±2^-1074): the edge of what runs values can sum to.
    Edge,
};

void Negate(TLimbs& limbs)
{
    bool carry = true;
    for (std::uint64_t& l : limbs) {
        l = ~l + (carry ? 1 : 0);
        carry = carry && l == 0;
    }
}

// Add `delta` (-1, 0 or 1) in the lowest bit, carrying or borrowing through.
void Nudge(TLimbs& limbs, int delta)
{
    for (std::size_t i = 0; delta != 0 && i < limbs.size(); ++i) {
        const std::uint64_t old = limbs[i];
        limbs[i] += static_cast<std::uint64_t>(static_cast<std::int64_t>(delta));
        const bool carried = delta > 0 ? limbs[i] == 0 : old == 0;
        if (!carried)
            break;
    }
}

TExactSum EdgeSum(std::uint64_t runs, int k, std::uint8_t how)
{
    TLimbs limbs{};
    const unsigned shift = 256u * static_cast<unsigned>(k) + 1074u;
    const std::size_t at = shift / 64;
    const unsigned bit = shift % 64;
    limbs[at] = runs << bit;
    if (bit != 0 && at + 1 < limbs.size())
        limbs[at + 1] = runs >> (64 - bit);
    Nudge(limbs, how % 3 - 1);
    if ((how & 4) != 0)
        Negate(limbs);
    return TExactSum::FromLimbs(limbs);
}

TExactSum RawSum(TBytes& in)
{
    TLimbs limbs;
    limbs.fill(0x0101010101010101u * in.Byte());
    for (int n = in.Byte() % 4; n > 0; --n) {
        const std::size_t at = in.Byte() % limbs.size();
        limbs[at] = in.Word();
    }
    return TExactSum::FromLimbs(limbs);
}

} // namespace

void FuzzPartRoundTrip(std::span<const std::uint8_t> data)
{
    TBytes in(data);
    TPartialResult part;
    TExperimentPlan& plan = part.Plan;
    plan.Parameters = {in.Double(), in.Double(), in.Double()};
    plan.Seed = in.Word();
    plan.FirstRun = in.Word();
    plan.Runs = in.Word();
    part.Events = in.Word();
    const std::int64_t count =
        plan.Runs <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
            ? static_cast<std::int64_t>(plan.Runs) : 0;

    // Whether the sums are those of at most Runs values, as the runs of the
    // plan could give with the other results zero.
    bool real = true;
    for (std::size_t q = 0; q < QuantityCount; ++q) {
        TMoments& m = part.Moments[q];
        TPercentileBins& bins = part.Bins[q];
        const std::uint8_t how = in.Byte();
        std::array<TExactSum, 4> sums;
        switch (static_cast<TSums>(how % 3)) {
        case TSums::Values: {
            TMoments values;
            for (int n = how / 3 % 8; n > 0; --n) {
                try {
                    const double x = in.Double();
                    values.Add(x);
                    bins.Add(x);
                } catch (const std::invalid_argument&) {
                    // NaN, an infinity or too large: no run gives it.
                }
            }
            real = real && static_cast<std::uint64_t>(values.Count()) <= plan.Runs;
            for (int k = 1; k <= 4; ++k)
                sums[static_cast<std::size_t>(k - 1)] = values.PowerSum(k);
            break;
        }
        case TSums::RawLimbs:
            real = false;
            for (TExactSum& s : sums)
                s = RawSum(in);
            break;
        case TSums::Edge:
            real = false;
            for (int k = 1; k <= 4; ++k)
                sums[static_cast<std::size_t>(k - 1)] = EdgeSum(plan.Runs, k, in.Byte());
            break;
        }
        m = TMoments::FromParts(count, sums);
        // The runs without a value of their own gave 0.
        if (bins.Count() < plan.Runs)
            bins += TPercentileBins::FromSorted({{0.0, plan.Runs - bins.Count()}});
    }

    const std::string text = PartText(part);
    const std::string why = Inconsistency(part);
    const auto fail = [&](const std::string& what) { throw TFuzzFinding(what + " from:\n" + text); };
    if (real && PlanInconsistency(plan).empty() && !why.empty())
        fail("sums of no more values than runs were called inconsistent: " + why);
    try {
        const TPartialResult back = ReadPart(text);
        if (!why.empty())
            fail("an inconsistent part was read back (" + why + ")");
        if (!(back == part))
            fail("the part read back differs from the one written");
    } catch (const EPartFile& e) {
        if (why.empty())
            fail(std::string("a consistent part was refused: ") + e.what());
    }
}

} // namespace mm1sim
