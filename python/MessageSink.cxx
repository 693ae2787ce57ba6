#include "MessageSink.h"

#include "Lorandix.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace lorandix
{
namespace python
{
namespace
{
constexpr int ProgressLoggingLevel = 15;

int loggingLevel(LorandixMessageLevel level)
{
  switch (level)
  {
    case LorandixMessageLevel::Error:
      return 40;
    case LorandixMessageLevel::Warning:
      return 30;
    case LorandixMessageLevel::Info:
      return 20;
    case LorandixMessageLevel::Progress:
      return ProgressLoggingLevel;
    case LorandixMessageLevel::Detail:
      return 10;
  }
  return 20;
}

// The message without the line ends and carriage returns that lay it out on
// a console.
std::string recordText(const std::string& text)
{
  const char* layout = " \t\r\n";
  const std::size_t begin = text.find_first_not_of(layout);
  if (begin == std::string::npos)
  {
    return std::string();
  }
  return text.substr(begin, text.find_last_not_of(layout) - begin + 1);
}

// Needs the interpreter lock. A failing handler is the host's: the record is
// dropped rather than raised inside the library.
void logRecord(LorandixMessageLevel level, const std::string& text)
{
  const std::string record = recordText(text);
  if (record.empty())
  {
    return;
  }
  try
  {
    py::module_::import("logging")
      .attr("getLogger")("lorandix")
      .attr("log")(loggingLevel(level), "%s", record);
  }
  catch (py::error_already_set& error)
  {
    error.discard_as_unraisable("lorandix message");
  }
}

// Messages of threads the interpreter does not know (the toolkit's worker
// threads) wait here: such a thread must not wait for the interpreter lock,
// which a Python thread may hold while it waits for the workers to finish.
std::mutex QueueLock;
std::vector<std::pair<LorandixMessageLevel, std::string>> Queued;
bool FlushScheduled = false;

// Needs the interpreter lock.
void logQueued()
{
  std::vector<std::pair<LorandixMessageLevel, std::string>> waiting;
  {
    const std::lock_guard<std::mutex> taking(QueueLock);
    waiting.swap(Queued);
    FlushScheduled = false;
  }
  for (const auto& [level, text] : waiting)
  {
    logRecord(level, text);
  }
}

int logQueuedLater(void*)
{
  logQueued();
  return 0;
}

void queue(LorandixMessageLevel level, const std::string& text)
{
  const std::lock_guard<std::mutex> adding(QueueLock);
  Queued.emplace_back(level, text);
  if (!FlushScheduled)
  {
    // Runs on the interpreter's main thread at its next opportunity.
    FlushScheduled = Py_AddPendingCall(&logQueuedLater, nullptr) == 0;
  }
}

void toLogging(LorandixMessageLevel level, const std::string& text)
{
  if (!Py_IsInitialized())
  {
    return;
  }
  // A thread with a Python thread state holds the lock or released it to run
  // a job; it may take it back.
  if (PyGILState_Check() || PyGILState_GetThisThreadState() != nullptr)
  {
    py::gil_scoped_acquire locked;
    logQueued();
    logRecord(level, text);
    return;
  }
  queue(level, text);
}
}

void installMessageSink()
{
  py::module_ logging = py::module_::import("logging");
  logging.attr("addLevelName")(ProgressLoggingLevel, "PROGRESS");
  setLorandixMessageSink(toLogging);
  // At exit the interpreter goes away before the library's last messages.
  py::module_::import("atexit").attr("register")(py::cpp_function([] {
    setLorandixMessageSink(LorandixMessageSink());
    logQueued();
  }));
}
}
}
