#ifndef LORANDIX_JOBMEMORY_H
#define LORANDIX_JOBMEMORY_H

// Jobs that can need more memory than a machine has (the Poisson grid at a
// fine depth, the subdivision of a surface for a remeshing) estimate their
// need before they start and are refused, with the estimate and what to
// change, when it exceeds what the run may use: the memory the machine has
// available, within the process's address-space limit, and within the
// budget the caller set.

#include "JobServices.h"

#include <string>

namespace lorandix
{
/** A job's memory budget in megabytes, set by the caller; 0 leaves the machine's available memory. */
constexpr SettingRange<double> memoryBudgetRange{ 0.0, 1.0e9 };

/** The bytes the run may still take: available memory, address-space room, and the budget when positive. */
double usableMemoryBytes(double budgetMegabytes);

/** "850 MB", "2.4 GB". */
std::string memoryText(double bytes);

/**
 * Refuses the job when `neededBytes` exceeds usableMemoryBytes:
 * "TASK needs about N of memory, more than the M LIMIT; REMEDY". True when
 * the need fits.
 */
bool checkMemoryNeed(JobOutcome& outcome, const std::string& task, double neededBytes,
  double budgetMegabytes, const std::string& remedy);

/**
 * "not enough memory for JOB": the error of a job whose allocation failed,
 * for the front-ends that catch std::bad_alloc around a job.
 */
std::string outOfMemoryMessage(const std::string& job);
}

#endif
