// vtkOFFReader and vtkOFFWriter: the OFF text as read and as written, the
// messages for files that cannot be opened or are broken, and round trips of
// a scanned face through both.

#include "MeshConversions.h"
#include "MeshFixtures.h"
#include "vtkOFFReader.h"
#include "vtkOFFWriter.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCommand.h>
#include <vtkErrorCode.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Points are float triples so that single-precision reader output compares exactly with float
// literals.
typedef std::vector<std::vector<vtkIdType>> Cells;
typedef std::vector<std::array<float, 3>> Points;

// A single id list is refilled for each cell. The cells come back in cell order, with their point
// ids in stored order.
Cells cellsOf(vtkPolyData* data)
{
  Cells cells;
  vtkNew<vtkIdList> ids;
  for (vtkIdType c = 0; c < data->GetNumberOfCells(); ++c)
  {
    data->GetCellPoints(c, ids);
    cells.emplace_back(ids->GetPointer(0), ids->GetPointer(0) + ids->GetNumberOfIds());
  }
  return cells;
}

// Narrows each coordinate to float, which matches the precision the reader stores, as the
// VTK_FLOAT check below shows.
Points pointsOf(vtkPolyData* data)
{
  Points points;
  double x[3];
  for (vtkIdType p = 0; p < data->GetNumberOfPoints(); ++p)
  {
    data->GetPoint(p, x);
    points.push_back(
      { static_cast<float>(x[0]), static_cast<float>(x[1]), static_cast<float>(x[2]) });
  }
  return points;
}

