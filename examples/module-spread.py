#!/usr/bin/env python3
"""How one day's average wait and utilisation spread over 1000 runs, drawn
from the mm1sim Python module: a histogram of each run's figure, with the
mean, its confidence interval and the steady state of theory.

Needs python3-matplotlib (apt install python3-matplotlib) and python3-pandas
beside the module. Usage: module-spread.py [PICTURE.png]
"""

import sys

import matplotlib

matplotlib.use("Agg")  # a file, no display needed
import matplotlib.pyplot as plt

import mm1sim

QUANTITIES = [("average_wait", "average wait"), ("utilisation", "utilisation")]

result = mm1sim.run(runs=1000, seed=7, per_run=True)
summary = result.summary.set_index("quantity")

figure, axes = plt.subplots(1, len(QUANTITIES), figsize=(10, 4))
for ax, (quantity, title) in zip(axes, QUANTITIES):
    figures = summary.loc[quantity]
    ax.hist(result.runs[quantity], bins="fd", color="#9db4d0")
    ax.axvspan(figures["interval_low"], figures["interval_high"], color="#1f4e79", alpha=0.3,
               label="{:.0%} interval of the mean".format(result.report["confidence"]))
    ax.axvline(figures["mean"], color="#1f4e79", label="mean {:.4g}".format(figures["mean"]))
    ax.axvline(figures["steady_state"], color="#b03030", linestyle="--",
               label="steady state {:.4g}".format(figures["steady_state"]))
    ax.set_title(title)
    ax.set_ylabel("runs")
    ax.legend(fontsize="small")
figure.suptitle("{} runs of seed {}, load {}".format(result.report["runs"], result.report["seed"],
                                                     result.report["parameters"]["load"]))
figure.tight_layout()
figure.savefig(sys.argv[1] if len(sys.argv) > 1 else "spread.png")
