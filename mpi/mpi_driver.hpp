#pragma once

namespace mm1sim {

// Run mm1sim-mpi in this rank of MPI_COMM_WORLD (MPI already initialised):
// every rank reads the same options, computes its interleaved chunks of the
// runs on its cores, and rank 0 combines the exact partial results and
// prints. A failure or stop on one rank ends every rank within about a
// second; the error (a stop's, else the lowest failing run's) is printed
// once, by rank 0, and every rank returns the same exit code.
int RunMpiDriver(int argc, char** argv);

} // namespace mm1sim
