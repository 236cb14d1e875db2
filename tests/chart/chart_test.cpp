/*
 * Tests the mm1sim-chart program and the chart code behind it with Qt Test, by two routes. Some
 * tests start the built program in a temporary folder and judge its exit code, its standard error
 * and the picture it leaves there. Others call the option reader, the view makers and the graph
 * layout in this process, and compare the Qt chart series with a report, run rows or a client
 * trace computed from the same seed. Helpers in unnamed namespaces serve both routes and come
 * before the test slots that use them. A test that writes files makes its own folder, so it can
 * compare the folder's whole contents.
 */
#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/App.hpp>
#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChartView>
#include <QRegularExpression>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineSeries>
#include <QProcess>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QXYSeries>
#include <QXmlStreamReader>

#include "chart/chart_options.hpp"
#include "chart/chart_style.hpp"
#include "chart/graph_layout.hpp"
#include "chart/station_view.hpp"
#include "chart/sweep_view.hpp"
#include "cli/command_line.hpp"
#include "cli/report.hpp"
#include "experiment/client_trace.hpp"
#include "experiment/seeded_experiment.hpp"
#include "experiment/station_day.hpp"
#include "network/model_file.hpp"

using namespace mm1sim;

namespace {

// Generous: the sanitizer builds run the program many times slower.
constexpr int ProgramMilliseconds = 600'000;

struct TChartRun {
    // Stays -1 for a run that ended abnormally. No test expects -1, so a crash cannot pass for an
    // exit code the program chose itself.
    int Code = -1;
    QString Out;
    QString Err;
};

// Run mm1sim-chart in `folder` with `args` and the test's environment, or
// `environment` where given.
TChartRun RunChart(const QString& folder, const QStringList& args,
                   const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    // Relative names after -o resolve against this folder, so a test finds the picture there and
    // can list whatever else the program left.
    process.setWorkingDirectory(folder);
    process.setProcessEnvironment(environment);
    process.start(MM1SIM_CHART_PROGRAM, args);
    // The QVERIFY macros return from the enclosing function without a value, so they cannot stand
    // in one that returns a result. A run that hangs ends the whole test program instead of one
    // test.
    if (!process.waitForFinished(ProgramMilliseconds))
        qFatal("mm1sim-chart did not finish");
    // The exit code means something only after a normal exit, so the status is asked first.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// The text of every <text> element of the SVG file at `path`; fails the
// test if the file is not well-formed XML.
QStringList SvgTexts(const QString& path)
{
    QFile file(path);
    // A file that is missing or cannot be read gives an empty list, in which a caller looking for
    // a text finds none.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    QStringList texts;
    // Reading with child elements included joins the pieces of a text that is split into spans,
    // and moves the reader past the closing tag, so the pieces are not met again on their own.
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"text")
            texts << xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
    // The texts found before the error are dropped for the parser's message. A caller looking for
    // a label then fails, and the message it prints for the list it searched gives the parser's
    // reason.
    if (xml.hasError())
        return {QStringLiteral("XML error: ") + xml.errorString()};
    return texts;
}

// True when process `pid` has a file open in `folder`: the picture on its
// way, named or not (Linux gives the temporary file no name until it is
// complete).
bool WritesIn(qint64 pid, const QString& folder)
{
    // The links under /proc hold resolved paths, so the folder is resolved too. The closing slash
    // keeps a folder /tmp/a from matching a file in /tmp/ab.
    const std::string inside = QDir(folder).canonicalPath().toStdString() + "/";
    // The process may end or close a descriptor while it is being looked at. With an error code, a
    // folder that has gone gives an empty listing and a link that has gone is passed over, where
    // the plain overloads would throw.
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        // A prefix is enough: the link of a file without a name still reads as a path under the
        // folder the file was made in.
        if (!error && target.starts_with(inside))
            return true;
    }
    return false;
}

// Hidden entries count, so a temporary file left behind under a name with a leading dot shows up.
// QDir sorts by name unless told otherwise, so two listings of an unchanged folder compare equal.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// The environment without a display, and with the Qt platform `platform`
// if it is not empty.
QProcessEnvironment WithoutADisplay(const QString& display, const QString& platform)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Cleared first, so that the session the tests are started from does not decide the outcome.
    // What the caller asks for is put back below.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    // A row may want a display that is named but does not answer, such as ':4321'; that differs
    // from none being named at all.
    if (!display.isEmpty())
        environment.insert("DISPLAY", display);
    if (!platform.isEmpty())
        environment.insert("QT_QPA_PLATFORM", platform);
    return environment;
}

using TValueOf = std::optional<double> (*)(const TTheory&, TQuantity);

// The options mm1sim-chart reads from `args`, or why it refused them.
struct TReadOptions {
    // To be used only while Refusal is empty: after a refusal the options may be filled in part.
    TChartOptions Options;
    // Empty when the options were accepted, otherwise what the parser wrote to its error stream.
    QString Refusal;
};

// Parses in this process with the option table the chart code provides, so a test can look at
// options as values and hand them to the view makers. No program is started and nothing is drawn.
TReadOptions ReadOptions(const QStringList& args)
{
    CLI::App app;
    TReadOptions read;
    TChartOptionTable table(app, read.Options);
    // Owns the characters that the views passed to the parser point into. The views are made only
    // once this vector is complete: made while it grew, they could be left pointing at strings
    // that had since moved.
    std::vector<std::string> texts;
    for (const QString& arg : args)
        texts.push_back(arg.toStdString());
    std::ostringstream out, err;
    // A result that tests true counts as a refusal, with the reason in err. What goes to out is
    // dropped.
    if (ParseCommandLine(app, std::vector<std::string_view>(texts.begin(), texts.end()), [&table] { table.Read(); },
                         out, err))
        read.Refusal = QString::fromStdString(err.str());
    return read;
}

// A sweep's picture as mm1sim-chart builds it from `args`, with the report
// it is drawn from (a network's at the station drawn); or why the options
// were refused.
struct TSweepPicture {
    TReport Report;
    // Null when the options were refused. It owns the charts, so a pointer from Panel or
    // SeriesNamed is good only as long as this picture lives.
    std::unique_ptr<QWidget> View;
    QString Refusal;
    // A network's station drawn.
    std::optional<std::size_t> Station;
};

TSweepPicture SweepPicture(const QStringList& args)
{
    // Refused options come back as a picture without a view, which the callers check first and
    // report with the reason.
    const TReadOptions read = ReadOptions(args);
    TSweepPicture picture;
    if (!read.Refusal.isEmpty()) {
        picture.Refusal = read.Refusal;
        return picture;
    }
    const TChartOptions& options = read.Options;
    // The seed is an optional read without a check, so the arguments must settle one; the callers
    // here pass --seed.
    TExperimentPlan plan = PlanOf(options.Experiment, *options.Experiment.Seed);
    // Set the same way where a test runs the experiment again for its rows, so that both plans are
    // made alike.
    plan.Grid = false;
    // The experiment runs once, and both the figures handed back and the view come from this one
    // report. A test can therefore ask for equal numbers, not merely close ones.
    const TReport report = MakeReport(RunSeededExperiment(plan), 0.95, 0);
    // For a network the view gets the report of the whole network and picks out the station
    // itself, while the test gets the report already cut down to it. A view that picked another
    // station would then disagree with Report.
    if (plan.Network) {
        // Read even when the arguments have no --station, as in a sweep of
        // stations.doctor.servers. Reading the options has to have settled the station from the
        // swept path by then.
        picture.Station = options.Station;
        picture.Report = StationReport(report, *options.Station);
        picture.View = MakeStationSweepView(report, *options.Station, options.ModelFile);
    } else {
        picture.Report = report;
        picture.View = MakeSweepView(picture.Report, options.Curve);
    }
    return picture;
}

// The panel of quantity `q` in a sweep's picture.
QChart* Panel(QWidget& view, TQuantity q)
{
    // A panel is known only by its title, so a changed title in the view must stay the ChartTitle
    // of its quantity.
    for (QChartView* chartView : view.findChildren<QChartView*>())
        if (chartView->chart()->title() == QString::fromUtf8(Info(q).ChartTitle))
            return chartView->chart();
    // Not an error in itself: a sweep of M/M/1 throughout has no panel for utilisation. Loops over
    // the quantities pass over a null, and a test that needs one panel checks for it.
    return nullptr;
}

// Where the panel places the sweep's point `i`: at its value, or at its
// index where the points stand side by side.
double Position(QChart& panel, const TReport& report, std::size_t i)
{
    // The kind of horizontal axis tells how the view placed its points. On a category axis the
    // second point of 'service=exponential,erlang:4' stands at 1; on a plain value axis a point of
    // value '50' stands at 50.
    const bool sideBySide = qobject_cast<QCategoryAxis*>(panel.axes(Qt::Horizontal).front()) != nullptr;
    // Only the chosen branch is evaluated. That matters because std::stod throws on a value such
    // as 'exponential', which can stand only on a category axis.
    return sideBySide ? static_cast<double>(i) : std::stod(report.Points[i].Value);
}

// Whether `series` draws something at height `y` within `reach` of `x`: it
// holds such a point and is a line of two points or more, or shows its
// points.
bool Marks(const QXYSeries& series, double x, double y, double reach)
{
    // Holding the right coordinates is not enough, since a line series of a single point paints
    // nothing unless its points are shown. The height must be the very double of the report, while
    // `reach` loosens only the place: with 0.5, a level drawn from 0.5 to 1.5 still marks the
    // point at 1.
    const QList<QPointF> points = series.points();
    return (points.size() >= 2 || series.pointsVisible()) &&
           std::any_of(points.begin(), points.end(),
                       [&](const QPointF& p) { return p.y() == y && std::abs(p.x() - x) <= reach; });
}