std::string contentsOf(const std::string& path)
{
  // Binary mode keeps "\r\n" and other bytes exactly as the writer produced them.
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// What one run of the reader produced and printed.
struct Reading
{
  vtkSmartPointer<vtkPolyData> output;
  std::string errors;
  std::string messages;
  unsigned long errorCode;
};

// Only Update runs inside the capture, so each Reading holds exactly what that one run printed.
// The output is held by a smart pointer, so it outlives a reader destroyed when the second
// overload returns.
Reading readOFF(vtkOFFReader* reader)
{
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  reader->Update();
  Reading reading;
  reading.messages = testing::internal::GetCapturedStdout();
  reading.errors = testing::internal::GetCapturedStderr();
  reading.output = reader->GetOutput();
  reading.errorCode = reader->GetErrorCode();
  return reading;
}

// With infoOnCells set, the reader expects four values after each face's vertex ids, as the cases
// below show.
Reading readOFF(const std::string& path, bool infoOnCells = false)
{
  vtkNew<vtkOFFReader> reader;
  reader->SetFileName(path.c_str());
  if (infoOnCells)
  {
    reader->SetInfoOnCellsOn();
  }
  return readOFF(reader);
}

// Counts newline characters. A text without a final newline counts one line fewer, so callers pair
// this check with a check of the last character.
int lineCount(const std::string& text)
{
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Each test writes its files into a directory of its own, removed afterwards.
class OFFFiles : public testing::Test
{
protected:
  void SetUp() override
  {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    // Parameterised tests have names containing '/', for example the suite
    // "OFFReader/ValidLayouts". Replacing it keeps the directory one level deep.
    std::string name = std::string("lorandix_off_") + test->test_suite_name() + "_" + test->name();
    std::replace(name.begin(), name.end(), '/', '_');
    directory = fs::path(testing::TempDir()) / name;
    // Clears anything left behind by an earlier run that stopped before TearDown.
    fs::remove_all(directory);
    fs::create_directories(directory);
  }

  void TearDown() override { fs::remove_all(directory); }

  std::string path(const std::string& leaf) const { return (directory / leaf).string(); }

  std::string write(const std::string& leaf, const std::string& text) const
  {
    const std::string name = path(leaf);
    // Binary mode writes the text byte for byte, including "\r\n" and embedded NULs.
    std::ofstream file(name, std::ios::binary);
    file << text;
    return name;
  }

  fs::path directory;
};

// Three vertices, one face and an edge count of 0, followed by the three vertex lines and one
// triangle.
const char* const triangleText = "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";

vtkSmartPointer<vtkPolyData> polyData(const Points& points, const Cells& cells)
{
  vtkNew<vtkPoints> coordinates;
  for (const auto& p : points)
  {
    coordinates->InsertNextPoint(p.data());
  }
  vtkNew<vtkCellArray> polys;
  for (const auto& cell : cells)
  {
    // Each cell is inserted with its own size, so polygons of any length go in unchanged.
    polys->InsertNextCell(static_cast<vtkIdType>(cell.size()), cell.data());
  }
  auto data = vtkSmartPointer<vtkPolyData>::New();
  data->SetPoints(coordinates);
  data->SetPolys(polys);
  return data;
}

// Number of distinct undirected edges between consecutive vertices of the cells.
size_t edgeCount(const Cells& cells)
{
  // Each pair is stored as (min, max), so the two directions of an edge count once. The last
  // vertex pairs with the first. For example, {0,1,2} and {2,1,3} give 01, 12, 02, 13 and 23,
  // which is 5 edges.
  std::set<std::pair<vtkIdType, vtkIdType>> edges;
  for (const auto& cell : cells)
  {
    for (size_t k = 0; k < cell.size(); ++k)
    {
      const vtkIdType a = cell[k];
      const vtkIdType b = cell[(k + 1) % cell.size()];
      edges.insert({ std::min(a, b), std::max(a, b) });
    }
  }
  return edges.size();
}

// ---------------------------------------------------------------------------
// Reading valid files

TEST_F(OFFFiles, ReaderReadsTheTriangleInSinglePrecision)
{
  const Reading reading = readOFF(write("triangle.off", triangleText));
  EXPECT_EQ("", reading.errors);
  EXPECT_EQ("", reading.messages);
  EXPECT_EQ(static_cast<unsigned long>(vtkErrorCode::NoError), reading.errorCode);
  EXPECT_EQ((Points{ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } }), pointsOf(reading.output));
  EXPECT_EQ((Cells{ { 0, 1, 2 } }), cellsOf(reading.output));
  EXPECT_EQ(1, reading.output->GetNumberOfPolys());
  // The reader stores points in single precision.
  EXPECT_EQ(VTK_FLOAT, reading.output->GetPoints()->GetDataType());
}

struct ValidCase
{
  const char* name;
  std::string text;
  bool infoOnCells;
  Points points;
  Cells cells;
};

// Lets gtest print the case name instead of a byte dump of the structure.
void PrintTo(const ValidCase& c, std::ostream* os)
{
  *os << c.name;
}

class ValidLayouts
  : public OFFFiles
  , public testing::WithParamInterface<ValidCase>
{
};

TEST_P(ValidLayouts, ReadAsWritten)
{
  const ValidCase& c = GetParam();
  const Reading reading = readOFF(write("valid.off", c.text), c.infoOnCells);
  EXPECT_EQ("", reading.errors);
  EXPECT_EQ(c.points, pointsOf(reading.output));
  EXPECT_EQ(c.cells, cellsOf(reading.output));
}

const Points trianglePoints = { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } };

