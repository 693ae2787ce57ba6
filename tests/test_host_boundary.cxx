// An allocation that fails inside a job is that job's error: false from an
// exported function, with one message through the host's sink, and exit
// status 1 with one line from the program. The allocations fail for real,
// under an address-space limit set in a child process.

#include "Lorandix.h"
#include "LorandixMessages.h"
#include "ProgramFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
#if defined(__SANITIZE_ADDRESS__)
constexpr bool underAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool underAddressSanitizer = true;
#else
constexpr bool underAddressSanitizer = false;
#endif
#else
constexpr bool underAddressSanitizer = false;
#endif

const char* const addressSanitizerReason =
  "AddressSanitizer reserves terabytes of address space for its shadow memory, so an "
  "address-space limit cannot make one of our allocations fail";

const std::size_t Megabyte = 1024 * 1024;

// The bytes of address space this process maps now.
std::size_t mappedBytes()
{
  unsigned long long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r"))
  {
    if (std::fscanf(statm, "%llu", &pages) != 1)
    {
      pages = 0;
    }
    std::fclose(statm);
  }
  return static_cast<std::size_t>(pages) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

void limitAddressSpace(std::size_t bytes)
{
  const rlimit limit{ bytes, bytes };
  ::setrlimit(RLIMIT_AS, &limit);
}

// The exit status of `body` run in a child process whose address space may
// grow by `room` bytes only; -1 when the child did not exit by itself.
int statusInChildWithRoom(std::size_t room, const std::function<int()>& body)
{
  const pid_t child = ::fork();
  if (child == 0)
  {
    limitAddressSpace(mappedBytes() + room);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file of `size` zero bytes that takes no room on the disk.
std::string sparseFile(const std::string& name, std::uintmax_t size)
{
  const std::string fileName = testing::TempDir() + "lorandix_boundary_" +
    std::to_string(::getpid()) + "_" + name;
  std::ofstream(fileName, std::ios::binary).flush();
  std::filesystem::resize_file(fileName, size);
  return fileName;
}
}

TEST(HostBoundary, AnExportedFunctionOutOfMemoryReturnsFalseWithOneMessage)
{
  if (underAddressSanitizer)
  {
    GTEST_SKIP() << addressSanitizerReason;
  }
  // Four million loose points: their triangle mesh needs far more than the
  // 32 MB the child may add.
  Tessarq points;
  points.points.assign(4000000, { 1.0f, 2.0f, 3.0f });
  const int status = statusInChildWithRoom(32 * Megabyte, [&points] {
    std::string heard;
    setLorandixMessageSink([&heard](LorandixMessageLevel level, const std::string& text) {
      heard += lorandixMessageLevelName(level) + (": " + text);
    });
    Tessarq result;
    const bool done = deleteVertex(points, { 0 }, result);
    setLorandixMessageSink(LorandixMessageSink());
    const std::string expected =
      "error: not enough memory for deleteVertex: an allocation failed and the job was "
      "abandoned\n";
    return !done && heard == expected ? 0 : 1;
  });
  EXPECT_EQ(status, 0) << "0: false and the one message; 1: another result; -1: a crash";

  // With room enough the same call does its job.
  Tessarq few;
  few.points = { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } };
  few.faces = { { 0, 1, 2 } };
  Tessarq result;
  EXPECT_TRUE(deleteVertex(few, { 7 }, result));
  EXPECT_EQ(result.faces.size(), 1u);
}

// Each exported function says whether it did its job: false, after its
// message, for input it cannot take.
TEST(HostBoundary, ExportedFunctionsReturnFalseForInputTheyCannotTake)
{
  Tessarq square;
  square.points = { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } };
  square.faces = { { 0, 1, 2 }, { 0, 2, 3 } };
  Tessarq enclosed;
  Tessarq rest;
  std::vector<float> areas;
  std::vector<float> heights;
  float largest = 0;
  float smallest = 0;
  float volume = 0;
  float area = 0;
  Tessarq surface;
  vtkSmartPointer<vtkPolyData> nothing = vtkSmartPointer<vtkPolyData>::New();
  vtkSmartPointer<vtkPolyData> output;
  char missing[] = "/no/such/airway.stl";
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  EXPECT_FALSE(extractMesh(square, { 0, 99 }, enclosed, rest));
  EXPECT_EQ(rest.faces.size(), 2u) << "the rest is the input";
  EXPECT_FALSE(getAirwayInfo(missing, 4, areas, heights, largest, smallest, volume, surface));
  EXPECT_FALSE(computeAWROIArea(missing, 1.0f, area, surface));
  EXPECT_FALSE(meshRecon(nothing, output));
  testing::internal::GetCapturedStdout();
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("cut: picked vertex 99"), std::string::npos) << errors;
  EXPECT_NE(errors.find("read error"), std::string::npos) << errors;
  Tessarq result;
  EXPECT_TRUE(deleteVertex(square, { 3 }, result));
  EXPECT_EQ(result.faces.size(), 1u);
}

TEST(HostBoundary, AJobOfTheProgramOutOfMemoryExitsWithOneLine)
{
  if (underAddressSanitizer)
  {
    GTEST_SKIP() << addressSanitizerReason;
  }
  // Reading holds the whole file in memory: 4 GB cannot fit in 1 GB of
  // address space, whatever the program maps at its start.
  const std::string huge = sparseFile("huge.off", 4096ull * Megabyte);
  const std::string log = huge + ".log";
  const pid_t child = ::fork();
  if (child == 0)
  {
    limitAddressSpace(1024 * Megabyte);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::execl(LORANDIX_CLI, LORANDIX_CLI, "info", huge.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  const std::string printed = fixtures::contentOf(log);
  std::remove(huge.c_str());
  std::remove(log.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << printed;
  EXPECT_EQ(WEXITSTATUS(status), 1) << printed;
  EXPECT_EQ(printed,
    "lorandix: not enough memory for info: an allocation failed and the job was abandoned\n");
}
