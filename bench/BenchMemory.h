#ifndef LORANDIX_BENCH_BENCHMEMORY_H
#define LORANDIX_BENCH_BENCHMEMORY_H

// Memory figures the benchmarks report.

#include <sys/resource.h>

namespace bench
{
/** The largest resident memory the process has used so far, in megabytes. */
inline double peakResidentMegabytes()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}
}

#endif
