// How the cost of `recon`, `remesh` (to 10,000 vertices) and `poisson`
// (depth 8) grows with the input: seconds and peak resident memory on the
// shipped face scan made into inputs of about 10,000, 100,000, 1,000,000 and
// 4,000,000 triangles, with CGAL's peers beside each (its isotropic
// remeshing, 3 iterations, to 100,000 vertices and then its Poisson
// reconstruction for recon; its isotropic remeshing to 10,000 vertices; its
// Poisson reconstruction of the input's vertices). Each run is a process of
// its own, so that its peak memory is its own; the seconds go from the input
// read to the result made. Then, per job and side, the growth of time and
// memory per tenfold of triangles between neighbouring sizes (at most 10 is
// linear or better), and the tiny inputs (a tetrahedron, a 12-triangle cube)
// through each job.
//
// The inputs: the face scan simplified to 5,000 vertices ("10k"), subdivided
// once (every triangle into four) and simplified to 50,000 vertices
// ("100k"), subdivided twice ("1m") and three times ("4m"). They are made
// once in the folder (default: lorandix_bench_scaling in the temporary
// folder) and reused.
//
//   bench_scaling [--sizes 10k,100k,1m,4m] [--jobs recon,remesh,poisson]
//                 [--sides ours,cgal] [--no-tiny] [--timeout SECONDS] [--folder DIR]
//
// A run that fails or takes longer than the timeout (default 900 s) is shown
// as "-" (and "timeout" when it was stopped).

#include "BenchMeshes.h"
#include "BenchMemory.h"
#include "CgalPeer.h"
#include "FileJobs.h"
#include "RebuildJobs.h"
#include "ReconstructionJobs.h"
#include "SurfaceFiles.h"
#include "vtkSurface.h"

#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

const char* const Jobs[] = { "recon", "remesh", "poisson" };
const char* const Sides[] = { "ours", "cgal" };
constexpr int RemeshedVertices = 10000;
constexpr int PoissonDepth = 8;
// CGAL's recon pipeline remeshes to the count the library's pipeline clusters to.
constexpr int CgalReconVertices = 100000;
constexpr int CgalIterations = 3;

/** What one run reports: seconds, peak megabytes and the result's size. */
struct Run
{
  bool done = false;
  bool timedOut = false;
  double seconds = 0;
  double peakMB = 0;
  long long vertices = 0;
  long long faces = 0;
};

/** An input size: its name on the command line and how it is made from the face scan. */
struct Size
{
  const char* name;
  int subdivisions;
  /** Vertices to simplify to after subdividing; 0 keeps them all. */
  int simplifiedVertices;
};

const Size Sizes[] = { { "10k", 0, 5000 }, { "100k", 1, 50000 }, { "1m", 2, 0 }, { "4m", 3, 0 } };

