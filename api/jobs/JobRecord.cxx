/*
 * Implements the outcome setters, the turning of recorded library errors into a job failure, the
 * forwarding of toolkit errors into those messages, and the shared message texts.
 */
#include "JobRecord.h"

#include "JobServices.h"

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkNew.h>

#include <cctype>
#include <iomanip>
#include <sstream>

namespace lorandix
{
bool JobOutcome::refuse(const std::string& message)
{
  this->status = JobStatus::Refused;
  this->error = message;
  return false;
}

bool JobOutcome::fail(const std::string& message)
{
  this->status = JobStatus::Failed;
  this->error = message;
  return false;
}

bool JobErrors::Fail(JobOutcome& outcome, const std::string& otherwise) const
{
  std::string text = this->Record.Text();
  // Trailing whitespace, such as the newline each forwarded line ends with, is trimmed; a record
  // holding only blank output then counts as empty and falls back to `otherwise`.
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
  {
    text.pop_back();
  }
  if (text.empty())
  {
    return outcome.fail(otherwise);
  }
  outcome.errorShown = true;
  return outcome.fail(text);
}

void forwardToolkitErrors(vtkObject* object)
{
  vtkNew<vtkCallbackCommand> forward;
  // The lambda captures nothing, so it converts to the plain function pointer SetCallback takes;
  // for an ErrorEvent the call data is the message text.
  forward->SetCallback([](vtkObject*, unsigned long, void*, void* message) {
    const std::string line = toolkitMessageLine(static_cast<const char*>(message));
    if (!line.empty())
    {
      printError(line + "\n");
    }
  });
  // The observer keeps its own reference to the command, so the command outlives the vtkNew that
  // goes out of scope here.
  object->AddObserver(vtkCommand::ErrorEvent, forward);
}

std::string outOfRange(const std::string& name, double low, double high, double value)
{
  std::ostringstream text;
  text << std::setprecision(12) << name << " must be between " << low << " and " << high << ", not " << value;
  return text.str();
}

bool requireSurface(JobOutcome& outcome, const std::string& name, long long faces)
{
  return faces > 0 ||
    outcome.refuse(name + " holds points only, no faces; this needs a surface");
}

std::string sizeText(long long vertices, long long faces)
{
  return std::to_string(vertices) + " vertices, " + std::to_string(faces) + " faces";
}
}
