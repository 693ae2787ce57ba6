#include "BatchJob.h"

#include "FileJobs.h"
#include "MeshConversions.h"
#include "MeshFormats.h"
#include "SurfaceTopology.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

namespace lorandix
{
namespace fs = std::filesystem;

namespace
{
struct TaskRow
{
  BatchTask task;
  const char* name;
};

const TaskRow Tasks[] = { { BatchTask::Recon, "recon" }, { BatchTask::Remesh, "remesh" },
  { BatchTask::Simplify, "simplify" }, { BatchTask::Poisson, "poisson" },
  { BatchTask::Convert, "convert" }, { BatchTask::Info, "info" },
  { BatchTask::Airway, "airway" } };

// ".ply" for "ply" or ".PLY": the extension as the format table spells it.
std::string dottedExtension(const std::string& format)
{
  return lowerCaseExtension(format.empty() || format.front() == '.' ? "x" + format : "x." + format);
}
}

bool batchTaskNamed(const std::string& name, BatchTask& task)
{
  for (const TaskRow& row : Tasks)
  {
    if (name == row.name)
    {
      task = row.task;
      return true;
    }
  }
  return false;
}

std::string batchTaskNames(const std::string& separator)
{
  std::string names;
  for (const TaskRow& row : Tasks)
  {
    names += (names.empty() ? "" : separator) + row.name;
  }
  return names;
}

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
  return "failed";
}

JobOutcome BatchJobSettings::check() const
{
  JobOutcome outcome;
  switch (this->task)
  {
    case BatchTask::Recon:
      return ReconJobSettings{ "the batch", this->minimumEdgeLength, nullptr }.check();
    case BatchTask::Remesh:
      return RemeshJobSettings{ "the batch", this->remeshing }.check();
    case BatchTask::Simplify:
      return SimplifyJobSettings{ "the batch", this->vertices }.check();
    case BatchTask::Poisson:
    {
      PoissonJobSettings poisson;
      poisson.depth = this->depth;
      return poisson.check();
    }
    case BatchTask::Airway:
      return ProfileJobSettings{ "the batch", this->slices, this->method, this->scale }.check();
    case BatchTask::Convert:
      if (this->format.empty())
      {
        outcome.refuse("convert needs the format of its outputs, e.g. .ply");
        return outcome;
      }
      break;
    case BatchTask::Info:
      return outcome;
  }
  if (!this->format.empty() && !isWritableMeshName(dottedExtension(this->format)))
  {
    outcome.refuse(
      this->format + " is no format the library writes (" + writableExtensions() + ")");
  }
  return outcome;
}

namespace
{
// The extension of the job's output for the input: the info report is text,
// an airway's profile a table, a surface in the format asked or the input's.
std::string outputExtension(const BatchJobSettings& settings, const std::string& input)
{
  switch (settings.task)
  {
    case BatchTask::Info:
      return ".txt";
    case BatchTask::Airway:
      return ".csv";
    default:
      return settings.format.empty() ? lowerCaseExtension(input) : dottedExtension(settings.format);
  }
}

// The inputs named by one argument: the file itself, a folder's mesh files, or
// the paths a list file holds (each a mesh file or a folder).
class InputExpansion
{
public:
  std::vector<std::pair<std::string, std::string>> Found;

