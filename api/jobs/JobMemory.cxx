/*
 * Decides whether a job's estimated memory need fits the run, and words the refusal when it does
 * not. The usable amount is the smallest of three figures: MemAvailable from /proc/meminfo; the
 * room under RLIMIT_AS after the process's current size from /proc/self/statm; and the caller's
 * budget when it is positive. Either system figure is infinite where it is unlimited or cannot be
 * read. checkMemoryNeed compares the need with that amount and builds its message from memoryText
 * and limitName, which names the bound that came out smallest.
 */
#include "JobMemory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <limits>
#include <sstream>

namespace lorandix
{
namespace
{
constexpr double Megabyte = 1024.0 * 1024.0;

// MemAvailable of /proc/meminfo: what new work can take without swapping;
// unlimited where the system does not say.
double availableMemoryBytes()
{
  std::ifstream info("/proc/meminfo");
  std::string key;
  double kilobytes = 0;
  std::string unit;
  while (info >> key >> kilobytes >> unit)
  {
    if (key == "MemAvailable:")
    {
      return kilobytes * 1024.0;
    }
  }
  return std::numeric_limits<double>::infinity();
}

// The room left under the process's address-space limit (ulimit -v).
double addressSpaceRoomBytes()
{
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
  {
    return std::numeric_limits<double>::infinity();
  }
  unsigned long long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r"))
  {
    // The first field of statm is the program's total size in pages; when it cannot be read, used
    // stays 0 and the whole limit counts as room.
    if (std::fscanf(statm, "%llu", &pages) != 1)
    {
      pages = 0;
    }
    std::fclose(statm);
  }
  const double used = static_cast<double>(pages) * static_cast<double>(sysconf(_SC_PAGESIZE));
  // Clamped at 0, so a process already past its limit has no room rather than negative room.
  return std::max(0.0, static_cast<double>(limit.rlim_cur) - used);
}

// What limits the run, as the refusal names it: "... more than the 2 GB LIMIT".
std::string limitName(double budgetMegabytes, double usable)
{
  // The budget is named when it is set and neither system figure is below it. Example: a 2048 MB
  // budget, 5 GB available and no ulimit give usable = 2 GB, so the budget is named.
  if (budgetMegabytes > 0 && usable >= budgetMegabytes * Megabyte)
  {
    return "the run's memory budget allows";
  }
  // Otherwise usable came from a system figure; if it is below MemAvailable, it can only be the
  // address-space room.
  return usable < availableMemoryBytes() ? "left in the process's address space"
                                         : "the machine has available";
}
}

double usableMemoryBytes(double budgetMegabytes)
{
  double usable = std::min(availableMemoryBytes(), addressSpaceRoomBytes());
  if (budgetMegabytes > 0)
  {
    usable = std::min(usable, budgetMegabytes * Megabyte);
  }
  return usable;
}

std::string memoryText(double bytes)
{
  const double gigabytes = bytes / (1024.0 * Megabyte);
  std::ostringstream text;
  text << std::fixed;
  if (gigabytes >= 1.0)
  {
    // One decimal below 10 GB and none above. Example: 2.5e9 bytes / 1073741824 = 2.33, printed as
    // "2.3 GB"; 1.2e10 bytes prints as "11 GB".
    text << std::setprecision(gigabytes < 10.0 ? 1 : 0) << gigabytes << " GB";
  }
  else
  {
    // Below 1 GB the text is whole megabytes, floored at 1 so that a tiny need never reads "0 MB".
    text << std::setprecision(0) << std::max(1.0, bytes / Megabyte) << " MB";
  }
  return text.str();
}

bool checkMemoryNeed(JobOutcome& outcome, const std::string& task, double neededBytes,
  double budgetMegabytes, const std::string& remedy)
{
  const double usable = usableMemoryBytes(budgetMegabytes);
  // With no budget and neither system figure readable, usable is infinite and every need passes.
  if (neededBytes <= usable)
  {
    return true;
  }
  return outcome.refuse(task + " needs about " + memoryText(neededBytes) +
    " of memory, more than the " + memoryText(usable) + " " + limitName(budgetMegabytes, usable) +
    "; " + remedy);
}

std::string outOfMemoryMessage(const std::string& job)
{
  return "not enough memory for " + job + ": an allocation failed and the job was abandoned";
}
}
