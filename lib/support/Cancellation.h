#ifndef LORANDIX_CANCELLATION_H
#define LORANDIX_CANCELLATION_H

// A run of the library can be cancelled from outside: a program's signal
// handler (or a host's other thread) sets the flag, and the jobs check it
// where they can stop cleanly, at the boundaries of their stages and while
// they read. A cancelled job writes nothing under its output's name.

#include <stdexcept>

namespace lorandix
{
/** What a cancelled job throws at its next stage boundary. */
class Cancelled : public std::runtime_error
{
public:
  Cancelled();
};

/** Throws Cancelled when a cancellation was asked: called between the stages of a job. */
void stopIfCancelled();

/** Asks the running jobs to stop with the signal's number (0: a host's cancel). Async-signal-safe. */
void requestCancellation(int signalNumber = 0);

/** True once a cancellation was asked and not cleared. */
bool cancellationRequested();

/** The signal that asked for the cancellation (0 for a host's request). */
int cancellationSignal();

/** Clears the request, for a host that goes on with other jobs. */
void clearCancellation();
}

#endif