// There may be several of one name, since a curve with a gap is drawn as separate series; callers
// count them to tell whether it is unbroken. Area series are not QXYSeries and are left out even
// where the name matches.
std::vector<QXYSeries*> SeriesNamed(QChart& panel, const QString& name)
{
    std::vector<QXYSeries*> found;
    for (QAbstractSeries* series : panel.series())
        if (auto* xy = qobject_cast<QXYSeries*>(series); xy != nullptr && series->name() == name)
            found.push_back(xy);
    return found;
}

// Whether the panel draws the interval `i` at `x`: a band through its ends,
// or a bar from one to the other.
bool DrawsInterval(QChart& panel, double x, const TInterval& i)
{
    for (QAbstractSeries* series : panel.series()) {
        if (series->name() != "interval")
            continue;
        // A band keeps its two edges as separate series, and both must have a point exactly at
        // `x`. A band that only passes over `x` between two other points does not count.
        if (auto* band = qobject_cast<QAreaSeries*>(series))
            if (Marks(*band->upperSeries(), x, i.Upper, 0) && Marks(*band->lowerSeries(), x, i.Lower, 0))
                return true;
        // A bar is one line that holds both ends of the interval at the same `x`.
        if (auto* bar = qobject_cast<QLineSeries*>(series))
            if (Marks(*bar, x, i.Upper, 0) && Marks(*bar, x, i.Lower, 0))
                return true;
    }
    return false;
}

} // namespace

// Qt Test finds these slots by name: before X it calls X_data, where there is one, and then runs X
// once for each row. A renamed slot therefore needs its table renamed with it. Since the class
// with Q_OBJECT lives in a source file, its generated code has to be included at the end of the
// same file.
class TChartTest : public QObject {
    Q_OBJECT

private slots:
    void WritesAPngOfTheAskedSizeThatIsNotBlank_data();
    void WritesAPngOfTheAskedSizeThatIsNotBlank();
    void WritesAnSvgWithItsAxisTitles_data();
    void WritesAnSvgWithItsAxisTitles();
    // The one test without a table: it compares one drawn run with the runs before and after it.
    void DrawsTheRunOfTheIndexGiven();
    void SweepShowsTheAddedQuantitiesWhereAPointHasThem_data();
    void SweepShowsTheAddedQuantitiesWhereAPointHasThem();
    void SweepDrawsEveryIntervalAndFigureOfItsReport_data();
    void SweepDrawsEveryIntervalAndFigureOfItsReport();
    void SweepTheoryStaysWithinTheSweptValues_data();
    void SweepTheoryStaysWithinTheSweptValues();
    void NetworkSweepDrawsItsStationAtEveryValue_data();
    void NetworkSweepDrawsItsStationAtEveryValue();
    void SweptPathNamesTheStationDrawn_data();
    void SweptPathNamesTheStationDrawn();
    void NetworkDayFollowsTheClientTrace_data();
    void NetworkDayFollowsTheClientTrace();
    void TransientDrawsTheTheoryThatExists_data();
    void TransientDrawsTheTheoryThatExists();
    void RefusesBadInputAndWritesNothing_data();
    void RefusesBadInputAndWritesNothing();
    void InterruptedLeavesTheFolderAsItWas_data();
    void InterruptedLeavesTheFolderAsItWas();
    void RefusesTheWindowWithoutADisplay_data();
    void RefusesTheWindowWithoutADisplay();
    void WritesAFileWithoutADisplayWhateverThePlatform_data();
    void WritesAFileWithoutADisplayWhateverThePlatform();
    void LaysOutEveryNodeAndEdge_data();
    void LaysOutEveryNodeAndEdge();
    void RefusesABadGraph_data();
    void RefusesABadGraph();
    void NetworkPictureNamesEveryStationAndRoute_data();
    void NetworkPictureNamesEveryStationAndRoute();
};


namespace {

// Standard error less the one line that names a seed taken from the clock,
// which must be whole where it is there.
QString WithoutClockSeed(const QString& err)
{
    // The back-reference makes the number offered for --seed equal the number named. 'seed 12
    // (from the clock; --seed 12 repeats it)' is removed, while 'seed 12' with '--seed 13' stays
    // and fails the caller. The pattern is tied to the start of the text and includes the line's
    // end, so a message before the note, or a note cut short, stays as well.
    static const QRegularExpression note(
        QStringLiteral("^mm1sim-chart: seed (\\d+) \\(from the clock; --seed \\1 repeats it\\)\n"));
    return QString(err).remove(note);
}

} // namespace

void TChartTest::WritesAPngOfTheAskedSizeThatIsNotBlank_data()
{
    // QFETCH finds a column by this name and checks its type, so both must agree with the test
    // that reads it.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QSize>("size");
    // Giving neither --width nor --height pins the default of 900 by 600. Rows that give one of
    // them show that the other keeps its default: 'transient' asks for a height of 700 and gets
    // 900 by 700.
    QTest::newRow("spread at the default size") << QStringList{"--runs", "300", "--seed", "7"} << QSize(900, 600);
    // Without --seed the program takes one from the clock and says so on standard error, which is
    // why the test strips that note. What the picture shows changes from one test run to the next,
    // so the checks on it must hold for whatever seed comes up.
    QTest::newRow("spread, small") << QStringList{"--runs", "40", "--width", "400", "--height", "300"}
                                   << QSize(400, 300);
    QTest::newRow("day, wide") << QStringList{"--day", "3", "--seed", "7", "--width", "1200", "--height", "500"}
                               << QSize(1200, 500);
    QTest::newRow("sweep of servers")
        << QStringList{"--sweep", "servers=1,2,3", "--runs", "200", "--seed", "7", "--mean-service", "54"}
        << QSize(900, 600);
    QTest::newRow("sweep of a law, small")
        << QStringList{"--sweep", "service=exponential,deterministic,gamma:2", "--runs", "50", "--width", "500",
                       "--height", "400"}
        << QSize(500, 400);
    QTest::newRow("transient") << QStringList{"--transient", "--runs", "300", "--seed", "7", "--height", "700"}
                               << QSize(900, 700);
    // The program runs in a temporary folder, so the model has to be named by a path that does not
    // depend on the working directory.
    const QString clinic = QStringLiteral(MM1SIM_EXAMPLES_DIR) + "/clinic.yaml";
    QTest::newRow("day of a network's station")
        << QStringList{"--model", clinic, "--station", "lab", "--day", "2", "--seed", "7", "--horizon", "2000"}
        << QSize(900, 600);
    // No station is named here: the swept route from doctor to lab settles which one is drawn.
    QTest::newRow("sweep of a network's routing")
        << QStringList{"--model", clinic, "--sweep", "routing.doctor.lab=0.1,0.2,0.3", "--runs", "50", "--seed", "7",
                       "--horizon", "2000", "--width", "700"}
        << QSize(700, 600);
}

void TChartTest::WritesAPngOfTheAskedSizeThatIsNotBlank()
{
    QFETCH(QStringList, args);
    QFETCH(QSize, size);
    const QTemporaryDir folder;
    // The extension names the format in capitals too.
    const TChartRun run = RunChart(folder.path(), args << "-o" << "picture.PNG");
    QCOMPARE(run.Code, 0);
    QCOMPARE(WithoutClockSeed(run.Err), QString());
    // The picture must be the only entry, hidden ones counted: a temporary file left beside it
    // fails the test.
    QCOMPARE(Entries(folder.path()), QStringList{"picture.PNG"});

    QImage image;
    // Naming the format makes the check one of the contents: the file has to decode as PNG,
    // whatever its extension says.
    QVERIFY(image.load(folder.filePath("picture.PNG"), "PNG"));
    QCOMPARE(image.size(), size);
    // Bars, lines and text: far more than a background and a frame.
    std::set<QRgb> colours;
    qsizetype inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            colours.insert(pixel);
            // Counts the pixels darker than a light grey, so a white or pale background adds
            // nothing.
            inked += qGray(pixel) < 200 ? 1 : 0;
        }
    QVERIFY2(colours.size() > 50, qPrintable(QString::number(colours.size())));
    // A fiftieth of the area must be inked: 10800 pixels of a 900 by 600 picture, 2400 of one of
    // 400 by 300.
    QVERIFY2(inked > image.width() * image.height() / 50, qPrintable(QString::number(inked)));
}

