#ifndef LORANDIX_BATCHTASK_H
#define LORANDIX_BATCHTASK_H

// The job a batch runs on every input, named as the program's subcommands
// are, with the settings of the single job. Installed for hosts.

#include "AirwayJobs.h"
#include "JobRecord.h"
#include "RebuildJobs.h"

#include <string>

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
LORANDIX_EXPORT bool batchTaskNamed(const std::string& name, BatchTask& task);

/** The names of the tasks, separated by `separator`. */
LORANDIX_EXPORT std::string batchTaskNames(const std::string& separator = ", ");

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
  LORANDIX_EXPORT JobOutcome check() const;

  /**
   * The format's extension as the format table spells it (".ply" for "ply"
   * or ".PLY"); empty when each input keeps its own format.
   */
  LORANDIX_EXPORT std::string formatExtension() const;
};
}

#endif
