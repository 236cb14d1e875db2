#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "experiment/part_file.hpp"

using namespace mm1sim;

namespace {

TPartialResult Extreme()
{
    TPartialResult p;
    p.Plan = {TModelParameters{1e-300, 1.7976931348623157e308, 5e-324}, UINT64_MAX, UINT64_MAX - 4, 3};
    p.Events = UINT64_MAX;
    for (std::size_t q = 0; q < QuantityCount; ++q)
        for (double x : {1e70, 5e-324, 0.1 * static_cast<double>(q)})
            p.Moments[q].Add(x);
    return p;
}

TEST(PartFile, ReadsBackExactlyWhatItWrote)
{
    for (const TPartialResult& part :
         {RunSeededExperiment({TModelParameters{}, 3, 0, 50}),
          RunSeededExperiment({TModelParameters{10, 8, 500}, 0x8000000000000000u, 123456789, 7}), Extreme()}) {
        const std::string text = PartText(part);
        EXPECT_TRUE(ReadPart(text) == part) << text;
        EXPECT_EQ(PartText(ReadPart(text)), text);
    }
}

struct Damage {
    const char* name;
    std::string (*edit)(std::string);
    const char* mentions;
};

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

class PartFileDamage : public testing::TestWithParam<Damage> {};

TEST_P(PartFileDamage, IsRefusedWithAReason)
{
    const std::string text = GetParam().edit(PartText(RunSeededExperiment({TModelParameters{}, 3, 0, 5})));
    try {
        static_cast<void>(ReadPart(text));
        FAIL() << "read: " << text;
    } catch (const EPartFile& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().mentions), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PartFileDamage,
    testing::Values(
        Damage{"Empty", [](std::string) { return std::string(); }, "not an mm1sim part file"},
        Damage{"CutInTheSums", [](std::string t) { return t.substr(0, t.find("max_wait_sum2")); }, "cut short"},
        Damage{"NoChecksum", [](std::string t) { return t.substr(0, t.find("checksum")); }, "cut short"},
        Damage{"RunsEdited", [](std::string t) { return Replace(t, "runs 5\n", "runs 6\n"); }, "checksum"},
        Damage{"OtherVersion", [](std::string t) { return Replace(t, "version " MM1SIM_VERSION, "version 9.9"); }, "9.9"},
        Damage{"TextAfterTheChecksum", [](std::string t) { return t + "more\n"; }, "form"},
        Damage{"LinesSwapped", [](std::string t) { return Replace(t, "seed 3\nfirst_run 0", "first_run 0\nseed 3"); }, "seed"},
        Damage{"UpperCaseHex", [](std::string t) {
                   const std::size_t at = t.find("served_sum1 ") + 12;
                   t.replace(at, 1, "A");
                   return t;
               }, "hex"},
        Damage{"ZeroRuns", [](std::string t) { return Replace(t, "runs 5\n", "runs 0\n"); }, "run range"}),
    [](const auto& info) { return info.param.name; });

} // namespace
