// Long runs in one process: 200 Poisson reconstructions and 1,000
// remeshings of small spheres (some refused or failing on purpose), with the
// resident memory printed every 50 runs. Memory is flat when the largest
// resident size of the last 50 runs is within 5 % of that of the first 50.
//
//   bench_soak [reconstructions] [remeshings]
//
// Exits 1 when a run did not end as it should or the memory grew.

#include "BenchMemory.h"
#include "SoakRuns.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace
{
constexpr int Window = 50;

// Runs the job `runs` times, printing the window's largest resident size and
// the size after its last run; false when a run went wrong or the last
// window's largest size is more than 5 % above the first's.
bool soakRuns(const std::string& job, int runs, const std::function<bool(int)>& run)
{
  std::printf("%s: %d runs\n%8s %14s %14s %14s\n", job.c_str(), runs, "runs", "window max MB",
    "after MB", "process peak MB");
  double firstWindow = 0;
  double lastWindow = 0;
  double windowLargest = 0;
  int wrong = 0;
  for (int r = 0; r < runs; ++r)
  {
    wrong += run(r) ? 0 : 1;
    windowLargest = std::max(windowLargest, soak::residentMegabytes());
    if ((r + 1) % Window == 0 || r + 1 == runs)
    {
      std::printf("%8d %14.1f %14.1f %14.1f\n", r + 1, windowLargest, soak::residentMegabytes(),
        bench::peakResidentMegabytes());
      std::fflush(stdout);
      firstWindow = firstWindow > 0 ? firstWindow : windowLargest;
      lastWindow = windowLargest;
      windowLargest = 0;
    }
  }
  const double growth = firstWindow > 0 ? 100.0 * (lastWindow / firstWindow - 1.0) : 0.0;
  const bool flat = growth <= 5.0;
  std::printf("%s: last %d runs %+.1f %% against the first %d (%s); %d runs ended wrongly\n\n",
    job.c_str(), Window, growth, Window, flat ? "flat" : "GROWS", wrong);
  return flat && wrong == 0;
}
}

int main(int argc, char** argv)
{
  const int reconstructions = argc > 1 ? std::atoi(argv[1]) : 200;
  const int remeshings = argc > 2 ? std::atoi(argv[2]) : 1000;
  const bool reconstructionsFlat =
    soakRuns("Poisson reconstruction", reconstructions, soak::runReconstruction);
  const bool remeshingsFlat = soakRuns("remeshing", remeshings, soak::runRemeshing);
  return reconstructionsFlat && remeshingsFlat ? 0 : 1;
}
