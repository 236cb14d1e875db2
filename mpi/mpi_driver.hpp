#pragma once

namespace mm1sim {

// Run mm1sim-mpi in this rank of MPI_COMM_WORLD (MPI already initialised):
// every rank reads the same options and plans the experiment mm1sim-cli
// would, and the ranks agree on one verdict on the options and on one plan
// (a rank that reads a file otherwise ends them all with exit 2); in each
// stage (the one plan, the pilot and doublings of a search for precision,
// or each staffing a search for staffing tries) every rank computes its
// interleaved chunks of the runs on its cores, and rank 0 combines the exact
// partial results, decides what the next stage is or whether there is one,
// and at the end prints mm1sim-cli's report. A failure or stop on
// one rank ends every rank within about a second, however long a run takes;
// the error (a stop's, else the lowest failing run's) is printed once, by
// rank 0, and every rank returns the same exit code. Collective over
// MPI_COMM_WORLD.
int RunMpiDriver(int argc, char** argv);

} // namespace mm1sim
