#ifndef LORANDIX_TESTS_WINDOWFIXTURES_H
#define LORANDIX_TESTS_WINDOWFIXTURES_H

// Lets tests run code that opens interactive windows without waiting for a
// person: while a NonBlockingInteraction exists, every new toolkit interactor
// returns at once from its event loop and counts how often it was started.

namespace fixtures
{
class NonBlockingInteraction
{
public:
  NonBlockingInteraction();
  ~NonBlockingInteraction();
  NonBlockingInteraction(const NonBlockingInteraction&) = delete;
  NonBlockingInteraction& operator=(const NonBlockingInteraction&) = delete;

  /** Event loops started since this object was made. */
  int GetNumberOfLoops() const;
};
}

#endif
