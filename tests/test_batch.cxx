// The batch: many inputs through the jobs of the program, as a user runs it
// on a folder of scans, and the expansion of its inputs.

#include "BatchItemRun.h"
#include "BatchJob.h"
#include "BatchSummary.h"
#include "MeshFiles.h"
#include "MeshFixtures.h"
#include "ProgramFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using fixtures::contentOf;
using fixtures::Finished;
using fixtures::Program;
using fixtures::run;

namespace
{
// A fresh folder for one test, removed afterwards.
class Workspace
{
public:
  explicit Workspace(const std::string& name)
    : Root(testing::TempDir() + "lorandix_batch_" + name + "_" + std::to_string(::getpid()))
  {
    fs::remove_all(this->Root);
    fs::create_directories(this->Root);
  }
  ~Workspace()
  {
    std::error_code ignored;
    fs::remove_all(this->Root, ignored);
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  std::string path(const std::string& name) const { return this->Root + "/" + name; }

  /** The names in a folder of the workspace, sorted. */
  std::vector<std::string> entries(const std::string& folder) const
  {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(this->path(folder)))
    {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

private:
  std::string Root;
};

void writeText(const std::string& fileName, const std::string& text)
{
  std::ofstream(fileName, std::ios::binary) << text;
}

// Five small scans as a user's folder holds them: three surfaces in three
// formats, a truncated file and a cloud of points without faces.
void writeFiveScans(const std::string& folder)
{
  fs::create_directories(folder);
  ASSERT_TRUE(lorandix::writeMeshFile(folder + "/cube.off", fixtures::cube()));
  ASSERT_TRUE(lorandix::writeMeshFile(folder + "/box.ply", fixtures::GridBox(6, 0.3).surface));
  ASSERT_TRUE(lorandix::writeMeshFile(folder + "/tube.obj", fixtures::tube(16, 10, 1.0f, 0.5f)));
  writeText(folder + "/broken.off", "OFF\n8 12 0\n0 0 0\n1 0 0\n");
  writeText(folder + "/points.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nv 1 1 1\n");
}

// The fields of one CSV line, quotes undone.
std::vector<std::string> csvFields(const std::string& line)
{
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t k = 0; k < line.size(); ++k)
  {
    const char c = line[k];
    if (c == '"' && quoted && k + 1 < line.size() && line[k + 1] == '"')
    {
      fields.back() += '"';
      ++k;
    }
    else if (c == '"')
    {
      quoted = !quoted;
    }
    else if (c == ',' && !quoted)
    {
      fields.emplace_back();
    }
    else
    {
      fields.back() += c;
    }
  }
  return fields;
}

using SummaryRow = std::map<std::string, std::string>;

// The rows of a summary by their columns' names, in the file's order.
std::vector<SummaryRow> readSummary(const std::string& fileName)
{
  std::ifstream file(fileName);
  std::string line;
  std::getline(file, line);
  const std::vector<std::string> columns = csvFields(line);
  std::vector<SummaryRow> rows;
  while (std::getline(file, line))
  {
    const std::vector<std::string> fields = csvFields(line);
    EXPECT_EQ(fields.size(), columns.size()) << line;
    SummaryRow row;
    for (std::size_t k = 0; k < columns.size() && k < fields.size(); ++k)
    {
      row[columns[k]] = fields[k];
    }
    rows.push_back(row);
  }
  return rows;
}

std::string fileNameOf(const std::string& path)
{
  return fs::path(path).filename().string();
}

// A job of the batch and the single run of the program it stands for.
struct BatchCase
{
  const char* job;
  std::vector<std::string> options;
  /** The program's own subcommand for one input and its output. */
  std::vector<std::string> (*single)(const std::string& input, const std::string& output);
  /** The single run's output is the report it prints (info), not a file. */
  bool printed;
  /** The output's extension for an input. */
  std::string (*extension)(const std::string& input);
};

std::string ownExtension(const std::string& input)
{
  return fs::path(input).extension().string();
}

const BatchCase Cases[] = {
  { "convert", { "--format", ".stl" },
    [](const std::string& in, const std::string& out) {
      return std::vector<std::string>{ "convert", in, out };
    },
    false, [](const std::string&) { return std::string(".stl"); } },
  { "remesh", { "--vertices", "30" },
    [](const std::string& in, const std::string& out) {
      return std::vector<std::string>{ "remesh", in, out, "--vertices", "30" };
    },
    false, ownExtension },
  { "info", {},
    [](const std::string& in, const std::string&) { return std::vector<std::string>{ "info", in }; },
    true, [](const std::string&) { return std::string(".txt"); } },
  { "airway", { "--slices", "4" },
    [](const std::string& in, const std::string& out) {
      return std::vector<std::string>{ "airway", in, "--slices", "4", "--csv", out };
    },
    false, [](const std::string&) { return std::string(".csv"); } },
};

void PrintTo(const BatchCase& batch, std::ostream* out)
{
  *out << batch.job;
}

bool endsWith(const std::string& text, const std::string& end)
{
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class BatchOfFiveScans : public testing::TestWithParam<BatchCase>
{
};

std::vector<std::string> batchArguments(const BatchCase& batch, const std::vector<std::string>& inputs,
  const std::string& out, std::vector<std::string> extra = {})
{
  std::vector<std::string> arguments{ "batch", batch.job };
  arguments.insert(arguments.end(), inputs.begin(), inputs.end());
  arguments.insert(arguments.end(), { "--out", out });
  arguments.insert(arguments.end(), batch.options.begin(), batch.options.end());
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return arguments;
}
}

// Every input's output is byte for byte that of the single run of the
// program, every input the single run refuses or fails is a failed row of the
// summary, and the exit status and last line count them.
TEST_P(BatchOfFiveScans, GivesTheOutputsOfSingleRunsAndCountsTheFailures)
{
  const BatchCase& batch = GetParam();
  const Workspace work(std::string("five_") + batch.job);
  writeFiveScans(work.path("scans"));
  const Finished result =
    run(batchArguments(batch, { work.path("scans") }, work.path("out"), { "--jobs", "2" }),
      work.path("batch.log"));
  const std::vector<SummaryRow> rows = readSummary(work.path("out/summary.csv"));
  ASSERT_EQ(rows.size(), 5u) << result.output;
  int failures = 0;
  const std::vector<std::string> names = { "box.ply", "broken.off", "cube.off", "points.obj",
    "tube.obj" };
  for (std::size_t k = 0; k < rows.size(); ++k)
  {
    const std::string input = rows[k].at("file");
    EXPECT_EQ(fileNameOf(input), names[k]);
    const std::string single =
      work.path("single_" + fs::path(input).stem().string() + batch.extension(input));
    const Finished alone = run(batch.single(input, single), work.path("single.log"));
    const std::string output =
      work.path("out/" + fs::path(input).stem().string() + batch.extension(input));
    if (alone.status != 0)
    {
      ++failures;
      EXPECT_TRUE(rows[k].at("status") == "failed" || rows[k].at("status") == "refused")
        << input << ": " << rows[k].at("status");
      // The row holds the program's message, its lines joined by "; ".
      const std::string& message = rows[k].at("message");
      for (std::size_t part = 0; part < message.size();)
      {
        const std::size_t end = std::min(message.find("; ", part), message.size());
        EXPECT_NE(alone.output.find(message.substr(part, end - part)), std::string::npos)
          << alone.output << " / " << message;
        part = end + 2;
      }
      EXPECT_FALSE(fs::exists(output));
      continue;
    }
    EXPECT_EQ(rows[k].at("status"), "ok") << input << ": " << rows[k].at("message");
    if (batch.printed)
    {
      // The program's report follows the line the library prints on reading.
      EXPECT_TRUE(endsWith(alone.output, contentOf(output))) << alone.output;
    }
    else
    {
      EXPECT_EQ(contentOf(output), contentOf(single)) << input;
    }
    EXPECT_FALSE(rows[k].at("vertices").empty());
  }
  if (std::string(batch.job) == "convert" || std::string(batch.job) == "remesh")
  {
    EXPECT_EQ(failures, 2) << "the truncated file and the points";
  }
  EXPECT_EQ(result.status, failures > 0 ? 1 : 0) << result.output;
  EXPECT_NE(result.output.find(std::to_string(failures) + " of 5 inputs failed"), std::string::npos)
    << result.output;
}

INSTANTIATE_TEST_SUITE_P(Batch, BatchOfFiveScans, testing::ValuesIn(Cases),
  [](const testing::TestParamInfo<BatchCase>& info) { return std::string(info.param.job); });

// A second run keeps the outputs that are newer than their inputs and
// retries the failures; --force redoes them all.
TEST(Batch, ResumesWhereItStoppedAndForceRedoes)
{
  const Workspace work("resume");
  writeFiveScans(work.path("scans"));
  const BatchCase& remesh = Cases[1];
  const std::vector<std::string> arguments =
    batchArguments(remesh, { work.path("scans") }, work.path("out"));
  ASSERT_EQ(run(arguments, work.path("first.log")).status, 1);
  const std::string kept = work.path("out/cube.off");
  fs::last_write_time(kept, fs::last_write_time(kept) + std::chrono::hours(1));
  const auto keptTime = fs::last_write_time(kept);

  const Finished again = run(arguments, work.path("again.log"));
  EXPECT_EQ(again.status, 1);
  std::map<std::string, std::string> statuses;
  for (const SummaryRow& row : readSummary(work.path("out/summary.csv")))
  {
    statuses[fileNameOf(row.at("file"))] = row.at("status");
  }
  const std::map<std::string, std::string> resumed = { { "box.ply", "skipped" },
    { "broken.off", "failed" }, { "cube.off", "skipped" }, { "points.obj", "refused" },
    { "tube.obj", "skipped" } };
  EXPECT_EQ(statuses, resumed) << again.output;
  EXPECT_EQ(fs::last_write_time(kept), keptTime);

  std::vector<std::string> forced = arguments;
  forced.push_back("--force");
  EXPECT_EQ(run(forced, work.path("forced.log")).status, 1);
  for (const SummaryRow& row : readSummary(work.path("out/summary.csv")))
  {
    const std::string name = fileNameOf(row.at("file"));
    EXPECT_EQ(row.at("status"), resumed.at(name) == "skipped" ? "ok" : resumed.at(name)) << name;
  }
  EXPECT_NE(fs::last_write_time(kept), keptTime);
}

// A signal while the second of several remeshings of the face scan runs: the
// batch stops, exits 128 + the signal, leaves no temporary and no partial
// output (the running remeshing is abandoned when it would write), and its
// summary lists exactly the inputs whose outputs it wrote.
TEST(Batch, AnInterruptLeavesNoPartialOutput)
{
  const Workspace work("interrupt");
  fs::create_directories(work.path("scans"));
  for (const char* name : { "a.ply", "b.ply", "c.ply", "d.ply" })
  {
    fs::copy_file(fixtures::dataFile("face_facefuns_composite_m36.ply"), work.path("scans/") + name);
  }
  const Program batch(
    { "batch", "remesh", work.path("scans"), "--out", work.path("out"), "--jobs", "1",
      "--vertices", "3000" },
    work.path("batch.log"));
  ASSERT_TRUE(batch.waitForOutput("[1/4] ok", std::chrono::seconds(120)));
  batch.signal(SIGINT);
  const Finished result = batch.wait();
  EXPECT_EQ(result.status, 130) << result.output;
  EXPECT_NE(result.output.find("interrupted by SIGINT"), std::string::npos) << result.output;
  std::vector<std::string> listed = { "summary.csv" };
  for (const SummaryRow& row : readSummary(work.path("out/summary.csv")))
  {
    EXPECT_EQ(row.at("status"), "ok");
    listed.push_back(fileNameOf(row.at("file")));
  }
  std::sort(listed.begin(), listed.end());
  EXPECT_GE(listed.size(), 2u) << "the first input ended before the signal";
  EXPECT_LT(listed.size(), 5u) << "the batch stopped before its last input";
  EXPECT_EQ(work.entries("out"), listed);
}

// Files, folders and lists of paths give the inputs in order, each once;
// names that are not meshes and outputs taken twice are refused, not run.
TEST(Batch, ExpandsFilesFoldersAndLists)
{
  const Workspace work("plan");
  writeFiveScans(work.path("scans"));
  writeText(work.path("cube.ply"), contentOf(work.path("scans/box.ply")));
  writeText(work.path("list.txt"),
    "# scans of the study\n\nscans/tube.obj\n  scans/cube.off  \n" + work.path("scans/tube.obj") +
      "\nmissing.off\nlist.txt\n");
  lorandix::BatchJobSettings settings;
  settings.task = lorandix::BatchTask::Convert;
  settings.format = "ply";
  const lorandix::BatchPlan plan = lorandix::planBatch(settings,
    { work.path("list.txt"), work.path("cube.ply"), work.path("scans") }, work.path("out"));
  std::vector<std::string> seen;
  for (const lorandix::BatchItem& item : plan.items)
  {
    seen.push_back(fileNameOf(item.input) + (item.problem.empty() ? " -> " + fileNameOf(item.output)
                                                                 : ": " + item.problem));
  }
  const std::vector<std::string> expected = { "tube.obj -> tube.ply", "cube.off -> cube.ply",
    "missing.off: no such file or folder",
    "list.txt: not a mesh file (.stl .obj .ply .off .vtk .vtp)",
    "cube.ply: its output " + work.path("out/cube.ply") + " is also that of " +
      work.path("scans/cube.off"),
    "box.ply -> box.ply", "broken.off -> broken.ply", "points.obj -> points.ply" };
  EXPECT_EQ(seen, expected);
}

// The inputs start largest first, those refused (which end at once) before
// them, inputs of the same size in the plan's order.
TEST(Batch, StartsTheLargestInputsFirst)
{
  const Workspace work("order");
  fs::create_directories(work.path("scans"));
  const std::map<std::string, std::size_t> sizes = { { "a.off", 10 }, { "b.off", 300 },
    { "c.off", 200 }, { "d.off", 200 } };
  for (const auto& [name, size] : sizes)
  {
    writeText(work.path("scans/" + name), std::string(size, '#'));
  }
  lorandix::BatchJobSettings settings;
  const lorandix::BatchPlan plan = lorandix::planBatch(
    settings, { work.path("scans"), work.path("missing.off") }, work.path("out"));
  std::vector<std::string> started;
  for (const std::size_t k : lorandix::largestFirst(plan))
  {
    started.push_back(fileNameOf(plan.items[k].input));
  }
  const std::vector<std::string> expected = { "missing.off", "b.off", "c.off", "d.off", "a.off" };
  EXPECT_EQ(started, expected);
}

// Settings outside their ranges refuse the whole batch before any input runs.
TEST(Batch, RefusesSettingsOutsideTheirRanges)
{
  const Workspace work("settings");
  writeFiveScans(work.path("scans"));
  const struct
  {
    std::vector<std::string> arguments;
    std::string message;
  } refusals[] = {
    { { "remesh", "--vertices", "0" }, "vertices must be between 1 and 10000000, not 0" },
    { { "convert" }, "convert needs the format of its outputs, e.g. .ply" },
    { { "convert", "--format", ".png" }, ".png is no format the library writes" },
    { { "remesh", "--vertices", "30", "--format", ".png" }, ".png is no format the library writes" },
    { { "poisson", "--depth", "13" }, "depth must be between 1 and 12, not 13" },
  };
  for (const auto& refusal : refusals)
  {
    std::vector<std::string> arguments{ "batch", refusal.arguments[0], work.path("scans"), "--out",
      work.path("out") };
    arguments.insert(arguments.end(), refusal.arguments.begin() + 1, refusal.arguments.end());
    const Finished result = run(arguments, work.path("refused.log"));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find(refusal.message), std::string::npos) << result.output;
    EXPECT_FALSE(fs::exists(work.path("out/summary.csv")));
  }
}
