#include "BatchPlan.h"

#include "JobServices.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <set>
#include <system_error>
#include <utility>

namespace lorandix
{
namespace fs = std::filesystem;

namespace
{
// The extension of the job's output for the input: the info report is text,
// an airway's profile a table, a surface in the format asked or the input's.
std::string outputExtension(const BatchJobSettings& settings, const std::string& input)
{
  switch (settings.task)
  {
    case BatchTask::Info:
      return ".txt";
    case BatchTask::Airway:
      return ".csv";
    default:
      return settings.format.empty() ? lowerCaseExtension(input) : settings.formatExtension();
  }
}

// The inputs named by one argument: the file itself, a folder's mesh files, or
// the paths a list file holds (each a mesh file or a folder).
class InputExpansion
{
public:
  std::vector<std::pair<std::string, std::string>> Found;

  void Argument(const std::string& name, bool listsAllowed)
  {
    std::error_code error;
    const fs::file_status status = fs::status(name, error);
    if (fs::is_directory(status))
    {
      this->Folder(name);
    }
    else if (!fs::exists(status))
    {
      this->Found.emplace_back(name, "no such file or folder");
    }
    else if (isReadableMeshName(name))
    {
      this->Found.emplace_back(name, "");
    }
    else if (listsAllowed && fs::is_regular_file(status))
    {
      this->List(name);
    }
    else
    {
      this->Found.emplace_back(name, "not a mesh file (" + readableExtensions() + ")");
    }
  }

private:
  void Folder(const std::string& folder)
  {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
    {
      std::error_code kind;
      if (entry.is_regular_file(kind) && isReadableMeshName(entry.path().string()))
      {
        names.push_back(entry.path().string());
      }
    }
    if (error)
    {
      this->Found.emplace_back(
        folder, "cannot list the folder: " + describeFileError(error.value()));
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
    {
      this->Found.emplace_back(name, "");
    }
  }

  void List(const std::string& listFile)
  {
    std::ifstream lines(listFile);
    const fs::path folder = fs::path(listFile).parent_path();
    std::string line;
    while (std::getline(lines, line))
    {
      const auto first = line.find_first_not_of(" \t\r");
      const auto last = line.find_last_not_of(" \t\r");
      if (first == std::string::npos || line[first] == '#')
      {
        continue;
      }
      const fs::path entry(line.substr(first, last - first + 1));
      this->Argument((entry.is_relative() ? folder / entry : entry).string(), false);
    }
  }
};

BatchItem refusedItem(const std::string& input, const std::string& problem)
{
  BatchItem item{ input, "", problem };
  return item;
}

// How long the item is expected to take, by its input file's size: an item
// refused ends at once and counts as the longest, so that its row comes
// before the long runs; a file that cannot be measured counts as empty.
std::uintmax_t expectedWork(const BatchItem& item)
{
  if (!item.problem.empty())
  {
    return UINTMAX_MAX;
  }
  std::error_code error;
  const std::uintmax_t size = fs::file_size(item.input, error);
  return error ? 0 : size;
}
}

BatchPlan planBatch(const BatchJobSettings& settings, const std::vector<std::string>& inputs,
  const std::string& outputFolder)
{
  InputExpansion expansion;
  for (const std::string& input : inputs)
  {
    expansion.Argument(input, true);
  }
  BatchPlan plan;
  std::set<std::string> seen;
  std::map<std::string, std::string> writers;
  for (const auto& [input, problem] : expansion.Found)
  {
    if (!seen.insert(fs::path(input).lexically_normal().string()).second)
    {
      continue;
    }
    if (!problem.empty())
    {
      plan.items.push_back(refusedItem(input, problem));
      continue;
    }
    const std::string output =
      (fs::path(outputFolder) / fs::path(input).stem()).string() + outputExtension(settings, input);
    const auto [writer, first] = writers.emplace(output, input);
    plan.items.push_back(first
        ? BatchItem{ input, output, "" }
        : refusedItem(input, "its output " + output + " is also that of " + writer->second));
  }
  return plan;
}

std::vector<std::size_t> largestFirst(const BatchPlan& plan)
{
  std::vector<std::uintmax_t> sizes;
  sizes.reserve(plan.items.size());
  for (const BatchItem& item : plan.items)
  {
    sizes.push_back(expectedWork(item));
  }
  std::vector<std::size_t> order(plan.items.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
    [&sizes](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
  return order;
}
}