void TChartTest::WritesAnSvgWithItsAxisTitles_data()
{
    QTest::addColumn<QStringList>("args");
    // Each entry must equal a whole text element of the SVG, not a part of one, so a label the
    // view breaks over two lines cannot be listed here as one text.
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("spread") << QStringList{"--runs", "200", "--seed", "11"}
                            << QStringList{"clients served (clients)", "average wait (time units)",
                                           "longest wait (time units)", "average queue length (clients)",
                                           "longest queue (clients)", "runs"};
    QTest::newRow("day") << QStringList{"--day", "0", "--seed", "11", "--horizon", "5000"}
                         << QStringList{"model time (time units)", "clients waiting", "horizon 5000"};
    // Last come, first served changes who is served next but still leaves a line of waiting
    // clients, so its day is drawn under the same titles.
    QTest::newRow("day of a last-come-first-served station")
        << QStringList{"--day", "0", "--seed", "11", "--horizon", "5000", "--discipline", "lcfs"}
        << QStringList{"model time (time units)", "clients waiting", "horizon 5000"};
    // M/M/1 with an unlimited line throughout: the designed five quantities.
    QTest::newRow("sweep of the mean service")
        << QStringList{"--sweep", "mean-service=30:50:10", "--runs", "100", "--seed", "11"}
        << QStringList{"mean-service", "Clients served", "Average wait", "Longest wait", "Average queue length",
                       "Longest queue", "clients", "time units"};
    // The values of this sweep are names of laws, so they appear in the picture as they were
    // typed, as the labels of the points.
    QTest::newRow("sweep of a law") << QStringList{"--sweep", "service=exponential,erlang:4", "--runs", "50",
                                                   "--seed", "11"}
                                    << QStringList{"service", "exponential", "erlang:4"};
    // A station of a network with a limited line: every quantity, turned
    // away clients among them.
    QTest::newRow("station of a network")
        << QStringList{"--model", QStringLiteral(MM1SIM_EXAMPLES_DIR) + "/clinic.yaml", "--station", "doctor",
                       "--runs", "50", "--seed", "11", "--horizon", "5000"}
        << QStringList{"clients served (clients)", "average wait (time units)", "busy share of server time",
                       "clients turned away (clients)", "peak queue (clients)", "runs"};
    QTest::newRow("day of a station of a network")
        << QStringList{"--model", QStringLiteral(MM1SIM_EXAMPLES_DIR) + "/clinic.yaml", "--station", "doctor",
                       "--day", "0", "--seed", "11", "--horizon", "5000"}
        << QStringList{"model time (time units)", "clients waiting", "horizon 5000"};
    // The title's second line gives the station's figures, a lone server
    // as one.
    QTest::newRow("day of a station of one server")
        << QStringList{"--model", QStringLiteral(MM1SIM_EXAMPLES_DIR) + "/clinic.yaml", "--station", "lab", "--day",
                       "1", "--seed", "11", "--horizon", "5000"}
        << QStringList{"1 server, deterministic service of mean 8, horizon 5000", "clients waiting", "horizon 5000"};
    // The window starts after the warm-up and lasts the whole horizon: 500 + 5000 gives the end at
    // 5500.
    QTest::newRow("day of a station of a network after a warm-up")
        << QStringList{"--model", QStringLiteral(MM1SIM_EXAMPLES_DIR) + "/clinic.yaml", "--station", "doctor",
                       "--day", "0", "--seed", "11", "--horizon", "5000", "--warm-up", "500"}
        << QStringList{"model time (time units)", "clients waiting", "warm-up 500", "end of the window 5500"};
    QTest::newRow("sweep at a station of a network")
        << QStringList{"--model", QStringLiteral(MM1SIM_EXAMPLES_DIR) + "/clinic.yaml", "--station", "doctor",
                       "--sweep", "stations.doctor.servers=3,4", "--runs", "50", "--seed", "11", "--horizon", "5000"}
        << QStringList{"stations.doctor.servers", "Clients served", "Average wait", "Clients lost", "Peak queue"};
    // The two levels belong together. At a utilisation of 0.75, the mean number waiting in M/M/1
    // is 0.75 squared over 1 - 0.75, that is 0.5625 / 0.25 = 2.25.
    QTest::newRow("transient")
        << QStringList{"--transient", "--runs", "100", "--seed", "11"}
        << QStringList{"model time (time units)", "clients waiting", "busy share", "mean of 100 runs", "exact E[clients waiting at t]", "steady state L_q 2.25",
                       "steady state 0.75"};
    // A row of charts per station, each named by its station; the closed
    // network's theory is exact (mean value analysis).
    QTest::newRow("transient of a network")
        << QStringList{"--model", QStringLiteral(MM1SIM_EXAMPLES_DIR) + "/machine-repair.yaml", "--transient",
                       "--runs", "50", "--seed", "11", "--horizon", "3000"}
        << QStringList{"working: clients waiting", "working: busy servers", "repair: clients waiting",
                       "repair: utilisation", "mean of 50 runs", "model time (time units)", "busy servers",
                       "busy share"};
}

void TChartTest::WritesAnSvgWithItsAxisTitles()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, texts);
    const QTemporaryDir folder;
    // The operator appends to `args` itself, so the list searched for --station further down holds
    // these options too. That does no harm, as none of them is a station.
    const TChartRun run = RunChart(folder.path(), args << "-o" << "picture.svg" << "--width" << "1000");
    QCOMPARE(run.Code, 0);
    QCOMPARE(WithoutClockSeed(run.Err), QString());

    const QString path = folder.filePath("picture.svg");
    // Qt's own SVG reader has to accept the file; that the XML is well formed is checked
    // separately when the texts are read.
    const QSvgRenderer renderer(path);
    QVERIFY(renderer.isValid());
    // The width of 1000 is the one asked for above, and the height of 600 is the default, as no
    // row sets one.
    QCOMPARE(renderer.viewBox(), QRect(0, 0, 1000, 600));
    const QStringList found = SvgTexts(path);
    for (const QString& text : texts)
        QVERIFY2(found.contains(text), qPrintable(text + " not among: " + found.join(" | ")));
    // The seed is in the picture, so the picture can be made again.
    QVERIFY2(found.filter("seed 11").size() > 0, qPrintable(found.join(" | ")));
    // A station's picture names the station, over lines that may break
    // anywhere.
    if (args.contains("--station")) {
        // The station's name is the argument right after the option.
        const QString name = args[args.indexOf("--station") + 1];
        // The figures are written out for the two stations that the rows name, doctor and lab. A
        // row with another station needs its own figures here.
        const QString figures = name == "doctor" ? ": 3 servers, capacity 20" : ": 1 server,";
        QVERIFY2(found.join(' ').contains("station " + name + figures), qPrintable(found.join(" | ")));
    }
}

// The run drawn is run K as the experiment numbers them from 0, not its
// neighbour: its results are in the title.
void TChartTest::DrawsTheRunOfTheIndexGiven()
{
    // RunSeeded takes a flag that can stop a run early. This one stays false, so the three runs go
    // to their end.
    const std::atomic<bool> never{false};
    std::array<TRunRecord, 3> runs;
    // Runs 2, 3 and 4 land in places 0, 1 and 2, so runs[1] is the run asked for and the other two
    // are its neighbours. The empty braces ask for the default model, which has to match what the
    // program simulates when given no model options.
    for (std::uint64_t k = 2; k <= 4; ++k)
        QVERIFY(RunSeeded({}, 7, k, never, runs[k - 2]));
    // Gives the two pieces of the title that tell runs apart, divided by a bar, because they are
    // looked for one at a time. The comma after the number served keeps 'served 14,' from being
    // found in 'served 140,'.
    const auto mark = [](const TRunRecord& r) {
        return QStringLiteral("served %1,").arg(r.Result.Served) + "|" +
               QStringLiteral("longest queue at a service start %1, peak queue %2")
                   .arg(r.Result.MaxQueue)
                   .arg(r.Result.PeakQueue);
    };
    // Otherwise the title could not tell the neighbours apart.
    QVERIFY(mark(runs[0]) != mark(runs[1]) && mark(runs[2]) != mark(runs[1]));

    const QTemporaryDir folder;
    // Only the day and the seed are given, so that everything else stays at the defaults the runs
    // above used.
    const TChartRun run = RunChart(folder.path(), {"--day", "3", "--seed", "7", "-o", "day.svg"});
    QCOMPARE(run.Code, 0);
    const QString titles = SvgTexts(folder.filePath("day.svg")).join('\n');
    // Each piece must lie within one line of the title: the texts are joined by line breaks, which
    // no piece contains.
    for (const QString& result : mark(runs[1]).split('|'))
        QVERIFY2(titles.contains(result), qPrintable(result + " not in " + titles));
    QVERIFY(titles.contains("Run 3 of the experiment with seed 7"));
}

void TChartTest::SweepShowsTheAddedQuantitiesWhereAPointHasThem_data()
{
    QTest::addColumn<QStringList>("args");
    // Whether the panels beyond the basic five are expected; the test looks for two of them,
    // utilisation and clients lost.
    QTest::addColumn<bool>("added");
    QTest::newRow("M/M/1 throughout") << QStringList{"--sweep", "mean-interarrival=50,70"} << false;
    // The first point is still M/M/1 and only the second has two servers: one such point is enough
    // to bring in the added panels.
    QTest::newRow("a second server") << QStringList{"--sweep", "servers=1,2"} << true;
    QTest::newRow("a limited line") << QStringList{"--capacity", "8", "--sweep", "mean-service=40,50"} << true;
}

void TChartTest::SweepShowsTheAddedQuantitiesWhereAPointHasThem()
{
    QFETCH(QStringList, args);
    QFETCH(bool, added);
    const QTemporaryDir folder;
    const TChartRun run = RunChart(folder.path(), args << "--runs" << "30" << "--seed" << "3" << "-o" << "s.svg");
    QCOMPARE(run.Code, 0);
    QCOMPARE(WithoutClockSeed(run.Err), QString());
    const QStringList found = SvgTexts(folder.filePath("s.svg"));
    // Asked of every row. Without it, a picture with no readable text would pass the row that
    // expects the added titles to be absent.
    QVERIFY2(found.contains("Average queue length"), qPrintable(found.join(" | ")));
    // The filter looks for the title inside each text, so a longer heading that contains it counts
    // too. The rows that expect absence are the stricter for it.
    for (const char* title : {"Utilisation", "Clients lost"})
        QCOMPARE(found.filter(title).size() > 0, added);
}

