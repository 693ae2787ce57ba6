/*
 * Formats printf-style progress lines and sends each one to the log file, which is reopened for
 * appending on every call, and to printProgress when echo is on. Both file-scope settings are read
 * on every call.
 */
#include "PoissonLog.h"

#include "Messages.h"

#include <cstdarg>
#include <cstdio>
#include <fstream>

namespace
{
std::string LogFile;
bool Echo = false;

std::string formatted(const char* format, va_list arguments)
{
  va_list measuring;
  va_copy(measuring, arguments);
  // The size is measured on a copy of the list, because vsnprintf consumes the arguments it reads.
  const int length = std::vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  if (length <= 0)
  {
    return std::string();
  }
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(&text[0], text.size(), format, arguments);
  text.resize(static_cast<std::size_t>(length));
  return text;
}
}

namespace poisson
{
void DumpOutput(const char* format, ...)
{
  if (LogFile.empty() && !Echo)
  {
    return;
  }
  va_list arguments;
  va_start(arguments, format);
  const std::string line = formatted(format, arguments);
  va_end(arguments);
  if (!LogFile.empty())
  {
    std::ofstream(LogFile, std::ios::app) << line;
  }
  if (Echo)
  {
    lorandix::printProgress(line);
  }
}

void SetDumpOutputFile(const std::string& path)
{
  LogFile = path;
}

void SetDumpOutputEcho(bool echo)
{
  Echo = echo;
}
}
