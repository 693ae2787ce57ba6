#ifndef LORANDIX_MESSAGES_H
#define LORANDIX_MESSAGES_H

#include <string>

namespace lorandix
{
// Every message of the library's free functions leaves through these two
// calls, so a host that redirects the standard streams catches all of them.

/** Writes a progress or diagnostic message to standard output. */
void printMessage(const std::string& text);

/** Writes an error message to standard error. */
void printError(const std::string& text);

/**
 * While it exists, keeps a copy of every error message printed on the
 * thread that created it, so that a host can repeat the library's own words
 * in its error reports (the messages still go to standard error). Records
 * nest: the innermost one of the thread receives the copies.
 */
class ScopedErrorRecord
{
public:
  ScopedErrorRecord();
  ~ScopedErrorRecord();
  ScopedErrorRecord(const ScopedErrorRecord&) = delete;
  ScopedErrorRecord& operator=(const ScopedErrorRecord&) = delete;

  /** The messages recorded so far, in order. */
  const std::string& Text() const { return this->Recorded; }

  /** Adds a message of the host's own, e.g. a toolkit error it observed. */
  void Add(const std::string& text) { this->Recorded += text; }

private:
  ScopedErrorRecord* Previous;
  std::string Recorded;
};

/**
 * Routes the toolkit's errors and warnings to `printError`, one line each:
 * the message without the source location, object address or pipeline state
 * the toolkit adds, and nothing for the executive's repeat of a reader's
 * failure. The toolkit's own coloured log on standard error is switched off.
 * Meant for a program's start; the library never calls it for a host.
 */
void routeToolkitMessages();

/** The one line `routeToolkitMessages` prints for a toolkit message; empty for none. */
std::string toolkitMessageLine(const std::string& text);

/**
 * Reads the next word the user typed on standard input (an answer to a
 * prompt); false when the input has ended.
 */
bool readAnswer(std::string& word);

/** Reads an answer that must be a whole number; false for anything else. */
bool readIntegerAnswer(long long& value);
}

#endif
