"""Experiments of mm1sim-cli run from Python.

    import mm1sim
    result = mm1sim.run(servers=2, mean_service=90, runs=50, seed=1)
    result.report["quantities"]["average_wait"]["mean"]

run() takes the options of mm1sim-cli as keyword arguments and runs the
program in-process, the interpreter free meanwhile; Ctrl-C stops it with
KeyboardInterrupt. Each call watches a stop flag of its own, so calls from
several threads do not disturb each other; only the interpreter's main thread
sees Ctrl-C, as for any Python code.
"""

import json
import os
import sys
import tempfile

from . import _core

try:
    import pandas as _pandas
except ImportError:
    _pandas = None

__all__ = ["run", "Result"]

# Options of mm1sim-cli that the module takes care of itself, and why a caller
# may not give them.
_REFUSED = {
    "format": "the module reads the JSON report itself: see Result.report and Result.summary",
    "quiet": "the module never shows progress",
    "help": "see help(mm1sim.run) and mm1sim-cli --help",
    "version": "see the report's 'version'",
}

# Options whose values are several arguments, not one comma-separated text.
_SEVERAL_ARGUMENTS = {"merge"}

# The figures of one quantity in Result.summary, in the order of the table
# format's columns; the interval is split in its two ends.
SUMMARY_FIGURES = ["mean", "half_width", "interval_low", "interval_high", "variance",
                   "steady_state", "finite_horizon", "approximation", "standard_deviation"]


class Result:
    """What one experiment gave.

    report   the JSON report of mm1sim-cli --format json, as nested dicts
    summary  one row per quantity (and station, and sweep point, where the
             report has them) with the columns of SUMMARY_FIGURES: a pandas
             DataFrame, or a list of dicts without pandas
    runs     with per_run=True, the rows of --per-run: a DataFrame, or a numpy
             structured array without pandas; None otherwise
    messages what the program wrote to standard error: the clock's seed and
             warnings (also written to sys.stderr)
    """

    def __init__(self, report, runs, messages):
        self.report = report
        self.summary = _summary(report)
        self.runs = runs
        self.messages = messages

    def __repr__(self):
        return "<mm1sim.Result: {} runs of seed {}>".format(self.report["runs"], self.report["seed"])


def run(**options):
    """Run one experiment of mm1sim-cli and return its Result.

    Each keyword is an option of mm1sim-cli with '_' for '-': servers=2,
    service="gamma:0.5", mean_service=90, precision=0.01, jobs=1 (every core
    by default). True gives a flag (allow_gaps=True), False and None leave an
    option out, a list gives its values comma-separated, and merge takes a
    list of part files.

    model     a model file's path, or the model as a dict (written as JSON to
              a temporary file: the paths of empirical laws in it are then
              taken from the current folder, not the temporary file's)
    sweep     {"servers": [1, 2, 3]} for --sweep servers=1,2,3; two keys make
              two sweeps
    per_run   True to get the rows of --per-run as Result.runs

    Raises ValueError with the program's own message where it refuses the
    options (its exit code 2), RuntimeError where the experiment fails, and
    KeyboardInterrupt on Ctrl-C once the experiment has stopped.
    """
    with tempfile.TemporaryDirectory(prefix="mm1sim-") as scratch:
        args, per_run_path = _arguments(options, scratch)
        code, out, err = _core.run_cli(args)
        if code == _core.EXIT_USAGE:
            raise ValueError(err.rstrip("\n"))
        if code != _core.EXIT_OK:
            raise RuntimeError(err.rstrip("\n"))
        if err:
            sys.stderr.write(err)
        runs = _read_runs(per_run_path) if per_run_path else None
        return Result(json.loads(out), runs, err)


