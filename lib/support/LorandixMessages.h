#ifndef LORANDIX_MESSAGES_PUBLIC_H
#define LORANDIX_MESSAGES_PUBLIC_H

/**
 * Where the library's messages go. Every message of the library (errors,
 * warnings, reports, progress narration, per-element detail) is handed to one
 * sink together with its level. By default the sink writes errors and
 * warnings to standard error and everything else to standard output; a host
 * may install its own sink to log, show or drop them.
 *
 * Messages of a level more detailed than the message level are not formed at
 * all; the default level is `Progress`, so per-element detail (one line per
 * empty cluster, per repaired vertex...) is left out and summarised instead.
 *
 * Both settings are process-wide and may be changed while jobs run on other
 * threads. The sink is called on the thread that runs the job (or one of its
 * worker threads), without any lock of the library held, so two jobs on two
 * threads may call it at the same time: a sink must be safe for that.
 */

#include "lorandix_export.h"

#include <functional>
#include <string>

/** How much a message matters, from the most to the least important. */
enum class LorandixMessageLevel
{
  Error,    ///< a job or one of its steps failed
  Warning,  ///< the job goes on, but its result may not be what was asked
  Info,     ///< a fact about the input or the result
  Progress, ///< which step runs, how far it has come
  Detail    ///< one line per element, for diagnosis
};

/**
 * A receiver of messages. `text` is the message as the library writes it to
 * a console, usually one line ending in a newline. Exceptions a sink throws
 * are dropped: they never travel into the library's algorithms.
 */
using LorandixMessageSink = std::function<void(LorandixMessageLevel level, const std::string& text)>;

/**
 * Installs `sink` for every later message of every thread; an empty sink
 * restores the default (standard error and standard output). Returns the sink
 * it replaces (empty for the default), so a host can put it back.
 */
LORANDIX_EXPORT LorandixMessageSink setLorandixMessageSink(LorandixMessageSink sink);

/**
 * Sets the most detailed level that reaches the sink: `Error` keeps errors
 * only, `Detail` lets everything through. Returns the level it replaces.
 * Errors are always delivered.
 */
LORANDIX_EXPORT LorandixMessageLevel setLorandixMessageLevel(LorandixMessageLevel mostDetailed);

/** The most detailed level that reaches the sink. */
LORANDIX_EXPORT LorandixMessageLevel getLorandixMessageLevel();

/** The name of a level: "error", "warning", "info", "progress" or "detail". */
LORANDIX_EXPORT const char* lorandixMessageLevelName(LorandixMessageLevel level);

#endif