double secondsSince(std::chrono::steady_clock::time_point start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The input as the program reads it for the job: recon takes the file's mesh
// as it is, the other jobs a surface; null when it cannot be read.
vtkSmartPointer<vtkPolyData> readInput(const std::string& job, const std::string& file)
{
  if (job == "recon")
  {
    const lorandix::MeshResult read = lorandix::readMeshJob({ file, true });
    return read.ok() ? read.mesh : nullptr;
  }
  const lorandix::SurfaceResult read = lorandix::readSurfaceJob({ file, true });
  return read.ok() ? vtkSmartPointer<vtkPolyData>(read.surface) : nullptr;
}

// Our job on the input as read; null when it did not give a surface.
vtkSmartPointer<vtkPolyData> ours(const std::string& job, vtkPolyData* input)
{
  if (job == "recon")
  {
    return lorandix::reconJob(input, lorandix::ReconJobSettings()).surface;
  }
  if (job == "remesh")
  {
    lorandix::RemeshJobSettings remesh;
    remesh.remeshing.vertices = RemeshedVertices;
    return lorandix::remeshJob(vtkSurface::SafeDownCast(input), remesh).surface;
  }
  lorandix::PoissonJobSettings poisson;
  poisson.depth = PoissonDepth;
  return lorandix::poissonJob(input, poisson).surface;
}

bench::PlainMesh cgal(const std::string& job, const bench::PlainMesh& input)
{
  if (job == "recon")
  {
    return bench::cgalPoissonReconstruction(
      bench::cgalIsotropicRemeshing(input, CgalReconVertices, CgalIterations));
  }
  if (job == "remesh")
  {
    return bench::cgalIsotropicRemeshing(input, RemeshedVertices, CgalIterations);
  }
  return bench::cgalPoissonReconstruction(input);
}

// One run, in the child process: reads the file, runs the side's job, prints
// "seconds peakMB vertices faces" as the last line.
int runOne(const std::string& side, const std::string& job, const std::string& file)
{
  vtkSmartPointer<vtkPolyData> input = readInput(job, file);
  if (!input)
  {
    return 1;
  }
  Run run;
  if (side == "ours")
  {
    const auto start = std::chrono::steady_clock::now();
    const vtkSmartPointer<vtkPolyData> result = ours(job, input);
    run.seconds = secondsSince(start);
    if (!result)
    {
      return 1;
    }
    run.vertices = result->GetNumberOfPoints();
    run.faces = result->GetNumberOfCells();
  }
  else
  {
    const bench::PlainMesh plain = bench::plainMesh(input);
    // Only CGAL's own structures stay while it runs.
    input = nullptr;
    const auto start = std::chrono::steady_clock::now();
    const bench::PlainMesh result = cgal(job, plain);
    run.seconds = secondsSince(start);
    run.vertices = static_cast<long long>(result.points.size());
    run.faces = static_cast<long long>(result.triangles.size());
  }
  run.peakMB = bench::peakResidentMegabytes();
  std::cout << "\n"
            << run.seconds << " " << run.peakMB << " " << run.vertices << " " << run.faces
            << std::endl;
  return 0;
}

// One run in a process of its own, stopped after `timeout` seconds.
Run measure(const std::string& program, const std::string& side, const std::string& job,
  const std::string& file, int timeout)
{
  const std::string command = "timeout " + std::to_string(timeout) + " '" + program + "' --one " +
    side + " " + job + " '" + file + "' 2>/dev/null";
  Run run;
  const bench::CommandOutput output = bench::runCommand(command);
  // timeout's own exit status for a command it stopped.
  run.timedOut = WIFEXITED(output.status) && WEXITSTATUS(output.status) == 124;
  std::istringstream in(output.lastLine);
  run.done = output.started && output.status == 0 &&
    static_cast<bool>(in >> run.seconds >> run.peakMB >> run.vertices >> run.faces);
  return run;
}

void exitWith(const std::string& message)
{
  std::cerr << "bench_scaling: " << message << "\n";
  std::exit(1);
}

// The face scan made into the input of that size, written once as a PLY file.
std::string makeInput(const Size& size, const fs::path& folder)
{
  const std::string file = (folder / (std::string("face_") + size.name + ".ply")).string();
  if (fs::exists(file))
  {
    return file;
  }
  auto surface = vtkSmartPointer<vtkSurface>::New();
  if (!lorandix::readSurfaceFile(
        std::string(LORANDIX_SOURCE_DATA_DIR) + "/face_facefuns_composite_m36.ply", surface))
  {
    exitWith("cannot read the face scan");
  }
  for (int k = 0; k < size.subdivisions; ++k)
  {
    surface.TakeReference(surface->Subdivide());
  }
  if (size.simplifiedVertices > 0)
  {
    const lorandix::RebuildResult simplified =
      lorandix::simplifyJob(surface, { "the face scan", size.simplifiedVertices });
    if (!simplified.ok())
    {
      exitWith(simplified.error);
    }
    surface = simplified.surface;
  }
  if (!lorandix::writeSurfaceFile(file, surface))
  {
    exitWith("cannot write " + file);
  }
  return file;
}

// The tiny inputs, written as OFF files: a tetrahedron and a cube of 12 triangles.
std::vector<std::pair<std::string, std::string>> makeTinyInputs(const fs::path& folder)
{
  const std::pair<const char*, const char*> tiny[] = {
    { "tetrahedron", "OFF\n4 4 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n"
                     "3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n" },
    { "cube", "OFF\n8 12 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n0 0 1\n1 0 1\n1 1 1\n0 1 1\n"
              "3 0 2 1\n3 0 3 2\n3 4 5 6\n3 4 6 7\n3 0 1 5\n3 0 5 4\n"
              "3 1 2 6\n3 1 6 5\n3 2 3 7\n3 2 7 6\n3 3 0 4\n3 3 4 7\n" }
  };
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& [name, text] : tiny)
  {
    const std::string file = (folder / (std::string(name) + ".off")).string();
    std::FILE* out = std::fopen(file.c_str(), "w");
    if (!out || std::fputs(text, out) < 0 || std::fclose(out) != 0)
    {
      exitWith("cannot write " + file);
    }
    files.emplace_back(name, file);
  }
  return files;
}

