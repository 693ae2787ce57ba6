/*
 * runBatchItem refuses an item whose plan found a problem and skips an item whose output is up to
 * date. Otherwise runTask dispatches on the task to a runner that reads the input, runs the job,
 * writes the output and fills the row. takeOutcome maps each job's outcome onto the row's status
 * and message, and measure adds topology counts once output exists. Any std::exception becomes a
 * failed row. Cancelled passes through, and a row that did not end Ok while cancellation is
 * pending is turned into Cancelled.
 */
#include "BatchItemRun.h"

#include "FileJobs.h"
#include "JobServices.h"
#include "ReconstructionJobs.h"
#include "SurfaceTopology.h"

#include <chrono>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace lorandix
{
namespace fs = std::filesystem;

const char* batchStatusName(BatchStatus status)
{
  switch (status)
  {
    case BatchStatus::Ok:
      return "ok";
    case BatchStatus::Failed:
      return "failed";
    case BatchStatus::Refused:
      return "refused";
    case BatchStatus::Skipped:
      return "skipped";
  }
  // Reached only for a value outside the four enumerators.
  return "failed";
}

namespace
{
// The lines of the messages joined by "; ": a row of the summary is one line.
std::string oneLine(const std::vector<std::string>& messages)
{
  std::string line;
  for (const std::string& message : messages)
  {
    std::istringstream lines(message);
    std::string part;
    // Empty lines are dropped. For example, messages {"a\nb", "", "c"} give "a; b; c".
    while (std::getline(lines, part))
    {
      if (!part.empty())
      {
        line += (line.empty() ? "" : "; ") + part;
      }
    }
  }
  return line;
}

// The row's status and message from a job's outcome: its error, or the
// warnings of a result it gave.
void takeOutcome(BatchRow& row, const JobOutcome& outcome)
{
  // Ok when the job succeeded, Refused when it refused; every other status counts as Failed.
  row.status = outcome.ok() ? BatchStatus::Ok
    : outcome.status == JobStatus::Refused ? BatchStatus::Refused
                                           : BatchStatus::Failed;
  // A successful job's warnings become the message, which is empty when there are none; otherwise
  // the single error is used.
  row.message =
    oneLine(outcome.ok() ? outcome.warnings : std::vector<std::string>{ outcome.error });
}

void measure(BatchRow& row, vtkPolyData* surface)
{
  const MeshTopology topology = describeTopology(activeFaces(surface));
  row.measured = true;
  row.vertices = static_cast<long long>(topology.vertices);
  row.faces = static_cast<long long>(topology.faces);
  row.closed = topology.closed;
  row.components = static_cast<long long>(topology.components);
}

// Writes the surface a job gave as the item's output and measures it.
void writeSurface(BatchRow& row, const JobOutcome& outcome, vtkPolyData* surface,
  const BatchItem& item)
{
  takeOutcome(row, outcome);
  if (!outcome.ok())
  {
    return;
  }
  // A failed write replaces the job's Ok row with the write's failure and leaves measured false,
  // so the row never reports an output that is absent.
  const JobOutcome written = writeSurfaceJob(surface, { item.output, item.input });
  if (!written.ok())
  {
    takeOutcome(row, written);
    return;
  }
  // The surface is measured only after it has been written.
  measure(row, surface);
}

// Writes a text output (a report, a table) whole or not at all.
void writeText(BatchRow& row, const std::string& text, const std::string& fileName)
{
  OutputFile file(fileName);
  file.Stream() << text;
  // This runs after the job's outcome was taken, so a failed commit overrides an Ok row, while a
  // good one leaves the row as it was.
  if (!file.Commit())
  {
    row.status = BatchStatus::Failed;
    row.message = file.FailureMessage();
  }
}

void runSurfaceTask(BatchRow& row, const BatchJobSettings& settings, const BatchItem& item)
{
  // Only remeshing and simplifying ask the reader for faces. The else branch below takes every
  // other task that runTask routes here.
  const bool needFaces =
    settings.task == BatchTask::Remesh || settings.task == BatchTask::Simplify;
  const SurfaceResult read = readSurfaceJob({ item.input, needFaces });
  if (!read.ok())
  {
    takeOutcome(row, read);
    return;
  }
  if (settings.task == BatchTask::Remesh)
  {
    const RebuildResult result = remeshJob(read.surface, { item.input, settings.remeshing });
    writeSurface(row, result, result.surface, item);
  }
  else if (settings.task == BatchTask::Simplify)
  {
    const RebuildResult result = simplifyJob(read.surface, { item.input, settings.vertices });
    writeSurface(row, result, result.surface, item);
  }
  else
  {
    PoissonJobSettings poisson;
    poisson.name = item.input;
    poisson.depth = settings.depth;
    const PoissonResult result = poissonJob(read.surface, poisson);
    writeSurface(row, result, result.surface, item);
  }
}

void runRecon(BatchRow& row, const BatchJobSettings& settings, const BatchItem& item)
{
  const MeshResult read = readMeshJob({ item.input, false });
  if (!read.ok())
  {
    takeOutcome(row, read);
    return;
  }
  ReconJobSettings recon;
  recon.name = item.input;
  recon.minimumEdgeLength = settings.minimumEdgeLength;
  const ClosedSurfaceResult result = reconJob(read.mesh, recon);
  writeSurface(row, result, result.surface, item);
}

void runConvert(BatchRow& row, const BatchItem& item)
{
  // The convert job reads and writes the file itself; the row is measured from its surface only on
  // success.
  const ConvertResult converted = convertJob({ item.input, item.output });
  takeOutcome(row, converted);
  if (converted.ok())
  {
    measure(row, converted.surface);
  }
}

void runInfo(BatchRow& row, const BatchItem& item)
{
  const MeshResult read = readMeshJob({ item.input, false });
  takeOutcome(row, read);
  if (!read.ok())
  {
    return;
  }
  const InfoResult info = infoJob(read.mesh);
  // The info outcome replaces the read's, so the row shows the info job's warnings or error.
  takeOutcome(row, info);
  row.measured = true;
  row.vertices = static_cast<long long>(info.vertices);
  row.faces = static_cast<long long>(info.faces);
  row.closed = info.closed;
  row.components = static_cast<long long>(info.components);
  row.figures = { { "edges", static_cast<double>(info.edges) },
    { "boundary_edges", static_cast<double>(info.boundaryEdges) },
    { "non_manifold_edges", static_cast<double>(info.nonManifoldEdges) },
    { "boundary_loops", static_cast<double>(info.boundaryLoops) },
    { "euler", static_cast<double>(info.euler) } };
  // The report is the output; failing to commit it marks the row Failed but keeps the figures
  // already set.
  writeText(row, infoReport(item.input, info), item.output);
}

void runAirway(BatchRow& row, const BatchJobSettings& settings, const BatchItem& item)
{
  const AirwayReadResult read = readAirwayJob(item.input);
  if (!read.ok())
  {
    takeOutcome(row, read);
    return;
  }
  const ProfileResult profile = profileJob(
    read.mesh, { item.input, settings.slices, settings.method, settings.scale });
  takeOutcome(row, profile);
  if (!profile.ok())
  {
    return;
  }
  // The counts come from the mesh as read; the profile works on its own scaled copy, and scaling
  // does not change the counts.
  measure(row, read.mesh.ToPolyData());
  row.figures = { { "volume", profile.volume }, { "largest_area", profile.largest },
    { "smallest_area", profile.smallest }, { "openings", profile.openings } };
  writeText(row, profileTable(profile, settings.method), item.output);
}

void runTask(BatchRow& row, const BatchJobSettings& settings, const BatchItem& item)
{
  switch (settings.task)
  {
    case BatchTask::Recon:
      return runRecon(row, settings, item);
    case BatchTask::Convert:
      return runConvert(row, item);
    case BatchTask::Info:
      return runInfo(row, item);
    case BatchTask::Airway:
      return runAirway(row, settings, item);
    // Remesh, Simplify and any other task fall through to the surface runner.
    default:
      return runSurfaceTask(row, settings, item);
  }
}

// An output newer than its input was made from it by an earlier run.
bool isUpToDate(const BatchItem& item)
{
  std::error_code error;
  // The error_code overloads do not throw. A missing output, or an input whose time cannot be
  // read, means the item is not up to date and runs again.
  const auto output = fs::last_write_time(item.output, error);
  if (error)
  {
    return false;
  }
  const auto input = fs::last_write_time(item.input, error);
  // Strictly newer: equal times run the item again.
  return !error && output > input;
}
}

BatchRow runBatchItem(const BatchJobSettings& settings, const BatchItem& item, bool force)
{
  BatchRow row;
  row.file = item.input;
  row.output = item.output;
  if (!item.problem.empty())
  {
    row.status = BatchStatus::Refused;
    row.message = item.problem;
    return row;
  }
  if (!force && isUpToDate(item))
  {
    row.status = BatchStatus::Skipped;
    row.message = item.output + " is newer than the input";
    return row;
  }
  const auto start = std::chrono::steady_clock::now();
  try
  {
    runTask(row, settings, item);
  }
  catch (const Cancelled&)
  {
    throw;
  }
  catch (const std::exception& error)
  {
    // The row is reset so that no figures from a half-run job stay beside the failure.
    row = BatchRow();
    row.file = item.input;
    row.output = item.output;
    row.status = BatchStatus::Failed;
    row.message = error.what();
  }
  // A job that failed because the run was interrupted (its output refused at
  // the commit) did not end: it is abandoned, not reported.
  if (row.status != BatchStatus::Ok && cancellationRequested())
  {
    throw Cancelled();
  }
  // Only items that ran get a duration; refused and skipped rows keep the default.
  row.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return row;
}
}
