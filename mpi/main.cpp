#include <cstdio>
#include <cstdlib>

#include <mpi.h>

#include "cli/cli.hpp"
#include "mpi/mpi_driver.hpp"

int main(int argc, char** argv)
{
    // The ranks exchange a few kilobytes at the end of each stage, where Open
    // MPI's UCX layer spends some 0.2 s of every start probing the network:
    // its plain point-to-point layer does. A layer chosen in the environment, as
    // mpirun's --mca does, still wins; one in an MCA parameter file does not.
    ::setenv("OMPI_MCA_pml", "ob1", 0);
    // Only the main thread calls MPI; oneTBB's workers never do.
    int provided = 0;
    MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
    const int code = mm1sim::RunMpiDriver(argc, argv);
    if (code == mm1sim::ExitInterrupted || code == mm1sim::ExitTerminated) {
        // Every rank has agreed on the code and rank 0 has said why. When the
        // signal came through mpirun (it passes SIGTERM to every rank), it is
        // ending the job and taking its daemons down, and MPI_Finalize would
        // wait on them until mpirun kills the rank a second later. mpirun
        // then exits with 1, whatever code the ranks give; started alone, a
        // rank exits with this code.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    MPI_Finalize();
    return code;
}
