/*
 * Names the batch tasks through one table that serves both the lookup of a name and the list of
 * names, and checks a batch's settings. The check builds the single job's settings from the
 * batch's fields and runs that job's own check. Only when that passes, a format that the library
 * cannot write is refused for the tasks that write surfaces.
 */
#include "BatchTask.h"

#include "JobServices.h"
#include "ReconstructionJobs.h"

namespace lorandix
{
namespace
{
struct TaskRow
{
  BatchTask task;
  const char* name;
};

// The table's order is the order batchTaskNames gives: recon, remesh, simplify, poisson, convert,
// info, airway.
const TaskRow Tasks[] = { { BatchTask::Recon, "recon" }, { BatchTask::Remesh, "remesh" },
  { BatchTask::Simplify, "simplify" }, { BatchTask::Poisson, "poisson" },
  { BatchTask::Convert, "convert" }, { BatchTask::Info, "info" },
  { BatchTask::Airway, "airway" } };
}

// The match is exact and case-sensitive; on no match `task` is left as it was.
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
    // The separator goes only between names, so "|" gives "recon|remesh|...|airway".
    names += (names.empty() ? "" : separator) + row.name;
  }
  return names;
}

std::string BatchJobSettings::formatExtension() const
{
  if (this->format.empty())
  {
    return "";
  }
  // Prefixing "x" gives lowerCaseExtension a file name to take the extension from: "ply" becomes
  // "x.ply" and ".PLY" becomes "x.PLY", both giving ".ply".
  return lowerCaseExtension(this->format.front() == '.' ? "x" + this->format : "x." + this->format);
}

namespace
{
// The settings of the single job, in their ranges.
JobOutcome checkJob(const BatchJobSettings& settings)
{
  JobOutcome outcome;
  switch (settings.task)
  {
    case BatchTask::Recon:
    {
      ReconJobSettings recon;
      recon.name = "the batch";
      recon.minimumEdgeLength = settings.minimumEdgeLength;
      return recon.check();
    }
    case BatchTask::Remesh:
      return RemeshJobSettings{ "the batch", settings.remeshing }.check();
    case BatchTask::Simplify:
      return SimplifyJobSettings{ "the batch", settings.vertices }.check();
    case BatchTask::Poisson:
    {
      PoissonJobSettings poisson;
      poisson.depth = settings.depth;
      return poisson.check();
    }
    case BatchTask::Airway:
      return ProfileJobSettings{ "the batch", settings.slices, settings.method, settings.scale }
        .check();
    case BatchTask::Convert:
      // An empty format keeps each input's own format, which for a conversion would change
      // nothing.
      if (settings.format.empty())
      {
        outcome.refuse("convert needs the format of its outputs, e.g. .ply");
      }
      return outcome;
    // Info has no settings of its own to check.
    case BatchTask::Info:
      return outcome;
  }
  // Reached only for a value outside the enum's listed tasks.
  return outcome;
}
}

JobOutcome BatchJobSettings::check() const
{
  JobOutcome outcome = checkJob(*this);
  // The info report and the airway table are text whatever the format.
  const bool writesSurfaces = this->task != BatchTask::Info && this->task != BatchTask::Airway;
  // Info and Airway write text whatever the format, so their format is never checked; a settings
  // refusal already made keeps the format unchecked too.
  if (outcome.ok() && writesSurfaces && !this->format.empty() &&
    !isWritableMeshName(this->formatExtension()))
  {
    outcome.refuse(
      this->format + " is no format the library writes (" + writableExtensions() + ")");
  }
  return outcome;
}
}
