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
 * Reads the next word the user typed on standard input (an answer to a
 * prompt); false when the input has ended.
 */
bool readAnswer(std::string& word);

/** Reads an answer that must be a whole number; false for anything else. */
bool readIntegerAnswer(long long& value);
}

#endif