// The triangles of a mesh file, as the library reads it.
long long trianglesOf(const std::string& file)
{
  const lorandix::SurfaceResult read = lorandix::readSurfaceJob({ file, true });
  return read.ok() ? static_cast<long long>(read.surface->GetNumberOfCells()) : 0;
}

std::vector<std::string> commaList(const std::string& text)
{
  std::vector<std::string> items;
  std::istringstream in(text);
  for (std::string item; std::getline(in, item, ',');)
  {
    items.push_back(item);
  }
  return items;
}

/** The command line: what to run and where. */
struct Choice
{
  std::vector<std::string> sizes = { "10k", "100k", "1m", "4m" };
  std::vector<std::string> jobs = { "recon", "remesh", "poisson" };
  std::vector<std::string> sides = { "ours", "cgal" };
  bool tiny = true;
  int timeout = 900;
  fs::path folder = fs::temp_directory_path() / "lorandix_bench_scaling";
};

bool isOneOf(const std::string& name, const std::vector<std::string>& names)
{
  for (const std::string& known : names)
  {
    if (name == known)
    {
      return true;
    }
  }
  return false;
}

Choice parse(int argc, char* argv[])
{
  Choice choice;
  const std::vector<std::string> sizeNames = { "10k", "100k", "1m", "4m" };
  const std::vector<std::string> jobNames(std::begin(Jobs), std::end(Jobs));
  const std::vector<std::string> sideNames(std::begin(Sides), std::end(Sides));
  for (int k = 1; k < argc; ++k)
  {
    const std::string option = argv[k];
    const bool hasValue = k + 1 < argc;
    const std::string value = hasValue ? argv[k + 1] : "";
    const auto listOf = [&](const std::vector<std::string>& known) {
      std::vector<std::string> chosen = commaList(value);
      for (const std::string& name : chosen)
      {
        if (!isOneOf(name, known))
        {
          exitWith(option + ": no " + name);
        }
      }
      ++k;
      return chosen;
    };
    if (option == "--sizes" && hasValue)
    {
      choice.sizes = listOf(sizeNames);
    }
    else if (option == "--jobs" && hasValue)
    {
      choice.jobs = listOf(jobNames);
    }
    else if (option == "--sides" && hasValue)
    {
      choice.sides = listOf(sideNames);
    }
    else if (option == "--timeout" && hasValue)
    {
      choice.timeout = std::atoi(argv[++k]);
    }
    else if (option == "--folder" && hasValue)
    {
      choice.folder = argv[++k];
    }
    else if (option == "--no-tiny")
    {
      choice.tiny = false;
    }
    else
    {
      exitWith("unknown option " + option +
        "; give --sizes, --jobs, --sides, --timeout, --folder or --no-tiny");
    }
  }
  return choice;
}