void TChartTest::SweepDrawsEveryIntervalAndFigureOfItsReport_data()
{
    QTest::addColumn<QStringList>("args");
    // Whether each kind of theory is one curve, unbroken from the first point
    // to the last.
    QTest::addColumn<bool>("unbroken");
    // False makes no claim about the number of pieces. With a single point there is nothing to
    // draw a curve between, and the figure must still be marked.
    QTest::newRow("one point") << QStringList{"--sweep", "servers=2"} << false;
    // Equal values leave no distance between the first point and the last, yet each point keeps
    // its own interval and theory to be drawn.
    QTest::newRow("two points of one value") << QStringList{"--sweep", "servers=1,1"} << false;
    // The values between need more finite-horizon work the longer the
    // warm-up; those that need little leave their share to the rest.
    QTest::newRow("a warm-up of a million") << QStringList{"--sweep", "warm-up=0,1000000"} << true;
    // Too much work for the curve to reach the last point, whose figure the
    // report has: it stands alone.
    QTest::newRow("a warm-up past the curve's work")
        << QStringList{"--sweep", "warm-up=0,30000000", "--horizon", "1000"} << false;
}

void TChartTest::SweepDrawsEveryIntervalAndFigureOfItsReport()
{
    QFETCH(QStringList, args);
    QFETCH(bool, unbroken);
    const TSweepPicture picture = SweepPicture(args << "--runs" << "20" << "--seed" << "3");
    QVERIFY2(picture.View, qPrintable(picture.Refusal));
    const TReport& report = picture.Report;
    const TPointReport& last = report.Points.back();
    // Guards against an empty pass: the loop below passes over figures the report does not have.
    // The last point is the one a curve may fail to reach, so it must have a figure for the check
    // to mean anything.
    QVERIFY2(FiniteHorizonValue(last.Theory, TQuantity::Served).has_value(), "the report has no figure to draw");
    // Pairs the function that reads a kind of theory from the report with the name its series
    // bears in the chart. A renamed series would be reported as missing.
    const std::pair<TValueOf, QString> kinds[] = {{&SteadyStateValue, "steady state"},
                                                  {&FiniteHorizonValue, "finite horizon"},
                                                  {&ApproximationValue, "approximation"}};
    for (const TQuantityInfo& q : Quantities()) {
        QChart* panel = Panel(*picture.View, q.Id);
        if (panel == nullptr)
            continue;
        for (std::size_t i = 0; i < report.Points.size(); ++i) {
            const double x = Position(*panel, report, i);
            const TPointReport& point = report.Points[i];
            const QString where = QString::fromUtf8(q.Key) + " at point " + QString::number(i);
            // The summaries are indexed by the quantity's enumerator, so their order has to follow
            // that of TQuantity. A point without an interval asks nothing of the chart.
            if (const auto& interval = point.Summaries[static_cast<std::size_t>(q.Id)].MeanInterval)
                QVERIFY2(DrawsInterval(*panel, x, *interval), qPrintable("no interval: " + where));
            for (const auto& [value, name] : kinds) {
                // Theory need not have every figure at every point. What the report lacks is
                // passed over, and what it has must be drawn.
                const std::optional<double> figure = value(point.Theory, q.Id);
                if (!figure)
                    continue;
                // Any piece may hold the figure: the curve itself, a part of it, or a mark
                // standing alone where the curve does not reach.
                const std::vector<QXYSeries*> series = SeriesNamed(*panel, name);
                QVERIFY2(std::any_of(series.begin(), series.end(),
                                     [&](QXYSeries* s) { return Marks(*s, x, *figure, 0.5); }),
                         qPrintable("no " + name + ": " + where));
                if (unbroken)
                    QVERIFY2(series.size() == 1, qPrintable(name + " broken: " + where));
            }
        }
    }
}

void TChartTest::SweepTheoryStaysWithinTheSweptValues_data()
{
    QTest::addColumn<QStringList>("args");
    // Whether the swept option takes whole numbers only, as a count of servers does.
    QTest::addColumn<bool>("whole");
    // The ends lie 490000 apart. Points put in between to draw the curve must still fall on whole
    // numbers of servers.
    QTest::newRow("servers by the hundred thousand") << QStringList{"--sweep", "servers=100000,590000"} << true;
    QTest::newRow("a gamma law's CV up to its largest")
        << QStringList{"--service", "gamma:1", "--sweep", "service-parameter=0.12,1000"} << false;
}

// Theory is drawn between the first point and the last, never past them,
// and at whole values only for an option that takes whole numbers.
void TChartTest::SweepTheoryStaysWithinTheSweptValues()
{
    QFETCH(QStringList, args);
    QFETCH(bool, whole);
    const TSweepPicture picture = SweepPicture(args << "--runs" << "20" << "--seed" << "1");
    QVERIFY2(picture.View, qPrintable(picture.Refusal));
    // Taken as the bounds of the sweep, so the values of a row must be numbers in rising order.
    const double first = std::stod(picture.Report.Points.front().Value);
    const double last = std::stod(picture.Report.Points.back().Value);
    // Counts the points looked at, so that a picture without a series cannot pass.
    std::size_t drawn = 0;
    // Every line or point series of a panel is held to the bounds, the simulated mean as well as
    // the theory. Area series fail the cast and are not looked at.
    for (const TQuantityInfo& q : Quantities())
        if (QChart* panel = Panel(*picture.View, q.Id))
            for (QAbstractSeries* series : panel->series())
                if (auto* xy = qobject_cast<QXYSeries*>(series))
                    for (const QPointF& p : xy->points()) {
                        // There is no tolerance: a point even one rounding error past the last
                        // value fails. The message prints 17 digits because fewer could show two
                        // different doubles as the same number.
                        QVERIFY2(p.x() >= first && p.x() <= last, qPrintable(QString::number(p.x(), 'g', 17)));
                        QVERIFY2(!whole || p.x() == std::round(p.x()), qPrintable(QString::number(p.x(), 'g', 17)));
                        ++drawn;
                    }
    QVERIFY(drawn > 0);
}

void TChartTest::NetworkSweepDrawsItsStationAtEveryValue_data()
{
    QTest::addColumn<QStringList>("args");
    // The station the view has to draw, whether --station names it or the swept path implies it.
    QTest::addColumn<QString>("station");
    // Whether theory has a figure at some point: a limited line has none.
    QTest::addColumn<bool>("theory");
    const QString examples = MM1SIM_EXAMPLES_DIR;
    QTest::newRow("doctors, the station the path names")
        << QStringList{"--model", examples + "/clinic.yaml", "--sweep", "stations.doctor.servers=3,4,5"} << "doctor"
        << false;
    // The swept path is about cutting, but --station asks for painting, and what is asked for
    // outright wins.
    QTest::newRow("arrivals, at a station named apart")
        << QStringList{"--model", examples + "/tandem.yaml", "--sweep", "arrivals.cutting.mean-interarrival=12,16,20",
                       "--station", "painting"}
        << "painting" << true;
    QTest::newRow("population of a closed network")
        << QStringList{"--model", examples + "/machine-repair.yaml", "--sweep", "population=3:7:2", "--station",
                       "repair"}
        << "repair" << true;
    // Laws have no place on a number line, so this row checks the points that stand by index, 0
    // and 1.
    QTest::newRow("laws side by side")
        << QStringList{"--model", examples + "/clinic.yaml", "--sweep", "stations.lab.service=deterministic,exponential"}
        << "lab" << false;
}