// The lambda turns each case's name into the test's name, so names must be valid identifiers and
// unique.
INSTANTIATE_TEST_SUITE_P(OFFReader, ValidLayouts,
  testing::Values(
    ValidCase{ "CommentsAndBlankLines",
      "# written by hand\nOFF # header\n\n3 1 0\n# the vertices\n0 0 0\n1 0 0 # second\n\n\n"
      "0 1 0\n#\n3 0 1 2\n",
      false, trianglePoints, { { 0, 1, 2 } } },
    ValidCase{ "CarriageReturnsAndTabs",
      "OFF\r\n3\t1\t0\r\n0 0 0\r\n1\t0 0\r\n0 1 0\r\n3 0 1 2\r\n",
      false, trianglePoints, { { 0, 1, 2 } } },
    ValidCase{ "EverythingOnOneLine", "OFF 3 1 0 0 0 0 1 0 0 0 1 0 3 0 1 2", false,
      trianglePoints, { { 0, 1, 2 } } },
    ValidCase{ "SignsFractionsAndExponents",
      "OFF\n3 1 0\n+1.5 -0.25 .5\n1e2 -2.5E-1 7.\n0.1 3e+1 -0\n3 +0 1 2\n", false,
      { { 1.5f, -0.25f, 0.5f }, { 100.0f, -0.25f, 7.0f }, { 0.1f, 30.0f, -0.0f } },
      { { 0, 1, 2 } } },
    ValidCase{ "PolygonsOfSeveralSizes",
      "OFF\n6 3 0\n0 0 0\n1 0 0\n2 0 0\n0 1 0\n1 1 0\n2 1 0\n4 0 1 4 3\n3 1 2 5\n5 0 1 2 5 4\n",
      false, { { 0, 0, 0 }, { 1, 0, 0 }, { 2, 0, 0 }, { 0, 1, 0 }, { 1, 1, 0 }, { 2, 1, 0 } },
      { { 0, 1, 4, 3 }, { 1, 2, 5 }, { 0, 1, 2, 5, 4 } } },
    ValidCase{ "FourValuesAfterEachFace",
      "OFF\n4 2 0\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n3 0 1 2 0.5 0.25 1 1\n3 2 1 3 1e-3 -4 0 7\n", true,
      { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 1, 1, 0 } }, { { 0, 1, 2 }, { 2, 1, 3 } } },
    ValidCase{ "NothingAfterTheLastFaceIsRead", std::string(triangleText) + "3 0 1 9 garbage\n",
      false, trianglePoints, { { 0, 1, 2 } } },
    ValidCase{ "ValuesAfterTheOnlyFaceWithoutInfoOnCells",
      "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2 255 0 0\n", false, trianglePoints,
      { { 0, 1, 2 } } },
    ValidCase{ "AnyHeaderWordAndEdgeCount", "NOFF\n3 1 99\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", false,
      trianglePoints, { { 0, 1, 2 } } },
    ValidCase{ "RepeatedIdsInAFaceAreKept", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n4 0 1 1 2\n",
      false, trianglePoints, { { 0, 1, 1, 2 } } },
    ValidCase{ "NoVerticesNoFaces", "OFF\n0 0 0\n", false, {}, {} },
    ValidCase{ "VerticesWithoutFaces", "OFF\n2 0 0\n1 2 3\n4 5 6", false,
      { { 1, 2, 3 }, { 4, 5, 6 } }, {} }),
  [](const testing::TestParamInfo<ValidCase>& info) { return std::string(info.param.name); });

TEST_F(OFFFiles, ReaderTakesFacesOfAnyVertexCount)
{
  // One polygon of 1000 vertices on a circle, well beyond any small buffer.
  const int n = 1000;
  std::ostringstream text;
  text << "OFF\n" << n << " 1 0\n";
  Points circle;
  for (int k = 0; k < n; ++k)
  {
    // Points are checked only by count, because the stream prints six significant digits and these
    // coordinates would not compare exactly.
    const float angle = 2.0f * static_cast<float>(M_PI) * k / n;
    circle.push_back({ std::cos(angle), std::sin(angle), 0.0f });
    text << std::cos(angle) << ' ' << std::sin(angle) << " 0\n";
  }
  text << n;
  Cells expected(1);
  for (int k = 0; k < n; ++k)
  {
    text << ' ' << k;
    expected[0].push_back(k);
  }
  text << '\n';
  const Reading reading = readOFF(write("polygon.off", text.str()));
  EXPECT_EQ("", reading.errors);
  EXPECT_EQ(expected, cellsOf(reading.output));
  EXPECT_EQ(static_cast<size_t>(n), pointsOf(reading.output).size());
}

// ---------------------------------------------------------------------------
// Files that cannot be opened

TEST_F(OFFFiles, UnopenableFileGivesTheMessageAndAnEmptyOutput)
{
  const std::string missing = path("no such file.off");
  const std::string folder = path("a folder.off");
  fs::create_directory(folder);
  // Both a missing path and a directory give CannotOpenFileError and an empty output.
  for (const std::string& name : { missing, folder })
  {
    SCOPED_TRACE(name);
    const Reading reading = readOFF(name);
    EXPECT_EQ("The file " + name + "was not opened\n", reading.errors);
    EXPECT_EQ("", reading.messages);
    EXPECT_EQ(0, reading.output->GetNumberOfPoints());
    EXPECT_EQ(0, reading.output->GetNumberOfCells());
    EXPECT_EQ(static_cast<unsigned long>(vtkErrorCode::CannotOpenFileError), reading.errorCode);
  }

  // With no file name set, the message leaves out the name.
  vtkNew<vtkOFFReader> unnamed;
  const Reading reading = readOFF(unnamed);
  EXPECT_EQ("The file was not opened\n", reading.errors);
  EXPECT_EQ(0, reading.output->GetNumberOfPoints());
}

