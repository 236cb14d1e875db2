#include "sim/law.hpp"

#include <algorithm>
#include <bit>
#include <stdexcept>

#include <cmath>

namespace mm1sim {

namespace {

// Neumaier's compensated sum: the mean and spread of a million values come out
// right to the last bits rather than to the luck of their order.
class TCompensatedSum {
public:
    void Add(double x)
    {
        const double t = Sum + x;
        Compensation += std::abs(Sum) >= std::abs(x) ? (Sum - t) + x : (x - t) + Sum;
        Sum = t;
    }
    double Value() const { return Sum + Compensation; }

private:
    double Sum = 0;
    double Compensation = 0;
};

} // namespace

TLaw EmpiricalLaw(std::vector<double> values, std::string source)
{
    if (values.empty())
        throw std::invalid_argument("an empirical law needs at least one value");
    TLaw law;
    law.Kind = TLawKind::Empirical;
    law.Source = std::move(source);
    law.ValueCount = values.size();
    std::uint64_t h = 0xcbf29ce484222325u;
    TCompensatedSum sum;
    for (const double v : values) {
        std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
        for (int byte = 0; byte < 8; ++byte, bits >>= 8) {
            h ^= bits & 0xff;
            h *= 0x100000001b3u;
        }
        sum.Add(v);
    }
    law.Fingerprint = h;
    const double n = static_cast<double>(values.size());
    law.ValuesMean = sum.Value() / n;
    // Deviations relative to the mean, so that neither tiny nor huge values
    // underflow or overflow when squared; their sum, zero but for the
    // rounding of the mean, corrects for that rounding.
    TCompensatedSum deviations, squares;
    for (const double v : values) {
        const double d = v / law.ValuesMean - 1;
        deviations.Add(d);
        squares.Add(d * d);
    }
    const double drift = deviations.Value();
    law.ValuesSquaredCv = std::max(0.0, (squares.Value() - drift * drift / n) / n);
    law.Values = std::make_shared<const std::vector<double>>(std::move(values));
    return law;
}

} // namespace mm1sim
