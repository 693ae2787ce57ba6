/*
 * Turns job outcomes into log records and Python exceptions, and implements ProgressReport, which
 * relays a running job's progress to a Python callable or tqdm bar. Report and StageDone are
 * called from the job while the interpreter lock is released; they take it only for the call and
 * hold any exception until RaisePending is called with the lock held.
 */
#include "JobSupport.h"

#include "ProgressBar.h"

#include <algorithm>
#include <utility>

namespace lorandix
{
namespace python
{
void raiseIfFailed(const JobOutcome& outcome)
{
  // Warnings are logged before the status is looked at, so a refused or failed job still logs
  // them.
  if (!outcome.warnings.empty())
  {
    const py::object logger = py::module_::import("logging").attr("getLogger")("lorandix");
    for (const std::string& warning : outcome.warnings)
    {
      logger.attr("warning")(warning);
    }
  }
  switch (outcome.status)
  {
    case JobStatus::Done:
      return;
    case JobStatus::Refused:
      throw py::value_error(outcome.error);
    case JobStatus::Failed:
      throw JobError(outcome.error);
  }
}

ProgressReport::ProgressReport(py::object callable, std::vector<std::string> stages)
  : Callable(std::move(callable))
  , Bar(py::none())
  , Stages(std::move(stages))
{
  if (py::isinstance<py::bool_>(this->Callable))
  {
    this->Bar = this->Callable.cast<bool>() ? openProgressBar() : py::none();
    // With True, the bar's own callable stands in for the user's, so Report drives the bar the
    // same way.
    this->Callable = this->Bar.is_none() ? py::none() : progressBarCallable(this->Bar);
  }
  if (!this->Callable.is_none() && !PyCallable_Check(this->Callable.ptr()))
  {
    throw py::type_error("progress must be callable as progress(stage, fraction), True for a bar, or None");
  }
}

ProgressReport::~ProgressReport()
{
  try
  {
    closeProgressBar(this->Bar);
  }
  catch (py::error_already_set& error)
  {
    error.discard_as_unraisable("lorandix progress bar");
  }
}

void ProgressReport::Report(const std::string& stage, double fraction)
{
  // After the first exception no further call is made.
  if (this->Callable.is_none() || this->Pending)
  {
    return;
  }
  py::gil_scoped_acquire locked;
  try
  {
    this->Callable(stage, fraction);
  }
  catch (...)
  {
    this->Pending = std::current_exception();
  }
}

void ProgressReport::StageDone(const std::string& stage)
{
  const auto found = std::find(this->Stages.begin(), this->Stages.end(), stage);
  if (found != this->Stages.end())
  {
    // The fraction is the finished stage's place in the list: finishing "clustering", the second
    // of reconstruct's eight stages, gives 2/8 = 0.25. An unlisted stage reports the previous
    // fraction again.
    this->Done = static_cast<double>(found - this->Stages.begin() + 1) /
      static_cast<double>(this->Stages.size());
  }
  this->Report(stage, this->Done);
}

void ProgressReport::RaisePending()
{
  if (this->Pending)
  {
    // exchange empties Pending so the exception is raised only once.
    std::rethrow_exception(std::exchange(this->Pending, nullptr));
  }
}
}
}
