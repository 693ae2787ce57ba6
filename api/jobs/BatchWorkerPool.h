#ifndef LORANDIX_BATCHWORKERPOOL_H
#define LORANDIX_BATCHWORKERPOOL_H

// The inputs of a batch on a pool of threads: each thread takes the next
// input not yet taken, in the order given, and runs it; each row lands at its
// input's place, so the rows come in the plan's order whatever the order in
// which the inputs end. Cancellation stops the taking of new inputs.

#include "BatchItemRun.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

namespace lorandix
{
class BatchWorkerPool
{
public:
  /**
   * The plan's items to run with the job, started in `order` (places in the
   * plan); `rowDone`, when set, is called as each ends.
   */
  BatchWorkerPool(const BatchJobSettings& job, bool force, const BatchPlan& plan,
    std::vector<std::size_t> order, BatchRowDone rowDone);

  BatchWorkerPool(const BatchWorkerPool&) = delete;
  BatchWorkerPool& operator=(const BatchWorkerPool&) = delete;

  /** Runs the items on that many threads and returns when all have ended or cancellation stopped them. */
  void Run(int workers);

  /** The rows of the items that ended, in the plan's order. */
  std::vector<BatchRow> EndedRows() const;

private:
  void Work();
  void End(std::size_t item, BatchRow row);

  const BatchJobSettings& Job;
  const bool Force;
  const BatchPlan& Plan;
  const std::vector<std::size_t> Order;
  const BatchRowDone RowDone;
  std::vector<BatchRow> Rows;
  std::vector<bool> Ended;
  std::atomic<std::size_t> Next{ 0 };
  std::size_t Done = 0;
  std::mutex Lock;
};
}

#endif