def _arguments(options, scratch):
    """The command line for `options`, and the per-run file it names (None
    without per_run), any temporary file in folder `scratch`."""
    args = []
    per_run_path = None
    for name, value in options.items():
        if name in _REFUSED:
            raise ValueError("{}: not an option of mm1sim.run: {}".format(name, _REFUSED[name]))
        if value is None or value is False:
            continue
        option = "--" + name.replace("_", "-")
        if name == "per_run":
            if value is not True:
                raise ValueError("per_run: takes True or False, not {!r}: the rows come back as Result.runs"
                                 .format(value))
            per_run_path = os.path.join(scratch, "per-run.csv")
            args += [option, per_run_path]
        elif name == "sweep" and isinstance(value, dict):
            for varied, values in value.items():
                # A model file's path names stations as the file does; the
                # options of a single station are spelt with '-'.
                key = varied if "." in varied else varied.replace("_", "-")
                args += [option, "{}={}".format(key, _text(values))]
        elif name == "model" and isinstance(value, dict):
            path = os.path.join(scratch, "model.json")
            with open(path, "w", encoding="utf-8") as file:
                json.dump(_empirical_from_here(value), file)
            args += [option, path]
        elif value is True:
            args.append(option)
        elif name in _SEVERAL_ARGUMENTS and isinstance(value, (list, tuple)):
            args.append(option)
            args += [_text(v) for v in value]
        else:
            args += [option, _text(value)]
    args += ["--format", "json", "--quiet"]
    return args, per_run_path


def _text(value):
    """An option's value as the command line spells it."""
    if isinstance(value, (list, tuple)):
        return ",".join(_text(v) for v in value)
    if isinstance(value, float):
        return repr(value)
    if isinstance(value, os.PathLike):
        return os.fspath(value)
    return str(value)


_EMPIRICAL = "empirical:"


def _empirical_from_here(model):
    """`model` with every relative empirical file made absolute from the
    current folder: the program takes them from the model file's folder,
    which for a dict is a temporary one."""
    if isinstance(model, dict):
        return {key: _empirical_from_here(value) for key, value in model.items()}
    if isinstance(model, list):
        return [_empirical_from_here(value) for value in model]
    if isinstance(model, str) and model.startswith(_EMPIRICAL) and len(model) > len(_EMPIRICAL):
        return _EMPIRICAL + os.path.abspath(model[len(_EMPIRICAL):])
    return model


def _read_runs(path):
    """The per-run CSV at `path` as a DataFrame, or a numpy structured array
    ("NA" read as missing either way)."""
    if _pandas is not None:
        return _pandas.read_csv(path)
    import numpy
    return numpy.genfromtxt(path, delimiter=",", names=True, dtype=None, encoding="utf-8",
                            missing_values="NA")


def _summary(report):
    """The rows of Result.summary for `report`."""
    rows = []
    points = report.get("points")
    if points is None:
        _add_rows(rows, {}, report)
    else:
        # The report's top level repeats the first point.
        sweep = report["sweep"]
        for index, point in enumerate(points):
            labels = {"point": index}
            for key in point:
                if key.startswith("value"):
                    labels[sweep["option" + key[len("value"):]]] = point[key]
            _add_rows(rows, labels, point)
    return _pandas.DataFrame(rows) if _pandas is not None else rows


def _add_rows(rows, labels, part):
    """Add to `rows` a row per quantity of `part` (a report or a point of a
    sweep), each under `labels`, and under its station for a network, and
    where the network has classes, a row per quantity of each class at each
    station, with a `class` column (None on the totals' rows)."""
    classes = False
    if "stations" in part:
        blocks = []
        for name, station in part["stations"].items():
            blocks.append((name, None, station["quantities"]))
            for class_name, figures in station.get("classes", {}).items():
                classes = True
                blocks.append((name, class_name, figures["quantities"]))
        blocks.append(("network", None, part["network"]["quantities"]))
    else:
        blocks = [(None, None, part["quantities"])]
    for station, class_name, quantities in blocks:
        for quantity, figures in quantities.items():
            row = dict(labels)
            if station is not None:
                row["station"] = station
            # A model with classes names each row's class; the totals' have
            # none.
            if classes:
                row["class"] = class_name
            row["quantity"] = quantity
            row.update(_figures(figures))
            rows.append(row)


def _figures(figures):
    """The columns of SUMMARY_FIGURES for one quantity's JSON figures; NaN
    where the report has none."""
    nan = float("nan")

    def value(key):
        v = figures.get(key)
        return nan if v is None else v

    interval = figures.get("mean_interval") or [None, None]
    low = nan if interval[0] is None else interval[0]
    high = nan if interval[1] is None else interval[1]
    return {
        "mean": value("mean"),
        "half_width": (high - low) / 2,
        "interval_low": low,
        "interval_high": high,
        "variance": value("variance"),
        "steady_state": value("steady_state"),
        "finite_horizon": value("finite_horizon"),
        "approximation": value("approximation"),
        "standard_deviation": value("standard_deviation"),
    }
