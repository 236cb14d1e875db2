/*
 * Turns a model file's YAML into a TNetworkModel, or raises EModelFile with a one-line message.
 * FileText's text goes to ParseModel, which loads the tree and hands it to a TModelReader; the
 * reader takes the stations first, as arrivals, classes and routing refer to them by index. Tables
 * of keys drive it: each key's function writes into its target, and the table's order lets later
 * keys rely on earlier ones. ReadModelFileWith puts settings into the tree, checks their paths
 * against the same tables, and reads the whole again.
 */
#include "network/model_file.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <deque>
#include <map>
#include <new>
#include <optional>
#include <span>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "network/closed_loop.hpp"
#include "sim/discipline.hpp"
#include "sim/model_values.hpp"
#include "sim/option_values.hpp"

namespace mm1sim {

namespace {

// One key of a station or an arrival source: its name in the file, the
// command line's option without "--", and how it reads its value into what it
// describes, raising EOptionValue with what the value needs, as the option
// does. Empirical files are found from `folder`.
template <class T>
struct TKey {
    std::string_view Name;
    // A plain function pointer, so that the tables of keys can be constexpr. A reader that names
    // no files leaves `folder` unnamed.
    void (*Read)(T& target, std::string_view text, const std::filesystem::path& folder);
};

// LAW text with an empirical file's path taken from `folder`: a model file
// names its files from where it lies, not from where the program runs.
std::string InFolder(std::string_view law, const std::filesystem::path& folder)
{
    // With folder "models", "empirical:gaps.txt" becomes "empirical:models/gaps.txt". An absolute
    // path after the prefix stays as it is, since joining a folder to an absolute path gives that
    // path.
    constexpr std::string_view empirical = "empirical:";
    // A bare "empirical:" goes on unchanged for the law's reader to judge; joined, it would name
    // the folder itself.
    if (!law.starts_with(empirical) || law.size() == empirical.size() || folder.empty())
        return std::string(law);
    return std::string(empirical) + (folder / std::filesystem::path(law.substr(empirical.size()))).string();
}

void ReadStationServers(TStation& station, std::string_view text, const std::filesystem::path&)
{
    // Taken before ReadServers, whose refusal does not mention this word; the catch below adds it,
    // so that the message lists what a station accepts.
    if (text == "infinite") {
        station.Servers = InfiniteServers;
        return;
    }
    try {
        station.Servers = ReadServers(text);
    } catch (const EOptionValue& e) {
        throw EOptionValue(std::string(e.what()) + ", or infinite");
    }
}

void ReadStationCapacity(TStation& station, std::string_view text, const std::filesystem::path&)
{
    // Relies on the servers having been read, which the order of StationKeys ensures.
    if (station.Delay())
        throw EOptionValue("does not go with infinite servers: nobody waits at a delay station");
    // With a servers-schedule in place of servers, station.Servers still holds its default here;
    // ReadServersSchedule compares the capacity with the schedule's largest number once that is
    // known.
    station.Capacity = ReadCapacity(text, station.Servers);
}

void ReadStationService(TStation& station, std::string_view text, const std::filesystem::path& folder)
{
    // Passes the mean along with the law, because an empirical law brings the mean of its file.
    ReadLawAndMean(station.Service, station.MeanService, InFolder(text, folder));
}

void ReadStationMeanService(TStation& station, std::string_view text, const std::filesystem::path&)
{
    // An empirical law keeps the mean of its file, so a mean beside it is a conflict. The check
    // sees the law because "service" comes before "mean-service" in StationKeys.
    if (station.Service.Kind == TLawKind::Empirical)
        throw EOptionValue(EmpiricalMeanConflict("service", station.Service));
    station.MeanService = ReadMean(text);
}

void ReadStationDiscipline(TStation& station, std::string_view text, const std::filesystem::path&)
{
    // Comes before patience, service level and priority rule in StationKeys, as each of those is
    // checked against the discipline.
    station.Discipline = ReadDiscipline(text);
}

void ReadStationPatience(TStation& station, std::string_view text, const std::filesystem::path& folder)
{
    // The mean that mean-patience gave, kept aside because ReadPatience may overwrite
    // station.MeanPatience with the mean of an empirical file. Without the copy, the two could not
    // be told apart below.
    const double given = station.MeanPatience;
    station.Patience = ReadPatience(InFolder(text, folder), station.MeanPatience);
    if (station.Patience && station.Patience->Kind == TLawKind::Empirical && given > 0)
        throw EOptionValue(EmpiricalMeanConflict("patience", *station.Patience));
    // An empty string means no problem. The mean and the discipline are already in place by the
    // order of the keys, so the three can be judged together.
    if (const std::string problem = PatienceProblem(station.Patience, station.MeanPatience, station.Discipline);
        !problem.empty())
        throw EOptionValue(problem);
}

void ReadStationMeanPatience(TStation& station, std::string_view text, const std::filesystem::path&)
{
    // Whether a law goes with this mean is unknown as yet; ReadStations checks that once all the
    // keys are read.
    station.MeanPatience = ReadMean(text);
}

void ReadStationServiceLevel(TStation& station, std::string_view text, const std::filesystem::path&)
{
    station.ServiceLevel = ReadServiceLevel(text);
    // Judged against the discipline read earlier, or the default one where the file gives none.
    if (const std::string problem = ServiceLevelProblem(station.Discipline); !problem.empty())
        throw EOptionValue(problem);
}

void ReadStationPriorityRule(TStation& station, std::string_view text, const std::filesystem::path&)
{
    // Points at the end of the table when no rule has that name, so the test for the end must come
    // before `rule` is dereferenced.
    const auto* rule = std::find_if(std::begin(PriorityRules), std::end(PriorityRules),
                                    [text](const TPriorityRuleInfo& r) { return r.Name == text; });
    if (rule == std::end(PriorityRules))
        throw EOptionValue("is not a priority rule: non-preemptive or preemptive-resume");
    // This and the next check need the discipline and the patience already read, which is why
    // priority-rule stands last in StationKeys. The default rule passes both without a look.
    if (rule->Rule == TPriorityRule::PreemptiveResume && station.Discipline == TDiscipline::Ps)
        throw EOptionValue("does not go with discipline ps: a shared server is taken from nobody");
    if (rule->Rule == TPriorityRule::PreemptiveResume && station.Patience)
        throw EOptionValue("does not go with patience: an interrupted client does not wait as a newcomer does");
    station.PriorityRule = rule->Rule;
}

void ReadClassServiceLaw(TClassService& service, std::string_view text, const std::filesystem::path& folder)
{
    // The target starts as a copy of the station's law and mean (see ReadClasses), so a class that
    // gives one key keeps the station's value for the other.
    ReadLawAndMean(service.Service, service.MeanService, InFolder(text, folder));
}

void ReadClassMeanService(TClassService& service, std::string_view text, const std::filesystem::path&)
{
    // The law may be the station's own, inherited by the class: a class that gives mean-service
    // alone at a station with an empirical law is refused here too.
    if (service.Service.Kind == TLawKind::Empirical)
        throw EOptionValue(EmpiricalMeanConflict("service", service.Service));
    service.MeanService = ReadMean(text);
}

void ReadClassPatience(TClassService& service, std::string_view text, const std::filesystem::path& folder)
{
    // Saved for the same reason as in ReadStationPatience: an empirical law may replace the mean.
    const double given = service.MeanPatience;
    // Records that the class spoke about patience at all, even where ReadPatience returns no law,
    // so that this differs from a class that left the key out.
    service.OwnPatience = true;
    service.Patience = ReadPatience(InFolder(text, folder), service.MeanPatience);
    if (service.Patience && service.Patience->Kind == TLawKind::Empirical && given > 0)
        throw EOptionValue(EmpiricalMeanConflict("patience", *service.Patience));
    // The station's discipline is judged once the class is read.
    if (const std::string problem = PatienceProblem(service.Patience, service.MeanPatience, TDiscipline::Fcfs);
        !problem.empty())
        throw EOptionValue(problem);
}

void ReadClassMeanPatience(TClassService& service, std::string_view text, const std::filesystem::path&)
{
    service.MeanPatience = ReadMean(text);
}

void ReadSourceInterarrival(TSource& source, std::string_view text, const std::filesystem::path& folder)
{
    ReadLawAndMean(source.Interarrival, source.MeanInterarrival, InFolder(text, folder));
}

void ReadSourceMeanInterarrival(TSource& source, std::string_view text, const std::filesystem::path&)
{
    // As for services: the gaps of an empirical law have the mean of its file. A source without an
    // interarrival key is judged by its default law.
    if (source.Interarrival.Kind == TLawKind::Empirical)
        throw EOptionValue(EmpiricalMeanConflict("interarrival", source.Interarrival));
    source.MeanInterarrival = ReadMean(text);
}

// The keys of a station, in the order they are applied whatever the file's
// order: the servers before the capacity they bound, the law before the mean
// its file may set.
constexpr TKey<TStation> StationKeys[] = {
    {"servers", ReadStationServers},
    {"capacity", ReadStationCapacity},
    {"service", ReadStationService},
    {"mean-service", ReadStationMeanService},
    {"discipline", ReadStationDiscipline},
    {"mean-patience", ReadStationMeanPatience},
    {"patience", ReadStationPatience},
    {"service-level", ReadStationServiceLevel},
    {"priority-rule", ReadStationPriorityRule},
};

// The keys of a station and of arrivals that hold lists, read apart.
constexpr std::string_view StationListKeys[] = {"servers-schedule", "period"};
// ReadKeys puts these aside unread, as their values are not single scalars with a reader in a
// table. The schedule and its period must also be read together.
constexpr std::string_view SourceListKeys[] = {"schedule", "period"};

// The keys of a class's service at one station, the mean patience before
// the law whose empirical file may set it.
constexpr TKey<TClassService> ClassServiceKeys[] = {
    {"service", ReadClassServiceLaw},
    {"mean-service", ReadClassMeanService},
    {"mean-patience", ReadClassMeanPatience},
    {"patience", ReadClassPatience},
};

// The keys of a class.
constexpr std::string_view ClassKeys[] = {"priority", "arrivals", "service", "routing"};

// The keys of the arrivals at a station, in the order they are applied.
constexpr TKey<TSource> SourceKeys[] = {
    {"interarrival", ReadSourceInterarrival},
    {"mean-interarrival", ReadSourceMeanInterarrival},
};

// The keys of the file itself.
constexpr std::string_view ModelKeys[] = {"stations", "arrivals", "routing", "population", "start", "classes"};

// Lets OneOf list tables of plain names as well as tables of TKey. It must stand before OneOf,
// because a std::string_view argument does not bring this namespace into the lookup when the
// template is instantiated.
std::string_view NameOf(std::string_view name) { return name; }
template <class T>
std::string_view NameOf(const TKey<T>& key)
{
    return key.Name;
}

// "a, b or c" of the names of a table's entries.
template <class Table>
std::string OneOf(const Table& table)
{
    std::string list;
    const std::size_t n = std::size(table);
    for (std::size_t i = 0; i < n; ++i) {
        // For three names the separators are "", ", " and " or ", which gives "a, b or c"; for
        // two, "a or b". A single name stands alone, as i == 0 is tested first.
        list += i == 0 ? "" : i + 1 == n ? " or " : ", ";
        list += NameOf(table[i]);
    }
    return list;
}

// The shortest text that reads back to `x`.
std::string Shortest(double x)
{
    // The shortest form of a double takes at most 24 characters, as in -1.7976931348623157e+308,
    // so to_chars has room for any value. It also ignores the locale, so the point stays a point.
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, x);
    return {buffer, r.ptr};
}

// Control characters as \xNN, so that a message stays one line whatever names
// and values the file holds.
std::string OneLine(std::string_view text)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::string line;
    for (const char c : text) {
        // Where char is signed, the bytes of a UTF-8 letter are negative and would pass for
        // control characters. As unsigned values they lie above 0x7f and go through unchanged.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f) {
            line += "\\x";
            // The high half, then the low half: a line feed, 0x0a, becomes \x0a, and a tab \x09.
            line += Hex[b >> 4];
            line += Hex[b & 15];
        } else {
            line += c;
        }
    }
    return line;
}

