/*
 * Keeps a per-thread cap on loop threads: ScopedThreadCount saves and restores the thread's limit,
 * and availableThreads clamps it to the processor count.
 */
#include "WorkerThreads.h"

namespace lorandix
{
namespace
{
// 0: as many threads as processors.
thread_local int ThreadLimit = 0;
}

int availableThreads()
{
  const int processors = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  return ThreadLimit > 0 ? std::min(ThreadLimit, processors) : processors;
}

ScopedThreadCount::ScopedThreadCount(int threads)
  : Previous(ThreadLimit)
{
  ThreadLimit = std::max(1, threads);
}

ScopedThreadCount::~ScopedThreadCount()
{
  ThreadLimit = this->Previous;
}
}
