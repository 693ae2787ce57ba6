/*
 * Turns an exception captured at an exported function's edge into one error line sent through
 * printError, choosing the wording by the exception's type, with reportHostBoundaryFailure keeping
 * anything thrown while wording it from escaping.
 */
#include "HostBoundary.h"

#include "Cancellation.h"
#include "JobMemory.h"
#include "Messages.h"

#include <new>
#include <string>

namespace lorandix
{
namespace
{
std::string boundaryMessage(const char* function, std::exception_ptr raised)
{
  try
  {
    // Rethrowing is how a stored exception's type is tested. The handler order matters because
    // std::bad_alloc derives from std::exception.
    std::rethrow_exception(raised);
  }
  catch (const std::bad_alloc&)
  {
    return outOfMemoryMessage(function);
  }
  catch (const Cancelled&)
  {
    return std::string(function) + ": the run was cancelled; nothing was done";
  }
  catch (const std::exception& error)
  {
    return std::string(function) + ": " + error.what();
  }
  catch (...)
  {
    return std::string(function) + ": stopped by an unexpected error";
  }
}
}

void reportHostBoundaryFailure(const char* function, std::exception_ptr raised) noexcept
{
  try
  {
    printError(boundaryMessage(function, raised) + "\n");
  }
  catch (...)
  {
    // Memory is still too short to word the message: the false result alone
    // tells the host.
  }
}
}
