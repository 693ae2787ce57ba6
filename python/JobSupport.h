#ifndef LORANDIX_PYTHON_JOBSUPPORT_H
#define LORANDIX_PYTHON_JOBSUPPORT_H

// What every job of the Python module shares: a job's outcome turned into
// exceptions and log records, progress reported to a Python callable from a job
// that runs without the interpreter lock, and the one-at-a-time rule of the
// Poisson engine.

#include "JobServices.h"

#include <pybind11/pybind11.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace lorandix
{
namespace python
{
namespace py = pybind11;

/** A job that ran and failed; Python sees it as lorandix.Error. */
class JobError : public std::runtime_error
{
public:
  using std::runtime_error::runtime_error;
};

/**
 * Hands the job's outcome to Python: its warnings go to the logger
 * "lorandix"; a refused job raises ValueError and a failed one JobError,
 * with the job's message. Needs the interpreter lock.
 */
void raiseIfFailed(const JobOutcome& outcome);

/**
 * Calls a Python callable (or nothing, for None or False; a tqdm bar for
 * True) with a stage name and the fraction of the job done. Report is called without the interpreter lock
 * and takes it for the call; an exception of the callable stops further
 * reports and is raised again by RaisePending once the job is over.
 */
class ProgressReport
{
public:
  /** `stages`: the job's stages in order, for fractions of finished stages. */
  ProgressReport(py::object callable, std::vector<std::string> stages = {});
  /** Closes the bar of `progress=True`; needs the interpreter lock. */
  ~ProgressReport();
  ProgressReport(const ProgressReport&) = delete;
  ProgressReport& operator=(const ProgressReport&) = delete;

  void Report(const std::string& stage, double fraction);

  /** Reports the end of a named stage as the fraction of the stages done. */
  void StageDone(const std::string& stage);

  /** Needs the interpreter lock. */
  void RaisePending();

private:
  py::object Callable;
  py::object Bar;
  std::vector<std::string> Stages;
  double Done = 0.0;
  std::exception_ptr Pending;
};

}
}

#endif
