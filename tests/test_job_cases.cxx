// The table of job cases (tests/jobs/cases.txt) run through the library's
// jobs and through the lorandix program: both must give the same outcome,
// the same message, the same figures and byte-identical written surfaces.
// The Python module answers the same table in python/tests/test_job_cases.py.

#include "AirwayJobs.h"
#include "EditJobs.h"
#include "FileJobs.h"
#include "MeshFixtures.h"
#include "RebuildJobs.h"
#include "ReconstructionJobs.h"
#include "SurfaceFiles.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Each row of the case table is run twice and the two answers are compared. runJob calls the
// library's jobs in the same chain the program uses, and runProgram starts LORANDIX_CLI through a
// shell and reads its exit status, report and written file. Both front-ends fill an Answer. Its
// text holds the error message on failure, or the counts or figure on success, so one equality
// check covers both kinds of result. Each output path is built from the process id, the case's
// line number, the front-end's name and the extension from --to, so the two runs and all cases
// write separate files.
const std::string casesFolder = LORANDIX_JOB_CASES_DIR;

// One row of cases.txt; line is its 1-based line number in the file, used in the trace and in the
// output file names.
struct JobCase
{
  std::string job;
  std::string input;
  /** The program's options, "--name" to value. */
  std::map<std::string, std::string> options;
  // The word "ok" means the job must succeed; any other word means it must fail.
  std::string outcome;
  // May hold {name} and {file}, both replaced by the input's full path before comparing.
  std::string expected;
  int line = 0;
};

// Removes spaces and tabs at both ends; an all-blank string gives an empty one, e.g. "  a b\t"
// becomes "a b".
std::string trimmed(const std::string& text)
{
  const std::size_t begin = text.find_first_not_of(" \t");
  const std::size_t end = text.find_last_not_of(" \t");
  return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

// Splits only on " | " with its spaces; a bare bar stays inside a field, and a line without any
// separator gives one field. E.g. "info | a.off |  | ok | 3 1" gives five fields, the third empty.
std::vector<std::string> fields(const std::string& line)
{
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t bar = line.find(" | "); bar != std::string::npos;
       start = bar + 3, bar = line.find(" | ", start))
  {
    parts.push_back(trimmed(line.substr(start, bar - start)));
  }
  parts.push_back(trimmed(line.substr(start)));
  return parts;
}

std::vector<JobCase> readCases()
{
  std::ifstream table(casesFolder + "/cases.txt");
  std::vector<JobCase> cases;
  std::string line;
  // number counts every line, blank and comment lines too, so failure messages match the file's
  // own line numbers.
  for (int number = 1; std::getline(table, line); ++number)
  {
    // Only a '#' in the first column marks a comment; an indented '#' line is parsed as a case.
    if (trimmed(line).empty() || line[0] == '#')
    {
      continue;
    }
    const std::vector<std::string> parts = fields(line);
    if (parts.size() != 5)
    {
      ADD_FAILURE() << "cases.txt:" << number << ": five fields expected";
      continue;
    }
    // Field order is job, input, options, outcome, expected; options are parsed into the map just
    // below.
    JobCase c{ parts[0], parts[1], {}, parts[3], parts[4], number };
    std::istringstream options(parts[2]);
    for (std::string option; options >> option;)
    {
      // An option without '=' maps to itself: find gives npos, substr(0, npos) is the whole token,
      // and npos + 1 wraps to 0. A repeated option keeps its last value.
      const std::size_t equals = option.find('=');
      c.options[option.substr(0, equals)] = option.substr(equals + 1);
    }
    cases.push_back(c);
  }
  return cases;
}

/** What a front-end answered to a case. */
struct Answer
{
  bool ok = false;
  /** The message of a refusal or failure, or the figure / counts of a result. */
  std::string text;
  /** The surface written, when the job gives one. */
  std::string written;
};

// The search resumes after the inserted text, so a replacement that contains `what` cannot loop;
// e.g. "1,2,3" with "," to " " gives "1 2 3".
std::string replaced(std::string text, const std::string& what, const std::string& with)
{
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
  {
    text.replace(at, what.size(), with);
    at += with.size();
  }
  return text;
}

std::string counts(long long vertices, long long faces)
{
  return std::to_string(vertices) + " " + std::to_string(faces);
}