// Each panel draws the station's mean at every point of the sweep, where
// the runs' rows put it, with its interval and every figure of the
// network's theory there, under a heading that names the station.
void TChartTest::NetworkSweepDrawsItsStationAtEveryValue()
{
    QFETCH(QStringList, args);
    QFETCH(QString, station);
    QFETCH(bool, theory);
    // Added to `args` for good, because the list is read twice: once for the picture and once for
    // the options the rows are computed from.
    args << "--runs" << "20" << "--seed" << "5" << "--horizon" << "2000";
    const TSweepPicture picture = SweepPicture(args);
    QVERIFY2(picture.View, qPrintable(picture.Refusal));
    // The refusal is not looked at again, since the same arguments were accepted just above.
    const TReadOptions read = ReadOptions(args);
    const TNetworkModel& network = *read.Options.Experiment.Network;
    QCOMPARE(picture.Station, network.StationIndex(station.toStdString()));
    const std::size_t at = *picture.Station;
    QVERIFY2(picture.View->windowTitle().contains(", station " + station + ": "),
             qPrintable(picture.View->windowTitle()));

    // The station's clients served at each point, from the runs' rows.
    TExperimentPlan plan = PlanOf(read.Options.Experiment, 5);
    // The plan has to repeat the one behind the picture, with the same options, seed 5 and the
    // same Grid setting. Otherwise the rows would come from other runs and their means would not
    // match the report.
    plan.Grid = false;
    const std::size_t points = plan.SweepValues.size();
    std::vector<double> served(points, 0.0);
    TRunOptions run;
    // Called with the row of each run. The row gives the first point of the sweep directly and the
    // later ones in Others, so point p stands at p - 1: the third value of a sweep is Others[1].
    // The sums are plain doubles without a lock, so the calls must not overlap.
    run.PerRun = [&](const TRunRow& row) {
        served[0] += static_cast<double>(ResultAtStation(row, at).Served);
        for (std::size_t p = 1; p < points; ++p) {
            const TPointRun& other = row.Others[p - 1];
            // Stations are stored in the same shifted way. Station 0 has its figures in Result,
            // and station k in Stations[k - 1], so the one of index 2 is Stations[1].
            served[p] += static_cast<double>((at == 0 ? other.Result : other.Stations[at - 1]).Served);
        }
    };
    RunSeededExperiment(plan, run);

    const TReport& report = picture.Report;
    QCOMPARE(report.Points.size(), points);
    QChart* panel = Panel(*picture.View, TQuantity::Served);
    QVERIFY(panel != nullptr);
    const std::vector<QXYSeries*> mean = SeriesNamed(*panel, MeanStyle.Name);
    // One series must hold the mean of all the points. A mean split into pieces would fail here,
    // though each point were drawn.
    QCOMPARE(mean.size(), std::size_t{1});
    QCOMPARE(mean.front()->count(), static_cast<qsizetype>(points));
    for (std::size_t p = 0; p < points; ++p) {
        const double expected = served[p] / static_cast<double>(plan.Runs);
        // The first of two links: the chart must show exactly the double the report holds, at
        // exactly the point's place.
        QVERIFY2(Marks(*mean.front(), Position(*panel, report, p), report.Points[p].Summaries[0].Mean, 0),
                 qPrintable(QString("point %1").arg(p)));
        // The second link: the report must agree with the sums made from the rows. Summaries[0] is
        // that of clients served, the quantity summed above. The tolerance is relative, as a mean
        // may be added up in another order and differ in its last digits.
        QVERIFY2(std::abs(report.Points[p].Summaries[0].Mean - expected) <= 1e-9 * expected,
                 qPrintable(QString("point %1: %2, the rows give %3").arg(p).arg(report.Points[p].Summaries[0].Mean).arg(expected)));
    }

    // Finite horizon is missing from these kinds on purpose; the loop checks instead that no point
    // has such a figure.
    const std::pair<TValueOf, QString> kinds[] = {{&SteadyStateValue, "steady state"},
                                                  {&ApproximationValue, "approximation"}};
    // Records whether a figure of theory was met at all, since the loop says nothing when there is
    // none.
    bool figures = false;
    for (const TQuantityInfo& q : Quantities()) {
        QChart* chart = Panel(*picture.View, q.Id);
        if (chart == nullptr)
            continue;
        for (std::size_t i = 0; i < report.Points.size(); ++i) {
            const double x = Position(*chart, report, i);
            const TPointReport& point = report.Points[i];
            const QString where = QString::fromUtf8(q.Key) + " at point " + QString::number(i);
            if (const auto& interval = point.Summaries[static_cast<std::size_t>(q.Id)].MeanInterval)
                QVERIFY2(DrawsInterval(*chart, x, *interval), qPrintable("no interval: " + where));
            // A network has no finite-horizon theory.
            QVERIFY2(!FiniteHorizonValue(point.Theory, q.Id), qPrintable(where));
            for (const auto& [value, name] : kinds) {
                const std::optional<double> figure = value(point.Theory, q.Id);
                if (!figure)
                    continue;
                figures = true;
                const std::vector<QXYSeries*> series = SeriesNamed(*chart, name);
                QVERIFY2(std::any_of(series.begin(), series.end(),
                                     [&](QXYSeries* s) { return Marks(*s, x, *figure, 0.5); }),
                         qPrintable("no " + name + ": " + where));
            }
        }
    }
    // Works both ways: a row that expects theory fails if the report had none to compare, and a
    // row without it fails if a figure turns up.
    QCOMPARE(figures, theory);
}

void TChartTest::SweptPathNamesTheStationDrawn_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("station");
    // The rows together give the rule. A path that names a station means that station, a route
    // means the station it leads to, or its start if it leads to none, and a path about the whole
    // network or a class in general falls back on the first station.
    QTest::newRow("a station's key") << "clinic.yaml" << "stations.lab.mean-service" << "lab";
    QTest::newRow("arrivals at a station") << "clinic.yaml" << "arrivals.reception.mean-interarrival" << "reception";
    QTest::newRow("a route, at the station it feeds") << "clinic.yaml" << "routing.doctor.lab" << "lab";
    QTest::newRow("a route back") << "clinic.yaml" << "routing.lab.doctor" << "doctor";
    QTest::newRow("a route to no station, at its start") << "clinic.yaml" << "routing.lab.nowhere" << "lab";
    QTest::newRow("a class's service at a station")
        << "emergency.yaml" << "classes.urgent.service.doctor.mean-service" << "doctor";
    QTest::newRow("the population, at the first station") << "machine-repair.yaml" << "population" << "working";
    QTest::newRow("a class's priority, at the first station") << "emergency.yaml" << "classes.urgent.priority"
                                                               << "doctor";
    QTest::newRow("the second station of a tandem") << "tandem.yaml" << "stations.drilling.servers" << "drilling";
}

void TChartTest::SweptPathNamesTheStationDrawn()
{
    QFETCH(QString, model);
    QFETCH(QString, path);
    QFETCH(QString, station);
    const TNetworkModel network = ReadModelFile(QStringLiteral(MM1SIM_EXAMPLES_DIR "/%1").arg(model).toStdString());
    // The model turns the expected name into an index, so a row needs no station numbers. The name
    // must be one the model has, because the optional index is read without a check.
    QCOMPARE(SweptStation(network, path.toStdString()), *network.StationIndex(station.toStdString()));
}

void TChartTest::NetworkDayFollowsTheClientTrace_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("station");
    // An index counted from 0. The arguments give no --runs, so it must stay below the default of
    // 100 runs.
    QTest::addColumn<int>("run");
    QTest::addColumn<int>("seed");
    QTest::newRow("doctors whose line fills") << "clinic.yaml" << "doctor" << 3 << 7;
    QTest::newRow("the lab, fed by the doctors") << "clinic.yaml" << "lab" << 0 << 2;
    QTest::newRow("two painters down a tandem") << "tandem.yaml" << "painting" << 0 << 2;
    // Order of service changes which client waits how long, but not what is checked: under each
    // order a waiting client adds one to the height for as long as the wait lasts.
    QTest::newRow("last come first served") << "time-sharing.yaml" << "printer" << 1 << 3;
    QTest::newRow("in random order") << "time-sharing.yaml" << "disk" << 1 << 3;
    QTest::newRow("priorities without preemption") << "emergency.yaml" << "doctor" << 2 << 4;
}

// The day of a network's station is its run's clients' trace at that
// station, step for step: a step up for each client who waited, the area
// under the steps the waits summed, and the highest step within the window
// the station's peak queue in the experiment's row for that run, whose
// figures the title gives.
void TChartTest::NetworkDayFollowsTheClientTrace()
{
    QFETCH(QString, model);
    QFETCH(QString, station);
    QFETCH(int, run);
    QFETCH(int, seed);
    // The options are read as the program would read them, but the view is then made directly, so
    // the test gets at the points of the series and not merely at a picture of them.
    const QStringList args{"--model", QStringLiteral(MM1SIM_EXAMPLES_DIR "/%1").arg(model), "--station", station,
                           "--day", QString::number(run), "--seed", QString::number(seed), "--horizon", "2000"};
    const TReadOptions read = ReadOptions(args);
    QVERIFY2(read.Refusal.isEmpty(), qPrintable(read.Refusal));
    const TChartOptions& options = read.Options;
    const TNetworkModel& network = *options.Experiment.Network;
    const std::size_t at = *options.Station;
    const std::unique_ptr<QWidget> view =
        MakeStationDayView(network, at, options.ModelFile, static_cast<std::uint64_t>(seed), *options.Day);
    // A day is a single chart, so the widget is the chart view itself. A sweep's widget holds
    // several, which is why Panel searches its children.
    auto* chartView = qobject_cast<QChartView*>(view.get());
    QVERIFY(chartView != nullptr);
    const std::vector<QXYSeries*> steps = SeriesNamed(*chartView->chart(), "clients waiting");
    QCOMPARE(steps.size(), std::size_t{1});
    const QList<QPointF> points = steps.front()->points();

    TExperimentPlan plan = PlanOf(options.Experiment, static_cast<std::uint64_t>(seed));
    plan.Grid = false;
    // Runs just the one run that is drawn, under its own index, so that it draws on the same
    // random numbers as it would within the full experiment.
    plan.FirstRun = *options.Day;
    plan.Runs = 1;
    TRunResult result;
    TRunOptions once;
    // With a single run planned, the callback leaves that run's figures at the station here.
    once.PerRun = [&](const TRunRow& row) { result = ResultAtStation(row, at); };
    RunSeededExperiment(plan, once);

    const TClientTrace trace = TraceClients(network, static_cast<std::uint64_t>(seed), *options.Day);
    // The drawing may go on past the horizon. A client whose service has not started by its last
    // point counts as waiting up to there, just as the drawn line shows it.
    const double end = points.back().x();
    std::int64_t waited = 0;
    double waits = 0;
    // Picks out the clients who stood in this station's line. Those turned away never joined it,
    // and those served on arrival add no step. A client who came at 10 and was served from 14
    // counts once and adds 4 to the waits.
    for (const TVisit& v : trace.Visits)
        if (v.Station == at && v.Outcome != TVisitOutcome::Lost && v.ServiceStart.value_or(end) > v.Arrival) {
            ++waited;
            waits += v.ServiceStart.value_or(end) - v.Arrival;
        }
    // Had nobody waited, a flat line would meet every comparison below and prove nothing.
    QVERIFY(waited > 0);

    std::int64_t ups = 0;
    double area = 0, peak = 0;
    // Goes over neighbouring points, each width times the height on its left. For one client the
    // points (10, 0), (10, 1), (14, 1), (14, 0) give one rise and an area of 4: the upright pairs
    // have no width and add nothing.
    for (qsizetype k = 0; k + 1 < points.size(); ++k) {
        QVERIFY2(points[k + 1].x() >= points[k].x(), qPrintable(QString("step %1").arg(k)));
        // A rise counts once whatever its height, so clients who arrive at the same moment need a
        // step each for the count to match.
        ups += points[k + 1].y() > points[k].y() ? 1 : 0;
        area += (points[k + 1].x() - points[k].x()) * points[k].y();
        // Only the peak stops at the horizon, because the row's PeakQueue covers the window alone.
        // The rises and the area take in the whole line, to match the waits counted up to `end`.
        if (points[k].x() <= network.Horizon)
            peak = std::max(peak, points[k].y());
    }
    QCOMPARE(ups, waited);
    // The two sums add the same times in different orders, so they are compared with a relative
    // tolerance. The counts around this line must match exactly.
    QVERIFY2(std::abs(area - waits) <= 1e-9 * waits, qPrintable(QString("%1 against %2").arg(area).arg(waits)));
    QCOMPARE(peak, static_cast<double>(result.PeakQueue));
    const QString title = chartView->chart()->title();
    for (const QString& part : {QStringLiteral(", station %1:").arg(station), QStringLiteral("served %1,").arg(result.Served),
                                QStringLiteral("peak queue %1").arg(result.PeakQueue),
                                QStringLiteral("Run %1 of the experiment with seed %2").arg(run).arg(seed)})
        QVERIFY2(title.contains(part), qPrintable(part + " not in " + title));
}

