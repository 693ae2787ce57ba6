#include "JobSupport.h"

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkNew.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace lorandix
{
namespace python
{
void fail(const ScopedErrorRecord& record, const std::string& otherwise)
{
  std::string text = record.Text();
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
  {
    text.pop_back();
  }
  throw JobError(text.empty() ? otherwise : text);
}

void printToolkitErrors(vtkObject* object)
{
  vtkNew<vtkCallbackCommand> print;
  print->SetCallback([](vtkObject*, unsigned long, void*, void* message) {
    printError(static_cast<const char*>(message));
  });
  object->AddObserver(vtkCommand::ErrorEvent, print);
}

ProgressReport::ProgressReport(py::object callable, std::vector<std::string> stages)
  : Callable(std::move(callable))
  , Stages(std::move(stages))
{
  if (!this->Callable.is_none() && !PyCallable_Check(this->Callable.ptr()))
  {
    throw py::type_error("progress must be callable as progress(stage, fraction), or None");
  }
}

void ProgressReport::Report(const std::string& stage, double fraction)
{
  if (this->Callable.is_none() || this->Pending)
  {
    return;
  }
  py::gil_scoped_acquire locked;
  try
  {
    this->Callable(stage, fraction);
  }
  catch (...)
  {
    this->Pending = std::current_exception();
  }
}

void ProgressReport::StageDone(const std::string& stage)
{
  const auto found = std::find(this->Stages.begin(), this->Stages.end(), stage);
  if (found != this->Stages.end())
  {
    this->Done = static_cast<double>(found - this->Stages.begin() + 1) /
      static_cast<double>(this->Stages.size());
  }
  this->Report(stage, this->Done);
}

void ProgressReport::RaisePending()
{
  if (this->Pending)
  {
    std::rethrow_exception(std::exchange(this->Pending, nullptr));
  }
}
}
}
