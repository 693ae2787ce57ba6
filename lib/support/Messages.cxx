#include "Messages.h"

#include <vtkLogger.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkOutputWindow.h>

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

namespace
{
// Sends the toolkit's errors and warnings through printError as one line.
class OneLineOutputWindow : public vtkOutputWindow
{
public:
  static OneLineOutputWindow* New();
  vtkTypeMacro(OneLineOutputWindow, vtkOutputWindow);

  void DisplayText(const char* text) override
  {
    const MessageTypes type = this->GetCurrentMessageType();
    if (type == MESSAGE_TYPE_DEBUG || type == MESSAGE_TYPE_TEXT || !text)
    {
      return;
    }
    const std::string line = toolkitMessageLine(text);
    if (!line.empty())
    {
      printError(line + "\n");
    }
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
