/*
 * Keeps one process-wide atomic holding the number of the signal that asked for cancellation, -1
 * meaning none; requesting stores it, clearing restores -1, and stopIfCancelled throws Cancelled
 * while a request stands.
 */
#include "Cancellation.h"

#include <atomic>

namespace lorandix
{
namespace
{
// A lock-free atomic is what a signal handler may set.
std::atomic<int> RequestedBy{ -1 };
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler needs a lock-free flag");
}

void requestCancellation(int signalNumber)
{
  RequestedBy.store(signalNumber);
}

bool cancellationRequested()
{
  return RequestedBy.load() >= 0;
}

int cancellationSignal()
{
  const int signalNumber = RequestedBy.load();
  // A host's request stores 0, so it also reads back as 0.
  return signalNumber > 0 ? signalNumber : 0;
}

void clearCancellation()
{
  RequestedBy.store(-1);
}

Cancelled::Cancelled()
  : std::runtime_error("the run was interrupted")
{
}

void stopIfCancelled()
{
  if (cancellationRequested())
  {
    throw Cancelled();
  }
}
}
