// The batch subcommand: one job over many inputs on a pool of workers, with
// a progress bar on a terminal and a summary table in the output folder.

#include "Commands.h"

#include "BatchJob.h"
#include "BatchPlan.h"
#include "BatchSummary.h"
#include "FileJobs.h"
#include "ReconstructionJobs.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace lorandix
{
namespace cli
{
namespace
{
// The job and method names are turned into batch.job's task and method in runBatch. list selects
// printing the plan instead of running it.
struct BatchOptions
{
  std::string job;
  std::string method = "band";
  bool list = false;
  BatchSettings batch;
};

// Shows the inputs as they end: on a terminal one bar that is redrawn (done
// and total, failures, rate and time left), otherwise one plain line per
// input, for logs.
class BatchProgress
{
public:
  // The bar is drawn only when stderr is a terminal and messages reach the Progress level.
  // Otherwise each input gets a plain line on stdout. The clock starts at construction, so the
  // rate also counts time before the first input ends.
  BatchProgress()
    : Terminal(isatty(STDERR_FILENO) != 0 &&
        getLorandixMessageLevel() >= LorandixMessageLevel::Progress)
    , Start(std::chrono::steady_clock::now())
  {
  }

  void RowDone(const BatchRow& row, std::size_t done, std::size_t total)
  {
    // Failed and refused rows count as failures, while skipped rows do not.
    this->Failures += row.status == BatchStatus::Failed || row.status == BatchStatus::Refused;
    if (this->Terminal)
    {
      this->DrawBar(done, total);
    }
    else
    {
      std::cout << "[" << done << "/" << total << "] " << Line(row) << std::endl;
    }
  }

  void Close() const
  {
    if (this->Terminal)
    {
      std::cerr << "\n";
    }
  }

private:
  // The output, the size (only when measured) and the seconds are added only for an ok row. A
  // message is appended for a row of any status.
  static std::string Line(const BatchRow& row)
  {
    std::ostringstream line;
    line << batchStatusName(row.status) << " " << row.file;
    if (row.status == BatchStatus::Ok)
    {
      line << " -> " << row.output;
      if (row.measured)
      {
        line << " (" << sizeOf(row.vertices, row.faces) << ")";
      }
      line << " in " << std::fixed << std::setprecision(2) << row.seconds << " s";
    }
    if (!row.message.empty())
    {
      line << ": " << row.message;
    }
    return line.str();
  }

  void DrawBar(std::size_t done, std::size_t total) const
  {
    // The seconds are elapsed since construction.
    const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - this->Start).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    const int width = 30;
    // For example, 7 of 20 done gives 30 × 7 / 20 = 10 hashes and 20 dots. A total of 0 draws a
    // full bar.
    const int filled = total > 0 ? static_cast<int>(width * done / total) : width;
    std::ostringstream bar;
    // "\r" returns to the line's start so the bar is redrawn in place. The trailing spaces cover
    // the end of a longer earlier bar.
    bar << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
        << std::string(static_cast<std::size_t>(width - filled), '.') << "] " << done << "/"
        << total << ", " << this->Failures << " failed, " << std::fixed << std::setprecision(2)
        << rate << " inputs/s";
    if (rate > 0 && done < total)
    {
      // The time left is the remaining count over the rate. For example, 5 inputs left at 0.5
      // inputs/s gives 10 s.
      bar << ", " << std::setprecision(0) << static_cast<double>(total - done) / rate << " s left";
    }
    std::cerr << bar.str() << "   " << std::flush;
  }

  bool Terminal;
  std::chrono::steady_clock::time_point Start;
  std::size_t Failures = 0;
};

// The plan without running it: each input in order with its output,
// tab-separated, one a line; an input refused before running has an empty
// output and the reason as a third field. A workflow manager reads this to
// run the inputs one by one; with --summary the refused inputs' rows, which no
// run will write, go to that file.
int listPlan(const BatchSettings& batch)
{
  if (!show(batch.job.check()))
  {
    return 1;
  }
  const BatchPlan plan = planBatch(batch.job, batch.inputs, batch.outputFolder);
  std::vector<BatchRow> refused;
  for (const BatchItem& item : plan.items)
  {
    std::cout << item.input << "\t" << item.output;
    if (!item.problem.empty())
    {
      std::cout << "\t" << item.problem;
      // Only refused items become summary rows here. Planned inputs are listed but not run.
      refused.push_back(runBatchItem(batch.job, item, false));
    }
    std::cout << "\n";
  }
  // With no summary file the listing returns 0 even when inputs were refused.
  return batch.summaryFile.empty() ||
      show(writeBatchSummary(batch.summaryFile, batch.job.task, refused))
    ? 0
    : 1;
}

int runBatch(BatchOptions& options)
{
  BatchSettings& batch = options.batch;
  // The result is not checked because the parser's check on JOB has already accepted the name.
  batchTaskNamed(options.job, batch.job.task);
  // --vertices is the count of remesh and of simplify alike.
  batch.job.vertices = batch.job.remeshing.vertices;
  // Listing returns before the method is mapped and before any progress or sink is set up.
  if (options.list)
  {
    return listPlan(batch);
  }
  profileMethodNamed(options.method, batch.job.method);
  BatchProgress progress;
  batch.rowDone = [&progress](const BatchRow& row, std::size_t done, std::size_t total) {
    progress.RowDone(row, done, total);
  };
  // The library's own lines from many inputs at once would bury the progress:
  // each input's error and warnings are in its row. --verbose keeps them.
  const bool detail = getLorandixMessageLevel() >= LorandixMessageLevel::Detail;
  // Below the Detail level the library's messages go to a no-op sink while the batch runs, and the
  // previous sink is restored afterwards.
  const LorandixMessageSink previous = detail
    ? LorandixMessageSink()
    : setLorandixMessageSink([](LorandixMessageLevel, const std::string&) {});
  const BatchResult result = batchJob(batch);
  if (!detail)
  {
    setLorandixMessageSink(previous);
  }
  progress.Close();
  // A refused or interrupted batch prints no count line, only what show reports.
  if (result.status == JobStatus::Refused || result.interrupted)
  {
    return show(result) ? 0 : 1;
  }
  std::size_t skipped = 0;
  for (const BatchRow& row : result.rows)
  {
    skipped += row.status == BatchStatus::Skipped;
  }
  // The done count is the total minus failures and skipped rows. For example, 10 inputs with 2
  // failed and 3 skipped gives 5 done.
  std::cout << result.total << " inputs: " << result.total - result.failures - skipped << " done, "
            << skipped << " skipped (up to date), " << result.failures << " failed\n";
  return show(result) ? 0 : 1;
}
}

void addBatch(CLI::App& app, CommandContext& context)
{
  const auto [command, options] = addSubcommand<BatchOptions>(app, context, "batch",
    "Run one job on many inputs (files, folders of mesh files, text files listing paths) on "
    "N workers; each output is named after its input in the output folder, with a summary "
    "row per input in summary.csv there. Outputs newer than their input are kept unless "
    "--force, so a stopped batch resumes",
    runBatch, {});
  command->add_option("JOB", options.job, "The job: " + batchTaskNames())
    ->required()
    ->check(
      [](const std::string& name) {
        BatchTask task;
        return batchTaskNamed(name, task) ? std::string() : "give one of " + batchTaskNames();
      },
      "JOB");
  command->add_option("INPUT", options.batch.inputs,
       std::string("Mesh files (") + readableExtensions() +
         "), folders of them, or text files listing paths, one a line")
    ->required();
  command->add_option("--out", options.batch.outputFolder, "Output folder (made when missing)")
    ->required();
  command->add_option("--jobs", options.batch.workers,
    withRange("Inputs run at once; 0: the machine's cores", BatchSettings::workerRange));
  command->add_flag("--force", options.batch.force, "Redo inputs whose output is up to date");
  command->add_flag("--list", options.list,
    "Print each input and its output, tab-separated (for an input refused before running, "
    "an empty output and the reason), and run nothing; with --summary, write the refused "
    "inputs' rows there");
  command->add_option("--summary", options.batch.summaryFile,
    "Summary file (default: OUT/summary.csv)");
  command->add_option("--format", options.batch.job.format,
    "Format of the surfaces written, e.g. .ply (required by convert; default: the input's)");
  BatchJobSettings& job = options.batch.job;
  command->add_option("--vertices", job.remeshing.vertices,
    "remesh, simplify: number of output vertices");
  command->add_flag("--quadric", job.remeshing.quadric, "remesh: place vertices by quadric error");
  command->add_option("--gradation", job.remeshing.gradation,
    withRange("remesh: curvature density exponent", RemeshJobSettings::gradationRange));
  command->add_option("--subsampling", job.remeshing.subsampling,
    withRange("remesh: minimum input vertices per output vertex",
      RemeshJobSettings::subsamplingRange));
  command->add_flag("--force-manifold", job.remeshing.forceManifold,
    "remesh: split clusters until every output vertex is manifold");
  command->add_flag("--boundary-fixing", job.remeshing.boundaryFixing,
    "remesh: follow the input's boundaries");
  command->add_option("--relax", job.remeshing.relax,
    withRange("remesh: rounds of smoothing of the output vertices", RemeshJobSettings::relaxRange));
  command->add_option("--min-edge", job.minimumEdgeLength,
    "recon: collapse edges up to this length in the end (default: from each input's size)");
  command->add_option("--depth", job.depth,
    withRange("poisson: octree depth", PoissonJobSettings::depthRange));
  command->add_option("--slices", job.slices,
    withRange("airway: number of slices or sections", ProfileJobSettings::sliceRange));
  command->add_option("--method", options.method, "airway: band, plane or perpendicular")
    ->check(CLI::IsMember({ "band", "plane", "perpendicular" }))
    ->capture_default_str();
  command->add_option("--scale", job.scale, "airway: factor applied to the coordinates")
    ->check(CLI::PositiveNumber);
}
}
}
