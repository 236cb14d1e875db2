#include <mpi.h>

#include "mpi/mpi_driver.hpp"

int main(int argc, char** argv)
{
    // Only the main thread calls MPI; oneTBB's workers never do.
    int provided = 0;
    MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
    const int code = mm1sim::RunMpiDriver(argc, argv);
    MPI_Finalize();
    return code;
}
