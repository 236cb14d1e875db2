/*
 * Declares the command line's options to CLI11 and turns their texts into a checked TCliOptions,
 * from which PlanOf builds the experiment. It works in two phases: the parse only stores texts,
 * flags and paths, and TCliOptionTable::Read then converts and cross-checks them, starting with
 * ReadExperimentOptions for the model, the sweep, the seed and the runs. Later checks use values
 * set by earlier ones, so the order of the steps matters. An option that was not given leaves its
 * field of TCliOptions as it was. Conflicts between options are raised as CLI::ValidationError,
 * with the option's name in the message.
 */
#include "cli/options.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include <CLI/CLI.hpp>

#include "network/model_file.hpp"
#include "sim/discipline.hpp"
#include "sim/model_values.hpp"
#include "sim/option_values.hpp"

namespace mm1sim {

namespace {

// Half the range of 64 bits, 2^63 - 1, so that a first run and a number of runs, each at most
// this, add up to at most 2^64 - 2 and the sum cannot wrap.
constexpr std::uint64_t MaxRuns = std::numeric_limits<std::uint64_t>::max() / 2;
// Quantities by their JSON names, comma-separated, each at most once.
std::vector<TQuantity> ReadQuantityList(const std::string& text)
{
    std::vector<TQuantity> list;
    // The <= lets an empty text, or the end of a text after a trailing comma, be looked up as an
    // empty name instead of being skipped. After the last name end is text.size(), so begin
    // becomes one more and the loop ends.
    for (std::size_t begin = 0; begin <= text.size();) {
        const std::size_t end = std::min(text.find(',', begin), text.size());
        const std::string_view name(text.data() + begin, end - begin);
        const auto known = std::find_if(Quantities().begin(), Quantities().end(),
                                        [name](const TQuantityInfo& q) { return q.Key == name; });
        if (known == Quantities().end()) {
            // Appended piece by piece: GCC 12 misreads a temporary string's
            // copy here as an overflow.
            std::string needs = "needs quantities among";
            for (const TQuantityInfo& q : Quantities()) {
                // The 'g' is the last letter of "among": the first name follows it after a space,
                // without a comma.
                needs += needs.back() == 'g' ? " " : ", ";
                needs.append(q.Key);
            }
            throw EOptionValue(needs);
        }
        // A repeated name is dropped without an error; the list keeps the order in which names
        // first appear.
        if (std::find(list.begin(), list.end(), known->Id) == list.end())
            list.push_back(known->Id);
        begin = end + 1;
    }
    return list;
}

// A network's quantities as "STATION.KEY" or "network.KEY", comma-separated,
// each at most once; the key is a station's quantity or the network's.
std::vector<TJudgedQuantity> ReadJudgedList(const std::string& text, const TNetworkModel& network)
{
    std::vector<TJudgedQuantity> list;
    // The same walk over commas as in ReadQuantityList: an empty item is looked at too, and is
    // refused for having no dot.
    for (std::size_t begin = 0; begin <= text.size();) {
        const std::size_t end = std::min(text.find(',', begin), text.size());
        const std::string_view name(text.data() + begin, end - begin);
        // The last dot splits off the quantity, so that "desk.vip.average_wait" gives where
        // "desk.vip" and key "average_wait"; where is split again below if it holds a dot itself.
        const std::size_t dot = name.rfind('.');
        if (dot == std::string_view::npos)
            throw EOptionValue(std::string(network.Classes.empty() ? "needs STATION.QUANTITY or network.QUANTITY"
                                                                   : "needs STATION.QUANTITY, STATION.CLASS.QUANTITY or "
                                                                     "network.QUANTITY") +
                               ", such as " + network.Stations[0].Name +
                               ".average_wait, not '" + std::string(name) + "'");
        const std::string_view where = name.substr(0, dot), key = name.substr(dot + 1);
        TJudgedQuantity judged;
        // Tested before the stations are searched, so "network" in front of the last dot means the
        // whole network.
        if (where == "network") {
            const auto known = std::find_if(NetworkQuantities().begin(), NetworkQuantities().end(),
                                            [key](const TNetworkQuantityInfo& q) { return q.Key == key; });
            // A quantity that only a closed network has is refused for an open one just as an
            // unknown name is, and the list in the message leaves it out as well.
            if (known == NetworkQuantities().end() || (known->ClosedOnly && !network.Closed())) {
                std::string needs = "needs a quantity of the network after 'network.':";
                for (const TNetworkQuantityInfo& q : NetworkQuantities())
                    if (!q.ClosedOnly || network.Closed())
                        needs.append(needs.back() == ':' ? " " : ", ").append(q.Key);
                throw EOptionValue(needs + "; not '" + std::string(key) + "'");
            }
            // Here Quantity is a position in NetworkQuantities(), in the other branch one in
            // Quantities(). The number alone is ambiguous: Station, set only in the other branch,
            // tells which table it belongs to.
            judged.Quantity = static_cast<std::size_t>(known - NetworkQuantities().begin());
        } else {
            // STATION.CLASS.QUANTITY judges one class's figures there.
            const std::size_t classDot = where.find('.');
            // Without a dot classDot is npos, and substr(0, npos) is the whole of where, so one
            // line serves both STATION and STATION.CLASS.
            judged.Station = network.StationIndex(where.substr(0, classDot));
            if (!judged.Station)
                throw EOptionValue("names no station of the model: '" + std::string(where.substr(0, classDot)) + "'");
            // Figures of a class are numbered after all the stations, station by station. With 3
            // stations and 2 classes the stations are 0 to 2, and class 0 at station 1 is 3 + 1 *
            // 2 + 0 = 5. The class name is checked even when the network does not report classes;
            // the index then stays the station's own.
            if (classDot != std::string_view::npos) {
                const std::string_view name = where.substr(classDot + 1);
                const auto c = std::find_if(network.Classes.begin(), network.Classes.end(),
                                            [name](const TClientClass& k) { return k.Name == name; });
                if (c == network.Classes.end())
                    throw EOptionValue("names no class of the model: '" + std::string(name) + "'");
                // One class's figures are the station's.
                if (network.ReportsClasses())
                    judged.Station = network.Stations.size() + *judged.Station * network.Classes.size() +
                                     static_cast<std::size_t>(c - network.Classes.begin());
            }
            const auto known = std::find_if(Quantities().begin(), Quantities().end(),
                                            [key](const TQuantityInfo& q) { return q.Key == key; });
            if (known == Quantities().end()) {
                std::string needs = "needs a quantity of a station after '" + std::string(where) + ".':";
                for (const TQuantityInfo& q : Quantities())
                    needs.append(needs.back() == ':' ? " " : ", ").append(q.Key);
                throw EOptionValue(needs + "; not '" + std::string(key) + "'");
            }
            judged.Quantity = static_cast<std::size_t>(known - Quantities().begin());
        }
        // Compared after names became indices, so two spellings of one figure count once: where
        // classes are not reported, STATION.CLASS.KEY and STATION.KEY are the same entry.
        if (std::find(list.begin(), list.end(), judged) == list.end())
            list.push_back(judged);
        begin = end + 1;
    }
    return list;
}

// Where AddExperimentOptions puts the text of model option `name`.
std::string TRawExperimentOptions::*RawModelText(std::string_view name)
{
    // Returns a pointer to member, so that one loop over ModelOptionNames can fetch the text of
    // each option from a TRawExperimentOptions, also to quote it in a message.
    if (name == "--mean-interarrival")
        return &TRawExperimentOptions::MeanInterarrival;
    if (name == "--mean-service")
        return &TRawExperimentOptions::MeanService;
    if (name == "--arrival-rate")
        return &TRawExperimentOptions::ArrivalRate;
    if (name == "--service-rate")
        return &TRawExperimentOptions::ServiceRate;
    if (name == "--horizon")
        return &TRawExperimentOptions::Horizon;
    if (name == "--servers")
        return &TRawExperimentOptions::Servers;
    if (name == "--capacity")
        return &TRawExperimentOptions::Capacity;
    if (name == "--interarrival")
        return &TRawExperimentOptions::Interarrival;
    if (name == "--service")
        return &TRawExperimentOptions::Service;
    if (name == "--discipline")
        return &TRawExperimentOptions::Discipline;
    if (name == "--patience")
        return &TRawExperimentOptions::Patience;
    if (name == "--mean-patience")
        return &TRawExperimentOptions::MeanPatience;
    if (name == "--service-level")
        return &TRawExperimentOptions::ServiceLevel;
    // Stands for "--warm-up", the one name of ModelOptionNames without a test above. Any other
    // name would land here too, so a new model option needs its own test or it would be read from
    // the warm-up's text.
    return &TRawExperimentOptions::WarmUp;
}

} // namespace

// Registers an option whose value is kept as plain text in target, to be converted after the
// parse. The fallback only goes into the help: it is neither stored in target nor read, so it has
// to be kept equal to the default that the options' fields really hold. CLI11 keeps a reference to
// target, which must therefore outlive the parse.
CLI::Option* AddText(CLI::App& app, const std::string& names, std::string& target, const std::string& help,
                     const std::string& type, const std::string& fallback)
{
    // A repeat is refused by ParseCommandLine, which names the values.
    return app.add_option(names, target, help + " (default: " + fallback + ")")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->type_name(type);
}

// Binds the options of the model, the seed, the runs and the sweep to the texts in raw. Nothing is
// checked here; ReadExperimentOptions does that after the parse, with the same raw. The order of
// the calls is the order in which the options are listed.
void AddExperimentOptions(CLI::App& app, TRawExperimentOptions& raw)
{
    AddText(app, "--mean-interarrival", raw.MeanInterarrival, "mean gap between arrivals, a positive decimal", "A",
            "60");
    AddText(app, "--mean-service", raw.MeanService, "mean service time, a positive decimal", "S", "45");
    // The fallback "1/60" restates the mean gap of 60 above, as "1/45" below restates the mean
    // service time of 45; a change of one needs a change of the other.
    AddText(app, "--arrival-rate", raw.ArrivalRate,
            "arrivals per unit of time, a positive decimal; sets the mean gap to 1/R, so not with "
            "--mean-interarrival",
            "R", "1/60");
    AddText(app, "--service-rate", raw.ServiceRate,
            "services per unit of time of one busy server, a positive decimal; sets the mean service time to "
            "1/R, so not with --mean-service",
            "R", "1/45");
    AddText(app, "--horizon", raw.Horizon, "length of each run in model time, a positive decimal", "T", "28800");
    AddText(app, "--seed", raw.Seed,
            "seed of the experiment, 0 to 2^64-1, decimal or 0x-hex; run i depends only on the seed and i",
            "SEED", "from the clock, and reported");
    AddText(app, "--runs", raw.Runs, "number of runs, at least 1", "N", "100");
    AddText(app, "--servers", raw.Servers, "identical servers sharing one line, 1 to 1000000", "C", "1");
    AddText(app, "--capacity", raw.Capacity,
            "most clients in the system, waiting or served, at least C; an arrival that finds it full is "
            "turned away and counted as lost",
            "K", "unlimited");
    AddText(app, "--interarrival", raw.Interarrival,
            "law of the gaps between arrivals: exponential, deterministic, erlang:K, gamma:CV, lognormal:CV, "
            "uniform:CV, hyperexponential:CV or empirical:FILE; its mean is --mean-interarrival (a file's "
            "values set their own)",
            "LAW", "exponential");
    AddText(app, "--service", raw.Service, "law of the service times, as for --interarrival; its mean is --mean-service",
            "LAW", "exponential");
    AddText(app, "--warm-up", raw.WarmUp,
            "model time run before measuring starts; each run then covers W to W+T", "W", "0");
    // The help names the first entry of Disciplines as the default, so the order of that table
    // matters here.
    AddText(app, "--discipline", raw.Discipline,
            "who a freed server takes next: " + DisciplineChoices() +
                " (first come first served, the latest arrival, one drawn at random, or every client served "
                "at once at a share of the servers)",
            "D", std::string(Disciplines[0].Name));
    AddText(app, "--patience", raw.Patience,
            "law of each client's patience, the longest it waits in line before it leaves unserved (abandons), "
            "as for --interarrival, or none; its mean is --mean-patience; not with --discipline ps",
            "LAW", "none");
    AddText(app, "--mean-patience", raw.MeanPatience, "mean patience, a positive decimal; needed with --patience",
            "P", "none");
    AddText(app, "--service-level", raw.ServiceLevel,
            "measure served_within, the share of the clients who began service or abandoned whose wait was at "
            "most TAU, 0 or a positive decimal",
            "TAU", "none");
    AddText(app, "--model", raw.Model,
            "simulate the network of stations that the YAML (or JSON) file FILE describes, in place of the "
            "single station of the options above; --horizon and --warm-up still apply",
            "FILE", "none: one station");
    // Given twice, the grid of two options; RefuseRepeats leaves an option
    // that takes every occurrence to its reader.
    app.add_option("--sweep", raw.Sweeps,
                   "run the experiment at each value of one model option, with the same seed, so that run i "
                   "shares its draws across points: OPTION=V1,V2,... or OPTION=FROM:TO:STEP, OPTION one of "
                   "mean-interarrival, mean-service, horizon, servers, capacity, interarrival, service, warm-up, "
                   "interarrival-parameter, service-parameter (to sweep a rate, sweep its mean), or with --model "
                   "a path into the model file (stations.NAME.KEY, arrivals.NAME.KEY, routing.FROM.TO, "
                   "population); given twice, "
                   "at every point of the grid of two options, the first's values outer, at most " +
                       std::to_string(MaxSweepPoints) + " points (default: none)")
        ->type_name("OPTION=VALUES")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// Fills o from the texts in raw, after the parse of app. The model options come first, since a
// sweep varies the parameters they set and a network takes its horizon and warm-up from them.
// Raises CLI::ValidationError for combinations that contradict each other; o may then be partly
// filled and is not fit for use.
void ReadExperimentOptions(const CLI::App& app, const TRawExperimentOptions& raw, TCliOptions& o)
{
    // Whether an option was given is asked of the parser, not judged by its text: a given but
    // empty text still has to be read and refused.
    const auto given = [&app](const char* name) { return app.count(name) > 0; };
    // The option that set a mean, if one did.
    const auto meanGiven = [&given](const TMeanOption& m) {
        // The name goes into messages, which thus blame the option the user wrote, the mean or the
        // rate. Both given at once is refused just below, so the preference for the mean hides
        // nothing later on.
        return given(m.Mean) ? m.Mean : given(m.Rate) ? m.Rate : nullptr;
    };
    // Checked before any value is applied: the rates stand after the means in ModelOptionNames, so
    // with both given the rate would silently overwrite the mean.
    for (const TMeanOption& m : MeanOptions)
        if (given(m.Mean) && given(m.Rate))
            throw CLI::ValidationError(std::string(m.Rate) + ": '" + raw.*RawModelText(m.Rate) + "' does not go with " +
                                       m.Mean + " '" + raw.*RawModelText(m.Mean) + "', which sets the same mean; "
                                       "give one");
    // Goes by the order of ModelOptionNames, not by that of the command line. With "--capacity 2
    // --servers 3" the servers become 3 first and the capacity is then checked against them;
    // likewise the mean patience is set before the patience law, whose reader takes it.
    for (const char* name : ModelOptionNames)
        if (given(name))
            o.Parameters = ReadOptionValue(name, raw.*RawModelText(name), [&o, name](const std::string& t) {
                // The option is set on a copy, which replaces o.Parameters only when it is
                // returned; a value that is refused leaves the parameters as they were.
                TModelParameters p = o.Parameters;
                SetModelOption(p, name, t);
                return p;
            });
    // Checked only after the loop, as it weighs three options against each other. With --model it
    // is passed over, because the block for --model below refuses these options altogether and
    // gives that as the reason.
    if (const std::string problem =
            PatienceProblem(o.Parameters.Patience, o.Parameters.MeanPatience, o.Parameters.Discipline);
        !problem.empty() && !given("--model")) {
        // With no patience law set, the problem can only come from a mean patience given alone, so
        // the message names that option.
        if (!o.Parameters.Patience)
            throw CLI::ValidationError("--mean-patience: '" + raw.MeanPatience + "' needs --patience LAW");
        throw CLI::ValidationError("--patience: '" + raw.Patience + "' " + problem);
    }
    // The problem depends on the discipline alone and matters only when a service level was asked
    // for. As with patience, --model has its own refusal below.
    if (const std::string problem = ServiceLevelProblem(o.Parameters.Discipline);
        o.Parameters.ServiceLevel && !problem.empty() && !given("--model"))
        throw CLI::ValidationError("--service-level: '" + raw.ServiceLevel + "' " + problem);
    // An empirical law takes its mean from its file, so a mean given beside it would be a second,
    // contradicting one.
    if (o.Parameters.Patience && o.Parameters.Patience->Kind == TLawKind::Empirical && given("--mean-patience"))
        throw CLI::ValidationError("--mean-patience: " + EmpiricalMeanConflict("--patience", *o.Parameters.Patience));
    // A file's values set their own mean; a second mean would contradict them.
    for (const TMeanOption& m : MeanOptions)
        if (const TLaw& law = o.Parameters.*m.LawOf; law.Kind == TLawKind::Empirical && meanGiven(m))
            throw CLI::ValidationError(std::string(meanGiven(m)) + ": " + EmpiricalMeanConflict(m.Law, law));
    // Each text is only parsed in this step; the grid is built further down, where the model it
    // varies is known. Texts beyond MaxSweeps are refused before any is parsed, and the message
    // lists them all, as in 'a=1' then 'b=2' then 'c=3'.
    if (given("--sweep")) {
        if (raw.Sweeps.size() > MaxSweeps) {
            std::string texts;
            for (const std::string& text : raw.Sweeps)
                texts += (texts.empty() ? "'" : " then '") + text + "'";
            throw CLI::ValidationError("--sweep: given " + std::to_string(raw.Sweeps.size()) + " times, " + texts +
                                       "; give it once, or twice for the grid of two options");
        }
        // Sweeps keep the order of the command line, which makes the first the outer one of a grid
        // and lets o.Sweeps[s] and raw.Sweeps[s] be matched by index.
        for (const std::string& text : raw.Sweeps)
            o.Sweeps.push_back(ReadOptionValue("--sweep", text, ReadSweep));
    }
    if (given("--sweep") && !given("--model")) {
        // The option is stored with its two leading dashes, which a path into a model file does
        // not have; substr(2) takes them off before the test.
        for (std::size_t s = 0; s < o.Sweeps.size(); ++s)
            if (IsModelPath(o.Sweeps[s].Option.substr(2)))
                throw CLI::ValidationError("--sweep: '" + raw.Sweeps[s] +
                                           "' sweeps a path into a model file, which needs --model");
        // A grid's refusal concerns both texts.
        std::string texts = raw.Sweeps.front();
        // The quotes inside close the first text and open the second once the whole is quoted:
        // a=1,2' 'b=3,4 reads as two quoted texts.
        if (raw.Sweeps.size() > 1)
            texts += "' '" + raw.Sweeps.back();
        // The function ignores the text it is handed, as the sweeps are parsed already; texts is
        // passed for the message.
        o.SweepGrid = ReadOptionValue("--sweep", texts,
                                      [&o](const std::string&) { return GridOfSweeps(o.Parameters, o.Sweeps); });
        // The first point of the grid becomes the experiment's own parameters. PlanOf counts on
        // this: it lists only the points after the first as sweep points.
        o.Parameters = o.SweepGrid.Models.front();
        // A point's file sets its own mean as much as --service's would.
        const TExperimentPlan plan = PlanOf(o, 0);
        // Looks at every point, since a law may turn empirical at only some of them:
        // "--mean-service 45" with "--sweep service=exponential,empirical:FILE" is refused because
        // of the second. The plan built above with seed 0 serves only to name the point.
        for (const TMeanOption& m : MeanOptions)
            for (std::size_t i = 0; i < o.SweepGrid.Models.size(); ++i)
                if ((o.SweepGrid.Models[i].*m.LawOf).Kind == TLawKind::Empirical && meanGiven(m))
                    throw CLI::ValidationError(std::string(meanGiven(m)) + ": does not go with the sweep's point " +
                                               SweepPointName(plan, i) + ", whose values set the mean");
    }
    // Comes after the model options were read, as the network takes its horizon and warm-up from
    // o.Parameters, whether they were given or are the defaults.
    if (given("--model")) {
        // The file gives every station; only the run's length is the
        // command line's.
        for (const char* name : ModelOptionNames)
            if (given(name) && std::string_view(name) != "--horizon" && std::string_view(name) != "--warm-up")
                throw CLI::ValidationError(std::string(name) + ": does not go with --model, whose file gives the "
                                           "stations");
        // An EModelFile becomes the same kind of error as a bad option value, with --model in
        // front, so that callers have one kind to handle.
        try {
            o.Network = ReadModelFile(raw.Model);
        } catch (const EModelFile& e) {
            throw CLI::ValidationError(std::string("--model: ") + e.what());
        }
        // The run's length is put into the network after reading, replacing whatever the reader
        // left in these two fields.
        o.Network->Horizon = o.Parameters.Horizon;
        o.Network->WarmUp = o.Parameters.WarmUp;
        // Every point is built from the model file's path and not from o.Network, since a sweep
        // may vary a path inside that file. o.Parameters is handed over as well.
        if (given("--sweep")) {
            std::string texts = raw.Sweeps.front();
            if (raw.Sweeps.size() > 1)
                texts += "' '" + raw.Sweeps.back();
            o.SweepGrid = ReadOptionValue("--sweep", texts, [&o, &raw](const std::string&) {
                return GridOfNetworkSweeps(raw.Model, o.Parameters, o.Sweeps);
            });
            // As for a single station, the first point becomes the experiment's own network, and
            // PlanOf lists the rest.
            o.Network = o.SweepGrid.Networks.front();
        }
    }
    // SeedGiven is kept apart from the seed because every 64-bit number is a valid seed, so no
    // value could stand for "none given". Read uses it to check --first-run.
    if (given("--seed")) {
        o.Seed = ReadOptionValue("--seed", raw.Seed, ReadSeed);
        o.SeedGiven = true;
    }
    // At least 1 run, which keeps sums such as first + runs - 1 from falling below the first run.
    if (given("--runs"))
        o.Runs = ReadOptionValue("--runs", raw.Runs, [](const std::string& t) { return ReadCount(t, 1, MaxRuns); });
}

// Registers all options of the program. The parse writes later, through references, into members
// of this object and into options, so the object must stay in place, neither moved nor destroyed,
// from here until Read has run.
TCliOptionTable::TCliOptionTable(CLI::App& app, TCliOptions& options) : App(app), Options(options)
{
    AddExperimentOptions(app, Raw);
    AddText(app, "--first-run", Raw.FirstRun,
            "compute runs K to K+N-1 of the seeded experiment (needs --seed)", "K", "0");
    AddText(app, "--confidence", Confidence, "level of the confidence intervals, between 0 and 1", "LEVEL",
            "0.95");
    AddText(app, "--format", Format,
            "lines, table, json, tsv, partial (exact sums for --merge) or transient-tsv (the mean state at each "
            "time of the grid)",
            "FORMAT", "lines");
    // Bound straight to the field of Options instead of to a text. An unset path means that the
    // option was not given, whereas an empty one was given as '' and is refused by Read; --trace,
    // --checkpoint and --resume work the same way.
    app.add_option("--per-run", Options.PerRunPath,
                   "write one CSV row per run, in run order, to FILE (- for standard output, which then "
                   "carries the rows alone) (default: none)")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->type_name("FILE");
    app.add_option("--trace", Options.TracePath,
                   "write one CSV row per client and station visit of the runs of --trace-runs, at every point, "
                   "to FILE (default: none)")
        ->type_name("FILE");
    AddText(app, "--trace-runs", TraceRuns, "the runs --trace follows, by their numbers, comma-separated", "K[,K...]",
            "the first run");
    AddText(app, "--jobs", Jobs, "worker threads, at least 1", "N", "every core the process may use");
    app.add_flag("--quiet,-q", Options.Quiet, "no progress on standard error (default: progress on a terminal)")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // Kept as text like the other numbers; whether it goes with --half-width, and what the two
    // need, is decided in Read.
    AddText(app, "--precision", Precision,
            "keep adding runs (a pilot of --runs, then doubling) until the confidence interval of every "
            "quantity of --precision-of is within R times its mean on each side, 0 < R < 1",
            "R", "none: exactly --runs runs");
    AddText(app, "--half-width", HalfWidth,
            "as --precision, but until each interval is within H on each side, in the quantity's own units; "
            "not with --precision",
            "H", "none");
    AddText(app, "--precision-of", PrecisionOf,
            "the quantities --precision or --half-width judges, by their JSON names, comma-separated; with "
            "--model, STATION.NAME or network.NAME",
            "Q[,Q...]", "average_wait, every station's with --model");
    AddText(app, "--max-runs", MaxRunsText, "the most runs --precision or --half-width takes, at least --runs",
            "N", "10000000");
    app.add_option("--checkpoint", Options.CheckpointPath,
                   "every --checkpoint-every seconds, at the end and when stopped by a signal, replace FILE "
                   "whole with the part file of the runs finished from the first without a gap (default: none)")
        ->type_name("FILE");
    AddText(app, "--checkpoint-every", CheckpointEvery, "seconds between two --checkpoint saves, a positive decimal",
            "SECONDS", "60");
    app.add_option("--resume", Options.ResumePath,
                   "continue the experiment of part file FILE (a --checkpoint) after its runs, with the same "
                   "options; the seed is the part's unless --seed is given (default: none)")
        ->type_name("FILE");
    // One --merge takes all the words up to the next option, at least one. The upper limit of more
    // than one is also what makes WriteCompletionTable print "many" for it.
    app.add_option("--merge", Options.MergePaths,
                   "combine part files written by --format partial, in any order, and print the whole in "
                   "--format (default: none)")
        ->type_name("PART...")
        ->expected(1, std::numeric_limits<int>::max());
    app.add_flag("--allow-gaps", Options.AllowGaps,
                 "let --merge combine parts of one experiment that leave runs out between them, and name the runs "
                 "it took");
}

// Converts and checks what the parse stored; call it once, after the parse. The experiment's
// options come first, because the checks below need the runs, the seed and the network. Within
// this method the first run is read before the traced runs, and the confidence before the
// precision target that copies it.
void TCliOptionTable::Read()
{
    TCliOptions& o = Options;
    ReadExperimentOptions(App, Raw, o);
    const auto given = [this](const char* name) { return App.count(name) > 0; };
    // Numbers of runs start at 0, unlike their count, which starts at 1. FirstRunGiven lets an
    // explicit 0 be told from the default, as both need different checks below.
    if (given("--first-run")) {
        o.FirstRun = ReadOptionValue("--first-run", Raw.FirstRun,
                                     [](const std::string& t) { return ReadCount(t, 0, MaxRuns); });
        o.FirstRunGiven = true;
    }
    if (given("--confidence"))
        o.Confidence = ReadOptionValue("--confidence", Confidence, ReadConfidence);
    if (given("--format")) {
        bool known = false;
        std::string names;
        // The loop does not stop at a match, so names is the full list of formats whenever the
        // message needs it.
        for (const auto& [name, format] : OutputFormats) {
            if (Format == name) {
                o.Format = format;
                known = true;
            }
            names += (names.empty() ? "" : ", ") + std::string(name);
        }
        if (!known)
            throw CLI::ValidationError("--format: '" + Format + "' needs one of " + names);
    }
    // The cast rests on MaxJobs fitting an int, as ReadCount is held to that limit.
    if (given("--jobs"))
        o.Jobs = static_cast<int>(ReadOptionValue(
            "--jobs", Jobs, [](const std::string& t) { return ReadCount(t, 1, MaxJobs); }));
    if (o.PerRunPath && o.PerRunPath->empty())
        throw CLI::ValidationError("--per-run: '' needs a file name, or - for standard output");
    if (o.TracePath && o.TracePath->empty())
        throw CLI::ValidationError("--trace: '' needs a file name");
    if (given("--trace-runs") && !o.TracePath)
        throw CLI::ValidationError("--trace-runs: needs --trace");
    if (o.TracePath) {
        // Both ends are included: --first-run 100 with --runs 50 gives 100 to 149. The runs are
        // those of --runs, so under --precision only runs of the pilot can be followed.
        const std::uint64_t first = o.FirstRun, last = o.FirstRun + o.Runs - 1;
        // Without --trace-runs the first run is traced, which is --first-run where that is given
        // and not always run 0.
        o.TraceRuns = {first};
        if (given("--trace-runs"))
            o.TraceRuns = ReadOptionValue("--trace-runs", TraceRuns, [first, last](const std::string& t) {
                std::vector<std::uint64_t> runs;
                for (std::size_t from = 0;;) {
                    const std::size_t comma = std::min(t.find(',', from), t.size());
                    // The limit lies above any possible last run, so that a number merely outside
                    // this experiment gets the message below, which names the runs it has.
                    const std::uint64_t run = ReadCount(t.substr(from, comma - from), 0, MaxRuns * 2);
                    if (run < first || run > last)
                        throw EOptionValue("names run " + std::to_string(run) + ", which is not among the runs " +
                                           std::to_string(first) + " to " + std::to_string(last) +
                                           " of this experiment");
                    runs.push_back(run);
                    if (comma == t.size())
                        break;
                    from = comma + 1;
                }
                // Sorted and without repeats, whatever the order typed: "7,3,7" becomes 3 and 7.
                std::sort(runs.begin(), runs.end());
                runs.erase(std::unique(runs.begin(), runs.end()), runs.end());
                return runs;
            });
    }
    if (given("--precision") && given("--half-width"))
        throw CLI::ValidationError("--half-width: '" + HalfWidth + "' does not go with --precision '" + Precision +
                                   "'; give one target, relative or absolute");
    // The target is put together in a local and stored in o.Precision only after all its checks
    // have passed. Exactly one of Relative and HalfWidth is set here, since both together were
    // refused above.
    if (given("--precision") || given("--half-width")) {
        TPrecisionTarget target;
        if (given("--precision"))
            target.Relative = ReadOptionValue("--precision", Precision, [](const std::string& t) {
                // ReadConfidence accepts the same open range from 0 to 1, so it is reused here;
                // its error is replaced because it would speak of a confidence level.
                try {
                    return ReadConfidence(t);
                } catch (const EOptionValue&) {
                    throw EOptionValue("needs a relative half-width strictly between 0 and 1, such as 0.01");
                }
            });
        else
            target.HalfWidth = ReadOptionValue("--half-width", HalfWidth, [](const std::string& t) {
                // The reader's own error is replaced by one that says in which units the
                // half-width counts.
                try {
                    return ReadPositiveDecimal(t);
                } catch (const EOptionValue&) {
                    throw EOptionValue("needs a positive finite decimal half-width in the units of the quantities "
                                       "judged, such as 0.05");
                }
            });
        target.Confidence = o.Confidence;
        // The same option is read in two ways: names with a station or "network" in front when a
        // model file was given, bare names otherwise. That is why o.Network must be set before
        // this point. Without --precision-of both lists keep their defaults.
        if (given("--precision-of") && o.Network)
            target.NetworkQuantities = ReadOptionValue(
                "--precision-of", PrecisionOf, [&o](const std::string& t) { return ReadJudgedList(t, *o.Network); });
        else if (given("--precision-of"))
            target.Quantities = ReadOptionValue("--precision-of", PrecisionOf, ReadQuantityList);
        if (given("--max-runs")) {
            target.MaxRuns = ReadOptionValue("--max-runs", MaxRunsText,
                                             [](const std::string& t) { return ReadCount(t, 1, MaxRuns); });
            // Compared with --runs here and not through ReadCount's lower limit, so that the
            // message can say where the limit comes from.
            if (target.MaxRuns < o.Runs)
                throw CLI::ValidationError("--max-runs: '" + MaxRunsText + "' needs at least the " +
                                           std::to_string(o.Runs) + " runs of --runs, the pilot");
        }
        // Reached with too small a maximum only when --max-runs was not given, as a given one has
        // passed the test above. The fault then lies with --runs: 20000000 runs exceed the default
        // maximum of 10000000.
        if (target.MaxRuns < o.Runs)
            throw CLI::ValidationError("--runs: the pilot of " + std::to_string(o.Runs) +
                                       " runs is more than --max-runs, " + std::to_string(target.MaxRuns));
        o.Precision = target;
    } else {
        // Without a target these two would have no effect, so they are refused rather than
        // silently ignored.
        for (const char* name : {"--precision-of", "--max-runs"})
            if (given(name))
                throw CLI::ValidationError(std::string(name) + ": needs --precision or --half-width");
    }

    // The pairs hold pointers to the optional paths: the first test asks whether the option was
    // given, the second whether its name is empty.
    for (const auto& [name, path] : {std::pair{"--checkpoint", &o.CheckpointPath}, std::pair{"--resume", &o.ResumePath}})
        if (*path && (*path)->empty())
            throw CLI::ValidationError(std::string(name) + ": '' needs a file name");
    if (given("--checkpoint-every")) {
        if (!o.CheckpointPath)
            throw CLI::ValidationError("--checkpoint-every: needs --checkpoint");
        o.CheckpointEvery = ReadOptionValue("--checkpoint-every", CheckpointEvery, ReadPositiveDecimal);
    }
    // A search for precision decides at the end of each stage, which a part
    // of the runs done so far does not mark.
    for (const char* name : {"--checkpoint", "--resume"})
        for (const char* search : {"--precision", "--half-width"})
            if (given(name) && given(search))
                throw CLI::ValidationError(std::string(name) + ": does not go with " + search +
                                           "; checkpoint an experiment of a fixed --runs");
    // A resumed experiment computes only the runs after the part's, so the CSV would lack the rows
    // of the earlier ones.
    if (given("--resume") && o.PerRunPath)
        throw CLI::ValidationError("--per-run: does not go with --resume, whose part file holds no rows of the "
                                   "runs before it");
    if (o.AllowGaps && o.MergePaths.empty())
        throw CLI::ValidationError("--allow-gaps: goes only with --merge");
    if (!o.MergePaths.empty()) {
        // Lists the options that --merge refuses. --format, --confidence, --quiet and --allow-gaps
        // are not among them, as they concern how the merged whole is reported or combined. A new
        // option that shapes or computes runs has to be added here, or --merge would accept it and
        // say nothing.
        std::vector<const char*> taken(ModelOptionNames.begin(), ModelOptionNames.end());
        taken.insert(taken.end(), {"--seed", "--runs", "--first-run", "--per-run", "--jobs", "--sweep", "--precision",
                                   "--half-width", "--precision-of", "--max-runs", "--checkpoint", "--checkpoint-every",
                                   "--resume", "--model", "--trace", "--trace-runs"});
        for (const char* name : taken) {
            if (!given(name))
                continue;
            // As a string_view the name is compared by its characters; the == of two const char*
            // would compare addresses.
            const std::string_view n = name;
            const char* why = n == "--per-run"                          ? ": part files hold no per-run rows"
                              : n == "--trace" || n == "--trace-runs" ? ": part files hold no runs to trace"
                                                                        : ", which takes it from the parts";
            throw CLI::ValidationError(std::string("--merge: ") + name + " does not go with --merge" + why);
        }
    }
    // A part to resume brings its seed.
    if (o.FirstRunGiven && !o.SeedGiven && !given("--resume"))
        throw CLI::ValidationError("--first-run: a range of runs needs --seed, so that the parts belong to one experiment");
    if (o.FirstRun > MaxRuns * 2 - o.Runs)
        throw CLI::ValidationError("--first-run: runs " + std::to_string(o.FirstRun) + " to K+N-1 go past the last run index");
    if (o.PerRunPath && *o.PerRunPath == "-" && o.Format != TOutputFormat::Lines && App.count("--format") > 0)
        throw CLI::ValidationError("--per-run: '-' puts the rows alone on standard output, so --format cannot be given too");
}

// Builds the plan of the experiment from options that have been read. The seed is a parameter of
// its own and options.Seed is not looked at, so the caller decides which seed counts;
// ReadExperimentOptions passes 0 where it needs a plan only to name sweep points.
TExperimentPlan PlanOf(const TCliOptions& options, std::uint64_t seed)
{
    TExperimentPlan plan;
    plan.Parameters = options.Parameters;
    plan.Seed = seed;
    plan.FirstRun = options.FirstRun;
    plan.Runs = options.Runs;
    // Requires that the grid has been built: its Values run parallel to Sweeps, with the first
    // sweep the outer one. The second pair of fields is set only for a grid of two options.
    if (!options.Sweeps.empty()) {
        plan.SweepOption = options.Sweeps.front().Option;
        plan.SweepValues = options.SweepGrid.Values.front();
        if (options.Sweeps.size() > 1) {
            plan.SweepOption2 = options.Sweeps.back().Option;
            plan.SweepValues2 = options.SweepGrid.Values.back();
        }
        // Leaves out the first point, which is already the plan's own Parameters or Network. A
        // grid of 3 by 2 values has 6 models and gives 5 sweep points. Models must hold at least
        // one entry, for a sweep of networks too, or begin() + 1 would go past the end.
        plan.SweepPoints.assign(options.SweepGrid.Models.begin() + 1, options.SweepGrid.Models.end());
        if (!options.SweepGrid.Networks.empty())
            plan.NetworkSweepPoints.assign(options.SweepGrid.Networks.begin() + 1, options.SweepGrid.Networks.end());
    }
    // A part file keeps the grid for the summary that merges it; only the
    // bare lines never use it.
    plan.Grid = options.Format != TOutputFormat::Lines;
    // Unset without --model, in which case the plan describes the single station of Parameters.
    plan.Network = options.Network;
    return plan;
}

// Looks a format up by value in OutputFormats, the table that --format is read from, so a name
// returned from it can be given to --format again. Were two names to share a format, the first
// would be returned.
const char* FormatName(TOutputFormat format)
{
    for (const auto& [name, known] : OutputFormats)
        if (known == format)
            return name;
    // Reached only for a value that the table does not list; the result is a valid name even then.
    return "lines";
}

} // namespace mm1sim
