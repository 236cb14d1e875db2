#include "chart/chart.hpp"

int main(int argc, char** argv) { return mm1sim::RunChart(argc, argv); }
