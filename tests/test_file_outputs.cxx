// The program's outputs are complete or absent: a full disk, a write onto the
// input itself, and an interrupted run, as a user meets them.

#include "FileJobs.h"
#include "FileSystemFixtures.h"
#include "JobServices.h"
#include "MeshFiles.h"
#include "MeshFixtures.h"
#include "ProgramFixtures.h"
#include "RebuildJobs.h"
#include "ReconstructionJobs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using fixtures::Finished;
using fixtures::Program;
using fixtures::contentOf;
using fixtures::run;

std::vector<std::string> writtenExtensions()
{
  std::vector<std::string> extensions;
  for (const lorandix::MeshFormatRow& row : lorandix::meshFormats())
  {
    if (row.write)
    {
      extensions.push_back(row.extensions.front());
    }
  }
  return extensions;
}

std::string faceScan()
{
  return fixtures::dataFile("face_facefuns_composite_m36.ply");
}

class ConvertOntoAFullDisk : public testing::TestWithParam<std::string>
{
};
}

// `convert` of the face scan onto a file system with 64 KiB: exit 1, one line
// naming the file and the cause, the earlier file untouched, no temporary.
TEST_P(ConvertOntoAFullDisk, FailsInOneLineAndKeepsTheEarlierFile)
{
  const fixtures::SmallFileSystem disk("cli_full" + GetParam().substr(1), "64k");
  if (!disk.mounted)
  {
    GTEST_SKIP() << "mounting a small file system needs root";
  }
  const std::string target = disk.placeEarlierFile("face" + GetParam());
  const std::string log = testing::TempDir() + "lorandix_convert_full" + GetParam() + ".log";
  const Finished result = run({ "convert", faceScan(), target }, log);
  EXPECT_EQ(result.status, 1);
  fixtures::expectEarlierFileKept(disk, "face" + GetParam(), result.output);
}

INSTANTIATE_TEST_SUITE_P(FileOutputs, ConvertOntoAFullDisk, testing::ValuesIn(writtenExtensions()),
  [](const testing::TestParamInfo<std::string>& info) { return info.param.substr(1); });

// The input read whole before the output is written: `simplify a.off a.off`
// replaces the file by its simplification.
TEST(FileOutputs, AJobMayWriteOntoItsOwnInput)
{
  const fixtures::SmallFileSystem folder("cli_onto_input", "16m");
  const std::string file = folder.path("box.off");
  ASSERT_TRUE(lorandix::writeMeshFile(file, fixtures::GridBox(10, 0.3).surface));
  lorandix::PolygonMesh before;
  ASSERT_TRUE(lorandix::readMeshData(file, before));
  const Finished result =
    run({ "simplify", file, file, "--vertices", "100" }, testing::TempDir() + "onto_input.log");
  EXPECT_EQ(result.status, 0) << result.output;
  lorandix::PolygonMesh after;
  ASSERT_TRUE(lorandix::readMeshData(file, after));
  EXPECT_EQ(after.points.size(), 100u);
  EXPECT_LT(after.numberOfFaces(), before.numberOfFaces());
  EXPECT_EQ(folder.entries(), std::vector<std::string>{ "box.off" });
}

namespace
{
struct Interrupt
{
  int signalNumber;
  const char* name;
  int status;
};

class InterruptedRecon : public testing::TestWithParam<Interrupt>
{
};
}

// A signal during the reconstruction of the face scan: the program stops at
// the next stage, says so in one line, exits 128 + the signal's number and
// leaves no output and no temporary.
TEST_P(InterruptedRecon, LeavesNoOutput)
{
  const Interrupt& interrupt = GetParam();
  const fixtures::SmallFileSystem folder(std::string("cli_") + interrupt.name, "64m");
  const std::string output = folder.path("face.stl");
  const std::string log = testing::TempDir() + "lorandix_" + interrupt.name + ".log";
  const Program recon({ "recon", faceScan(), output }, log);
  ASSERT_TRUE(recon.waitForOutput("reconstructing", std::chrono::seconds(60)));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  recon.signal(interrupt.signalNumber);
  const Finished result = recon.wait();
  EXPECT_EQ(result.status, interrupt.status) << result.output;
  const std::string line = std::string("lorandix: interrupted by ") + interrupt.name +
    "; the output being written was left out\n";
  EXPECT_EQ(result.output.substr(result.output.size() - std::min(line.size(), result.output.size())),
    line);
  EXPECT_EQ(result.output.find("cannot"), std::string::npos) << result.output;
  EXPECT_TRUE(folder.entries().empty());
}

INSTANTIATE_TEST_SUITE_P(FileOutputs, InterruptedRecon,
  testing::Values(Interrupt{ SIGINT, "SIGINT", 130 }, Interrupt{ SIGTERM, "SIGTERM", 143 }),
  [](const testing::TestParamInfo<Interrupt>& info) { return std::string(info.param.name); });

// A cancellation asked while a job runs stops remesh, simplify and poisson at
// their next stage boundary, here the first one, with Cancelled; what they
// had built goes with the unwinding (the sanitizer build checks for leaks).
TEST(FileOutputs, CancelledJobsStopAtTheirNextStage)
{
  using namespace lorandix;
  const SurfaceResult read =
    readSurfaceJob({ fixtures::dataFile("airway_rat26_trachea_tube.stl"), true });
  ASSERT_TRUE(read.ok()) << read.error;
  const auto copy = [&read] {
    auto surface = vtkSmartPointer<vtkSurface>::New();
    surface->CreateFromPolyData(read.surface);
    return surface;
  };
  RemeshJobSettings remeshing;
  remeshing.remeshing.vertices = 500;
  PoissonJobSettings poisson;
  poisson.depth = 6;
  const std::vector<std::pair<std::string, std::function<void()>>> jobs = {
    { "remesh", [&] { remeshJob(copy(), remeshing); } },
    { "simplify", [&] { simplifyJob(copy(), { "the tube", 500 }); } },
    { "poisson", [&] { poissonJob(read.surface, poisson); } },
  };
  for (const auto& [name, job] : jobs)
  {
    requestCancellation(SIGINT);
    EXPECT_THROW(job(), Cancelled) << name;
    clearCancellation();
  }
}
