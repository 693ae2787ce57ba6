#ifndef LORANDIX_WORKERTHREADS_H
#define LORANDIX_WORKERTHREADS_H

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

namespace lorandix
{
/**
 * The number of threads a loop started on this thread may use: the number
 * of processors, unless a ScopedThreadCount of this thread sets fewer.
 */
int availableThreads();

/**
 * While it exists, loops started on the thread that created it use at most
 * `threads` threads (at least one). Other threads are not affected, so
 * several hosts' threads may each set their own.
 */
class ScopedThreadCount
{
public:
  explicit ScopedThreadCount(int threads);
  ~ScopedThreadCount();
  ScopedThreadCount(const ScopedThreadCount&) = delete;
  ScopedThreadCount& operator=(const ScopedThreadCount&) = delete;

private:
  int Previous;
};

/**
 * Calls body(begin, end) on consecutive ranges that together cover
 * [0, count), each range on its own thread (the calling thread takes the
 * first), and returns when all are done. A body that writes only to the
 * slots of its own range gives the same result whatever the number of
 * threads. Short loops run on the calling thread alone.
 */
template <class Body>
void forEachRange(std::int64_t count, const Body& body)
{
  const std::int64_t shortestRange = 20000;
  const std::int64_t ranges =
    std::max<std::int64_t>(1, std::min<std::int64_t>(availableThreads(), count / shortestRange));
  std::vector<std::thread> workers;
  for (std::int64_t range = 1; range < ranges; ++range)
  {
    const std::int64_t begin = count * range / ranges, end = count * (range + 1) / ranges;
    try
    {
      workers.emplace_back([&body, begin, end] { body(begin, end); });
    }
    catch (const std::system_error&)
    {
      // No thread to be had: the calling thread does this range itself.
      body(begin, end);
    }
  }
  body(0, count / ranges);
  for (std::thread& worker : workers)
  {
    worker.join();
  }
}
}

#endif