// The value is rounded to float and printed at the stream's default six significant digits, e.g.
// 12.3456789 gives "area 12.3457".
std::string figure(const std::string& name, double value)
{
  std::ostringstream text;
  text << name << " " << static_cast<float>(value);
  return text.str();
}

// Takes commas or spaces as separators; reading stops at the first token that is not an integer,
// so "1,2,x,4" gives {1, 2}.
std::vector<int> integers(const std::string& list)
{
  std::vector<int> values;
  std::istringstream items(replaced(list, ",", " "));
  for (int value; items >> value;)
  {
    values.push_back(value);
  }
  return values;
}

// Ends the answer with the job's outcome; true when the job gave its result.
bool settle(Answer& answer, const lorandix::JobOutcome& outcome)
{
  // On success answer.text is left as it was; the caller fills it with counts or a figure.
  answer.ok = outcome.ok();
  if (!outcome.ok())
  {
    answer.text = outcome.error;
  }
  return outcome.ok();
}

// Counts come from the surface in memory, not from the written file; written is set only when the
// write succeeded, so after a failure it stays empty.
void writeSurface(Answer& answer, vtkPolyData* surface, const std::string& out)
{
  if (settle(answer, lorandix::writeSurfaceJob(surface, { out })))
  {
    answer.text = counts(surface->GetNumberOfPoints(), surface->GetNumberOfCells());
    answer.written = out;
  }
}

void writeRecord(Answer& answer, const Tessarq& record, const std::string& out)
{
  if (settle(answer, lorandix::writeRecordJob(record, { out })))
  {
    answer.text = counts(static_cast<long long>(record.points.size()),
      static_cast<long long>(record.faces.size()));
    answer.written = out;
  }
}

// The case run through the library's jobs, as the program chains them.
Answer runJob(const JobCase& c, const std::string& file, const std::string& out)
{
  using namespace lorandix;
  Answer answer;
  // Uses at(), so a case that lacks an option its job needs throws std::out_of_range and fails the
  // test there.
  const auto option = [&](const std::string& name) { return c.options.at(name); };
  if (c.job == "info" || c.job == "recon")
  {
    const MeshResult read = readMeshJob({ file, false });
    if (!settle(answer, read))
    {
      return answer;
    }
    if (c.job == "info")
    {
      const InfoResult info = infoJob(read.mesh);
      answer.text = counts(static_cast<long long>(info.vertices), static_cast<long long>(info.faces));
      // info writes nothing, so written stays empty and the later byte comparison compares two
      // empty contents.
      return answer;
    }
    ReconJobSettings settings;
    settings.name = file;
    const ClosedSurfaceResult result = reconJob(read.mesh, settings);
    if (settle(answer, result))
    {
      writeSurface(answer, result.surface, out);
    }
  }
  else if (c.job == "convert")
  {
    const ConvertResult converted = convertJob({ file, out });
    if (settle(answer, converted))
    {
      answer.written = out;
      answer.text = counts(converted.vertices, converted.faces);
    }
  }
  else if (c.job == "remesh" || c.job == "simplify" || c.job == "delaunay" || c.job == "poisson")
  {
    // poisson reads with the flag false, the three other jobs with it true.
    const SurfaceResult read = readSurfaceJob({ file, c.job != "poisson" });
    if (!settle(answer, read))
    {
      return answer;
    }
    vtkSmartPointer<vtkPolyData> result;
    if (c.job == "remesh")
    {
      RemeshJobSettings settings;
      settings.name = file;
      settings.remeshing.vertices = std::stoi(option("--vertices"));
      if (c.options.count("--gradation"))
      {
        settings.remeshing.gradation = std::stod(option("--gradation"));
      }
      // Without --max-memory the setting is 0.
      settings.maxMemory = c.options.count("--max-memory") ? std::stod(option("--max-memory")) : 0;
      const RebuildResult remeshed = remeshJob(read.surface, settings);
      result = settle(answer, remeshed) ? remeshed.surface : nullptr;
    }
    else if (c.job == "simplify")
    {
      const RebuildResult simplified =
        simplifyJob(read.surface, { file, std::stoi(option("--vertices")) });
      result = settle(answer, simplified) ? simplified.surface : nullptr;
    }
    else if (c.job == "delaunay")
    {
      const DelaunayResult flipped = delaunayJob(read.surface, file);
      result = settle(answer, flipped) ? flipped.surface : nullptr;
    }
    else
    {
      PoissonJobSettings settings;
      settings.name = file;
      settings.depth = std::stoi(option("--depth"));
      settings.maxMemory = c.options.count("--max-memory") ? std::stod(option("--max-memory")) : 0;
      const PoissonResult closed = poissonJob(read.surface, settings);
      result = settle(answer, closed) ? closed.surface : nullptr;
    }
    if (result)
    {
      writeSurface(answer, result, out);
    }
  }
  else if (c.job == "cut" || c.job == "delete")
  {
    const RecordResult read = readRecordJob({ file, true });
    if (!settle(answer, read))
    {
      return answer;
    }
    if (c.job == "cut")
    {
      // The side is fixed at "+y", and only the piece is written here, while the program's
      // arguments also ask for a rest file.
      const CutResult result = cutJob(read.record, { file, integers(option("--pick")), "+y" });
      if (settle(answer, result))
      {
        writeRecord(answer, result.piece, out);
      }
      return answer;
    }
    const DeleteResult result = deleteJob(read.record, { file, integers(option("--vertices")) });
    if (settle(answer, result))
    {
      writeRecord(answer, result.result, out);
    }
  }
  else if (c.job == "section" || c.job == "airway")
  {
    const AirwayReadResult read = readAirwayJob(file);
    if (!settle(answer, read))
    {
      return answer;
    }
    if (c.job == "section")
    {
      const SectionResult section = sectionJob(read.mesh, { file, std::stof(option("--height")) });
      if (settle(answer, section))
      {
        answer.text = figure("area", section.area);
      }
      return answer;
    }
    ProfileJobSettings settings;
    settings.name = file;
    settings.slices = std::stoi(option("--slices"));
    const ProfileResult profile = profileJob(read.mesh, settings);
    if (settle(answer, profile))
    {
      answer.text = figure("volume", profile.volume);
    }
  }
  else
  {
    ADD_FAILURE() << "no job " << c.job;
  }
  return answer;
}

