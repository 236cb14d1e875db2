#pragma once

namespace mm1sim {

// Run mm1sim-chart on the process's arguments: read the options, compute the
// spread of the runs or one run's trace, and write the picture to the file
// asked for or show it in a window. Makes the process's QApplication, so it
// runs once, with none alive. Returns the exit code: 0 done, 1 a failure of
// the computation or the writing, 2 bad input (options, the file, no
// display), 130 or 143 stopped by SIGINT or SIGTERM; nothing is left of the
// file unless it is 0.
int RunChart(int argc, char** argv);

} // namespace mm1sim
