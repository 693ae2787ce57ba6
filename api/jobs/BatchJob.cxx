/*
 * batchJob checks the settings, makes the output folder, plans the items and runs them on a worker
 * pool sized by workerCount. It then gathers the ended rows, counts the failed and refused ones,
 * and writes the summary with any pending cancellation set aside. A good summary with failures
 * turns the result into a failure that names the summary file.
 */
#include "BatchJob.h"

#include "BatchPlan.h"
#include "BatchSummary.h"
#include "BatchWorkerPool.h"
#include "JobServices.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <thread>

namespace lorandix
{
namespace fs = std::filesystem;

namespace
{
int workerCount(int asked, std::size_t inputs)
{
  // hardware_concurrency may report 0, so at least one core is assumed.
  const int cores = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
  const int workers = asked > 0 ? asked : cores;
  // Workers never outnumber inputs. For example, asked 0 on 8 cores with 3 inputs gives 3; with no
  // inputs the result is 1.
  return std::max(1, std::min(workers, static_cast<int>(std::max<std::size_t>(inputs, 1))));
}

// The summary is the record of what ended, so it is written also after a
// cancellation; the request is set again afterwards for the caller to see.
JobOutcome writeSummaryAfter(const std::string& fileName, BatchTask task,
  const std::vector<BatchRow>& rows)
{
  const bool cancelled = cancellationRequested();
  const int signalNumber = cancellationSignal();
  // A pending request is cleared for the write, because the run's outputs are refused at their
  // commit while one is pending. The same signal number is restored afterwards.
  clearCancellation();
  JobOutcome written = writeBatchSummary(fileName, task, rows);
  if (cancelled)
  {
    requestCancellation(signalNumber);
  }
  return written;
}
}

BatchResult batchJob(const BatchSettings& settings)
{
  BatchResult result;
  static_cast<JobOutcome&>(result) = settings.job.check();
  if (!result.ok() ||
    !checkSetting(result, "the number of workers", settings.workers, BatchSettings::workerRange))
  {
    return result;
  }
  std::error_code error;
  fs::create_directories(settings.outputFolder, error);
  if (error || !fs::is_directory(settings.outputFolder))
  {
    result.refuse("cannot make the folder " + settings.outputFolder + ": " +
      describeFileError(error ? error.value() : ENOTDIR));
    return result;
  }
  const BatchPlan plan = planBatch(settings.job, settings.inputs, settings.outputFolder);
  BatchWorkerPool pool(settings.job, settings.force, plan, largestFirst(plan), settings.rowDone);
  pool.Run(workerCount(settings.workers, plan.items.size()));
  result.rows = pool.EndedRows();
  result.total = plan.items.size();
  result.interrupted = cancellationRequested();
  for (const BatchRow& row : result.rows)
  {
    // Each failed or refused row adds 1; Ok and skipped rows add nothing.
    result.failures += row.status == BatchStatus::Failed || row.status == BatchStatus::Refused;
  }
  const std::string summary = settings.summaryFile.empty()
    ? (fs::path(settings.outputFolder) / "summary.csv").string()
    : settings.summaryFile;
  // The summary's outcome replaces the result's, so a failed summary write is the error returned,
  // and the failure count is reported only when the summary was written.
  static_cast<JobOutcome&>(result) = writeSummaryAfter(summary, settings.job.task, result.rows);
  if (result.ok() && result.failures > 0)
  {
    result.fail(std::to_string(result.failures) + " of " + std::to_string(result.total) +
      " inputs failed; see " + summary);
  }
  return result;
}
}
