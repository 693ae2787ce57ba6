#ifndef LORANDIX_JOBRECORD_H
#define LORANDIX_JOBRECORD_H

// What every job of the library gives back besides its own figures: whether
// it gave what was asked, and if not why, and the warnings about a result it
// did give. Jobs print nothing of their own; the program prints these texts
// and the Python module raises or logs them. Installed for hosts, with the
// public job headers that include it.

#include "lorandix_export.h"

#include <string>
#include <vector>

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

/** The inclusive range of a setting, stated beside its default. */
template <class T>
struct SettingRange
{
  T low;
  T high;

  bool holds(T value) const { return value >= this->low && value <= this->high; }
};
}

#endif