void TChartTest::TransientDrawsTheTheoryThatExists_data()
{
    QTest::addColumn<QStringList>("args");
    // These texts and the absent ones are looked for within all the texts joined together, so a
    // part of a label is enough.
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    // One run: the mean alone, without a band; the warm-up is still suggested.
    QTest::newRow("one run of M/M/1")
        << QStringList{"--runs", "1"}
        << QStringList{"the one run", "exact E[clients waiting at t]", "suggested warm-up (MSER-5)"}
        << QStringList{"confidence interval"};
    // Theory has no transient curve for these laws, but Kingman's level.
    QTest::newRow("Erlang gaps")
        << QStringList{"--runs", "50", "--interarrival", "erlang:2"}
        << QStringList{"≈ steady state L_q (Kingman)", "95% confidence interval"}
        << QStringList{"exact E[clients waiting at t]"};
    // More work arrives than two servers can do, so the line grows without end and has no steady
    // level, though the exact curve over time still exists.
    QTest::newRow("overloaded M/M/2")
        << QStringList{"--runs", "50", "--servers", "2", "--mean-service", "150"}
        << QStringList{"exact E[busy servers at t] / servers"} << QStringList{"steady state L_q"};
    // A day on schedules: the servers on duty and the work offered beside
    // the busy servers, the day's exact curves, and no steady state.
    QTest::newRow("call centre's day")
        << QStringList{"--model", QStringLiteral(MM1SIM_EXAMPLES_DIR) + "/call-centre-day.yaml", "--runs", "20",
                       "--horizon", "7200"}
        << QStringList{"agents: busy servers", "on duty", "offered", "exact E[waiting]", "no steady state"}
        << QStringList{"agents: utilisation", "steady state L_q"};
}

void TChartTest::TransientDrawsTheTheoryThatExists()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    const QTemporaryDir folder;
    const TChartRun run = RunChart(folder.path(), args << "--transient" << "--seed" << "5" << "-o" << "t.svg");
    QCOMPARE(run.Code, 0);
    // Joined so that a part of a label can be found: 'steady state L_q' is also found in 'steady
    // state L_q 2.25', which the rows that forbid it depend on.
    const QString texts = SvgTexts(folder.filePath("t.svg")).join(" | ");
    for (const QString& text : present)
        QVERIFY2(texts.contains(text), qPrintable(text + " not among: " + texts));
    // Comes after the texts that must be there. A picture that could not be read has failed by now
    // and cannot pass merely because it lacks the forbidden texts.
    for (const QString& text : absent)
        QVERIFY2(!texts.contains(text), qPrintable(text + " among: " + texts));
}

void TChartTest::RefusesBadInputAndWritesNothing_data()
{
    QTest::addColumn<QStringList>("args");
    // A part of the message that is particular to the case, mostly the option and the value
    // refused. It keeps a row from passing on a refusal for some other reason.
    QTest::addColumn<QString>("mentions");
    QTest::newRow("unknown extension") << QStringList{"-o", "picture.jpg"} << "'picture.jpg' needs the extension";
    QTest::newRow("no extension") << QStringList{"--output", "picture"} << "'picture' needs the extension";
    QTest::newRow("folder that does not exist")
        << QStringList{"-o", "missing/picture.png"} << "'missing/picture.png' cannot be written";
    // The test makes a folder of this name before each run, so the extension is right and the path
    // itself is at fault.
    QTest::newRow("path of a folder") << QStringList{"-o", "taken.svg"} << "'taken.svg' cannot be written";
    // Runs are numbered from 0, so the default of 100 runs ends at index 99 and 100 is the first
    // one refused. The next row shows the same limit moving with --runs: 5 runs end at index 4.
    QTest::newRow("day beyond the default runs") << QStringList{"--day", "100", "-o", "day.png"} << "--day: '100'";
    QTest::newRow("day at the run count")
        << QStringList{"--runs", "5", "--day", "5", "-o", "day.png"} << "--day: '5'";
    QTest::newRow("day not a number") << QStringList{"--day", "-1", "-o", "day.png"} << "--day: '-1'";
    QTest::newRow("run count of the shared options") << QStringList{"--runs", "0", "-o", "s.png"} << "--runs: '0'";
    // One above the limit of 10000000 that the message names.
    QTest::newRow("more runs than the spread keeps")
        << QStringList{"--runs", "10000001", "-o", "s.png"} << "--runs: '10000001' needs at most 10000000";
    QTest::newRow("width too small") << QStringList{"--width", "199", "-o", "s.png"} << "--width: '199'";
    QTest::newRow("height too large") << QStringList{"--height", "10001", "-o", "s.png"} << "--height: '10001'";
    // Each of these asks for a picture of its own.
    QTest::newRow("sweep with day")
        << QStringList{"--sweep", "servers=1,2", "--day", "1", "-o", "s.png"} << "--sweep: does not go with --day";
    QTest::newRow("sweep with transient") << QStringList{"--transient", "--sweep", "servers=1,2", "-o", "s.png"}
                                          << "--sweep: does not go with --transient";
    QTest::newRow("transient with day")
        << QStringList{"--transient", "--day", "1", "-o", "s.png"} << "--transient: does not go with --day";
    // One bad value spoils the sweep: a single server would be fine, but none is not, and the
    // whole option is refused.
    QTest::newRow("bad sweep") << QStringList{"--sweep", "servers=0,1", "-o", "s.png"} << "--sweep: 'servers=0,1'";
    // A panel has one axis for the swept value.
    QTest::newRow("two sweeps")
        << QStringList{"--sweep", "servers=1,2", "--sweep", "capacity=4,8", "-o", "s.png"}
        << "--sweep: given twice, 'servers=1,2' then 'capacity=4,8'; the sweep's picture draws one swept option";
    // Theory between the points would need a warm-up below 1e-75, which no
    // model has: refused with the options, before any run.
    const QString clinic = QStringLiteral(MM1SIM_EXAMPLES_DIR) + "/clinic.yaml";
    QTest::newRow("station without a network")
        << QStringList{"--station", "doctor", "-o", "s.png"} << "--station: 'doctor' needs --model FILE";
    QTest::newRow("station the network does not have")
        << QStringList{"--model", clinic, "--station", "nurse", "-o", "s.png"}
        << "--station: 'nurse' is not a station of " + clinic + ", whose stations are reception, doctor, lab";
    QTest::newRow("one run of a network without a station")
        << QStringList{"--model", clinic, "--day", "1", "-o", "s.png"}
        << "--day: with --model needs --station NAME, the station whose line it draws: one of reception, doctor, "
           "lab";
    // Under processor sharing all clients present are served at once, so there is no line of
    // waiting clients to draw.
    QTest::newRow("day of a shared station") << QStringList{"--discipline", "ps", "--day", "1", "-o", "s.png"}
                                             << "--day: does not go with --discipline 'ps'";
    QTest::newRow("one station of a network's transient")
        << QStringList{"--model", clinic, "--transient", "--station", "doctor", "-o", "s.png"}
        << "--station: does not go with --transient, which draws every station";
    // The stations whose line the clients' trace does not tell.
    const QString examples = MM1SIM_EXAMPLES_DIR, models = MM1SIM_CHART_MODELS;
    QTest::newRow("one run of a delay station")
        << QStringList{"--model", examples + "/call-centre.yaml", "--station", "menu", "--day", "1", "-o", "s.png"}
        << "--day: station 'menu' has infinite servers";
    QTest::newRow("one run of a shared station")
        << QStringList{"--model", examples + "/time-sharing.yaml", "--station", "cpu", "--day", "1", "-o", "s.png"}
        << "--day: station 'cpu' serves under processor sharing";
    QTest::newRow("one run of a station of impatient clients")
        << QStringList{"--model", models + "/impatient.yaml", "--station", "desk", "--day", "1", "-o", "s.png"}
        << "--day: station 'desk' has clients of limited patience";
    QTest::newRow("one run of a preemptive station")
        << QStringList{"--model", models + "/preemptive.yaml", "--station", "doctor", "--day", "1", "-o", "s.png"}
        << "--day: station 'doctor' preempts clients of a lower priority";
    QTest::newRow("one run of a network past the runs")
        << QStringList{"--model", clinic, "--station", "lab", "--runs", "4", "--day", "4", "-o", "s.png"}
        << "--day: '4' needs a run index below --runs, 4";
    QTest::newRow("sweep and one run of a network's station")
        << QStringList{"--model", clinic, "--station", "doctor", "--sweep", "stations.doctor.servers=3,4", "--day",
                       "1", "-o", "s.png"}
        << "--sweep: does not go with --day";
    QTest::newRow("sweep of a single station's option beside a network")
        << QStringList{"--model", clinic, "--sweep", "servers=3,4", "-o", "s.png"}
        << "--sweep: 'servers=3,4' sweeps servers, a single station's option";
    QTest::newRow("sweep of a station the network does not have")
        << QStringList{"--model", clinic, "--sweep", "stations.nurse.servers=1,2", "-o", "s.png"}
        << "'nurse' is not one of the stations";
    // The swept path names a good station, but the one asked for by name is still checked.
    QTest::newRow("sweep of a network at a station it does not have")
        << QStringList{"--model", clinic, "--station", "nurse", "--sweep", "stations.doctor.servers=3,4", "-o",
                       "s.png"}
        << "--station: 'nurse' is not a station of " + clinic;
    QTest::newRow("station's option beside a network")
        << QStringList{"--model", clinic, "--servers", "2", "-o", "s.png"} << "--servers: does not go with --model";
    QTest::newRow("confidence of 1") << QStringList{"--confidence", "1", "-o", "s.png"} << "--confidence: '1'";
    QTest::newRow("no jobs") << QStringList{"--jobs", "0", "-o", "s.png"} << "--jobs: '0'";
    QTest::newRow("sweep whose theory needs a model that cannot be")
        << QStringList{"--sweep", "warm-up=0,1e-74", "-o", "s.png"} << "--sweep: 'warm-up=0,1e-74' ";
}

