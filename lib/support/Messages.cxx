/*
 * Carries every library message along one path: postMessage drops empty text, copies an error to
 * the calling thread's innermost ScopedErrorRecord, filters by the shown level, then calls the
 * host's sink or, when none is set, writes to the standard streams. The sink and the level are
 * process-wide and may change from any thread, while error records are per thread, chained through
 * their Previous field. A replacement output window reduces each toolkit error or warning to one
 * line and posts it at the matching level.
 */
#include "Messages.h"

#include <vtkLogger.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkOutputWindow.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <utility>

namespace
{
using lorandix::MessageLevel;

// The sink is replaced while other threads post: each post takes a shared
// reference under the lock and calls the sink after releasing it, so that a
// sink may itself post, or wait for another thread that posts.
std::mutex SinkLock;
std::shared_ptr<const LorandixMessageSink> CurrentSink;
// A level is shown when its integer value is at most this one; the starting value is Progress.
std::atomic<int> MostDetailedShown{ static_cast<int>(MessageLevel::Progress) };

// Whole messages from two threads never interleave on a console.
std::mutex ConsoleLock;

// The console lock covers the write and the flush; errors and warnings go to standard error, every
// other level to standard output.
void writeToStandardStreams(MessageLevel level, const std::string& text)
{
  const std::lock_guard<std::mutex> writing(ConsoleLock);
  std::ostream& stream =
    level == MessageLevel::Error || level == MessageLevel::Warning ? std::cerr : std::cout;
  stream << text << std::flush;
}

// The caller gets its own reference, so a concurrent replacement cannot destroy the sink while it
// runs.
std::shared_ptr<const LorandixMessageSink> currentSink()
{
  const std::lock_guard<std::mutex> reading(SinkLock);
  return CurrentSink;
}

// Each record saves this value and restores it on destruction, so records on a thread must end in
// reverse order of creation.
thread_local lorandix::ScopedErrorRecord* CurrentErrorRecord = nullptr;
}

LorandixMessageSink setLorandixMessageSink(LorandixMessageSink sink)
{
  // An empty function is stored as null, which postMessage treats as no sink and answers with the
  // console.
  auto replacement = sink ? std::make_shared<const LorandixMessageSink>(std::move(sink)) : nullptr;
  std::shared_ptr<const LorandixMessageSink> previous;
  {
    const std::lock_guard<std::mutex> writing(SinkLock);
    previous = std::exchange(CurrentSink, std::move(replacement));
  }
  return previous ? *previous : LorandixMessageSink();
}

LorandixMessageLevel setLorandixMessageLevel(LorandixMessageLevel mostDetailed)
{
  return static_cast<LorandixMessageLevel>(
    MostDetailedShown.exchange(static_cast<int>(mostDetailed)));
}

LorandixMessageLevel getLorandixMessageLevel()
{
  return static_cast<LorandixMessageLevel>(MostDetailedShown.load());
}

const char* lorandixMessageLevelName(LorandixMessageLevel level)
{
  switch (level)
  {
    case LorandixMessageLevel::Error:
      return "error";
    case LorandixMessageLevel::Warning:
      return "warning";
    case LorandixMessageLevel::Info:
      return "info";
    case LorandixMessageLevel::Progress:
      return "progress";
    case LorandixMessageLevel::Detail:
      return "detail";
  }
  return "unknown";
}