// The name of the file, then ":LINE:COLUMN" of `mark` where it is a spot.
std::string Spot(const std::string& name, const YAML::Mark& mark)
{
    // A null mark belongs to something that has no place in the file, such as a key that is
    // missing from it.
    if (mark.is_null())
        return name;
    // yaml-cpp counts lines and columns from 0, editors from 1: the first character of the file is
    // 1:1.
    return name + ':' + std::to_string(mark.line + 1) + ':' + std::to_string(mark.column + 1);
}

// A routing probability: a plain decimal, with a '-' in front allowed so that
// a negative one is refused as such. Nothing when the text is no decimal.
std::optional<double> ReadSignedDecimal(std::string_view text)
{
    // The sign is taken off first and put back at the end: "-0.2" is checked and read as 0.2, then
    // returned as -0.2 for the caller to refuse by its value.
    const bool negative = text.starts_with('-');
    const std::string_view magnitude = negative ? text.substr(1) : text;
    if (!IsPlainDecimal(magnitude))
        return std::nullopt;
    double value = 0;
    const char* end = magnitude.data() + magnitude.size();
    const auto r = std::from_chars(magnitude.data(), end, value);
    // The whole text must be used up. A number beyond a double's range comes back with an error
    // code and counts as no decimal either.
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

// One entry of a map in the file: its key as text, and the nodes of the key
// and the value, which know where they are in the file.
struct TEntry {
    std::string Key;
    // Nodes are handles into the parsed tree, so copying or moving an entry does not copy what it
    // holds. A fault of the key itself is reported at KeyNode, one of what it holds at Value.
    YAML::Node KeyNode;
    YAML::Node Value;
};

// Reads one parsed file into a network, refusing what it cannot take with
// the file's name, the spot and the field.
class TModelReader {
public:
    TModelReader(std::string name, std::filesystem::path folder) : Name(std::move(name)), Folder(std::move(folder))
    {
    }

    // Collects the top-level keys first and then reads them in a fixed order, so the file may give
    // them in any order. Meant for one call per reader, since the finished network is moved out at
    // the end. A file without any document comes here as a null node and is refused as no map.
    TNetworkModel Read(const YAML::Node& root)
    {
        if (!root.IsMap())
            Refuse(root.Mark(), "", "needs a map of the keys " + OneOf(ModelKeys));
        // Its keys are views into ModelKeys, whose text outlives the map; a view of entry.Key
        // would refer to a string that is moved away.
        std::map<std::string_view, TEntry> given;
        for (TEntry& entry : Entries(root, "", "keys")) {
            const auto* known = std::find(std::begin(ModelKeys), std::end(ModelKeys), entry.Key);
            if (known == std::end(ModelKeys))
                Refuse(entry.KeyNode.Mark(), entry.Key, "is not a key of a model file: " + OneOf(ModelKeys));
            given.emplace(*known, std::move(entry));
        }
        const auto find = [&given](std::string_view key) -> const TEntry* {
            const auto it = given.find(key);
            return it == given.end() ? nullptr : &it->second;
        };
        // Must come first: StationNamed looks names up in Model.Stations, and the routing matrix
        // gets its size from their number.
        ReadStations(find("stations"));
        const TEntry* classes = find("classes");
        // Decides the kind of network: classes or arrivals make an open one, otherwise it must be
        // closed. Keys that belong to another kind are refused rather than ignored. Routing goes
        // with all three.
        if (classes != nullptr) {
            for (const char* key : {"arrivals", "population", "start"})
                if (const TEntry* other = find(key))
                    Refuse(other->KeyNode.Mark(), key,
                           std::string("does not go with classes: ") +
                               (key == std::string_view("arrivals")
                                    ? "each class gives its own arrivals"
                                    : "classes are for open networks, whose clients come by arrivals"));
            ReadClasses(*classes);
        } else if (const TEntry* arrivals = find("arrivals")) {
            for (const char* key : {"population", "start"})
                if (const TEntry* closed = find(key))
                    Refuse(closed->KeyNode.Mark(), key,
                           "does not go with arrivals: a network with arrivals is open, one with a population "
                           "closed");
            ReadArrivals(*arrivals);
        } else {
            // Either pointer may be null; ReadPopulation refuses that, so a file with neither
            // arrivals nor a population gets a message that mentions both.
            ReadPopulation(find("population"), find("start"));
        }
        // Without this key the matrix keeps the zeros from ReadStations: in an open network every
        // client then leaves after one station, while a closed one is refused by CheckClosedRows.
        const TEntry* routing = find("routing");
        if (routing)
            ReadRouting(*routing, Model.Routing);
        if (classes != nullptr)
            ReadClassRoutings(*classes);
        // The checks wait until the routing is complete, because whether clients can leave depends
        // on the routes from all the stations and not on one row.
        if (Model.Closed())
            CheckClosedRows();
        else
            CheckEveryClientLeaves(routing, Model.Routing, "routing");
        // A class with an empty matrix follows the network's routing, which has just been checked.
        // ClassRoutingMarks has one place per class, so the index fits both.
        for (std::size_t c = 0; c < Model.Classes.size(); ++c)
            if (!Model.Classes[c].Routing.empty())
                CheckEveryClientLeaves(ClassRoutingMarks[c], Model.Classes[c].Routing,
                                       "classes." + Model.Classes[c].Name + ".routing", c);
        // A member is not moved by a plain return, so the move is explicit; it spares a copy of
        // the whole network.
        return std::move(Model);
    }

private:
    // Ends every refusal by raising EModelFile. As it does not return, callers go on to use a
    // pointer or an optional right after the test that refused its absence.
    [[noreturn]] void Refuse(const YAML::Mark& mark, std::string_view field, std::string_view what) const
    {
        // Builds a message such as "clinic.yaml:4:14: stations.desk.servers: 'x' ...", with the
        // spot left out for a null mark and the field for an empty one.
        std::string message = Spot(Name, mark) + ": ";
        if (!field.empty())
            message += std::string(field) + ": ";
        message += what;
        throw EModelFile(OneLine(message));
    }

    // The entries of the map `node` at `field` (none for a null node), each
    // with a name, none twice; `of` says what the map holds.
    std::vector<TEntry> Entries(const YAML::Node& node, std::string_view field, std::string_view of) const
    {
        // A key with nothing after it, as in "desk:", counts as an empty map, so a station may
        // take all its defaults. Callers that need at least one entry check for that themselves.
        if (node.IsNull())
            return {};
        if (!node.IsMap())
            Refuse(node.Mark(), field, "needs a map of " + std::string(of));
        // A vector keeps the order of the file, which becomes the order of the stations, the
        // sources and the classes in the model.
        std::vector<TEntry> entries;
        // Remembers where each key first stood. Walking the pairs shows both entries of a repeated
        // key, where a lookup by key would show one and hide the other.
        std::map<std::string, YAML::Mark> seen;
        for (const auto& pair : node) {
            // A list, a map or a null cannot serve as a key here; all the keys are looked up as
            // text later.
            if (!pair.first.IsScalar() || pair.first.Scalar().empty())
                Refuse(pair.first.Mark(), field, "needs a name for each of its entries");
            const std::string& key = pair.first.Scalar();
            const std::string at = Field(field, key);
            if (const auto first = seen.find(key); first != seen.end())
                Refuse(pair.first.Mark(), at,
                       "is given twice, first at " + std::to_string(first->second.line + 1) + ':' +
                           std::to_string(first->second.column + 1));
            seen.emplace(key, pair.first.Mark());
            entries.push_back({key, pair.first, pair.second});
        }
        return entries;
    }

    // Builds the dotted path that messages show: "stations" and "desk" give "stations.desk", and
    // an empty field gives the key alone.
    static std::string Field(std::string_view field, std::string_view key)
    {
        return field.empty() ? std::string(key) : std::string(field) + '.' + std::string(key);
    }

    // The text of the value of `entry`, at `field`.
    std::string Scalar(const TEntry& entry, std::string_view field) const
    {
        // Reported at the key, where the missing value belongs. A quoted empty string is a scalar,
        // so it passes here and is left to the reader of the key.
        if (entry.Value.IsNull())
            Refuse(entry.KeyNode.Mark(), field, "needs a value");
        if (!entry.Value.IsScalar())
            Refuse(entry.Value.Mark(), field, "needs a single value, not a map or a list");
        return entry.Value.Scalar();
    }

    // Read the keys of the map `node` at `field` into `target` by `keys`, in
    // the table's order; `what` names the target in a refusal.
    // Keys named in `held` (lists and the like, which the caller reads) are
    // left in `held`'s map by name.
    template <class T, std::size_t N>
    void ReadKeys(const YAML::Node& node, const std::string& field, const TKey<T> (&keys)[N], std::string_view what,
                  T& target, std::span<const std::string_view> heldKeys = {},
                  std::map<std::string_view, TEntry>* held = nullptr) const
    {
        // The held names are listed with the others, so that the message for an unknown key offers
        // every key the map may have.
        std::vector<std::string_view> names;
        for (const TKey<T>& key : keys)
            names.push_back(key.Name);
        names.insert(names.end(), heldKeys.begin(), heldKeys.end());
        const std::string known = OneOf(names);
        // One slot for each key of the table. Entries are first parked by the key's index and then
        // read by rising index, which turns the file's order into the table's.
        std::vector<std::optional<TEntry>> values(N);
        for (TEntry& entry : Entries(node, field, "its keys: " + known)) {
            // `held` may be null when heldKeys is empty, since nothing can be found then; a caller
            // that passes names must pass a map too.
            if (const auto h = std::find(heldKeys.begin(), heldKeys.end(), entry.Key); h != heldKeys.end()) {
                held->emplace(*h, std::move(entry));
                continue;
            }
            const auto* key = std::find_if(std::begin(keys), std::end(keys),
                                           [&entry](const TKey<T>& k) { return k.Name == entry.Key; });
            if (key == std::end(keys))
                Refuse(entry.KeyNode.Mark(), Field(field, entry.Key),
                       "is not a key of " + std::string(what) + ": " + known);
            // For "capacity" in StationKeys the index is 1, after "servers" at 0, even if the file
            // gives capacity first.
            values[static_cast<std::size_t>(key - std::begin(keys))] = std::move(entry);
        }
        for (std::size_t i = 0; i < N; ++i) {
            // A key the file leaves out does not touch the target, which keeps the value it came
            // with.
            if (!values[i])
                continue;
            const std::string at = Field(field, keys[i].Name);
            const std::string text = Scalar(*values[i], at);
            // The key's function knows just what the value needs; the spot, the field and the
            // quoted text are added here. The first fault ends the reading.
            try {
                keys[i].Read(target, text, Folder);
            } catch (const EOptionValue& e) {
                Refuse(values[i]->Value.Mark(), at, "'" + text + "' " + e.what());
            }
        }
    }

    // Whether the map `node` gives `key`. O(keys).
    static bool Gives(const YAML::Node& node, std::string_view key)
    {
        // Looks at the file rather than at the target, because a target's default cannot be told
        // from the same value written out. A station given as nothing has no map, and so no keys.
        if (!node.IsMap())
            return false;
        for (const auto& pair : node)
            if (pair.first.IsScalar() && pair.first.Scalar() == key)
                return true;
        return false;
    }

    // A time of a schedule at `field`: positive and finite.
    double ScheduleTime(const TEntry& entry, const std::string& field) const
    {
        const std::string text = Scalar(entry, field);
        const std::optional<double> time = ReadSignedDecimal(text);
        // "0" and "-5" parse and fail the second test, while "soon" gives nothing and fails the
        // first; all of them get the same message.
        if (!time || !(*time > 0))
            Refuse(entry.Value.Mark(), field, "'" + text + "' needs a positive finite time");
        return *time;
    }

    // The schedule of `list` at `field`: pieces { until: TIME, `key`: VALUE }
    // in order, each value read by `read` (raising EOptionValue), ends
    // increasing; and `period`, if given, which must be the last end, or the
    // repeats would overlap or leave a gap.
    template <class Read>
    TSchedule ReadSchedule(const TEntry& list, const std::string& field, std::string_view key, Read read,
                           const TEntry* period, const std::string& periodField) const
    {
        const std::string form = "{ until: TIME, " + std::string(key) + ": VALUE }";
        if (!list.Value.IsSequence() || list.Value.size() == 0)
            Refuse(list.Value.Mark(), field, "needs a list of pieces in order, each " + form);
        TSchedule schedule;
        for (std::size_t k = 0; k < list.Value.size(); ++k) {
            // Pieces are counted from 0 in messages, as in
            // stations.desk.servers-schedule[0].until.
            const std::string at = field + '[' + std::to_string(k) + ']';
            const YAML::Node piece = list.Value[k];
            if (!piece.IsMap())
                Refuse(piece.Mark(), at, "needs a piece " + form);
            // Both are collected before either is read, so that a piece may give its two keys in
            // any order.
            std::optional<TEntry> until, value;
            for (TEntry& e : Entries(piece, at, "until and " + std::string(key))) {
                if (e.Key == "until")
                    until = std::move(e);
                else if (e.Key == key)
                    value = std::move(e);
                else
                    Refuse(e.KeyNode.Mark(), Field(at, e.Key), "is not a key of a piece: until or " + std::string(key));
            }
            // When both are missing, until is the one named.
            if (!until || !value)
                Refuse(piece.Mark(), at, "needs " + std::string(until ? key : "until") + ", as each piece " + form);
            const double end = ScheduleTime(*until, Field(at, "until"));
            // Ends must strictly increase, because each piece begins where the one before it ends.
            // With ends of 8 and 17 both pieces have a length; with 8 and 8 the second would last
            // no time.
            if (!schedule.Ends.empty() && end <= schedule.Ends.back())
                Refuse(until->Value.Mark(), Field(at, "until"),
                       "'" + Shortest(end) + "' overlaps the piece before it, which ends at " +
                           Shortest(schedule.Ends.back()) + ": each piece ends after the one before");
            const std::string valueField = Field(at, key);
            const std::string text = Scalar(*value, valueField);
            try {
                schedule.Values.push_back(read(text));
            } catch (const EOptionValue& e) {
                Refuse(value->Value.Mark(), valueField, "'" + text + "' " + e.what());
            }
            // Added after its value, so Ends and Values have the same length whenever a schedule
            // is returned; a refused value abandons the whole schedule.
            schedule.Ends.push_back(end);
        }
        // The period adds no length of its own, just the fact that the schedule repeats. With ends
        // of 8, 17 and 24, a period of 20 would overlap, one of 30 would leave a gap, and 24 is
        // taken.
        if (period != nullptr) {
            const double p = ScheduleTime(*period, periodField);
            // There is a last end, as an empty list was refused above. Both times are read the
            // same way, so "24" and "24.0" compare equal.
            const double last = schedule.Ends.back();
            if (p < last)
                Refuse(period->Value.Mark(), periodField,
                       "'" + Shortest(p) + "' is before the schedule's last piece ends, at " + Shortest(last) +
                           ": the repeats would overlap");
            if (p > last)
                Refuse(period->Value.Mark(), periodField,
                       "'" + Shortest(p) + "' leaves a gap from " + Shortest(last) +
                           ", where the schedule's last piece ends; end it at the period");
            schedule.Period = p;
        }
        return schedule;
    }

    // The schedule `key` of `held` and its period (null where not given),
    // refusing at `field` a period without the schedule it repeats.
    std::pair<const TEntry*, const TEntry*> HeldSchedule(const std::map<std::string_view, TEntry>& held,
                                                         const std::string& field, std::string_view key) const
    {
        // The pointers returned lead into `held`, so the caller must keep that map alive while it
        // uses them.
        const auto list = held.find(key);
        const auto period = held.find("period");
        const TEntry* given = period == held.end() ? nullptr : &period->second;
        if (list == held.end() && given != nullptr)
            Refuse(given->KeyNode.Mark(), Field(field, "period"),
                   "needs " + std::string(key) + ", the schedule it repeats");
        return {list == held.end() ? nullptr : &list->second, given};
    }

    // A station's servers-schedule and its period, from `held`.
    void ReadServersSchedule(const TEntry& entry, const std::map<std::string_view, TEntry>& held,
                             TStation& station) const
    {
        const std::string field = Field("stations", entry.Key);
        // Both keys were put aside by ReadKeys. A period without its schedule has been refused by
        // the time this returns, so a null list means that there is nothing to do.
        const auto [list, period] = HeldSchedule(held, field, "servers-schedule");
        if (list == nullptr)
            return;
        // Asks the file, since station.Servers has a default and cannot show whether the key was
        // given.
        if (Gives(entry.Value, "servers"))
            Refuse(list->KeyNode.Mark(), Field(field, "servers-schedule"),
                   "does not go with servers: give the servers as a number or as a schedule");
        station.ServersSchedule = ReadSchedule(
            *list, Field(field, "servers-schedule"), "servers",
            [](std::string_view text) {
                try {
                    // TSchedule holds doubles, as it serves mean gaps too, so the whole number of
                    // servers is converted here and back below.
                    return static_cast<double>(ReadServers(text));
                } catch (const EOptionValue& e) {
                    throw EOptionValue(std::string(e.what()) + ": clients may come at any time of the day");
                }
            },
            period, Field(field, "period"));
        // The station takes the schedule's largest number as its servers: pieces of 2, 5 and 3
        // give 5.
        station.Servers = static_cast<std::int64_t>(station.ServersSchedule.Largest());
        // ReadStationCapacity ran before this number was known. With at most 5 servers a capacity
        // of 4 is refused and one of 5 passes; a station without a capacity has no bound to check.
        if (station.Capacity && *station.Capacity < station.Servers)
            Refuse(entry.KeyNode.Mark(), Field(field, "capacity"),
                   "'" + std::to_string(*station.Capacity) + "' needs at least as many places as the " +
                       std::to_string(station.Servers) + " servers the schedule has at its most");
    }

    // One station's arrivals at `field`: their keys, and a schedule of the
    // mean gap with its period.
    void ReadSource(const YAML::Node& node, const std::string& field, TSource& source) const
    {
        std::map<std::string_view, TEntry> held;
        // Reads the law first, as the check for an empirical law below depends on it, and fills
        // `held` with the schedule and the period.
        ReadKeys(node, field, SourceKeys, "arrivals", source, SourceListKeys, &held);
        const auto [list, period] = HeldSchedule(held, field, "schedule");
        if (list == nullptr)
            return;
        // Both would set the mean gap. The node is asked for the same reason as in
        // ReadServersSchedule: the source has a value whether or not the key was given.
        if (Gives(node, "mean-interarrival"))
            Refuse(list->KeyNode.Mark(), Field(field, "schedule"),
                   "does not go with mean-interarrival: give the mean gap as a number or as a schedule");
        if (source.Interarrival.Kind == TLawKind::Empirical)
            Refuse(list->KeyNode.Mark(), Field(field, "schedule"),
                   "does not go with an empirical law, whose gaps keep the mean of its file");
        // ReadMean serves as the reader of each value, so a mean gap in a piece obeys the same
        // rules as the key mean-interarrival.
        source.Schedule =
            ReadSchedule(*list, Field(field, "schedule"), "mean-interarrival", ReadMean, period, Field(field, "period"));
    }

    // The index of the station that `name` names, refused at `mark` and
    // `field` when there is none.
    std::size_t StationNamed(std::string_view name, const YAML::Mark& mark, std::string_view field) const
    {
        // Works once ReadStations has filled Model.Stations. The index it returns is also the
        // station's row and column in the routing matrices.
        const auto index = Model.StationIndex(name);
        if (!index)
            Refuse(mark, field, "is not one of the stations");
        return *index;
    }

    void ReadStations(const TEntry* stations)
    {
        // A missing key has no spot, so the null mark leaves the name of the file alone in front
        // of the message.
        if (stations == nullptr)
            Refuse(YAML::Mark::null_mark(), "stations", "needs at least one station");
        const std::vector<TEntry> entries = Entries(stations->Value, "stations", "stations by name");
        if (entries.empty())
            Refuse(stations->KeyNode.Mark(), "stations", "needs at least one station");
        if (entries.size() > MaxStations)
            Refuse(stations->KeyNode.Mark(), "stations",
                   "holds " + std::to_string(entries.size()) + " stations, more than the " +
                       std::to_string(MaxStations) + " a model may have");
        for (const TEntry& entry : entries) {
            CheckStationName(entry);
            TStation station;
            station.Name = entry.Key;
            std::map<std::string_view, TEntry> held;
            ReadKeys(entry.Value, Field("stations", entry.Key), StationKeys, "a station", station, StationListKeys,
                     &held);
            // Follows ReadKeys, which sets aside the schedule and has read the capacity that the
            // schedule is compared with.
            ReadServersSchedule(entry, held, station);
            // Waits until all the keys are read, as the mean is read before the law that would
            // justify it.
            if (station.MeanPatience > 0 && !station.Patience)
                Refuse(entry.KeyNode.Mark(), Field("stations", entry.Key),
                       "gives mean-patience without patience, the law it is the mean of");
            // Pushed together with its mark, so that StationMarks[i] stays the spot of
            // Stations[i].
            Model.Stations.push_back(std::move(station));
            StationMarks.push_back(entry.KeyNode.Mark());
        }
        const std::size_t n = Model.Stations.size();
        // Starts with no routes at all. What a row lacks to 1 is the share of clients that leave
        // the network, so a station without a row sends everyone out.
        Model.Routing.assign(n, std::vector<double>(n, 0.0));
    }

    // The outputs name the whole network "network", paths such as
    // stations.NAME.servers and doctor.average_wait part at dots, sweeps at
    // '=' and ',', and rows of TSV at tabs and line ends.
    void CheckStationName(const TEntry& entry) const
    {
        if (entry.Key == "network")
            Refuse(entry.KeyNode.Mark(), Field("stations", entry.Key),
                   "is the name the outputs give the whole network's figures; name the station otherwise");
        CheckName(entry, "stations");
    }

    // A name under `of` without what parts the paths and the rows.
    void CheckName(const TEntry& entry, std::string_view of) const
    {
        const std::string field = Field(of, entry.Key);
        if (entry.Key.find_first_of(".=,") != std::string::npos)
            Refuse(entry.KeyNode.Mark(), field,
                   "needs a name without '.', '=' or ',', which part the paths of --sweep and --precision-of");
        // The cast keeps letters outside ASCII allowed where char is signed; 0x7f is the one
        // control character above the range.
        if (std::any_of(entry.Key.begin(), entry.Key.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
            Refuse(entry.KeyNode.Mark(), field, "needs a name without tabs, line ends or other control characters");
    }

    void ReadArrivals(const TEntry& arrivals)
    {
        const std::vector<TEntry> entries = Entries(arrivals.Value, "arrivals", "stations with their arrivals");
        if (entries.empty())
            Refuse(arrivals.KeyNode.Mark(), "arrivals", "needs at least one station");
        for (const TEntry& entry : entries) {
            const std::string field = Field("arrivals", entry.Key);
            TSource source;
            // The name is resolved before the keys are read, so an unknown station is reported
            // before any fault in its arrivals.
            source.Station = StationNamed(entry.Key, entry.KeyNode.Mark(), field);
            ReadSource(entry.Value, field, source);
            Model.Sources.push_back(std::move(source));
        }
    }

    void ReadPopulation(const TEntry* population, const TEntry* start)
    {
        if (population == nullptr)
            Refuse(YAML::Mark::null_mark(), "population",
                   "needs a population of clients for a closed network, or arrivals for an open one");
        const std::string text = Scalar(*population, "population");
        try {
            // The upper limit is the largest signed value, so the cast cannot overflow; the lower
            // one refuses a network without clients.
            Model.Population = static_cast<std::int64_t>(
                ReadCount(text, 1, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
        } catch (const EOptionValue& e) {
            Refuse(population->Value.Mark(), "population", "'" + text + "' " + e.what());
        }
        if (start == nullptr)
            Refuse(YAML::Mark::null_mark(), "start", "needs the station where the clients of a closed network start");
        Model.Start = StationNamed(Scalar(*start, "start"), start->Value.Mark(), "start");
        // An abandoning client would leave a network that nobody enters.
        for (std::size_t i = 0; i < Model.Stations.size(); ++i)
            if (Model.Stations[i].Patience)
                Refuse(StationMarks[i], Field("stations", Model.Stations[i].Name),
                       "gives patience, which a closed network does not take: its clients never leave");
    }

    // Each class with its priority, arrivals and services; the sources come
    // class by class, so that the first class's are those of the same model
    // without classes.
    void ReadClasses(const TEntry& classes)
    {
        const std::vector<TEntry> entries = Entries(classes.Value, "classes", "classes by name");
        if (entries.empty())
            Refuse(classes.KeyNode.Mark(), "classes", "needs at least one class");
        if (entries.size() > MaxClasses)
            Refuse(classes.KeyNode.Mark(), "classes",
                   "holds " + std::to_string(entries.size()) + " classes, more than the " +
                       std::to_string(MaxClasses) + " a model may have");
        const std::size_t n = Model.Stations.size();
        for (const TEntry& entry : entries) {
            // Class names part the paths of --precision-of as station names do.
            CheckName(entry, "classes");
            // The start of every path below, such as classes.urgent.arrivals.desk.
            const std::string field = Field("classes", entry.Key);
            TClientClass c;
            c.Name = entry.Key;
            std::map<std::string_view, TEntry> given;
            for (TEntry& key : Entries(entry.Value, field, "its keys: " + OneOf(ClassKeys))) {
                const auto* known = std::find(std::begin(ClassKeys), std::end(ClassKeys), key.Key);
                if (known == std::end(ClassKeys))
                    Refuse(key.KeyNode.Mark(), Field(field, key.Key),
                           "is not a key of a class: " + OneOf(ClassKeys));
                given.emplace(*known, std::move(key));
            }
            if (const auto it = given.find("priority"); it != given.end()) {
                const std::string at = Field(field, "priority");
                const std::string text = Scalar(it->second, at);
                std::int64_t priority = 0;
                // from_chars takes a leading '-' but no '+' or blanks, and reports a number beyond
                // 64 bits as an error. So "-1" is accepted and goes ahead of "0", while "1.5"
                // stops at the point and is refused.
                const auto r = std::from_chars(text.data(), text.data() + text.size(), priority);
                if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size())
                    Refuse(it->second.Value.Mark(), at,
                           "'" + text + "' needs a whole number; the smaller is served first");
                c.Priority = priority;
            }
            // The place this class will take: it is pushed at the end of the loop, after its
            // sources have been given this index.
            const std::size_t index = Model.Classes.size();
            const auto arrivals = given.find("arrivals");
            if (arrivals == given.end())
                Refuse(entry.KeyNode.Mark(), field, "needs arrivals at one station at least: its clients come from there");
            const std::string arrivalsField = Field(field, "arrivals");
            const std::vector<TEntry> sources = Entries(arrivals->second.Value, arrivalsField, "stations with their arrivals");
            if (sources.empty())
                Refuse(arrivals->second.KeyNode.Mark(), arrivalsField,
                       "needs at least one station: the class's clients come from there");
            for (const TEntry& at : sources) {
                const std::string sourceField = Field(arrivalsField, at.Key);
                TSource source;
                source.Station = StationNamed(at.Key, at.KeyNode.Mark(), sourceField);
                source.Class = index;
                ReadSource(at.Value, sourceField, source);
                Model.Sources.push_back(std::move(source));
            }
            if (const auto service = given.find("service"); service != given.end()) {
                const std::string serviceField = Field(field, "service");
                // One slot per station; an unset slot means that the class is served there as the
                // station says. A class without the service key leaves the vector empty.
                c.Service.assign(n, std::nullopt);
                for (const TEntry& at : Entries(service->second.Value, serviceField, "stations with their service")) {
                    const std::string stationField = Field(serviceField, at.Key);
                    const std::size_t i = StationNamed(at.Key, at.KeyNode.Mark(), stationField);
                    const TStation& station = Model.Stations[i];
                    // Starts from the station's law and mean, but not from its patience.
                    // MeanPatience and Patience therefore tell what the class itself gave, which
                    // the checks below rely on.
                    TClassService own{station.Service, station.MeanService};
                    ReadKeys(at.Value, stationField, ClassServiceKeys, "a class's service", own);
                    if (own.MeanPatience > 0 && !own.Patience)
                        Refuse(at.KeyNode.Mark(), stationField,
                               "gives mean-patience without patience, the law it is the mean of");
                    // Does the check that ReadClassPatience put off: it saw the class's service
                    // alone and judged it as if the discipline were fcfs.
                    if (own.Patience && station.Discipline == TDiscipline::Ps)
                        Refuse(at.KeyNode.Mark(), Field(stationField, "patience"),
                               "does not go with discipline ps at " + station.Name + ": nobody waits apart there");
                    if (own.Patience && station.PriorityRule == TPriorityRule::PreemptiveResume)
                        Refuse(at.KeyNode.Mark(), Field(stationField, "patience"),
                               "does not go with preemptive-resume at " + station.Name +
                                   ": an interrupted client does not wait as a newcomer does");
                    c.Service[i] = std::move(own);
                }
            }
            // Holds the class's place, so that the marks and the classes share their index;
            // ReadClassRoutings fills it in if the class has a routing.
            ClassRoutingMarks.push_back(nullptr);
            Model.Classes.push_back(std::move(c));
        }
    }

    // The routing of each class that gives its own, read once the network's
    // is known.
    void ReadClassRoutings(const TEntry& classes)
    {
        // Walks the same node as ReadClasses did, in the same order, so entries[c] belongs to
        // Model.Classes[c].
        const std::vector<TEntry> entries = Entries(classes.Value, "classes", "classes by name");
        for (std::size_t c = 0; c < entries.size(); ++c) {
            // The entries are const, so looking up a missing key gives an undefined node and does
            // not add the key to the tree.
            if (!entries[c].Value.IsMap() || !entries[c].Value["routing"].IsDefined())
                continue;
            // The lookup above gives the value alone. The pair is needed for its key node, whose
            // spot is shown if the clients can never leave.
            for (const auto& pair : entries[c].Value)
                if (pair.first.IsScalar() && pair.first.Scalar() == "routing") {
                    ClassRoutingEntries.push_back({"routing", pair.first, pair.second});
                    break;
                }
            const std::size_t n = Model.Stations.size();
            // Starts from zeros and not from the network's routing: a station that the class's
            // routing leaves out sends that class out of the network, whatever the network's row
            // says.
            Model.Classes[c].Routing.assign(n, std::vector<double>(n, 0.0));
            ReadRouting(ClassRoutingEntries.back(), Model.Classes[c].Routing,
                        Field(Field("classes", entries[c].Key), "routing"));
            // The address stays good as later classes are added, because a deque does not move its
            // elements when it grows at the end.
            ClassRoutingMarks[c] = &ClassRoutingEntries.back();
        }
    }

    void ReadRouting(const TEntry& routing, std::vector<std::vector<double>>& matrix,
                     const std::string& where = "routing")
    {
        for (const TEntry& row : Entries(routing.Value, where, "stations with their routes")) {
            const std::string field = Field(where, row.Key);
            std::vector<double>& to = matrix[StationNamed(row.Key, row.KeyNode.Mark(), field)];
            // Keeps the first mark for a name. The network's routing is read before the classes',
            // so its rows are the ones remembered.
            RowMarks.emplace(row.Key, row.KeyNode.Mark());
            double sum = 0;
            for (const TEntry& target : Entries(row.Value, field, "stations with probabilities")) {
                const std::string at = Field(field, target.Key);
                const std::size_t j = StationNamed(target.Key, target.KeyNode.Mark(), at);
                const std::string text = Scalar(target, at);
                // Read with its sign, so that "-0.1" gets the message about a probability below 0
                // and not the one about unreadable text.
                const std::optional<double> p = ReadSignedDecimal(text);
                if (!p)
                    Refuse(target.Value.Mark(), at, "'" + text + "' needs a probability, a decimal from 0 to 1");
                if (*p < 0)
                    Refuse(target.Value.Mark(), at, "a probability below 0 (" + text + ")");
                // The tolerance here and for the sum allows for rounding, since decimals such as
                // 0.1 have no exact double.
                if (*p > 1 + RoutingTolerance)
                    Refuse(target.Value.Mark(), at, "a probability above 1 (" + text + ")");
                // A target named twice has been refused by Entries, so each column is set at most
                // once and `sum` is the sum of the row.
                to[j] = *p;
                sum += *p;
            }
            // Routes of 0.7 and 0.4 pass one by one and are refused here as 1.1. A sum below 1 is
            // fine in an open network.
            if (sum > 1 + RoutingTolerance)
                Refuse(row.KeyNode.Mark(), field, "the probabilities sum to " + Shortest(sum) + ", above 1");
        }
    }

    // A closed network keeps its clients: each row sums to 1.
    void CheckClosedRows() const
    {
        // Tests the lower side alone, as ReadRouting has refused sums above 1. It goes by the
        // stations and not by the file's rows, so a station without a row is found too, with a sum
        // of 0.
        for (std::size_t i = 0; i < Model.Stations.size(); ++i) {
            const std::vector<double>& row = Model.Routing[i];
            double sum = 0;
            for (const double p : row)
                sum += p;
            // Ten routes of 0.1 add up to 0.9999999999999999 in doubles, so an exact comparison
            // with 1 would refuse a full row.
            if (sum < 1 - RoutingTolerance) {
                const std::string& name = Model.Stations[i].Name;
                const auto mark = RowMarks.find(name);
                // A station without a routing row is reported where it stands under stations.
                Refuse(mark == RowMarks.end() ? StationMarks[i] : mark->second, Field("routing", name),
                       "the probabilities sum to " + Shortest(sum) + ", not 1: a closed network's clients never "
                       "leave");
            }
        }
    }

    // Whether the clients of `of` (every class when unset) that follow
    // `matrix` can all leave.
    void CheckEveryClientLeaves(const TEntry* routing, const std::vector<std::vector<double>>& matrix,
                                const std::string& field, std::optional<std::size_t> of = std::nullopt) const
    {
        // A reduced network for StationsNeverLeft: the same stations in the same order, the matrix
        // to check and the sources that feed it. Its indices are therefore good for Model.Stations
        // below.
        TNetworkModel routed;
        routed.Stations = Model.Stations;
        routed.Routing = matrix;
        // Just the sources of the class in question count, so a station that its clients cannot
        // get stuck in is not held against it on account of another class.
        for (const TSource& source : Model.Sources)
            if (!of || source.Class == *of)
                routed.Sources.push_back(source);
        const std::vector<std::size_t> never = StationsNeverLeft(routed, RoutingTolerance);
        if (never.empty())
            return;
        std::string names;
        for (const std::size_t i : never)
            names += (names.empty() ? "" : ", ") + Model.Stations[i].Name;
        Refuse(routing ? routing->KeyNode.Mark() : YAML::Mark::null_mark(), field,
               "clients can never leave " + names + ": no route leads out of the network from there");
    }

    std::string Name;
    std::filesystem::path Folder;
    TNetworkModel Model;
    // Where each station is named under stations, and where its routing row
    // begins, for refusals that concern the whole row.
    std::vector<YAML::Mark> StationMarks;
    std::map<std::string, YAML::Mark, std::less<>> RowMarks;
    // Each class's own routing as the file gives it, if it gives one; a
    // deque keeps them where they are as it grows.
    std::deque<TEntry> ClassRoutingEntries;
    // Points into ClassRoutingEntries, or is null for a class that follows the network's routing.
    // Refusals take the spot of the key from it.
    std::vector<const TEntry*> ClassRoutingMarks;
};

// Closes the file it holds when it goes.
struct TFileDescriptor {
    // Owned by this struct: a copy would close the same descriptor twice, so FileText builds its
    // one in place and does not copy it.
    int Fd;
    ~TFileDescriptor() { ::close(Fd); }
};

// The whole text of the file at `path`, refused naming it when it cannot be
// read or is larger than MaxModelFileBytes.
std::string FileText(const std::string& path)
{
    // The two lambdas build the exception and leave the throw to the caller, so that the compiler
    // sees where the flow ends.
    const auto unreadable = [&path](int error) {
        return EModelFile(OneLine(path + ": needs a readable file: " + std::strerror(error)));
    };
    const auto tooLarge = [&path] {
        // Shifting by 20 divides by 1048576, which turns bytes into whole MiB.
        return EModelFile(OneLine(path + ": needs a model file of at most " +
                                  std::to_string(MaxModelFileBytes >> 20) + " MiB; this one is larger"));
    };
    // c_str() would end at the first zero byte and open a file by the shorter name, so such a path
    // is refused as one that does not exist.
    if (path.find('\0') != std::string::npos)
        throw unreadable(ENOENT);
    const TFileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    // errno is read while the exception is built, before the destructor's call of close can change
    // it.
    if (file.Fd < 0)
        throw unreadable(errno);
    struct stat status {};
    if (::fstat(file.Fd, &status) != 0)
        throw unreadable(errno);
    // Refuses a large file before reading it. Just regular files are judged here, since st_size
    // does not tell how much a pipe will deliver; the loop below limits those.
    if (S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_size) > MaxModelFileBytes)
        throw tooLarge();
    std::string text;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(file.Fd, buffer, sizeof buffer);
        // A signal interrupted the read before any data came, so it is tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw unreadable(errno);
        if (got == 0)
            return text;
        // Checked before the append, so the text does not grow past the limit even when the file
        // grows while it is read.
        if (text.size() + static_cast<std::size_t>(got) > MaxModelFileBytes)
            throw tooLarge();
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace

TNetworkModel ParseModel(std::string_view text, std::string name, std::filesystem::path folder)
{
    // Covers both the parsing and the reading, so that running out of memory in either reaches the
    // caller as EModelFile, like any other fault of the file.
    try {
        std::vector<YAML::Node> documents;
        try {
            // LoadAll rather than Load, which would take the first document and pass over the rest
            // without a word.
            documents = YAML::LoadAll(std::string(text));
        } catch (const YAML::Exception& e) {
            throw EModelFile(OneLine(Spot(name, e.mark) + ": does not parse as YAML: " + e.msg));
        }
        if (documents.size() > 1)
            throw EModelFile(OneLine(Spot(name, documents[1].Mark()) + ": holds " +
                                     std::to_string(documents.size()) + " YAML documents; a model is one"));
        // The name is copied and not moved, as the handler below still needs it for its message.
        TModelReader reader(name, std::move(folder));
        return reader.Read(documents.empty() ? YAML::Node() : documents.front());
    } catch (const std::bad_alloc&) {
        throw EModelFile(OneLine(name + ": needs more memory than is free"));
    }
}

TNetworkModel ReadModelFile(const std::string& path)
{
    // For "models/clinic.yaml" the folder is "models". For "clinic.yaml" it is empty, and InFolder
    // then leaves the paths of empirical files as they are.
    return ParseModel(FileText(path), path, std::filesystem::path(path).parent_path());
}

namespace {

std::vector<std::string> PathParts(std::string_view path)
{
    std::vector<std::string> parts;
    // Runs while `begin` is at most the size, so a dot at the end gives an empty last part: "a."
    // gives "a" and "". An empty path gives one empty part, and "routing.a.b" gives three.
    for (std::size_t begin = 0; begin <= path.size();) {
        // The last part has no dot after it; find then returns npos, which min cuts to the size,
        // and the next `begin` ends the loop.
        const std::size_t end = std::min(path.find('.', begin), path.size());
        parts.emplace_back(path.substr(begin, end - begin));
        begin = end + 1;
    }
    return parts;
}

constexpr std::string_view PathForms =
    "stations.STATION.KEY, arrivals.STATION.KEY, routing.FROM.TO, population, classes.CLASS.priority, "
    "classes.CLASS.arrivals.STATION.KEY or classes.CLASS.service.STATION.KEY";

// Put `setting` in place in the file's tree `root`, refusing a path that
// leads nowhere the file could hold a value.
void PutSetting(YAML::Node root, const std::string& name, const TModelSetting& setting)
{
    // `root` is passed by value but is a handle on the caller's tree, so what is assigned below
    // changes that tree.
    const std::vector<std::string> parts = PathParts(setting.Path);
    // Raises in every case, so the code after a call of it may take the condition it tested as
    // settled.
    const auto refuse = [&](const std::string& why) {
        throw EModelFile(OneLine(name + ": " + setting.Path + ": " + why));
    };
    const auto map = [](const YAML::Node& node) { return node.IsDefined() && node.IsMap(); };
    const auto station = [&](const std::string& s) {
        if (!map(root["stations"]) || !root["stations"][s].IsDefined())
            refuse("'" + s + "' is not one of the stations");
    };
    if (parts.size() == 1 && parts[0] == "population") {
        // A setting changes the population of a closed network and does not add one to an open
        // network, where it would clash with the arrivals.
        if (!root["population"].IsDefined())
            refuse("the model has no population to set: it is an open network");
        // Values go into the tree without being read here; the reader judges them afterwards as if
        // the file held them.
        root["population"] = setting.Value;
        return;
    }
    if (!parts.empty() && parts[0] == "classes") {
        if (parts.size() < 2 || !map(root["classes"]) || !root["classes"][parts[1]].IsDefined())
            refuse("'" + (parts.size() < 2 ? std::string() : parts[1]) + "' is not one of the classes");
        // Each level looked up from the root, as the file's own nodes are
        // set in place.
        const auto of = [&]() { return root["classes"][parts[1]]; };
        if (!map(of()))
            root["classes"][parts[1]] = YAML::Node(YAML::NodeType::Map);
        if (parts.size() == 3 && parts[2] == "priority") {
            root["classes"][parts[1]]["priority"] = setting.Value;
            return;
        }
        if (parts.size() != 5 || (parts[2] != "arrivals" && parts[2] != "service"))
            refuse("needs a path of the form " + std::string(PathForms));
        station(parts[3]);
        const bool arrivals = parts[2] == "arrivals";
        // Uses the tables that the reader itself goes by. Schedules and their periods are in none
        // of them, so a path cannot set these.
        const bool known = arrivals ? std::any_of(std::begin(SourceKeys), std::end(SourceKeys),
                                                  [&](const TKey<TSource>& k) { return k.Name == parts[4]; })
                                    : std::any_of(std::begin(ClassServiceKeys), std::end(ClassServiceKeys),
                                                  [&](const TKey<TClassService>& k) { return k.Name == parts[4]; });
        if (!known)
            refuse("is not a key of a class's " + parts[2] + ": " +
                   (arrivals ? OneOf(SourceKeys) : OneOf(ClassServiceKeys)));
        // Arrivals must already be there, as a setting does not create a source. A service may be
        // new: the class then gets its own at that station, and the maps on the way are made
        // below.
        if (arrivals && (!map(of()["arrivals"]) || !of()["arrivals"][parts[3]].IsDefined()))
            refuse("class '" + parts[1] + "' has no arrivals at '" + parts[3] + "' in the model");
        if (!map(of()[parts[2]]))
            root["classes"][parts[1]][parts[2]] = YAML::Node(YAML::NodeType::Map);
        // Also turns a station given as nothing into a map; without one there is nowhere to put
        // the key.
        if (!map(of()[parts[2]][parts[3]]))
            root["classes"][parts[1]][parts[2]][parts[3]] = YAML::Node(YAML::NodeType::Map);
        root["classes"][parts[1]][parts[2]][parts[3]][parts[4]] = setting.Value;
        return;
    }
    if (parts.size() != 3)
        refuse("needs a path of the form " + std::string(PathForms));
    const std::string& head = parts[0];
    if (head == "stations") {
        station(parts[1]);
        // An unknown key is refused before the tree is touched, with the list of keys that a path
        // can set.
        if (std::none_of(std::begin(StationKeys), std::end(StationKeys),
                         [&](const TKey<TStation>& k) { return k.Name == parts[2]; }))
            refuse("is not a key of a station: " + OneOf(StationKeys));
        // A station given as nothing ("a:") or {} takes its keys now.
        if (!map(root["stations"][parts[1]]))
            root["stations"][parts[1]] = YAML::Node(YAML::NodeType::Map);
        root["stations"][parts[1]][parts[2]] = setting.Value;
    } else if (head == "arrivals") {
        // As for a class, the source must exist in the file: a setting can change arrivals but not
        // open a new entrance.
        if (!map(root["arrivals"]) || !root["arrivals"][parts[1]].IsDefined())
            refuse("'" + parts[1] + "' has no arrivals in the model");
        if (std::none_of(std::begin(SourceKeys), std::end(SourceKeys),
                         [&](const TKey<TSource>& k) { return k.Name == parts[2]; }))
            refuse("is not a key of arrivals: " + OneOf(SourceKeys));
        if (!map(root["arrivals"][parts[1]]))
            root["arrivals"][parts[1]] = YAML::Node(YAML::NodeType::Map);
        root["arrivals"][parts[1]][parts[2]] = setting.Value;
    } else if (head == "routing") {
        // Both ends are checked here, since a new route may be added between any two stations,
        // even where the file has no routing at all.
        station(parts[1]);
        station(parts[2]);
        if (!map(root["routing"]))
            root["routing"] = YAML::Node(YAML::NodeType::Map);
        if (!map(root["routing"][parts[1]]))
            root["routing"][parts[1]] = YAML::Node(YAML::NodeType::Map);
        // Changes one route and leaves the rest of the row alone. In a row of b: 0.5 and c: 0.5,
        // setting b to 0.7 makes the sum 1.2, which the reader then refuses unless another setting
        // lowers c.
        root["routing"][parts[1]][parts[2]] = setting.Value;
    } else {
        refuse("needs a path of the form " + std::string(PathForms));
    }
}

} // namespace

// Tells a path into the model from a plain name by its form alone: "population" and
// "stations.desk.servers" are paths, "servers" is not. Whether a path leads anywhere is for
// PutSetting to find out.
bool IsModelPath(std::string_view path) { return path == "population" || path.find('.') != std::string_view::npos; }

TNetworkModel ReadModelFileWith(const std::string& path, const std::vector<TModelSetting>& settings)
{
    // Read once and parsed twice, so that the check of the file and the run with settings see the
    // same text even if the file changes meanwhile.
    const std::string text = FileText(path);
    // The file as it is read first, so that its own faults are named as such.
    ParseModel(text, path, std::filesystem::path(path).parent_path());
    // Load is enough here, as ParseModel has already refused a text with more than one document.
    YAML::Node root = YAML::Load(text);
    // Applied in the order given, so of two settings with the same path the later one holds.
    for (const TModelSetting& setting : settings)
        PutSetting(root, path, setting);
    // A new reader goes over the whole tree after all the settings are in. Rules that join several
    // keys, such as the sum of a routing row, are thus judged on the final values and not after
    // each setting.
    TModelReader reader(path, std::filesystem::path(path).parent_path());
    return reader.Read(root);
}

} // namespace mm1sim