// ---------------------------------------------------------------------------
// Broken files: an empty output and one message naming the file and the fault

struct BrokenCase
{
  const char* name;
  std::string text;
  bool infoOnCells;
  // Because the fault is matched as a substring, a case may give just enough text to locate the
  // fault.
  const char* fault; // a part of the message that locates the fault
};

void PrintTo(const BrokenCase& c, std::ostream* os)
{
  *os << c.name;
}

class BrokenFiles
  : public OFFFiles
  , public testing::WithParamInterface<BrokenCase>
{
};

TEST_P(BrokenFiles, GiveOneMessageAndAnEmptyOutput)
{
  const BrokenCase& c = GetParam();
  const std::string name = write("broken.off", c.text);
  const Reading reading = readOFF(name, c.infoOnCells);
  EXPECT_EQ(0, reading.output->GetNumberOfPoints());
  EXPECT_EQ(0, reading.output->GetNumberOfCells());
  EXPECT_EQ(static_cast<unsigned long>(vtkErrorCode::FileFormatError), reading.errorCode);
  EXPECT_EQ("", reading.messages);
  // Exactly one newline, together with the check of the last character, means exactly one message
  // line.
  EXPECT_EQ(1, lineCount(reading.errors)) << reading.errors;
  EXPECT_EQ(0u, reading.errors.rfind("The file " + name + " is not a valid OFF file: ", 0))
    << reading.errors;
  EXPECT_NE(std::string::npos, reading.errors.find(c.fault)) << reading.errors;
  EXPECT_EQ('\n', reading.errors.back());
}

// Headers and vertices with no face records, for cases to append faces to. The first announces one
// face and the second two.
const std::string threeVertices = "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n";
const std::string threeVerticesTwoFaces = "OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n";