namespace lorandix
{
bool messageShown(MessageLevel level)
{
  // Errors pass whatever level is set.
  return level == MessageLevel::Error || static_cast<int>(level) <= MostDetailedShown.load();
}

void postMessage(MessageLevel level, const std::string& text)
{
  if (text.empty())
  {
    return;
  }
  // The copy is made before the level check and the sink call, so a record gets the error even
  // when the sink throws.
  if (level == MessageLevel::Error && CurrentErrorRecord)
  {
    CurrentErrorRecord->Add(text);
  }
  if (!messageShown(level))
  {
    return;
  }
  const std::shared_ptr<const LorandixMessageSink> sink = currentSink();
  if (!sink)
  {
    writeToStandardStreams(level, text);
    return;
  }
  try
  {
    (*sink)(level, text);
  }
  catch (...)
  {
    // A host's failing sink must not unwind through the algorithms.
  }
}

void printError(const std::string& text)
{
  postMessage(MessageLevel::Error, text);
}

void printWarning(const std::string& text)
{
  postMessage(MessageLevel::Warning, text);
}

void printMessage(const std::string& text)
{
  postMessage(MessageLevel::Info, text);
}

void printProgress(const std::string& text)
{
  postMessage(MessageLevel::Progress, text);
}

void printDetail(const std::string& text)
{
  postMessage(MessageLevel::Detail, text);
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

namespace
{
// Sends the toolkit's errors and warnings to the sink as one line each.
class OneLineOutputWindow : public vtkOutputWindow
{
public:
  static OneLineOutputWindow* New();
  vtkTypeMacro(OneLineOutputWindow, vtkOutputWindow);

  // Debug output, plain text and null text are dropped; generic warnings count as warnings and the
  // remaining types as errors. The newline is added because the extracted line has none.
  void DisplayText(const char* text) override
  {
    const MessageTypes type = this->GetCurrentMessageType();
    if (type == MESSAGE_TYPE_DEBUG || type == MESSAGE_TYPE_TEXT || !text)
    {
      return;
    }
    const std::string line = toolkitMessageLine(text);
    if (line.empty())
    {
      return;
    }
    const bool warning = type == MESSAGE_TYPE_WARNING || type == MESSAGE_TYPE_GENERIC_WARNING;
    postMessage(warning ? MessageLevel::Warning : MessageLevel::Error, line + "\n");
  }

protected:
  OneLineOutputWindow() = default;
  ~OneLineOutputWindow() override = default;

private:
  OneLineOutputWindow(const OneLineOutputWindow&) = delete;
  void operator=(const OneLineOutputWindow&) = delete;
};
vtkStandardNewMacro(OneLineOutputWindow);

std::string trimmed(const std::string& text)
{
  const std::size_t begin = text.find_first_not_of(" \t\r\n");
  const std::size_t end = text.find_last_not_of(" \t\r\n");
  // Empty or all-blank text gives an empty string, since begin is then npos.
  return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}
}

std::string toolkitMessageLine(const std::string& text)
{
  // "ERROR: In FILE, line N\nCLASS (ADDRESS): MESSAGE\n\n": keep MESSAGE's first line.
  std::string message = text;
  if (message.rfind("ERROR: In ", 0) == 0 || message.rfind("Warning: In ", 0) == 0 ||
    message.rfind("Generic Warning: In ", 0) == 0)
  {
    const std::size_t lineEnd = message.find('\n');
    message = lineEnd == std::string::npos ? std::string() : message.substr(lineEnd + 1);
    const std::size_t source = message.find("): ");
    const std::size_t firstBreak = message.find('\n');
    // The '): ' must lie on the first remaining line, so a colon pair further down does not cut
    // the text.
    if (source != std::string::npos && source < firstBreak)
    {
      message = message.substr(source + 3);
    }
  }
  message = trimmed(message.substr(0, message.find('\n')));
  // The executive repeats a failing algorithm's own error with its whole state.
  if (message.find("returned failure for request") != std::string::npos)
  {
    return std::string();
  }
  return message;
}

void routeToolkitMessages()
{
  vtkLogger::SetStderrVerbosity(vtkLogger::VERBOSITY_OFF);
  vtkNew<OneLineOutputWindow> window;
  vtkOutputWindow::SetInstance(window);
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
  // errno is cleared so that ERANGE from an out-of-range number can be told apart; trailing
  // characters such as '12x' are refused and value stays unchanged.
  errno = 0;
  const long long parsed = std::strtoll(word.c_str(), &end, 10);
  if (errno != 0 || end == word.c_str() || *end != '\0')
  {
    return false;
  }
  value = parsed;
  return true;
}
}
