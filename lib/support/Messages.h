#ifndef LORANDIX_MESSAGES_H
#define LORANDIX_MESSAGES_H

#include "LorandixMessages.h"

#include <string>

namespace lorandix
{
// Every message of the library leaves through postMessage, with its level, to
// the sink the host set (LorandixMessages.h); the calls below name the level.

using MessageLevel = LorandixMessageLevel;

/**
 * Hands a message to the sink when its level is shown (errors always are),
 * after copying an error to the thread's error record.
 */
void postMessage(MessageLevel level, const std::string& text);

/**
 * Whether messages of the level reach the sink; code that would form many
 * detail lines asks first and otherwise only counts.
 */
bool messageShown(MessageLevel level);

/** An error: the job or a step of it failed (standard error by default). */
void printError(const std::string& text);

/** A warning: the job goes on with a result that may differ from the one asked (standard error by default). */
void printWarning(const std::string& text);

/** A fact about the input or result (standard output by default). */
void printMessage(const std::string& text);

/** Progress narration: which step runs (standard output by default). */
void printProgress(const std::string& text);

/** Per-element detail, shown only when the host asks for detail. */
void printDetail(const std::string& text);

/**
 * While it exists, keeps a copy of every error message posted on the
 * thread that created it, so that a host can repeat the library's own words
 * in its error reports (the messages still go to the sink). Records nest: the
 * innermost one of the thread receives the copies.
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
 * Routes the toolkit's errors and warnings to `printError` and
 * `printWarning`, one line each:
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
