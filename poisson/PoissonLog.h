#ifndef LORANDIX_POISSON_POISSONLOG_H
#define LORANDIX_POISSON_POISSONLOG_H

/**
 * The reconstruction engine's progress log. Each line is appended to the log
 * file when one is set and echoed to standard output when echo is on; both
 * settings are process-wide and start unset and off, so by default progress
 * lines go nowhere.
 */

#include <string>

namespace poisson
{
/** Formats a progress line as printf does and sends it to the log. */
void DumpOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));

/** Path of the file progress lines are appended to; empty for none. */
void SetDumpOutputFile(const std::string& path);

/** Whether progress lines are also printed to standard output. */
void SetDumpOutputEcho(bool echo);
}

#endif
