/*
 * Runs a plan's items on threads that share an atomic counter into Order, so each position is
 * taken by one thread only. Each result is stored under the mutex at its item's plan place and
 * marked ended. EndedRows then gives the rows in plan order and leaves out the items that were
 * never run or were stopped by cancellation.
 */
#include "BatchWorkerPool.h"

#include "JobServices.h"

#include <thread>
#include <utility>

namespace lorandix
{
BatchWorkerPool::BatchWorkerPool(const BatchJobSettings& job, bool force, const BatchPlan& plan,
  std::vector<std::size_t> order, BatchRowDone rowDone)
  : Job(job)
  , Force(force)
  , Plan(plan)
  , Order(std::move(order))
  , RowDone(std::move(rowDone))
  , Rows(plan.items.size())
  , Ended(plan.items.size(), false)
{
}

void BatchWorkerPool::Run(int workers)
{
  std::vector<std::thread> threads;
  for (int k = 0; k < workers; ++k)
  {
    // With zero workers no thread starts, nothing ends and EndedRows is empty.
    threads.emplace_back([this] { this->Work(); });
  }
  for (std::thread& thread : threads)
  {
    thread.join();
  }
}

std::vector<BatchRow> BatchWorkerPool::EndedRows() const
{
  std::vector<BatchRow> rows;
  for (std::size_t k = 0; k < this->Rows.size(); ++k)
  {
    if (this->Ended[k])
    {
      rows.push_back(this->Rows[k]);
    }
  }
  return rows;
}

void BatchWorkerPool::Work()
{
  while (!cancellationRequested())
  {
    // The post-increment hands each position to exactly one thread; going past Order's size only
    // sends the taking thread home.
    const std::size_t taken = this->Next++;
    if (taken >= this->Order.size())
    {
      return;
    }
    const std::size_t item = this->Order[taken];
    try
    {
      this->End(item, runBatchItem(this->Job, this->Plan.items[item], this->Force));
    }
    catch (const Cancelled&)
    {
      // Cancellation inside an item ends this thread and leaves that item without a row.
      return;
    }
  }
}

void BatchWorkerPool::End(std::size_t item, BatchRow row)
{
  // The lock serialises the row stores and the callback, so RowDone is called one at a time and
  // Done counts up by one each call.
  const std::lock_guard<std::mutex> lock(this->Lock);
  this->Rows[item] = std::move(row);
  this->Ended[item] = true;
  ++this->Done;
  if (this->RowDone)
  {
    this->RowDone(this->Rows[item], this->Done, this->Plan.items.size());
  }
}
}
