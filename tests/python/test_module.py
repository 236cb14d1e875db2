"""The Python module against the command-line program it runs in-process."""

import json
import math
import os
import signal
import subprocess
import threading
import time

import pytest

import mm1sim

CLI = os.environ["MM1SIM_CLI"]
CLINIC = os.path.join(os.environ["MM1SIM_EXAMPLES_DIR"], "clinic.yaml")
CALL_CENTRE_DAY = os.path.join(os.environ["MM1SIM_EXAMPLES_DIR"], "call-centre-day.yaml")

# examples/clinic.yaml, written out as the dict a caller would build.
CLINIC_MODEL = {
    "stations": {
        "reception": {"servers": 1, "mean-service": 2},
        "doctor": {"servers": 3, "capacity": 20, "service": "gamma:0.5", "mean-service": 12},
        "lab": {"servers": 1, "service": "deterministic", "mean-service": 8},
    },
    "arrivals": {"reception": {"interarrival": "exponential", "mean-interarrival": 4}},
    "routing": {"reception": {"doctor": 1.0}, "doctor": {"lab": 0.3}, "lab": {"doctor": 1.0}},
}


def cli(*args):
    return subprocess.run([CLI, *args], capture_output=True, text=True, check=False)


def cli_report(*args):
    done = cli(*args, "--format", "json")
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def timeless(report):
    return {key: value for key, value in report.items() if key != "elapsed_seconds"}


# name, keyword arguments, the same options on the command line
SAME_EXPERIMENT = [
    ("single station", dict(servers=2, service="gamma:0.5", mean_service=90, runs=20, seed=3, horizon=5000),
     ["--servers", "2", "--service", "gamma:0.5", "--mean-service", "90", "--runs", "20", "--seed", "3",
      "--horizon", "5000"]),
    ("sweep", dict(sweep={"servers": [1, 2, 3]}, mean_service=100, runs=10, seed=5, horizon=5000),
     ["--sweep", "servers=1,2,3", "--mean-service", "100", "--runs", "10", "--seed", "5", "--horizon", "5000"]),
    ("two sweeps", dict(sweep={"servers": [1, 2], "mean_service": [40, 50.5]}, runs=10, seed=6, horizon=5000),
     ["--sweep", "servers=1,2", "--sweep", "mean-service=40,50.5", "--runs", "10", "--seed", "6",
      "--horizon", "5000"]),
    ("network file", dict(model=CLINIC, runs=5, seed=2, horizon=2000),
     ["--model", CLINIC, "--runs", "5", "--seed", "2", "--horizon", "2000"]),
    ("network sweep", dict(model=CLINIC, sweep={"stations.doctor.servers": [3, 4]}, runs=5, seed=2, horizon=2000),
     ["--model", CLINIC, "--sweep", "stations.doctor.servers=3,4", "--runs", "5", "--seed", "2",
      "--horizon", "2000"]),
    ("a day staffed piece by piece", dict(model=CALL_CENTRE_DAY, horizon=7200, staff_for="agents.abandoned_share<=0.1",
                                          runs=10, seed=2),
     ["--model", CALL_CENTRE_DAY, "--horizon", "7200", "--staff-for", "agents.abandoned_share<=0.1", "--runs", "10",
      "--seed", "2"]),
    ("precision and a list", dict(precision=0.05, precision_of=["average_wait", "utilisation"], runs=10, seed=4,
                                  horizon=5000),
     ["--precision", "0.05", "--precision-of", "average_wait,utilisation", "--runs", "10", "--seed", "4",
      "--horizon", "5000"]),
]


@pytest.mark.parametrize("options,args", [case[1:] for case in SAME_EXPERIMENT],
                         ids=[case[0] for case in SAME_EXPERIMENT])
def test_report_equals_the_programs_json(options, args):
    assert timeless(mm1sim.run(**options).report) == timeless(cli_report(*args))


def test_model_as_a_dict_runs_the_model_of_the_file():
    from_dict = mm1sim.run(model=CLINIC_MODEL, runs=5, seed=2, horizon=2000).report
    from_file = mm1sim.run(model=CLINIC, runs=5, seed=2, horizon=2000).report
    assert timeless(from_dict) == timeless(from_file)