void TChartTest::RefusesBadInputAndWritesNothing()
{
    QFETCH(QStringList, args);
    QFETCH(QString, mentions);
    const QTemporaryDir folder;
    // Made for each row, though only one row aims at it. For the others it is the one entry that
    // has to be there unchanged at the end.
    QVERIFY(QDir(folder.path()).mkdir("taken.svg"));
    const TChartRun run = RunChart(folder.path(), args);
    // The refused rows all expect 2, which a crash cannot give, since RunChart reports that as -1.
    QCOMPARE(run.Code, 2);
    QCOMPARE(run.Out, QString());
    QVERIFY2(run.Err.startsWith("mm1sim-chart: "), qPrintable(run.Err));
    QVERIFY2(run.Err.contains(mentions), qPrintable(run.Err));
    QVERIFY2(run.Err.contains("--help"), qPrintable(run.Err));
    // Nothing may be added: neither a picture, nor a temporary file, nor the missing folder that
    // one row names.
    QCOMPARE(Entries(folder.path()), QStringList{"taken.svg"});
}

void TChartTest::InterruptedLeavesTheFolderAsItWas_data()
{
    // Whether a picture already stands at the path. An interrupted run has to leave its bytes
    // alone as well as its name.
    QTest::addColumn<bool>("older");
    QTest::newRow("no picture before") << false;
    QTest::newRow("an older picture") << true;
}

// The picture is written to a temporary file first: a run stopped before
// it is done leaves neither a piece of the picture nor that file.
void TChartTest::InterruptedLeavesTheFolderAsItWas()
{
    QFETCH(bool, older);
    const QTemporaryDir folder;
    const QString path = folder.filePath("spread.png");
    // The file object closes at the end of this block, so its contents are on disk before the
    // program starts.
    if (older) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("older");
    }
    const QStringList before = Entries(folder.path());

    QProcess process;
    process.setWorkingDirectory(folder.path());
    // So many runs that the program should still be at work when the signal comes; the check
    // before the signal makes sure of it.
    process.start(MM1SIM_CHART_PROGRAM, {"--runs", "2000000", "--seed", "5", "-o", "spread.png"});
    QVERIFY(process.waitForStarted());
    // The temporary file is open from before the first run.
    QTRY_VERIFY_WITH_TIMEOUT(process.state() != QProcess::Running || WritesIn(process.processId(), folder.path()),
                             ProgramMilliseconds);
    // The wait above also ends when the program quits early. That case must fail here, for a
    // program already finished would leave nothing to interrupt.
    QCOMPARE(process.state(), QProcess::Running);
    // On Unix this sends SIGTERM, which the program can catch and answer by tidying up.
    process.terminate();
    QVERIFY(process.waitForFinished(ProgramMilliseconds));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // 143 is 128 + 15, the usual code for an end by SIGTERM. Together with the normal exit above,
    // it shows that the program caught the signal and left by itself; killed outright, it would
    // count as crashed.
    QCOMPARE(process.exitCode(), 143);
    QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains("interrupted by SIGTERM"));

    QCOMPARE(Entries(folder.path()), before);
    // The listing compares names only, so the contents are read back to show that the older
    // picture was not replaced.
    if (older) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("older"));
    }
}

void TChartTest::RefusesTheWindowWithoutADisplay_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("platform");
    // What the message must name as the cause: the display that failed, or the platform that shows
    // nothing.
    QTest::addColumn<QString>("named");
    QTest::newRow("no display set") << QString() << QString() << QString();
    QTest::newRow("display that does not answer") << QStringLiteral(":4321") << QString() << QStringLiteral(":4321");
    // These platforms run without a display and show nothing: the window
    // would wait for ever, unseen.
    QTest::newRow("offscreen platform") << QString() << QStringLiteral("offscreen") << QStringLiteral("offscreen");
    QTest::newRow("minimal platform") << QString() << QStringLiteral("minimal") << QStringLiteral("minimal");
}

void TChartTest::RefusesTheWindowWithoutADisplay()
{
    QFETCH(QString, display);
    QFETCH(QString, platform);
    QFETCH(QString, named);
    const QTemporaryDir folder;
    // With no -o the program is asked for a window, which is what cannot be had here.
    const TChartRun run = RunChart(folder.path(), {"--day", "1"}, WithoutADisplay(display, platform));
    QCOMPARE(run.Code, 2);
    QVERIFY2(run.Err.startsWith("mm1sim-chart: "), qPrintable(run.Err));
    // The refusal has to offer the way that works without a display, writing to a file.
    QVERIFY2(run.Err.contains("-o FILE"), qPrintable(run.Err));
    QVERIFY2(run.Err.contains(named), qPrintable(run.Err));
    QCOMPARE(Entries(folder.path()), QStringList());
}

void TChartTest::WritesAFileWithoutADisplayWhateverThePlatform_data()
{
    QTest::addColumn<QString>("platform");
    QTest::newRow("none chosen") << QString();
    // Qt's xcb platform needs an X server and ends the program at its start when there is none. A
    // good exit therefore shows that this choice does not stand in the way of writing a file.
    QTest::newRow("X11 chosen, no display") << QStringLiteral("xcb");
    QTest::newRow("offscreen chosen") << QStringLiteral("offscreen");
}

void TChartTest::WritesAFileWithoutADisplayWhateverThePlatform()
{
    QFETCH(QString, platform);
    const QTemporaryDir folder;
    const TChartRun run =
        RunChart(folder.path(), {"--day", "1", "-o", "day.png"}, WithoutADisplay(QString(), platform));
    QCOMPARE(run.Code, 0);
    QCOMPARE(WithoutClockSeed(run.Err), QString());
    QCOMPARE(Entries(folder.path()), QStringList{"day.png"});
}

// Lets a data table hold a graph as a column, since Qt Test stores its values by meta type. The
// macro specialises a template of Qt's, so it has to stand at global scope, outside the unnamed
// namespaces.
Q_DECLARE_METATYPE(TGraphBoxes)

namespace {

// `nodes` boxes of 60 x 30 points and the edges between them, each with a
// label of 40 x 20 where `labelled`.
TGraphBoxes Graph(std::size_t nodes, const std::vector<std::pair<std::size_t, std::size_t>>& edges, bool labelled)
{
    TGraphBoxes graph;
    // The edges are not checked against this count, which lets a test build a graph whose edge
    // leads to a node that is not there.
    graph.Nodes.assign(nodes, {60, 30});
    // Without labels the size is 0 by 0, which the layout must take as no label at all and give no
    // place.
    for (const auto& [from, to] : edges)
        graph.Edges.push_back({from, to, labelled ? 40.0 : 0.0, labelled ? 20.0 : 0.0});
    return graph;
}

} // namespace

