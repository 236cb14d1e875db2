/*
 * Turns each file of a corpus directory into one parameterized test. Seeds lists a target's files,
 * SeedName derives the test names, and Replay feeds a file's bytes to the target's check and
 * reports a finding as a test failure. Each target has its own fixture class, which ties one check
 * to one directory.
 */
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/targets.hpp"

using namespace mm1sim;

// Every seed that the fuzz targets start from, committed under fuzz/corpus/,
// run once through the same checks, so that an input that once broke the
// program keeps being tried in every build.

namespace {

// GoogleTest finds PrintTo by argument-dependent lookup and prints the path as the parameter.
struct TSeed {
    std::string target;
    std::filesystem::path path;
    friend void PrintTo(const TSeed& seed, std::ostream* os) { *os << seed.path; }
};

// Directory iteration has no specified order, so sorting keeps the order of the tests stable
// between machines. A missing directory throws instead of giving an empty list.
std::vector<TSeed> Seeds(const std::string& target)
{
    std::vector<TSeed> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(MM1_CORPUS_DIR) / target))
        if (entry.is_regular_file())
            seeds.push_back({target, entry.path()});
    std::sort(seeds.begin(), seeds.end(), [](const TSeed& a, const TSeed& b) { return a.path < b.path; });
    return seeds;
}

// Binary mode and stream buffer iterators keep every byte, white space and line ends included. An
// empty file gives an empty vector, which is still a valid input to a check.
std::vector<std::uint8_t> Contents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Test names may hold only letters, digits and underscores, so "a-b.bin" becomes "a_b_bin". Names
// must stay unique within a suite: "a-b" and "a_b" in one directory would clash. The cast is
// needed because isalnum is undefined for negative char values.
std::string SeedName(const testing::TestParamInfo<TSeed>& info)
{
    std::string name = info.param.path.filename().string();
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

// Catching the finding here adds the seed's path to the failure; other exceptions pass on to
// GoogleTest.
void Replay(const TSeed& seed, void (*check)(std::span<const std::uint8_t>))
{
    const std::vector<std::uint8_t> data = Contents(seed.path);
    try {
        check(data);
    } catch (const TFuzzFinding& finding) {
        ADD_FAILURE() << seed.path << ": " << finding.what();
    }
}

class IntegerTextSeed : public testing::TestWithParam<TSeed> {};
class GeneralFormatSeed : public testing::TestWithParam<TSeed> {};
class QueueSeed : public testing::TestWithParam<TSeed> {};
class PartFileSeed : public testing::TestWithParam<TSeed> {};
class PartRoundTripSeed : public testing::TestWithParam<TSeed> {};
class OptionValuesSeed : public testing::TestWithParam<TSeed> {};
class LawOptionSeed : public testing::TestWithParam<TSeed> {};

TEST_P(IntegerTextSeed, Passes) { Replay(GetParam(), FuzzIntegerText); }
TEST_P(GeneralFormatSeed, Passes) { Replay(GetParam(), FuzzGeneralFormat); }
TEST_P(QueueSeed, Passes) { Replay(GetParam(), FuzzQueue); }
TEST_P(PartFileSeed, Passes) { Replay(GetParam(), FuzzPartFile); }
TEST_P(PartRoundTripSeed, Passes) { Replay(GetParam(), FuzzPartRoundTrip); }
TEST_P(OptionValuesSeed, Passes) { Replay(GetParam(), FuzzOptionValues); }
TEST_P(LawOptionSeed, Passes) { Replay(GetParam(), FuzzLawOption); }

// The string names the corpus subdirectory and must belong to the same target as the check called
// in the fixture's TEST_P.
INSTANTIATE_TEST_SUITE_P(Corpus, IntegerTextSeed, testing::ValuesIn(Seeds("integer_text")), SeedName);
INSTANTIATE_TEST_SUITE_P(Corpus, GeneralFormatSeed, testing::ValuesIn(Seeds("general_format")), SeedName);
INSTANTIATE_TEST_SUITE_P(Corpus, QueueSeed, testing::ValuesIn(Seeds("queue")), SeedName);
INSTANTIATE_TEST_SUITE_P(Corpus, PartFileSeed, testing::ValuesIn(Seeds("part_file")), SeedName);
INSTANTIATE_TEST_SUITE_P(Corpus, PartRoundTripSeed, testing::ValuesIn(Seeds("part_round_trip")), SeedName);
INSTANTIATE_TEST_SUITE_P(Corpus, OptionValuesSeed, testing::ValuesIn(Seeds("option_values")), SeedName);
INSTANTIATE_TEST_SUITE_P(Corpus, LawOptionSeed, testing::ValuesIn(Seeds("law_option")), SeedName);

} // namespace