// stderr is merged into stdout; status is -1 when popen fails or the shell did not exit normally.
std::string run(const std::string& command, int& status)
{
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe)
  {
    status = -1;
    return output;
  }
  char buffer[4096];
  // Reads to the end before pclose, so the child never blocks on a full pipe.
  for (std::size_t read; (read = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
  {
    output.append(buffer, read);
  }
  const int code = pclose(pipe);
  status = WIFEXITED(code) ? WEXITSTATUS(code) : -1;
  return output;
}

// The first number after `label` in the program's report.
std::string reportedNumber(const std::string& output, const std::string& label)
{
  // A missing label yields "(no label:)", which cannot match the job's counts, so the test fails
  // visibly.
  const std::size_t at = output.find(label);
  if (at == std::string::npos)
  {
    return "(no " + label + ")";
  }
  std::istringstream rest(output.substr(at + label.size()));
  std::string number;
  rest >> number;
  return number;
}

// convert gets only input and output, with its options left off. The other jobs get their options
// as name=value in the map's sorted order, e.g. "remesh in.off --vertices=500 out.off". info,
// section and airway get no output path.
std::string programArguments(const JobCase& c, const std::string& file, const std::string& out)
{
  std::string arguments = c.job + " " + file;
  if (c.job == "convert")
  {
    return arguments + " " + out;
  }
  for (const auto& [name, value] : c.options)
  {
    arguments += " " + name + "=" + value;
  }
  if (c.job == "remesh" || c.job == "simplify" || c.job == "delaunay" || c.job == "poisson" ||
    c.job == "recon")
  {
    arguments += " " + out;
  }
  else if (c.job == "cut")
  {
    arguments += " --piece " + out + " --rest " + out + ".rest.off";
  }
  else if (c.job == "delete")
  {
    arguments += " --out " + out;
  }
  return arguments;
}

// The case run through the program: the outcome from its exit status, the
// message from its error line, the figures from its report.
Answer runProgram(const JobCase& c, const std::string& file, const std::string& out)
{
  Answer answer;
  int status = -1;
  const std::string output =
    run(std::string(LORANDIX_CLI) + " " + programArguments(c, file, out), status);
  // On failure the whole output is kept; the test then looks for the job's message inside it.
  answer.ok = status == 0;
  if (!answer.ok)
  {
    answer.text = output;
    return answer;
  }
  if (c.job == "info")
  {
    answer.text = reportedNumber(output, "vertices:") + " " + reportedNumber(output, "faces:");
  }
  else if (c.job == "section")
  {
    answer.text = "area " + reportedNumber(output, "area:");
  }
  else if (c.job == "airway")
  {
    answer.text = "volume " + reportedNumber(output, "volume:");
  }
  else
  {
    // Counts come from reading the written file back, while runJob counts from memory; their
    // equality checks the file's round trip too.
    lorandix::MeshResult read = lorandix::readMeshJob({ out, false });
    answer.text = read.ok() ? counts(read.mesh->GetNumberOfPoints(), read.mesh->GetNumberOfCells())
                            : read.error;
    answer.written = out;
  }
  return answer;
}

std::string contents(const std::string& fileName)
{
  std::ifstream file(fileName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string outputName(const JobCase& c, const char* front)
{
  const auto to = c.options.find("--to");
  const std::string extension = to != c.options.end() ? to->second : ".off";
  return testing::TempDir() + "lorandix_job_case_" + std::to_string(::getpid()) + "_" +
    std::to_string(c.line) + "_" + front + extension;
}
}

TEST(JobCases, TheProgramAndTheJobsAnswerEveryCaseAlike)
{
  const std::vector<JobCase> cases = readCases();
  ASSERT_FALSE(cases.empty());
  for (const JobCase& c : cases)
  {
    SCOPED_TRACE("cases.txt:" + std::to_string(c.line) + ": " + c.job + " " + c.input);
    const std::string file = casesFolder + "/" + c.input;
    const std::string expected =
      replaced(replaced(c.expected, "{name}", file), "{file}", file);
    const Answer job = runJob(c, file, outputName(c, "job"));
    const Answer program = runProgram(c, file, outputName(c, "program"));
    // The job is checked against the table, and the program against the job.
    EXPECT_EQ(job.ok, c.outcome == "ok") << job.text;
    EXPECT_EQ(program.ok, job.ok) << program.text;
    if (job.ok)
    {
      EXPECT_EQ(job.text, expected);
      EXPECT_EQ(program.text, job.text);
      // Only a job that writes a file sets written; otherwise both sides read empty names and
      // compare equal.
      EXPECT_EQ(contents(program.written), contents(job.written)) << "written surfaces differ";
    }
    else
    {
      EXPECT_EQ(job.text, expected);
      // The program may print more, but the job's message must appear as a whole line ending in a
      // newline.
      EXPECT_NE(program.text.find(job.text + "\n"), std::string::npos)
        << "the program said:\n" << program.text;
    }
  }
}

TEST(RemeshJob, TheManifoldRepairKeepsTheCountAsked)
{
  // At these counts clusters of the closed airway wrap around its thin parts
  // and the repair splits them (it added 117 vertices to the 300 asked when
  // it kept what it split); as many clusters merge elsewhere.
  for (const int asked : { 300, 800, 2000 })
  {
    // The airway is read again on each pass, so every count starts from the file and not from an
    // earlier result.
    vtkNew<vtkSurface> airway;
    ASSERT_TRUE(lorandix::readSurfaceFile(
      fixtures::dataFile("airway_rat26_pharynx_to_upper_trachea_closed.stl"), airway));
    lorandix::RemeshJobSettings settings;
    settings.remeshing.vertices = asked;
    const lorandix::RebuildResult result = lorandix::remeshJob(airway, settings);
    ASSERT_TRUE(result.ok()) << asked << ": " << result.error;
    // Exact equality: the repair must neither add vertices to the count asked nor drop any.
    EXPECT_EQ(result.surface->GetNumberOfPoints(), asked);
    // Every vertex must be used by a face, so the count is not reached with loose points.
    EXPECT_EQ(result.surface->ComputeMeshProperties().ConnectedVertices, asked);
    EXPECT_EQ(result.surface->ComputeMeshProperties().NonManifoldEdges, 0) << asked;
  }
}
