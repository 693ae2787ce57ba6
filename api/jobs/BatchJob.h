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

#include "AirwayJobs.h"
#include "JobRecord.h"
#include "RebuildJobs.h"
#include "ReconstructionJobs.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace lorandix
{
/** The jobs a batch runs on each input. */
enum class BatchTask
{
  Recon,
  Remesh,
  Simplify,
  Poisson,
  Convert,
  Info,
  Airway
};

/**
 * The task named "recon", "remesh", "simplify", "poisson", "convert", "info"
 * or "airway"; false for another name.
 */
bool batchTaskNamed(const std::string& name, BatchTask& task);

/** The names of the tasks, separated by `separator`. */
std::string batchTaskNames(const std::string& separator = ", ");

/** The job run on every input, with the settings of the single job. */
struct BatchJobSettings
{
  BatchTask task = BatchTask::Info;
  /** remesh: the remesher's settings; `vertices` is required. */
  RemeshSettings remeshing;
  /** simplify: the vertices to keep (required). */
  int vertices = 0;
  /** recon: edges up to this length collapsed in the end; 0 chooses it from each input's size. */
  float minimumEdgeLength = 0;
  /** poisson: the octree depth. */
  int depth = 8;
  /** airway: slices (required), method and scale of a profile; its table is the output. */
  int slices = 0;
  ProfileMethod method = ProfileMethod::Band;
  double scale = 1.0;
  /**
   * The extension of the surfaces written (".ply"): required for convert;
   * empty keeps each input's own format.
   */
  std::string format;

  /** Refuses settings outside the ranges of the job. */
  JobOutcome check() const;
};

/** How one input of a batch ended. */
enum class BatchStatus
{
  Ok,
  Failed,
  Refused,
  Skipped
};

/** "ok", "failed", "refused" or "skipped". */
const char* batchStatusName(BatchStatus status);

/** An input and the output the batch writes for it. */
struct BatchItem
{
  std::string input;
  std::string output;
  /**
   * Why the input is refused before any job runs (missing, of no mesh
   * format, an output taken twice); empty when it runs.
   */
  std::string problem;
};

/** One row of the summary: an input, how its job ended and the figures of its result. */
struct BatchRow
{
  std::string file;
  std::string output;
  BatchStatus status = BatchStatus::Ok;
  /** The error of a job not done, or the warnings of one done; empty otherwise. */
  std::string message;
  /** The result's size and shape (info and airway: the input's); false when not measured. */
  bool measured = false;
  long long vertices = 0;
  long long faces = 0;
  bool closed = false;
  long long components = 0;
  double seconds = 0;
  /** The job's own figures, named as the summary's columns (info: edges, euler ...). */
  std::vector<std::pair<std::string, double>> figures;
};

/** The inputs of a batch, in order, and where their outputs go. */
struct BatchPlan
{
  std::vector<BatchItem> items;
};

/**
 * Expands the inputs: a file of a format the library reads is itself, a
 * folder gives its mesh files (not those of its sub-folders), and any other
 * file lists paths, one a line (blank lines and lines starting with # left
 * out; relative paths are taken from the list's folder). The inputs come in
 * the order given, a folder's in the order of their names; an input named
 * twice runs once. Each output is the input's name with the job's extension
 * in `outputFolder`; of inputs that would write the same output all but the
 * first are refused, as are names that are neither mesh files nor folders.
 */
BatchPlan planBatch(const BatchJobSettings& settings, const std::vector<std::string>& inputs,
  const std::string& outputFolder);

/**
 * Runs the job on one input of a plan, as the program's subcommand would, and
 * writes its output (complete or absent). Skipped when the output exists and
 * is newer than the input, unless `force`. Throws Cancelled when cancellation
 * is asked while the job runs; every other trouble is the row's.
 */
BatchRow runBatchItem(const BatchJobSettings& settings, const BatchItem& item, bool force);

/** The columns of the job's summary: file, status, message, vertices, ... and its own figures. */
std::vector<std::string> batchColumns(BatchTask task);

/** Writes the rows as CSV with the job's columns; complete or absent. */
JobOutcome writeBatchSummary(const std::string& fileName, BatchTask task,
  const std::vector<BatchRow>& rows);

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
  /**
   * Called as each input ends, one call at a time, with its row and the
   * counts so far; may ask for cancellation.
   */
  std::function<void(const BatchRow& row, std::size_t done, std::size_t total)> rowDone;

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
 * rows of the inputs that ended). Refused when its settings are out of range
 * or the output folder cannot be made; failed when an input failed or was
 * refused ("2 of 5 inputs failed"), or the summary could not be written.
 * After a cancellation the request stays set for the caller to see.
 */
BatchResult batchJob(const BatchSettings& settings);
}

#endif
