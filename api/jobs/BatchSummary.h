#ifndef LORANDIX_BATCHSUMMARY_H
#define LORANDIX_BATCHSUMMARY_H

// The summary of a batch: one CSV row per input, with the columns every job
// has and those of the job's own figures.

#include "BatchItemRun.h"

#include <string>
#include <vector>

namespace lorandix
{
/** The columns of the job's summary: file, status, message, vertices, ... and its own figures. */
std::vector<std::string> batchColumns(BatchTask task);

/** Writes the rows as CSV with the job's columns; complete or absent. */
JobOutcome writeBatchSummary(const std::string& fileName, BatchTask task,
  const std::vector<BatchRow>& rows);
}

#endif
