// Many jobs in one process leave nothing behind: a short version of
// bench_soak. Under LeakSanitizer (the sanitizer build) every allocation a run
// kept shows as a leak at exit; elsewhere the resident memory after the runs
// stays near what it was once the first runs had warmed the caches.

#include "SoakRuns.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer keeps freed memory in quarantine: resident sizes say nothing.
constexpr bool ResidentSizeMeaningful = false;
#else
constexpr bool ResidentSizeMeaningful = true;
#endif

struct LongRun
{
  const char* job;
  int runs;
  std::function<bool(int)> run;
};

class LongRuns : public testing::TestWithParam<LongRun>
{
};

TEST_P(LongRuns, EndAsTheyShouldAndKeepResidentMemoryFlat)
{
  const LongRun& soak = GetParam();
  const int warmUp = soak.runs / 4;
  double afterWarmUp = 0;
  for (int r = 0; r < soak.runs; ++r)
  {
    EXPECT_TRUE(soak.run(r)) << soak.job << " run " << r;
    if (r + 1 == warmUp)
    {
      afterWarmUp = soak::residentMegabytes();
    }
  }
  if (ResidentSizeMeaningful)
  {
    // A run that kept its input or result (tens of kilobytes to megabytes)
    // would add that much each time.
    EXPECT_LT(soak::residentMegabytes() - afterWarmUp, 8.0) << soak.job;
  }
}

INSTANTIATE_TEST_SUITE_P(Jobs, LongRuns,
  testing::Values(LongRun{ "PoissonReconstructions", 20, soak::runReconstruction },
    LongRun{ "Remeshings", 60, soak::runRemeshing }),
  [](const testing::TestParamInfo<LongRun>& info) { return std::string(info.param.job); });
}
