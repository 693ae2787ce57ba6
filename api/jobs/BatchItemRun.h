#ifndef LORANDIX_BATCHITEMRUN_H
#define LORANDIX_BATCHITEMRUN_H

// One input of a batch through its job, as the program's subcommand runs it:
// read, job, write; and the row of the summary that says how it ended.

#include "BatchPlan.h"
#include "BatchRow.h"

namespace lorandix
{
/**
 * Runs the job on one input of a plan, as the program's subcommand would, and
 * writes its output (complete or absent). Skipped when the output exists and
 * is newer than the input, unless `force`. Throws Cancelled when cancellation
 * is asked while the job runs; every other trouble is the row's.
 */
BatchRow runBatchItem(const BatchJobSettings& settings, const BatchItem& item, bool force);
}

#endif
