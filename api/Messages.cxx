/*
 * Sends messages to standard output and standard error, and reads answers from standard input.
 * While a ScopedErrorRecord lives, it also receives every error text on its thread. Records nest,
 * and each restores the one it replaced, so they must end in reverse order of creation.
 */
#include "Messages.h"

#include <cerrno>
#include <cstdlib>
#include <iostream>

namespace lorandix
{
void printMessage(const std::string& text)
{
  std::cout << text << std::flush;
}

namespace
{
// Kept per thread, so a record catches only the errors printed on the thread that made it.
thread_local ScopedErrorRecord* CurrentErrorRecord = nullptr;
}

void printError(const std::string& text)
{
  std::cerr << text << std::flush;
  if (CurrentErrorRecord)
  {
    CurrentErrorRecord->Add(text);
  }
}

ScopedErrorRecord::ScopedErrorRecord()
  : Previous(CurrentErrorRecord)
{
  CurrentErrorRecord = this;
}

ScopedErrorRecord::~ScopedErrorRecord()
{
  CurrentErrorRecord = this->Previous;
}

bool readAnswer(std::string& word)
{
  return static_cast<bool>(std::cin >> word);
}

bool readIntegerAnswer(long long& value)
{
  std::string word;
  if (!readAnswer(word))
  {
    return false;
  }
  char* end = nullptr;
  errno = 0;
  const long long parsed = std::strtoll(word.c_str(), &end, 10);
  // Refuses out-of-range values (errno set), a word with no digits, and trailing characters: for
  // example, "12x" stops at 'x'.
  if (errno != 0 || end == word.c_str() || *end != '\0')
  {
    return false;
  }
  value = parsed;
  return true;
}
}