INSTANTIATE_TEST_SUITE_P(OFFReader, BrokenFiles,
  testing::Values(
    // Missing, truncated or wrong counts.
    BrokenCase{ "EmptyFile", "", false, "no header word" },
    BrokenCase{ "OnlyCommentsAndBlanks", "# nothing here\n\n  \t\n", false, "no header word" },
    BrokenCase{ "HeaderWordOnly", "OFF\n", false, "before the number of vertices" },
    BrokenCase{ "NoFaceCount", "OFF\n3", false, "before the number of faces" },
    BrokenCase{ "NoEdgeCount", "OFF\n3 1", false, "before the number of edges" },
    BrokenCase{ "VertexCountInWords", "OFF\nthree 1 0\n", false,
      "the number of vertices is not a whole number in range: \"three\"" },
    BrokenCase{ "VertexCountWithTrailingLetters", "OFF\n3x 1 0\n", false, "\"3x\"" },
    BrokenCase{ "FractionalFaceCount", "OFF\n3 1.0 0\n", false, "number of faces" },
    BrokenCase{ "NegativeVertexCount", "OFF\n-3 1 0\n", false, "number of vertices is -3" },
    BrokenCase{ "NegativeFaceCount", "OFF\n3 -1 0\n", false, "number of faces is -1" },
    BrokenCase{ "VertexCountBeyond31Bits", "OFF\n2147483648 0 0\n", false,
      "number of vertices is 2147483648" },
    BrokenCase{ "VertexCountBeyond64Bits", "OFF\n99999999999999999999 0 0\n", false,
      "number of vertices is not a whole number in range" },
    BrokenCase{ "HugeCountsLittleData", "OFF\n2147483647 2147483647 0\n0 0 0\n", false,
      "before coordinate 0 of vertex 1" },
    // Vertex records.
    BrokenCase{ "TruncatedVertex", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1", false,
      "before coordinate 2 of vertex 2" },
    BrokenCase{ "CoordinateInWords", "OFF\n3 1 0\n0 0 0\n1 zero 0\n", false,
      "coordinate 1 of vertex 1 is not a number in range: \"zero\"" },
    BrokenCase{ "CoordinateWithTwoPoints", "OFF\n3 1 0\n0 0 0\n1.0.0 0 0\n", false,
      "coordinate 0 of vertex 1" },
    BrokenCase{ "NotANumberCoordinate", "OFF\n3 1 0\n0 0 nan\n", false,
      "coordinate 2 of vertex 0 is not a finite single-precision number" },
    BrokenCase{ "InfiniteCoordinate", "OFF\n3 1 0\n0 -inf 0\n", false, "coordinate 1 of vertex 0" },
    BrokenCase{ "CoordinateBeyondSinglePrecision", "OFF\n3 1 0\n1e39 0 0\n", false,
      "coordinate 0 of vertex 0 is not a finite single-precision number: \"1e39\"" },
    BrokenCase{ "CoordinateBeyondDoublePrecision", "OFF\n3 1 0\n1e400 0 0\n", false,
      "coordinate 0 of vertex 0" },
    BrokenCase{ "HexadecimalCoordinate", "OFF\n3 1 0\n0x10 0 0\n", false,
      "coordinate 0 of vertex 0" },
    // Face records.
    BrokenCase{ "NoFaces", threeVertices, false, "before the vertex count of face 0" },
    BrokenCase{ "FaceOfTwoVertices", threeVertices + "2 0 1\n", false,
      "face 0 has 2 vertices; a face needs at least 3" },
    BrokenCase{ "FaceOfNoVertex", threeVertices + "0\n", false, "face 0 has 0 vertices" },
    BrokenCase{ "FaceOfNegativeCount", threeVertices + "-1 0 1 2\n", false, "face 0 has -1" },
    BrokenCase{ "FractionalVertexCount", threeVertices + "3.0 0 1 2\n", false,
      "the vertex count of face 0 is not a whole number" },
    BrokenCase{ "FaceShorterThanItsCount", threeVertices + "4 0 1 2", false,
      "before vertex 3 of face 0" },
    BrokenCase{ "FaceCountFarBeyondTheData", threeVertices + "1000000000 0 1 2\n", false,
      "before vertex 3 of face 0" },
    BrokenCase{ "SecondFaceTruncated", threeVerticesTwoFaces + "3 0 1 2\n3 2 1", false,
      "before vertex 2 of face 1" },
    BrokenCase{ "VertexIdTooLarge", threeVertices + "3 0 1 3\n", false,
      "face 0 names vertex 3, but the file has 3 vertices" },
    BrokenCase{ "NegativeVertexId", threeVertices + "3 0 -1 2\n", false, "names vertex -1" },
    BrokenCase{ "VertexIdBeyond64Bits", threeVertices + "3 0 1 9223372036854775808\n", false,
      "vertex 2 of face 0 is not a whole number in range" },
    BrokenCase{ "FractionalVertexId", threeVertices + "3 0 1.5 2\n", false,
      "vertex 1 of face 0 is not a whole number" },
    BrokenCase{ "FaceWithoutAnyVertex", "OFF\n0 1 0\n3 0 1 2\n", false,
      "names vertex 0, but the file has 0 vertices" },
    BrokenCase{ "ColoursAfterSeveralFaces",
      threeVerticesTwoFaces + "3 0 1 2 255 0 0\n3 0 2 1 255 0 0\n", false,
      "face 1 names vertex 3" },
    BrokenCase{ "InfoOnCellsWithoutTheValues", std::string(triangleText), true,
      "before value 0 of the four after face 0" },
    BrokenCase{ "InfoOnCellsWithThreeValues", threeVertices + "3 0 1 2 1 1 1\n", true,
      "before value 3 of the four after face 0" },
    BrokenCase{ "InfoOnCellsWithWords", threeVertices + "3 0 1 2 a b c d\n", true,
      "value 0 of the four after face 0" },
    // Bytes that are no text.
    BrokenCase{ "NulInsideACount", std::string("OFF\n3\0 1 0\n", 11), false,
      "number of vertices is not a whole number in range: \"3?\"" },
    BrokenCase{ "BinaryBytes", std::string("OFF\n3 1 0\n\x01\xff\x7f 0 0\n", 18), false,
      "coordinate 0 of vertex 0" },
    BrokenCase{ "EndlessToken", "OFF\n" + std::string(100000, '7'), false,
      "the number of vertices is longer than 4096 characters" }),
  [](const testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

TEST_F(OFFFiles, ReaderRecoversFromABrokenFile)
{
  // The same reader, run on a broken, a valid and an unopenable file in turn,
  // keeps nothing of the previous run.
  vtkNew<vtkOFFReader> reader;
  const std::string valid = write("valid.off", triangleText);
  const std::string broken = write("broken.off", threeVertices + "3 0 1 7\n");

  reader->SetFileName(valid.c_str());
  // The reader is reused across the runs, so each run must clear the output and error code of the
  // run before it.
  EXPECT_EQ(1, readOFF(reader).output->GetNumberOfCells());
  reader->SetFileName(broken.c_str());
  Reading reading = readOFF(reader);
  EXPECT_EQ(0, reading.output->GetNumberOfPoints());
  EXPECT_EQ(1, lineCount(reading.errors));
  reader->SetFileName(valid.c_str());
  reading = readOFF(reader);
  EXPECT_EQ("", reading.errors);
  EXPECT_EQ(static_cast<unsigned long>(vtkErrorCode::NoError), reading.errorCode);
  EXPECT_EQ((Cells{ { 0, 1, 2 } }), cellsOf(reading.output));
  // The missing file follows a good read, and the output must still come back empty.
  reader->SetFileName(path("missing.off").c_str());
  reading = readOFF(reader);
  EXPECT_EQ(0, reading.output->GetNumberOfPoints());
  EXPECT_EQ(0, reading.output->GetNumberOfCells());
}

// Inputs the fuzzer of tests/fuzz found or kept as seeds: none may crash, and
// every output is either empty after one message, or valid polygons.
TEST(OFFReader, FuzzingInputsGiveValidOrEmptyOutput)
{
#ifdef LORANDIX_OFF_REGRESSIONS_DIR
  const fs::path regressions = LORANDIX_OFF_REGRESSIONS_DIR;
#else
  // dataFile("") is "<repo>/data/".
  const fs::path regressions =
    fs::path(fixtures::dataFile("")).parent_path().parent_path() / "tests" / "fuzz" / "regressions";
#endif
  ASSERT_TRUE(fs::is_directory(regressions)) << regressions;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(regressions))
  {
    files.push_back(entry.path());
  }
  // Sorting fixes the order of the files, because directory iteration order is unspecified.
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files)
  {
    for (bool infoOnCells : { false, true })
    {
      SCOPED_TRACE(file.filename().string() + (infoOnCells ? " with InfoOnCells" : ""));
      const Reading reading = readOFF(file.string(), infoOnCells);
      vtkPolyData* output = reading.output;
      EXPECT_LE(lineCount(reading.errors), 1) << reading.errors;
      // Any message means a rejected file, whose output must be empty.
      if (!reading.errors.empty())
      {
        EXPECT_EQ(0, output->GetNumberOfPoints());
        EXPECT_EQ(0, output->GetNumberOfCells());
      }
      EXPECT_EQ(output->GetNumberOfCells(), output->GetNumberOfPolys());
      for (const auto& cell : cellsOf(output))
      {
        EXPECT_GE(cell.size(), 3u);
        for (vtkIdType id : cell)
        {
          // ASSERT stops at the first bad id, so one broken output does not produce thousands of
          // failures.
          ASSERT_GE(id, 0);
          ASSERT_LT(id, output->GetNumberOfPoints());
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Writing

vtkSmartPointer<vtkPolyData> triangle()
{
  return polyData(trianglePoints, { { 0, 1, 2 } });
}

TEST_F(OFFFiles, WriterWritesTheTriangle)
{
  const std::string name = path("triangle.off");
  vtkNew<vtkOFFWriter> writer;
  writer->SetInputData(triangle());
  writer->SetFileName(name.c_str());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  writer->Write();
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
  // The writer computes 3 distinct edges for the header. Whole coordinates are written without
  // decimals.
  EXPECT_EQ("OFF\n3 1 3\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", contentsOf(name));
}

struct EdgeCase
{
  const char* name;
  Points points;
  Cells cells;
};

void PrintTo(const EdgeCase& c, std::ostream* os)
{
  *os << c.name;
}

class WrittenCounts
  : public OFFFiles
  , public testing::WithParamInterface<EdgeCase>
{
};

// The counts line gives points, cells and the distinct undirected edges, and
// the cells come back unchanged, even where their orientations disagree.
TEST_P(WrittenCounts, CountEdgesAndKeepTheCells)
{
  const EdgeCase& c = GetParam();
  const auto input = polyData(c.points, c.cells);
  const std::string name = path("counts.off");
  vtkNew<vtkOFFWriter> writer;
  writer->SetInputData(input);
  writer->SetFileName(name.c_str());
  writer->Write();

  std::istringstream text(contentsOf(name));
  std::string word;
  size_t points = 0, cells = 0, edges = 0;
  text >> word >> points >> cells >> edges;
  EXPECT_EQ("OFF", word);
  EXPECT_EQ(c.points.size(), points);
  EXPECT_EQ(c.cells.size(), cells);
  EXPECT_EQ(edgeCount(c.cells), edges);
  // The writer must not change its input's cells.
  EXPECT_EQ(c.cells, cellsOf(input)) << "the writer changed its input";
  const Reading reading = readOFF(name);
  EXPECT_EQ("", reading.errors);
  EXPECT_EQ(c.cells, cellsOf(reading.output));
  EXPECT_EQ(c.points, pointsOf(reading.output));
}

Points cubePoints()
{
  Points points;
  for (const auto& p : fixtures::cube().points)
  {
    points.push_back(p);
  }
  return points;
}

Cells cubeCells()
{
  Cells cells;
  for (const auto& f : fixtures::cube().faces)
  {
    // Only the first three ids of each fixture face are used.
    cells.push_back({ f[0], f[1], f[2] });
  }
  return cells;
}

INSTANTIATE_TEST_SUITE_P(OFFWriter, WrittenCounts,
  testing::Values(EdgeCase{ "ClosedCube", cubePoints(), cubeCells() },
    EdgeCase{ "TwoQuads",
      { { 0, 0, 0 }, { 1, 0, 0 }, { 2, 0, 0 }, { 0, 1, 0 }, { 1, 1, 0 }, { 2, 1, 0 } },
      { { 0, 1, 4, 3 }, { 1, 2, 5, 4 } } },
    EdgeCase{ "DisagreeingOrientations", { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 1, 1, 1 } },
      { { 0, 1, 2 }, { 0, 1, 3 }, { 1, 3, 2 } } },
    EdgeCase{ "PointsWithoutCells", { { 0.5f, 0.25f, 2 } }, {} }),
  [](const testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

// Records the texts of the toolkit's error events.
struct ErrorRecorder
{
  std::vector<std::string> errors;
  void onError(vtkObject*, unsigned long, void* callData)
  {
    // For an ErrorEvent, callData is the error text, which is copied at once.
    errors.emplace_back(static_cast<const char*>(callData));
  }
};

// The toolkit's error text: file and line, then the class, the object and the
// message, then a blank line.
void expectWriterError(const std::string& text, vtkOFFWriter* writer, const std::string& message)
{
  const std::string head = "ERROR: In lib/VTKRemesh/vtkOFFWriter.cxx, line ";
  ASSERT_EQ(0u, text.rfind(head, 0)) << text;
  // The line number is not fixed. The test requires at least one digit and compares everything
  // after the digits.
  const size_t lineEnd = text.find_first_not_of("0123456789", head.size());
  ASSERT_NE(std::string::npos, lineEnd) << text;
  EXPECT_GT(lineEnd, head.size()) << text;
  std::ostringstream tail;
  // The object's address is printed through void*, the same way the toolkit prints it.
  tail << "\nvtkOFFWriter (" << static_cast<void*>(writer) << "): " << message << "\n\n";
  EXPECT_EQ(tail.str(), text.substr(lineEnd));
}

TEST_F(OFFFiles, WriterReportsAMissingNameAndAnUnopenableFile)
{
  ErrorRecorder recorder;
  vtkNew<vtkOFFWriter> writer;
  // Records errors through the observer, so the test does not depend on where the toolkit's
  // default output goes.
  writer->AddObserver(vtkCommand::ErrorEvent, &recorder, &ErrorRecorder::onError);
  writer->SetInputData(triangle());
  writer->Write();
  ASSERT_EQ(1u, recorder.errors.size());
  expectWriterError(recorder.errors[0], writer, "Please specify FileName to write");

  const std::string unopenable = path("no such folder") + "/triangle.off";
  writer->SetFileName(unopenable.c_str());
  writer->Write();
  ASSERT_EQ(2u, recorder.errors.size());
  expectWriterError(recorder.errors[1], writer, "Couldn't open file: " + unopenable);
  // The writer must not create the missing folder.
  EXPECT_FALSE(fs::exists(path("no such folder")));
}

TEST_F(OFFFiles, LongFileNamesWork)
{
  // A path of more than 600 characters, through folders of 150-character names.
  fs::path folder = directory;
  for (int depth = 0; depth < 4; ++depth)
  {
    // Four levels of 150 characters give 600, before the temporary directory and the leaf are
    // added.
    folder /= std::string(150, static_cast<char>('a' + depth));
  }
  fs::create_directories(folder);
  const std::string name = (folder / "triangle.off").string();
  ASSERT_GT(name.size(), 600u);

  vtkNew<vtkOFFWriter> writer;
  writer->SetInputData(triangle());
  writer->SetFileName(name.c_str());
  writer->Write();
  const Reading reading = readOFF(name);
  EXPECT_EQ("", reading.errors);
  EXPECT_EQ(trianglePoints, pointsOf(reading.output));
  EXPECT_EQ((Cells{ { 0, 1, 2 } }), cellsOf(reading.output));
}

// The scanned face (data/, see SOURCES.md) written and read back: the same
// polygons, and coordinates equal up to the six written decimals and the
// single precision they are read into.
TEST_F(OFFFiles, ScannedFaceSurvivesARoundTrip)
{
  const Tessarq face = fixtures::readSample("face_facefuns_composite_m36.ply");
  ASSERT_FALSE(face.faces.empty());
  const vtkSmartPointer<vtkPolyData> input = lorandix::tessarqToPolyData(face);
  const std::string name = path("face.off");
  vtkNew<vtkOFFWriter> writer;
  writer->SetInputData(input);
  writer->SetFileName(name.c_str());
  writer->Write();

  const Reading reading = readOFF(name);
  EXPECT_EQ("", reading.errors);
  vtkPolyData* output = reading.output;
  ASSERT_EQ(static_cast<vtkIdType>(face.points.size()), output->GetNumberOfPoints());
  ASSERT_EQ(static_cast<vtkIdType>(face.faces.size()), output->GetNumberOfCells());
  const Cells cells = cellsOf(output);
  for (size_t f = 0; f < face.faces.size(); ++f)
  {
    // The triangles must come back in their order, with each one's vertex order unchanged.
    ASSERT_EQ((std::vector<vtkIdType>{ face.faces[f][0], face.faces[f][1], face.faces[f][2] }),
      cells[f])
      << "face " << f;
  }
  const Points points = pointsOf(output);
  for (size_t p = 0; p < face.points.size(); ++p)
  {
    for (int axis = 0; axis < 3; ++axis)
    {
      const float original = face.points[p][axis];
      // 0.5e-6 covers rounding to six decimals, and |x|·1.2e-7 covers float rounding. For x = 100
      // the tolerance is 0.5e-6 + 1.2e-5 = 1.25e-5.
      const double tolerance = 0.5e-6 + std::fabs(original) * 1.2e-7;
      ASSERT_NEAR(original, points[p][axis], tolerance) << "point " << p << " axis " << axis;
    }
  }

  // The edge count of the header is that of the distinct edges of the faces.
  std::istringstream text(contentsOf(name));
  std::string word;
  size_t numberOfPoints = 0, numberOfCells = 0, numberOfEdges = 0;
  text >> word >> numberOfPoints >> numberOfCells >> numberOfEdges;
  EXPECT_EQ(edgeCount(cells), numberOfEdges);
}
}