def test_model_dict_takes_empirical_files_from_the_current_folder(tmp_path, monkeypatch):
    (tmp_path / "service.txt").write_text("1\n2\n3\n")
    monkeypatch.chdir(tmp_path)
    model = {"stations": {"desk": {"servers": 1, "service": "empirical:service.txt"}},
             "arrivals": {"desk": {"mean-interarrival": 4}}}
    report = mm1sim.run(model=model, runs=3, seed=1, horizon=500).report
    assert report["stations"]["desk"]["quantities"]["served"]["mean"] > 0


def test_jobs_do_not_change_the_figures():
    one = mm1sim.run(runs=40, seed=9, horizon=5000, jobs=1).report
    two = mm1sim.run(runs=40, seed=9, horizon=5000, jobs=2).report
    assert timeless(one) == timeless(two)


def test_summary_has_a_row_per_quantity_station_and_point():
    single = mm1sim.run(runs=10, seed=1, horizon=2000)
    assert list(single.summary.columns) == ["quantity", *mm1sim.SUMMARY_FIGURES]
    assert list(single.summary["quantity"]) == list(single.report["quantities"])

    sweep = mm1sim.run(sweep={"servers": [1, 2]}, runs=10, seed=1, horizon=2000)
    assert list(sweep.summary.columns) == ["point", "servers", "quantity", *mm1sim.SUMMARY_FIGURES]
    row = sweep.summary[(sweep.summary["servers"] == "2") & (sweep.summary["quantity"] == "average_wait")]
    figures = sweep.report["points"][1]["quantities"]["average_wait"]
    assert row["mean"].item() == figures["mean"]
    assert row["steady_state"].item() == figures["steady_state"]

    network = mm1sim.run(model=CLINIC, sweep={"stations.doctor.servers": [3, 4]}, runs=5, seed=2, horizon=2000)
    table = network.summary
    assert list(table.columns) == ["point", "stations.doctor.servers", "station", "quantity",
                                   *mm1sim.SUMMARY_FIGURES]
    stations = len(network.report["stations"])
    per_point = stations * len(network.report["stations"]["doctor"]["quantities"]) + len(
        network.report["network"]["quantities"])
    assert len(table) == 2 * per_point
    assert set(table["station"]) == {"reception", "doctor", "lab", "network"}


def test_summary_of_classes_has_a_class_column_beside_the_station():
    emergency = mm1sim.run(model=os.path.join(os.environ["MM1SIM_EXAMPLES_DIR"], "emergency.yaml"), runs=10, seed=3,
                           horizon=5000)
    table = emergency.summary
    assert list(table.columns) == ["station", "class", "quantity", *mm1sim.SUMMARY_FIGURES]
    urgent = table[(table["class"] == "urgent") & (table["quantity"] == "average_wait")]
    figures = emergency.report["stations"]["doctor"]["classes"]["urgent"]["quantities"]["average_wait"]
    assert urgent["mean"].item() == figures["mean"]
    assert urgent["steady_state"].item() == figures["steady_state"]
    totals = table[(table["station"] == "doctor") & table["class"].isna()]
    assert len(totals) == len(emergency.report["stations"]["doctor"]["quantities"])


def test_half_widths_are_those_the_table_prints():
    result = mm1sim.run(runs=10, seed=1, horizon=2000)
    printed = cli("--runs", "10", "--seed", "1", "--horizon", "2000", "--format", "table").stdout
    line = next(text for text in printed.splitlines() if text.startswith("average wait"))
    half_width = float(line.split("±")[1].split()[0])
    row = result.summary[result.summary["quantity"] == "average_wait"]
    assert row["half_width"].item() == pytest.approx(half_width, rel=1e-5)


def test_per_run_rows_average_to_the_summary():
    single = mm1sim.run(per_run=True, runs=12, seed=3, horizon=3000)
    means = single.summary.set_index("quantity")["mean"]
    assert len(single.runs) == 12
    for quantity in ["served", "average_wait", "max_queue", "utilisation"]:
        assert single.runs[quantity].mean() == pytest.approx(means[quantity], rel=1e-12)

    network = mm1sim.run(model=CLINIC, per_run=True, runs=4, seed=2, horizon=2000)
    rows = network.runs
    summary = network.summary.set_index(["station", "quantity"])["mean"]
    doctor = rows[rows["station"] == "doctor"]
    assert doctor["average_wait"].mean() == pytest.approx(summary["doctor", "average_wait"], rel=1e-12)
    whole = rows[rows["station"] == "network"]
    assert whole["network_throughput"].mean() == pytest.approx(summary["network", "throughput"], rel=1e-12)

    assert mm1sim.run(runs=2, seed=3, horizon=100).runs is None


