#ifndef LORANDIX_JOBSERVICES_H
#define LORANDIX_JOBSERVICES_H

// What the jobs use of the library below them, and what the front-ends (the
// program, the Python module) reach through the api layer: the messages, the
// cancellation of a run (a job stops with Cancelled at a stage boundary once
// it is requested), output files that are complete or absent, the format
// table, and the checks every job makes of its settings. Internal: hosts get
// the job headers without it.

#include "Cancellation.h"
#include "JobRecord.h"
#include "MeshFormats.h"
#include "Messages.h"
#include "OutputFile.h"

#include <string>

class vtkObject;

namespace lorandix
{
/**
 * Keeps the library's error messages while a job runs, so that a failure
 * reports them as the job's error.
 */
class JobErrors
{
public:
  /**
   * Marks the job failed with the messages the library printed since this
   * record was made, or with `otherwise` when it printed none; returns false.
   */
  bool Fail(JobOutcome& outcome, const std::string& otherwise) const;

  /** True when the library printed an error since this record was made. */
  bool Any() const { return !this->Record.Text().empty(); }

private:
  ScopedErrorRecord Record;
};

/**
 * Sends the object's toolkit errors through the library's error messages,
 * one line each, so that a JobErrors record keeps them whatever the host did
 * with the toolkit's output window.
 */
void forwardToolkitErrors(vtkObject* object);

/** "NAME must be between LOW and HIGH, not VALUE". */
std::string outOfRange(const std::string& name, double low, double high, double value);

/**
 * Refuses the job with outOfRange's message when the value is outside the
 * range; true when it is inside.
 */
template <class T>
bool checkSetting(JobOutcome& outcome, const std::string& name, T value, SettingRange<T> range)
{
  return range.holds(value) ||
    outcome.refuse(outOfRange(name, static_cast<double>(range.low),
      static_cast<double>(range.high), static_cast<double>(value)));
}

/** Refuses a job that needs faces, given points alone ("NAME holds points only, ..."). */
bool requireSurface(JobOutcome& outcome, const std::string& name, long long faces);

/** "N vertices, M faces". */
std::string sizeText(long long vertices, long long faces);
}

#endif
