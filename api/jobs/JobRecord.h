#ifndef LORANDIX_JOBRECORD_H
#define LORANDIX_JOBRECORD_H

// What every job of the library gives back besides its own figures: whether
// it gave what was asked, and if not why, and the warnings about a result it
// did give. Jobs print nothing of their own; the program prints these texts
// and the Python module raises or logs them. A job stops with Cancelled at a
// stage boundary once cancellation is requested, and its output files are
// complete or absent; front-ends reach both through this header.

#include "Cancellation.h"
#include "Messages.h"
#include "OutputFile.h"

#include <string>
#include <vector>

class vtkObject;

namespace lorandix
{
/** How a job ended. */
enum class JobStatus
{
  /** It gave what was asked. */
  Done,
  /** Its settings are outside their range, or its input does not fit the job. */
  Refused,
  /** It ran and could not give what was asked. */
  Failed
};

/** The common part of every job's result record. */
struct JobOutcome
{
  JobStatus status = JobStatus::Done;
  /** Why the job was refused or failed, in the library's words; empty when done. */
  std::string error;
  /**
   * The error is the library's own message, already sent through its
   * messages while the job ran; a program showing them need not repeat it.
   */
  bool errorShown = false;
  /** What the caller should know about a result that was given. */
  std::vector<std::string> warnings;

  bool ok() const { return this->status == JobStatus::Done; }

  /** Adds the texts to the warnings. */
  void warn(const std::vector<std::string>& texts)
  {
    this->warnings.insert(this->warnings.end(), texts.begin(), texts.end());
  }

  /** Marks the job refused with the message; returns false, for `return outcome.refuse(...)`. */
  LORANDIX_EXPORT bool refuse(const std::string& message);

  /** Marks the job failed with the message; returns false. */
  LORANDIX_EXPORT bool fail(const std::string& message);
};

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

/** The inclusive range of a setting, stated beside its default. */
template <class T>
struct SettingRange
{
  T low;
  T high;

  bool holds(T value) const { return value >= this->low && value <= this->high; }
};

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