std::string figure(const Run& run, double value, const char* format)
{
  if (!run.done)
  {
    return run.timedOut ? "timeout" : "-";
  }
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string ratio(const Run& a, const Run& b, double Run::*field)
{
  if (!a.done || !b.done || b.*field <= 0)
  {
    return "-";
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", a.*field / b.*field);
  return text;
}

using Results = std::map<std::string, Run>;

std::string key(const std::string& input, const std::string& job, const std::string& side)
{
  return input + "/" + job + "/" + side;
}

// Runs every job on the input on every side and prints a row per job.
void runInput(const std::string& program, const Choice& choice, const std::string& name,
  const std::string& file, long long triangles, Results& results)
{
  for (const std::string& job : choice.jobs)
  {
    for (const std::string& side : choice.sides)
    {
      results[key(name, job, side)] = measure(program, side, job, file, choice.timeout);
    }
    const Run& mine = results[key(name, job, "ours")];
    const Run& peer = results[key(name, job, "cgal")];
    std::printf("%-12s %10lld %-8s %9s %8s %9s %8s %9s %8s %9s %9s\n", name.c_str(), triangles,
      job.c_str(), figure(mine, mine.seconds, "%.2f").c_str(),
      figure(mine, mine.peakMB, "%.0f").c_str(), figure(mine, double(mine.vertices), "%.0f").c_str(),
      figure(peer, peer.seconds, "%.2f").c_str(), figure(peer, peer.peakMB, "%.0f").c_str(),
      figure(peer, double(peer.vertices), "%.0f").c_str(),
      ratio(mine, peer, &Run::seconds).c_str(), ratio(mine, peer, &Run::peakMB).c_str());
    std::fflush(stdout);
  }
}

// The growth of a figure per tenfold of triangles between two sizes: the
// factor it would grow by over ten times the triangles at the same rate.
std::string perTenfold(const Run& small, const Run& large, double Run::*field,
  long long smallTriangles, long long largeTriangles)
{
  if (!small.done || !large.done || small.*field <= 0 || smallTriangles <= 0 ||
    largeTriangles <= smallTriangles)
  {
    return "-";
  }
  const double decades = std::log10(double(largeTriangles) / double(smallTriangles));
  const double factor = std::pow(large.*field / small.*field, 1.0 / decades);
  char text[32];
  std::snprintf(text, sizeof text, "x%.1f%s", factor, factor <= 10.0 ? "" : "!");
  return text;
}

void printGrowth(const Choice& choice, const std::vector<std::string>& names,
  const std::vector<long long>& triangles, const Results& results)
{
  std::printf("\ngrowth per tenfold of triangles, time and memory (linear: x10 at most; "
              "! above)\n%-8s %-5s", "job", "side");
  for (std::size_t k = 1; k < names.size(); ++k)
  {
    std::printf(" %20s", (names[k - 1] + " to " + names[k]).c_str());
  }
  std::printf("\n");
  for (const std::string& job : choice.jobs)
  {
    for (const std::string& side : choice.sides)
    {
      std::printf("%-8s %-5s", job.c_str(), side.c_str());
      for (std::size_t k = 1; k < names.size(); ++k)
      {
        const Run& small = results.at(key(names[k - 1], job, side));
        const Run& large = results.at(key(names[k], job, side));
        const std::string time =
          perTenfold(small, large, &Run::seconds, triangles[k - 1], triangles[k]);
        const std::string memory =
          perTenfold(small, large, &Run::peakMB, triangles[k - 1], triangles[k]);
        std::printf(" %20s", (time + " " + memory).c_str());
      }
      std::printf("\n");
    }
  }
}

void printHeader(const char* first)
{
  std::printf("%-12s %10s %-8s %9s %8s %9s %8s %9s %8s %9s %9s\n", first, "triangles", "job",
    "ours s", "ours MB", "ours V", "CGAL s", "CGAL MB", "CGAL V", "time/CGAL", "mem/CGAL");
}
}

int main(int argc, char* argv[])
{
  if (argc == 5 && std::string(argv[1]) == "--one")
  {
    return runOne(argv[2], argv[3], argv[4]);
  }
  const Choice choice = parse(argc, argv);
  const std::string program = fs::canonical("/proc/self/exe").string();
  fs::create_directories(choice.folder);
  std::printf("recon; remesh to %d vertices; poisson at depth %d. Seconds from the input read "
              "to the result, peak resident MB of the run's process, result's vertices.\n",
    RemeshedVertices, PoissonDepth);
  printHeader("input");
  std::vector<std::string> names;
  std::vector<long long> triangles;
  Results results;
  for (const Size& size : Sizes)
  {
    if (!isOneOf(size.name, choice.sizes))
    {
      continue;
    }
    const std::string file = makeInput(size, choice.folder);
    names.push_back(size.name);
    triangles.push_back(trianglesOf(file));
    runInput(program, choice, size.name, file, triangles.back(), results);
  }
  if (names.size() > 1)
  {
    printGrowth(choice, names, triangles, results);
  }
  if (choice.tiny)
  {
    std::printf("\ntiny inputs\n");
    printHeader("input");
    for (const auto& [name, file] : makeTinyInputs(choice.folder))
    {
      runInput(program, choice, name, file, trianglesOf(file), results);
    }
  }
  return 0;
}
