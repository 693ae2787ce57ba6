#ifndef LORANDIX_HOSTBOUNDARY_H
#define LORANDIX_HOSTBOUNDARY_H

// The boundary between the library and a host program: every exported
// function runs its body here, so that nothing thrown inside it (an
// allocation that failed, a cancellation, an exception of the toolkit or of
// OpenMesh) reaches the host. The host gets false and one error message
// through the library's message sink instead.

#include <exception>

namespace lorandix
{
/**
 * Sends the one error message of an exported function whose body threw:
 * "FUNCTION: not enough memory ..." for a failed allocation, the exception's
 * own text otherwise. Never throws, even when memory is still short.
 */
void reportHostBoundaryFailure(const char* function, std::exception_ptr raised) noexcept;

/** The body's result, or false after reportHostBoundaryFailure when it throws. */
template <class Body>
bool atHostBoundary(const char* function, Body&& body) noexcept
{
  try
  {
    return body();
  }
  catch (...)
  {
    reportHostBoundaryFailure(function, std::current_exception());
    return false;
  }
}
}

#endif
