/*
 * Checks how a law's command-line text becomes a TLaw, and how it is refused. ReadLaw either
 * returns a law or throws EOptionValue, and the tests compare whole messages, so a change of
 * wording there must be made here too. Two tables hold texts that are read and texts that are
 * refused, with limits of the parameters tried from both sides. For empirical laws a fixture
 * writes a scratch file, passes its path through ReadLaw and checks the values or the refusal. The
 * last test checks that the mean of such values comes from an exact sum.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "sim/law_option.hpp"
#include "sim/law_sampler.hpp"
#include "support/models.hpp"

using namespace mm1sim;

namespace {


// What the reader makes of a text: the law, or the message of its refusal.
std::string Outcome(const std::string& text)
{
    // An accepted text comes back as its law, so where a refusal was expected the failed
    // comparison shows what the text was taken for.
    try {
        return LawText(ReadLaw(text));
    } catch (const EOptionValue& e) {
        return e.what();
    }
}

// The name becomes the suffix of the test's name, where GoogleTest takes letters, digits and
// underscores and no duplicates; the text is what a failure prints.
struct GoodCase {
    const char* name;
    const char* text;
    TLaw law;
    friend void PrintTo(const GoodCase& c, std::ostream* os) { *os << c.text; }
};

class GoodLaws : public testing::TestWithParam<GoodCase> {};

TEST_P(GoodLaws, ReadAsTheirLaw)
{
    const TLaw law = ReadLaw(GetParam().text);
    EXPECT_TRUE(law == GetParam().law) << LawText(law);
    EXPECT_EQ(LawRefusal(law), "");
    // The round trip matters where the text is not the law's own spelling: erlang:007 is read as K
    // = 7, and whatever LawText writes for it must be read as 7 again.
    EXPECT_TRUE(ReadLaw(LawText(law)) == law) << LawText(law);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GoodLaws,
    testing::Values(GoodCase{"exponential", "exponential", Law(TLawKind::Exponential)},
                    GoodCase{"deterministic", "deterministic", Law(TLawKind::Deterministic)},
                    GoodCase{"erlang_one", "erlang:1", Law(TLawKind::Erlang, 1)},
                    GoodCase{"erlang_leading_zeros", "erlang:007", Law(TLawKind::Erlang, 7)},
                    GoodCase{"erlang_most", "erlang:1000000", Law(TLawKind::Erlang, 1e6)},
                    GoodCase{"gamma", "gamma:0.5", Law(TLawKind::Gamma, 0.5)},
                    GoodCase{"gamma_least", "gamma:1e-3", Law(TLawKind::Gamma, 0.001)},
                    GoodCase{"gamma_most", "gamma:1000", Law(TLawKind::Gamma, 1000)},
                    GoodCase{"lognormal_tiny", "lognormal:1e-300", Law(TLawKind::Lognormal, 1e-300)},
                    GoodCase{"lognormal", "lognormal:2", Law(TLawKind::Lognormal, 2)},
                    GoodCase{"uniform", "uniform:0.1", Law(TLawKind::Uniform, 0.1)},
                    GoodCase{"uniform_widest", "uniform:0.5773502691896257", Law(TLawKind::Uniform, MaxUniformCv)},
                    GoodCase{"hyperexponential_one", "hyperexponential:1", Law(TLawKind::Hyperexponential, 1)},
                    GoodCase{"hyperexponential", "hyperexponential:4.5", Law(TLawKind::Hyperexponential, 4.5)}),
    [](const testing::TestParamInfo<GoodCase>& info) { return std::string(info.param.name); });

struct BadCase {
    const char* name;
    const char* text;
    const char* message;
    friend void PrintTo(const BadCase& c, std::ostream* os) { *os << c.text; }
};

class BadLaws : public testing::TestWithParam<BadCase> {};

TEST_P(BadLaws, AreRefusedWithWhatTheyNeed) { EXPECT_EQ(Outcome(GetParam().text), GetParam().message); }

// The answer to a text whose kind is not recognized. Kinds are matched with their case and without
// trimming: Exponential with a capital and gamma after a blank both end here.
constexpr const char* OneOf = "needs one of exponential, deterministic, erlang:K, gamma:CV, lognormal:CV, "
                              "uniform:CV, hyperexponential:CV or empirical:FILE";
constexpr const char* ErlangK = "needs a whole K from 1 to 1000000 after erlang:";
// One message serves a number out of range and a text that is no number: 1e-400, which underflows
// a double, inf and 0,5 get the same answer as 0.
constexpr const char* GammaCv = "needs a CV from 0.001 to 1000 after gamma:";

// Several of these lie just past a limit that GoodLaws accepts: 1000001 against 1000000 for
// erlang, 0.00099 against 0.001 for gamma, and for uniform two values that differ by 1 in the
// sixteenth decimal.
INSTANTIATE_TEST_SUITE_P(
    Texts, BadLaws,
    testing::Values(BadCase{"empty", "", OneOf}, BadCase{"capital", "Exponential", OneOf},
                    BadCase{"unknown", "poisson:3", OneOf}, BadCase{"blank_before", " gamma:1", OneOf},
                    BadCase{"exponential_with_parameter", "exponential:1",
                            "needs exponential alone, without a parameter"},
                    BadCase{"deterministic_with_colon", "deterministic:",
                            "needs deterministic alone, without a parameter"},
                    BadCase{"erlang_alone", "erlang", ErlangK}, BadCase{"erlang_colon", "erlang:", ErlangK},
                    BadCase{"erlang_zero", "erlang:0", ErlangK}, BadCase{"erlang_fraction", "erlang:2.5", ErlangK},
                    BadCase{"erlang_negative", "erlang:-1", ErlangK},
                    BadCase{"erlang_above_most", "erlang:1000001", ErlangK},
                    BadCase{"gamma_zero", "gamma:0", GammaCv}, BadCase{"gamma_below_least", "gamma:0.00099", GammaCv},
                    BadCase{"gamma_above_most", "gamma:1000.001", GammaCv}, BadCase{"gamma_word", "gamma:abc", GammaCv},
                    BadCase{"gamma_inf", "gamma:inf", GammaCv}, BadCase{"gamma_blank", "gamma: 0.5", GammaCv},
                    BadCase{"gamma_comma", "gamma:0,5", GammaCv},
                    BadCase{"gamma_underflow", "gamma:1e-400", GammaCv},
                    BadCase{"lognormal_zero", "lognormal:0", "needs a CV above 0, up to 1000, after lognormal:"},
                    BadCase{"uniform_past_root_third", "uniform:0.5773502691896258",
                            "needs a CV above 0, up to 0.5773502691896257 (1/sqrt(3)), after uniform:"},
                    BadCase{"hyperexponential_below_one", "hyperexponential:0.5",
                            "needs a CV from 1 to 1000 after hyperexponential:"},
                    BadCase{"empirical_alone", "empirical", "needs a file name after empirical:"},
                    BadCase{"empirical_without_file", "empirical:", "needs a file name after empirical:"}),
    [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

// A scratch folder for empirical files, removed with the test.
class EmpiricalFile : public testing::Test {
protected:
    EmpiricalFile()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "mm1sim-law-XXXXXX").string();
        // mkdtemp writes the unique name over the X's in place, hence the mutable string, and
        // creates the folder.
        Dir = mkdtemp(pattern.data());
        // The file itself is not created here; the test of a missing file relies on that.
        Path = (Dir / "values.txt").string();
    }
    ~EmpiricalFile() override { std::filesystem::remove_all(Dir); }

    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before ReadLaw opens it.
    void Write(const std::string& text) const { std::ofstream(Path, std::ios::binary) << text; }

    // The message of the refusal of empirical:<path>, with the path as FILE.
    std::string Refusal(const std::string& path) const
    {
        try {
            ReadLaw("empirical:" + path);
        } catch (const EOptionValue& e) {
            std::string message = e.what();
            // The folder's name differs from run to run, so the path is replaced before the
            // message is compared with a fixed one.
            if (const std::size_t at = message.find(path); at != std::string::npos)
                message.replace(at, path.size(), "FILE");
            return message;
        }
        return "no refusal";
    }

    std::filesystem::path Dir;
    std::string Path;
};

struct FileCase {
    const char* name;
    const char* text;
    std::vector<double> values;
    // Null for a file that must be read as values; otherwise the expected refusal, and values is
    // not looked at.
    const char* message;
    friend void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }
};

// EmpiricalFile already brings testing::Test, so the parameter comes through WithParamInterface;
// TestWithParam would add a second Test base.
class EmpiricalFiles : public EmpiricalFile, public testing::WithParamInterface<FileCase> {};

TEST_P(EmpiricalFiles, ReadAsTheirValuesOrAreRefusedByLine)
{
    const FileCase& c = GetParam();
    Write(c.text);
    if (c.message != nullptr) {
        EXPECT_EQ(Refusal(Path), c.message);
        return;
    }
    const TLaw law = ReadLaw("empirical:" + Path);
    EXPECT_EQ(law.Kind, TLawKind::Empirical);
    EXPECT_EQ(law.Source, Path);
    ASSERT_NE(law.Values, nullptr);
    EXPECT_EQ(*law.Values, c.values);
    EXPECT_EQ(LawText(law), "empirical:" + Path);
}

constexpr const char* NoValue = "needs at least one value: FILE has none";

INSTANTIATE_TEST_SUITE_P(
    Files, EmpiricalFiles,
    testing::Values(
        FileCase{"plain", "60\n45.5\n1e-3\n", {60, 45.5, 0.001}, nullptr},
        FileCase{"crlf", "1.5\r\n2\r\n", {1.5, 2}, nullptr},
        FileCase{"blanks_comments_and_no_last_newline", "# gaps\n\n \t3 \t\n  # more\n\t\n7", {3, 7}, nullptr},
        FileCase{"largest", "1e75\n", {1e75}, nullptr},
        FileCase{"empty", "", {}, NoValue},
        FileCase{"only_comments", "# a\n   # b\n\n\r\n", {}, NoValue},
        FileCase{"bad_line_named", "1\n2\n# c\n\nabc\n3\n", {},
                 "needs a positive decimal on every line: FILE line 5: 'abc' is not a positive decimal"},
        FileCase{"zero", "1\n0\n", {}, "needs a positive decimal on every line: FILE line 2: '0' is not a positive decimal"},
        FileCase{"negative", "-1\n", {}, "needs a positive decimal on every line: FILE line 1: '-1' is not a positive decimal"},
        FileCase{"comma", "1,5\n", {}, "needs a positive decimal on every line: FILE line 1: '1,5' is not a positive decimal"},
        FileCase{"comment_after_value", "1 # s\n", {},
                 "needs a positive decimal on every line: FILE line 1: '1 # s' is not a positive decimal"},
        FileCase{"carriage_return_inside", "1\r2\n", {},
                 "needs a positive decimal on every line: FILE line 1: '1\\x0d2' is not a positive decimal"},
        FileCase{"long_line_cut", "1234567890123456789012345678901234567890x\n", {},
                 "needs a positive decimal on every line: FILE line 1: '1234567890123456789012345678901234567890...' "
                 "is not a positive decimal"},
        FileCase{"huge", "1\n1.0000000000000001e75\n", {},
                 "needs values up to 1e75, beyond which the statistics overflow: FILE line 2: "
                 "'1.0000000000000001e75' is above 1e75"},
        FileCase{"smallest", "1e-75\n", {1e-75}, nullptr},
        FileCase{"tiny", "3\n2e-300\n", {},
                 "needs values of at least 1e-75, below which the statistics underflow: FILE line 2: "
                 "'2e-300' is below 1e-75"},
        FileCase{"overflow", "1e309\n", {},
                 "needs a positive decimal on every line: FILE line 1: '1e309' is not a positive decimal"}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

TEST_F(EmpiricalFile, MissingOrUnreadableIsRefusedWithTheSystemsReason)
{
    EXPECT_EQ(Refusal(Path), "needs a readable file: FILE: No such file or directory");
    EXPECT_EQ(Refusal(Dir.string()), "needs a readable file: FILE: Is a directory");
}

TEST_F(EmpiricalFile, LargerThanTheCapIsRefusedBeforeReading)
{
    // A sparse file: its size is known without writing a gibibyte.
    Write("1\n");
    // The file grows to one byte over the cap. The added bytes read as zeros, which are no
    // decimal, so a message about the size shows that it was judged before the content.
    std::filesystem::resize_file(Path, MaxEmpiricalFileBytes + 1);
    EXPECT_EQ(Refusal(Path), "needs a file of at most 1 GiB: FILE is larger");
}

TEST_F(EmpiricalFile, LinesSpanningReadsAreWhole)
{
    // Far more than one read's worth of bytes, so that lines straddle reads.
    std::string text;
    std::vector<double> values;
    for (int i = 1; i <= 50'000; ++i) {
        // Lines grow from 5 to 9 bytes, so their ends fall at changing offsets; the text has
        // 438,894 bytes in all.
        text += std::to_string(i) + ".25\n";
        // Quarters are exact in binary, so the parsed decimal and this sum are the same double and
        // can be compared for equality.
        values.push_back(i + 0.25);
    }
    Write(text);
    EXPECT_EQ(*ReadLaw("empirical:" + Path).Values, values);
}

TEST(EmpiricalMean, IsTheExactSumOverTheCount)
{
    // Added in order, each 0.5 is lost against 10^16; the exact sum is
    // 10^16 + 2, and Python's float(Fraction(10**16 + 2, 5)) gives
    // 2000000000000000.5.
    const auto mean = [](std::vector<double> values) {
        return EmpiricalMean(TLaw{TLawKind::Empirical, 0, std::make_shared<const std::vector<double>>(values), ""});
    };
    // The exact mean is 2000000000000000.4; doubles there are 0.25 apart, and .5 is the nearest. A
    // sum that lost the halves would give 2000000000000000.
    EXPECT_EQ(mean({1e16, 0.5, 0.5, 0.5, 0.5}), 2000000000000000.5);
    // Here the two halves before 10^16 add up to 1, which a plain sum loses as well, since doubles
    // of that size are 2 apart.
    EXPECT_EQ(mean({0.5, 0.5, 1e16, 0.5, 0.5}), 2000000000000000.5);
    EXPECT_EQ(mean({60}), 60);
    EXPECT_EQ(mean({1e75, 1e75}), 1e75);
    EXPECT_THROW(EmpiricalMean(Law(TLawKind::Exponential)), std::invalid_argument);
}

} // namespace
