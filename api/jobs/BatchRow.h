#ifndef LORANDIX_BATCHROW_H
#define LORANDIX_BATCHROW_H

// How one input of a batch ended: its row of the summary. Installed for hosts.

#include "lorandix_export.h"

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace lorandix
{
/** How one input of a batch ended. */
enum class BatchStatus
{
  Ok,
  Failed,
  Refused,
  Skipped
};

/** "ok", "failed", "refused" or "skipped". */
LORANDIX_EXPORT const char* batchStatusName(BatchStatus status);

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

/**
 * Called as each input of a batch ends, one call at a time, with its row and
 * the counts of inputs ended and planned; may ask for cancellation.
 */
using BatchRowDone = std::function<void(const BatchRow& row, std::size_t done, std::size_t total)>;
}

#endif