  void Argument(const std::string& name, bool listsAllowed)
  {
    std::error_code error;
    const fs::file_status status = fs::status(name, error);
    if (fs::is_directory(status))
    {
      this->Folder(name);
    }
    else if (!fs::exists(status))
    {
      this->Found.emplace_back(name, "no such file or folder");
    }
    else if (isReadableMeshName(name))
    {
      this->Found.emplace_back(name, "");
    }
    else if (listsAllowed && fs::is_regular_file(status))
    {
      this->List(name);
    }
    else
    {
      this->Found.emplace_back(name, "not a mesh file (" + readableExtensions() + ")");
    }
  }

private:
  void Folder(const std::string& folder)
  {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
    {
      std::error_code kind;
      if (entry.is_regular_file(kind) && isReadableMeshName(entry.path().string()))
      {
        names.push_back(entry.path().string());
      }
    }
    if (error)
    {
      this->Found.emplace_back(
        folder, "cannot list the folder: " + describeFileError(error.value()));
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
    {
      this->Found.emplace_back(name, "");
    }
  }

  void List(const std::string& listFile)
  {
    std::ifstream lines(listFile);
    const fs::path folder = fs::path(listFile).parent_path();
    std::string line;
    while (std::getline(lines, line))
    {
      const auto first = line.find_first_not_of(" \t\r");
      const auto last = line.find_last_not_of(" \t\r");
      if (first == std::string::npos || line[first] == '#')
      {
        continue;
      }
      const fs::path entry(line.substr(first, last - first + 1));
      this->Argument((entry.is_relative() ? folder / entry : entry).string(), false);
    }
  }
};

BatchItem refusedItem(const std::string& input, const std::string& problem)
{
  BatchItem item{ input, "", problem };
  return item;
}
}

BatchPlan planBatch(const BatchJobSettings& settings, const std::vector<std::string>& inputs,
  const std::string& outputFolder)
{
  InputExpansion expansion;
  for (const std::string& input : inputs)
  {
    expansion.Argument(input, true);
  }
  BatchPlan plan;
  std::set<std::string> seen;
  std::map<std::string, std::string> writers;
  for (const auto& [input, problem] : expansion.Found)
  {
    if (!seen.insert(fs::path(input).lexically_normal().string()).second)
    {
      continue;
    }
    if (!problem.empty())
    {
      plan.items.push_back(refusedItem(input, problem));
      continue;
    }
    const std::string output =
      (fs::path(outputFolder) / fs::path(input).stem()).string() + outputExtension(settings, input);
    const auto [writer, first] = writers.emplace(output, input);
    plan.items.push_back(first
        ? BatchItem{ input, output, "" }
        : refusedItem(input, "its output " + output + " is also that of " + writer->second));
  }
  return plan;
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
  row.status = outcome.ok() ? BatchStatus::Ok
    : outcome.status == JobStatus::Refused ? BatchStatus::Refused
                                           : BatchStatus::Failed;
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
  const JobOutcome written = writeSurfaceJob(surface, { item.output, item.input });
  if (!written.ok())
  {
    takeOutcome(row, written);
    return;
  }
  measure(row, surface);
}

// Writes a text output (a report, a table) whole or not at all.
void writeText(BatchRow& row, const std::string& text, const std::string& fileName)
{
  OutputFile file(fileName);
  file.Stream() << text;
  if (!file.Commit())
  {
    row.status = BatchStatus::Failed;
    row.message = file.FailureMessage();
  }
}

void runSurfaceTask(BatchRow& row, const BatchJobSettings& settings, const BatchItem& item)
{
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
  const ClosedSurfaceResult result =
    reconJob(read.mesh, { item.input, settings.minimumEdgeLength, nullptr });
  writeSurface(row, result, result.surface, item);
}

void runConvert(BatchRow& row, const BatchItem& item)
{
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
  measure(row, triMeshToPolyData(read.mesh));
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
    default:
      return runSurfaceTask(row, settings, item);
  }
}

// An output newer than its input was made from it by an earlier run.
bool isUpToDate(const BatchItem& item)
{
  std::error_code error;
  const auto output = fs::last_write_time(item.output, error);
  if (error)
  {
    return false;
  }
  const auto input = fs::last_write_time(item.input, error);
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
  row.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return row;
}

std::vector<std::string> batchColumns(BatchTask task)
{
  std::vector<std::string> columns = { "file", "status", "message", "vertices", "faces",
    "closed", "components", "seconds" };
  if (task == BatchTask::Info)
  {
    columns.insert(columns.end(),
      { "edges", "boundary_edges", "non_manifold_edges", "boundary_loops", "euler" });
  }
  else if (task == BatchTask::Airway)
  {
    columns.insert(columns.end(), { "volume", "largest_area", "smallest_area", "openings" });
  }
  return columns;
}

namespace
{
// A CSV field: quoted when it holds a comma, a quote or a line break.
std::string csvField(const std::string& text)
{
  if (text.find_first_of(",\"\r\n") == std::string::npos)
  {
    return text;
  }
  std::string quoted = "\"";
  for (const char c : text)
  {
    quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  }
  return quoted + "\"";
}

void writeRow(std::ostream& out, const BatchRow& row, std::size_t figureColumns)
{
  out << csvField(row.file) << "," << batchStatusName(row.status) << "," << csvField(row.message);
  if (row.measured)
  {
    out << "," << row.vertices << "," << row.faces << "," << (row.closed ? "true" : "false")
        << "," << row.components;
  }
  else
  {
    out << ",,,,";
  }
  out << ",";
  if (row.status != BatchStatus::Refused && row.status != BatchStatus::Skipped)
  {
    out << std::fixed << std::setprecision(3) << row.seconds << std::defaultfloat;
  }
  out << std::setprecision(9);
  for (std::size_t k = 0; k < figureColumns; ++k)
  {
    out << ",";
    if (k < row.figures.size())
    {
      out << row.figures[k].second;
    }
  }
  out << "\n";
}
}

