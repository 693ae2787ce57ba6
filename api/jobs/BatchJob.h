#ifndef LORANDIX_BATCHJOB_H
#define LORANDIX_BATCHJOB_H

// Many inputs through one job: the files named, the mesh files of the
// folders named and the paths listed in text files each get the job that the
// program's own subcommand runs, on a pool of worker threads, with its output
// named after its input in one folder. Every input gets one row of a summary
// (status, message and figures); one bad file never stops the others. An
// output that is newer than its input is kept, so a stopped batch resumes
// where it stopped. Cancellation stops taking new inputs and abandons the
// running ones at their next stage boundary; every output and the summary
// are complete or absent.
//
// The parts, each in its own file: the job and its settings (BatchTask.h),
// the row of an input (BatchRow.h), and internal to the library the inputs
// and their outputs (BatchPlan.h), one input's run (BatchItemRun.h), the
// summary table (BatchSummary.h) and the pool of threads that runs the
// inputs (BatchWorkerPool.h). Installed for hosts, with BatchTask.h and
// BatchRow.h.

#include "BatchRow.h"
#include "BatchTask.h"

#include <cstddef>
#include <string>
#include <vector>

namespace lorandix
{
/** A batch: the job, its inputs, where outputs go and how many run at once. */
struct BatchSettings
{
  BatchJobSettings job;
  std::vector<std::string> inputs;
  std::string outputFolder;
  /** Inputs run at once; 0: the machine's cores. */
  int workers = 0;
  /** Redo inputs whose output is newer than the input. */
  bool force = false;
  /** The summary's file; empty: "summary.csv" in the output folder. */
  std::string summaryFile;
  /** Called as each input ends (see BatchRowDone). */
  BatchRowDone rowDone;

  static constexpr SettingRange<int> workerRange{ 0, 1024 };
};

/** The rows of a batch, in the order of its inputs. */
struct BatchResult : JobOutcome
{
  std::vector<BatchRow> rows;
  /** Inputs planned, and those that failed or were refused. */
  std::size_t total = 0;
  std::size_t failures = 0;
  /** A cancellation stopped the batch: the rows are those of the inputs that ended. */
  bool interrupted = false;
};

/**
 * Runs the batch and writes its summary, also when it was cancelled (the
 * rows of the inputs that ended). The largest inputs start first, so that
 * the workers end together; the rows stay in the order of the inputs.
 * Refused when its settings are out of range or the output folder cannot be
 * made; failed when an input failed or was refused ("2 of 5 inputs failed"),
 * or the summary could not be written. After a cancellation the request
 * stays set for the caller to see.
 */
LORANDIX_EXPORT BatchResult batchJob(const BatchSettings& settings);
}

#endif