def test_trace_holds_the_clients_of_the_runs_the_rows_show(tmp_path):
    import pandas as pd
    trace = tmp_path / "trace.csv"
    network = mm1sim.run(model=CLINIC, per_run=True, runs=3, seed=2, horizon=2000, trace=str(trace),
                         trace_runs=[2, 0])
    visits = pd.read_csv(trace)
    assert sorted(visits["run"].unique()) == [0, 2]
    rows = network.runs.set_index(["run", "station"])
    for (run, station), group in visits.groupby(["run", "station"]):
        served = group["service_start"].notna().sum()
        assert served == rows.loc[(run, station), "served"]
        assert (group["outcome"] == "lost").sum() == rows.loc[(run, station), "lost"]


def test_without_pandas_rows_come_as_numpy_and_dicts(monkeypatch):
    monkeypatch.setattr(mm1sim, "_pandas", None)
    result = mm1sim.run(per_run=True, runs=5, seed=3, horizon=3000)
    assert result.runs.dtype.names[:2] == ("run", "served")
    assert list(result.runs["run"]) == [0, 1, 2, 3, 4]
    assert result.summary[1]["quantity"] == "average_wait"
    assert result.summary[1]["mean"] == pytest.approx(result.runs["average_wait"].mean(), rel=1e-12)


# name, keyword arguments, the same options on the command line
REFUSED_BY_THE_PROGRAM = [
    ("no servers", dict(servers=0), ["--servers", "0"]),
    ("unknown law", dict(service="bogus"), ["--service", "bogus"]),
    ("unknown option", dict(colour="red"), ["--colour", "red"]),
    ("unknown sweep", dict(sweep={"nonsense": [1, 2]}), ["--sweep", "nonsense=1,2"]),
    ("missing model", dict(model="no-such-model.yaml"), ["--model", "no-such-model.yaml"]),
]


@pytest.mark.parametrize("options,args", [case[1:] for case in REFUSED_BY_THE_PROGRAM],
                         ids=[case[0] for case in REFUSED_BY_THE_PROGRAM])
def test_bad_input_raises_the_programs_message(options, args):
    done = cli(*args)
    assert done.returncode == 2
    with pytest.raises(ValueError) as refused:
        mm1sim.run(**options)
    assert str(refused.value) == done.stderr.rstrip("\n")


@pytest.mark.parametrize("options", [dict(format="json"), dict(quiet=True), dict(per_run="rows.csv")],
                         ids=["format", "quiet", "per_run path"])
def test_options_the_module_answers_itself_are_refused(options):
    with pytest.raises(ValueError, match=next(iter(options))):
        mm1sim.run(**options)


def test_ctrl_c_stops_a_long_experiment_within_a_second():
    sent = []

    def interrupt():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(1.0, interrupt)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            mm1sim.run(runs=10_000_000, seed=1, jobs=2)
        raised = time.monotonic()
    finally:
        timer.cancel()
    assert len(sent) == 1 and raised - sent[0] < 1.0
    # Nothing of the stopped experiment is left to disturb the next.
    assert math.isfinite(mm1sim.run(runs=2, seed=1, horizon=100).report["quantities"]["served"]["mean"])


def test_other_threads_run_while_the_experiment_does():
    ticks = []
    done = threading.Event()

    def tick():
        while not done.is_set():
            ticks.append(time.monotonic())
            time.sleep(0.01)

    ticker = threading.Thread(target=tick)
    ticker.start()
    try:
        started = time.monotonic()
        mm1sim.run(runs=20000, seed=1, jobs=1)
        ended = time.monotonic()
    finally:
        done.set()
        ticker.join()
    during = [t for t in ticks if started < t < ended]
    assert ended - started > 0.3 and len(during) >= 10