JobOutcome writeBatchSummary(const std::string& fileName, BatchTask task,
  const std::vector<BatchRow>& rows)
{
  const std::vector<std::string> columns = batchColumns(task);
  OutputFile file(fileName);
  std::ostream& out = file.Stream();
  for (std::size_t k = 0; k < columns.size(); ++k)
  {
    out << (k ? "," : "") << columns[k];
  }
  out << "\n";
  for (const BatchRow& row : rows)
  {
    writeRow(out, row, columns.size() - batchColumns(BatchTask::Convert).size());
  }
  JobOutcome outcome;
  if (!file.Commit())
  {
    outcome.fail(file.FailureMessage());
  }
  return outcome;
}

namespace
{
// The inputs of a plan taken one at a time by a pool of threads; each row
// lands at its input's place, so the summary's order is the plan's whatever
// the order in which the inputs end.
class WorkerPool
{
public:
  WorkerPool(const BatchSettings& settings, const BatchPlan& plan)
    : Settings(settings)
    , Plan(plan)
    , Rows(plan.items.size())
    , Ended(plan.items.size(), false)
  {
  }

  void Run(int workers)
  {
    std::vector<std::thread> threads;
    for (int k = 0; k < workers; ++k)
    {
      threads.emplace_back([this] { this->Work(); });
    }
    for (std::thread& thread : threads)
    {
      thread.join();
    }
  }

  /** The rows of the inputs that ended, in the plan's order. */
  std::vector<BatchRow> EndedRows() const
  {
    std::vector<BatchRow> rows;
    for (std::size_t k = 0; k < this->Rows.size(); ++k)
    {
      if (this->Ended[k])
      {
        rows.push_back(this->Rows[k]);
      }
    }
    return rows;
  }

private:
  void Work()
  {
    while (!cancellationRequested())
    {
      const std::size_t k = this->Next++;
      if (k >= this->Plan.items.size())
      {
        return;
      }
      try
      {
        this->End(k, runBatchItem(this->Settings.job, this->Plan.items[k], this->Settings.force));
      }
      catch (const Cancelled&)
      {
        return;
      }
    }
  }

  void End(std::size_t k, BatchRow row)
  {
    const std::lock_guard<std::mutex> lock(this->Lock);
    this->Rows[k] = std::move(row);
    this->Ended[k] = true;
    ++this->Done;
    if (this->Settings.rowDone)
    {
      this->Settings.rowDone(this->Rows[k], this->Done, this->Plan.items.size());
    }
  }

  const BatchSettings& Settings;
  const BatchPlan& Plan;
  std::vector<BatchRow> Rows;
  std::vector<bool> Ended;
  std::atomic<std::size_t> Next{ 0 };
  std::size_t Done = 0;
  std::mutex Lock;
};

int workerCount(int asked, std::size_t inputs)
{
  const int cores = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
  const int workers = asked > 0 ? asked : cores;
  return std::max(1, std::min(workers, static_cast<int>(std::max<std::size_t>(inputs, 1))));
}

// The summary is the record of what ended, so it is written also after a
// cancellation; the request is set again afterwards for the caller to see.
JobOutcome writeSummaryAfter(const std::string& fileName, BatchTask task,
  const std::vector<BatchRow>& rows)
{
  const bool cancelled = cancellationRequested();
  const int signalNumber = cancellationSignal();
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
  WorkerPool pool(settings, plan);
  pool.Run(workerCount(settings.workers, plan.items.size()));
  result.rows = pool.EndedRows();
  result.total = plan.items.size();
  result.interrupted = cancellationRequested();
  for (const BatchRow& row : result.rows)
  {
    result.failures += row.status == BatchStatus::Failed || row.status == BatchStatus::Refused;
  }
  const std::string summary = settings.summaryFile.empty()
    ? (fs::path(settings.outputFolder) / "summary.csv").string()
    : settings.summaryFile;
  static_cast<JobOutcome&>(result) = writeSummaryAfter(summary, settings.job.task, result.rows);
  if (result.ok() && result.failures > 0)
  {
    result.fail(std::to_string(result.failures) + " of " + std::to_string(result.total) +
      " inputs failed; see " + summary);
  }
  return result;
}
}