void TChartTest::LaysOutEveryNodeAndEdge_data()
{
    QTest::addColumn<TGraphBoxes>("graph");
    QTest::addColumn<bool>("withoutConfiguration");
    QTest::newRow("chain") << Graph(4, {{0, 1}, {1, 2}, {2, 3}}, true) << false;
    // Nodes 1 and 2 point at each other, so no order of the nodes has every edge running forwards.
    QTest::newRow("loop back and out") << Graph(4, {{0, 1}, {1, 2}, {2, 1}, {1, 3}}, true) << false;
    // An edge whose source and target are one box: its path must leave the box and come back to
    // it.
    QTest::newRow("station back to itself") << Graph(2, {{0, 0}, {0, 1}}, true) << false;
    // The helper has no argument for the direction, so a lambda called on the spot changes the
    // graph before it goes into the row. The edge from 0 to 2 also passes by node 1, which the
    // path through 1 puts in between.
    QTest::newRow("top to bottom, no labels") << [] {
        TGraphBoxes g = Graph(3, {{0, 1}, {0, 2}, {1, 2}}, false);
        g.LeftToRight = false;
        return g;
    }() << false;
    // With no edges the lists of paths, tips and labels must come back empty, and the one node
    // must still get a place.
    QTest::newRow("lone node") << Graph(1, {}, false) << false;
    // Graphviz's plugin configuration nowhere to be found, as on a machine
    // without the graphviz package.
    QTest::newRow("no Graphviz configuration") << Graph(3, {{0, 1}, {1, 2}, {2, 0}}, true) << true;
}

// Every node gets a place inside the drawing, no two boxes overlap, every
// edge a path of whole Bézier pieces from its source's box to an arrow tip
// at its target's, and every label, and only a label, a place.
void TChartTest::LaysOutEveryNodeAndEdge()
{
    QFETCH(TGraphBoxes, graph);
    QFETCH(bool, withoutConfiguration);
    const QTemporaryDir empty;
    const QByteArray previous = qgetenv("GVBINDIR");
    // Graphviz looks for its plugin configuration in the folder this variable names; an empty
    // folder has none to find.
    if (withoutConfiguration)
        qputenv("GVBINDIR", empty.path().toUtf8());
    const TGraphLayout layout = LayOutGraph(graph);
    // Done before the first check, because a failing check returns from the function at once and
    // would leave the empty folder set for the rows that follow.
    if (withoutConfiguration)
        qputenv("GVBINDIR", previous);

    // The layout gives the centre of a node, while its size comes from the graph put in. A node of
    // 60 by 30 placed at (30, 15) covers 0 to 60 across and 0 to 30 down.
    const auto box = [&](std::size_t i) {
        const TGraphBoxes::TNode& n = graph.Nodes[i];
        return QRectF(layout.Nodes[i].X - n.Width / 2, layout.Nodes[i].Y - n.Height / 2, n.Width, n.Height);
    };
    // One unit wider on each side, so a box that touches the edge of the drawing is not refused
    // over a rounding error.
    const QRectF drawing(-1, -1, layout.Width + 2, layout.Height + 2);
    QCOMPARE(layout.Nodes.size(), graph.Nodes.size());
    for (std::size_t i = 0; i < graph.Nodes.size(); ++i) {
        QVERIFY2(drawing.contains(box(i)), qPrintable(QString("node %1").arg(i)));
        // With j below i each pair is compared once and no box with itself. Boxes that merely
        // touch do not count as overlapping.
        for (std::size_t j = 0; j < i; ++j)
            QVERIFY2(!box(i).intersects(box(j)), qPrintable(QString("nodes %1 and %2").arg(j).arg(i)));
    }
    QCOMPARE(layout.Edges.size(), graph.Edges.size());
    QCOMPARE(layout.Tips.size(), graph.Edges.size());
    QCOMPARE(layout.Labels.size(), graph.Edges.size());
    for (std::size_t k = 0; k < graph.Edges.size(); ++k) {
        const std::vector<TLayoutPoint>& path = layout.Edges[k];
        // A cubic Bézier piece adds two control points and an end to the point it starts from, so
        // n pieces take 3n + 1 points: 4 for one, 7 for two. A path of 6 points would have a piece
        // cut short.
        QVERIFY2(path.size() >= 4 && (path.size() - 1) % 3 == 0, qPrintable(QString("edge %1").arg(k)));
        // The tip is kept apart from the path because the arrow's head lies between the two: the
        // end of the path need not reach the target's box, but the tip must.
        const QPointF start(path.front().X, path.front().Y), tip(layout.Tips[k].X, layout.Tips[k].Y);
        // The box is widened by 2 on each side, as an edge starts on the border, where rounding
        // may put it just outside. The tip gets the same slack at the target.
        QVERIFY2(box(graph.Edges[k].From).adjusted(-2, -2, 2, 2).contains(start), qPrintable(QString("edge %1").arg(k)));
        QVERIFY2(box(graph.Edges[k].To).adjusted(-2, -2, 2, 2).contains(tip), qPrintable(QString("edge %1").arg(k)));
        // Both ways round: a labelled edge must have a place for its label, and one without a
        // label must not be given one.
        QCOMPARE(layout.Labels[k].has_value(), graph.Edges[k].LabelWidth > 0);
        if (layout.Labels[k])
            QVERIFY(drawing.contains(QPointF(layout.Labels[k]->X, layout.Labels[k]->Y)));
    }
}

void TChartTest::RefusesABadGraph_data()
{
    QTest::addColumn<TGraphBoxes>("graph");
    QTest::addColumn<QString>("mentions");
    // Nodes and edges count from 0, so of 2 nodes the last is node 1, and the edge at fault, the
    // second, is named edge 1.
    QTest::newRow("edge to a node that is not there") << Graph(2, {{0, 1}, {1, 2}}, false) << "edge 1 joins node 1 to node 2, of 2 nodes";
    QTest::newRow("node without a width") << [] {
        TGraphBoxes g = Graph(2, {{0, 1}}, false);
        g.Nodes[1].Width = 0;
        return g;
    }() << "node 1 has no positive, finite size";
    QTest::newRow("label of no size") << [] {
        TGraphBoxes g = Graph(2, {{0, 1}}, true);
        // Not a number compares false with everything, so a test for a size of zero or less would
        // let it through. This row needs it refused all the same; the label's width stays good.
        g.Edges[0].LabelHeight = std::nan("");
        return g;
    }() << "edge 0's label";
}

void TChartTest::RefusesABadGraph()
{
    QFETCH(TGraphBoxes, graph);
    QFETCH(QString, mentions);
    try {
        LayOutGraph(graph);
        // Reached only when nothing was thrown. An exception of another type is not caught below,
        // so it does not pass for a refusal.
        QFAIL("laid out");
    } catch (const EGraphLayout& e) {
        QVERIFY2(QString(e.what()).contains(mentions), e.what());
    }
}

void TChartTest::NetworkPictureNamesEveryStationAndRoute_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("texts");
    const QString examples = MM1SIM_EXAMPLES_DIR;
    QTest::newRow("clinic") << QStringList{"--model", examples + "/clinic.yaml", "--confidence", "0.9"}
                            << QStringList{"reception", "doctor", "lab", "p = 1", "p = 0.3", "p = 0.7",
                                           "rate 0.25", "3 servers, capacity 20", "theory: none", "leave"};
    QTest::newRow("call centre") << QStringList{"--model", examples + "/call-centre.yaml", "--jobs", "1"}
                                 << QStringList{"menu", "agents", "p = 0.75", "p = 0.25", "rate 2.5",
                                                "infinite servers", "12 servers, capacity 40", "leave"};
    // The figure comes from theory, not from the simulated runs, so it can be written out in full:
    // neither the seed nor the number of runs moves it.
    QTest::newRow("machine repair") << QStringList{"--model", examples + "/machine-repair.yaml"}
                                    << QStringList{"working", "repair", "p = 1", "MVA: 19.834, exact"};
    QTest::newRow("tandem") << QStringList{"--model", examples + "/tandem.yaml", "--warm-up", "100"}
                            << QStringList{"cutting", "drilling", "welding", "painting", "inspection", "p = 1",
                                           "rate 0.1", "erlang:2 gaps", "leave"};
}

// Each example's picture names every station and the probability of every
// route, and its heading the runs and seed.
void TChartTest::NetworkPictureNamesEveryStationAndRoute()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, texts);
    const QTemporaryDir folder;
    const TChartRun run =
        RunChart(folder.path(), args << "--runs" << "20" << "--seed" << "4" << "--horizon" << "5000" << "-o" << "n.svg");
    QCOMPARE(run.Code, 0);
    const QString path = folder.filePath("n.svg");
    // The file has to load in Qt's SVG reader before its texts are searched.
    QVERIFY(QSvgRenderer(path).isValid());
    const QStringList found = SvgTexts(path);
    for (const QString& text : texts)
        QVERIFY2(found.contains(text), qPrintable(text + " not among: " + found.join(" | ")));
    // The second filter works on what the first let through, so a single text must hold both the
    // runs and the seed, and there may be just one such text.
    QVERIFY2(found.filter("20 runs of the network").filter("seed 4").size() == 1, qPrintable(found.join(" | ")));
    // The intervals' level is the one asked for.
    const QString level = args.contains("--confidence") ? args[args.indexOf("--confidence") + 1] : "0.95";
    // The level is given as a share and shown in per cent: 0.9 becomes '90% confidence interval',
    // and without the option the default of 0.95 becomes 95%. Exactly one text may state it.
    QVERIFY2(found.filter(Figure(level.toDouble() * 100) + "% confidence interval").size() == 1,
             qPrintable(found.join(" | ")));
}

// Supplies main() with the application object that the widgets built in this process need; Qt
// aborts when a widget is made without one.
QTEST_MAIN(TChartTest)
#include "chart_test.moc"
