// Loading and saving surfaces by file name, and the library's text writers.

#include "FileSystemFixtures.h"
#include "MeshConversions.h"
#include "MeshFileWriters.h"
#include "MeshFiles.h"
#include "MeshFixtures.h"
#include "SurfaceFixtures.h"
#include "vtkSurface.h"

#include <gtest/gtest.h>

#include <vtkNew.h>
#include <vtkXMLPolyDataWriter.h>

#include <vtkPoints.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>

namespace
{
// testing::TempDir ends with a separator. The prefix keeps these names apart from those of other
// tests.
std::string temporaryFile(const std::string& name)
{
  return testing::TempDir() + "lorandix_surface_files_" + name;
}

using fixtures::contentOf;

// The result of the read is not checked here, so tests judge it by the counts on the returned
// surface.
vtkSmartPointer<vtkSurface> loaded(const std::string& fileName)
{
  vtkSmartPointer<vtkSurface> surface = vtkSmartPointer<vtkSurface>::New();
  surface->CreateFromFile(fileName.c_str());
  return surface;
}
}

TEST(SurfaceFiles, TheReaderIsChosenByTheNameWhateverItsCase)
{
  // PLY is tested before STL, so a PLY file named like an STL file is read as PLY.
  const std::string upper = temporaryFile("MODEL.STL");
  const std::string both = temporaryFile("model.stl.ply");
  const std::string obj = temporaryFile("model.Obj");
  ASSERT_TRUE(lorandix::writeMeshFile(upper, fixtures::cube()));
  ASSERT_TRUE(lorandix::writeMeshFile(both, fixtures::cube()));
  ASSERT_TRUE(lorandix::writeMeshFile(obj, fixtures::cube()));
  // Each of the three names must read back as the closed cube: 8 vertices, 12 triangles and 18
  // edges. CheckStructure is expected to report false for each.
  for (const std::string& name : { upper, both, obj })
  {
    vtkSmartPointer<vtkSurface> surface = loaded(name);
    EXPECT_EQ(surface->GetNumberOfPoints(), 8) << name;
    EXPECT_EQ(surface->GetNumberOfCells(), 12) << name;
    EXPECT_EQ(surface->GetNumberOfEdges(), 18) << name;
    EXPECT_FALSE(surface->CheckStructure()) << name;
  }
}

TEST(SurfaceFiles, LegacyAndXmlVtkFilesRoundTrip)
{
  vtkSmartPointer<vtkSurface> cube = fixtures::surfaceOf(fixtures::cube());
  const std::string legacy = temporaryFile("cube.vtk");
  cube->WriteToFile(legacy.c_str());
  // rfind with position 0 equal to 0 tests whether the text starts with the given prefix.
  EXPECT_EQ(contentOf(legacy).rfind("# vtk DataFile", 0), 0u);
  const std::string xml = temporaryFile("cube.vtp");
  vtkNew<vtkXMLPolyDataWriter> writer;
  writer->SetInputData(cube);
  writer->SetFileName(xml.c_str());
  writer->Write();
  for (const std::string& name : { legacy, xml })
  {
    vtkSmartPointer<vtkSurface> surface = loaded(name);
    EXPECT_EQ(surface->GetNumberOfPoints(), 8) << name;
    EXPECT_EQ(surface->GetNumberOfCells(), 12) << name;
  }
}

TEST(SurfaceFiles, UnknownNamesChangeNothing)
{
  vtkSmartPointer<vtkSurface> cube = fixtures::surfaceOf(fixtures::cube());
  // A name with no known extension must leave the surface that is already loaded as it was.
  cube->CreateFromFile(temporaryFile("cube.xyz").c_str());
  EXPECT_EQ(cube->GetNumberOfPoints(), 8);
  const std::string unknown = temporaryFile("written.xyz");
  cube->WriteToFile(unknown.c_str());
  // Nor does writing to such a name create a file.
  EXPECT_FALSE(std::ifstream(unknown).good());
}

TEST(SurfaceFiles, ANameWithBothExtensionsIsWrittenByItsLast)
{
  const std::string name = temporaryFile("out.vtk.ply");
  EXPECT_TRUE(fixtures::surfaceOf(fixtures::cube())->WriteToFile(name.c_str()));
  EXPECT_EQ(contentOf(name).rfind("ply", 0), 0u);
}

TEST(SurfaceFiles, TextWritersGiveTheirExactText)
{
  vtkSmartPointer<vtkSurface> triangle = fixtures::surfaceOf(fixtures::triangle());
  const std::string smf = temporaryFile("triangle.smf");
  triangle->WriteSMF(smf.c_str());
  // SMF face indices count from 1, so the triangle over vertices 0, 1 and 2 is written as "f 1 2
  // 3".
  EXPECT_EQ(contentOf(smf),
    "# 3 vertices\n# 1 faces\n"
    "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  const std::string inventor = temporaryFile("triangle.iv");
  triangle->WriteInventor(inventor.c_str());
  // The Inventor index list counts from 0 and ends each face with -1.
  EXPECT_EQ(contentOf(inventor),
    "#Inventor V2.1 ascii\nSeparator {\nCoordinate3 {\n  point [\n"
    "0 0 0\n1 0 0\n0 1 0\n]\n}\n\nIndexedFaceSet {\n  coordIndex [\n"
    "   0 1 2 -1\n]\n}\n\n}\n\n");
  const std::string connectivity = temporaryFile("triangle.txt");
  triangle->SaveConnectivity(connectivity.c_str());
  EXPECT_EQ(contentOf(connectivity), "0 1 2\n");

  testing::internal::CaptureStdout();
  triangle->PrintConnectivity();
  triangle->PrintVerticesCoordinates();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
    "Mesh faces (v1 v2 v3)\n0 1 2\nVerticesCoordinates:\n0 0 0\n1 0 0\n0 1 0\n");
}

TEST(SurfaceFiles, DeletedFacesAreWrittenAsTheyReadDegenerate)
{
  vtkSmartPointer<vtkSurface> cube = fixtures::surfaceOf(fixtures::cube());
  cube->DeleteFace(1);
  const std::string connectivity = temporaryFile("cube_connectivity.txt");
  cube->SaveConnectivity(connectivity.c_str());
  const std::string text = contentOf(connectivity);
  // The deleted face is still written, as the line "0 0 0".
  EXPECT_NE(text.find("\n0 0 0\n"), std::string::npos) << text;
}

TEST(SurfaceFiles, TheScannedFaceLoadsWithItsCounts)
{
  vtkSmartPointer<vtkSurface> face = loaded(fixtures::dataFile("face_facefuns_composite_m36.ply"));
  EXPECT_EQ(face->GetNumberOfPoints(), 30204);
  EXPECT_EQ(face->GetNumberOfCells(), 59697);
  // The edge count equals points plus faces, that is V − E + F = 30204 − 89901 + 59697 = 0.
  EXPECT_EQ(face->GetNumberOfEdges(), 30204 + 59697);
}

namespace
{
// Takes the first extension of each format that can be written. The test names and file names drop
// its first character.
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

// What a write printed on standard error, and whether it succeeded.
struct Written
{
  bool written;
  std::string errors;
};

// Standard error is captured around the write only, so the message compared is exactly what the
// writer printed.
Written writeCapturingErrors(const std::string& fileName, vtkPolyData* surface)
{
  testing::internal::CaptureStderr();
  const bool written = lorandix::writeSurfaceToFile(fileName, surface);
  return { written, testing::internal::GetCapturedStderr() };
}

class EveryWrittenFormat : public testing::TestWithParam<std::string>
{
};
}

// A file system that fills up during the write: the writer says so in one
// line, the earlier file of that name is untouched and no temporary is left.
TEST_P(EveryWrittenFormat, AFullDiskLeavesTheEarlierFileAsItWas)
{
  // A 64k file system is too small for the scanned face. Without the rights to mount it, the test
  // is skipped.
  const fixtures::SmallFileSystem disk("full" + GetParam().substr(1), "64k");
  if (!disk.mounted)
  {
    GTEST_SKIP() << "mounting a small file system needs root";
  }
  const std::string target = disk.placeEarlierFile("face" + GetParam());
  vtkSmartPointer<vtkSurface> face = loaded(fixtures::dataFile("face_facefuns_composite_m36.ply"));
  const Written result = writeCapturingErrors(target, face);
  EXPECT_FALSE(result.written);
  // The fixture checks that the earlier file is intact, that no temporary is left and what the
  // error text says.
  fixtures::expectEarlierFileKept(disk, "face" + GetParam(), result.errors);
}

// The same failure without root: a name that is a link to /dev/full, whose
// writes all fail for want of space; the link stays a link.
TEST_P(EveryWrittenFormat, AWriteIntoTheFullDeviceFailsInOneLine)
{
  const fixtures::SmallFileSystem folder("device" + GetParam().substr(1), "1m");
  const std::string link = folder.path("full" + GetParam());
  // On Linux every write to /dev/full fails for want of space.
  std::filesystem::create_symlink("/dev/full", link);
  const Written result = writeCapturingErrors(link, fixtures::surfaceOf(fixtures::cube()));
  EXPECT_FALSE(result.written);
  EXPECT_EQ(result.errors, "cannot write " + link + ": no space left on the device\n");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  // The folder must hold only the link, so nothing temporary was left beside it.
  EXPECT_EQ(folder.entries(), std::vector<std::string>{ "full" + GetParam() });
}

TEST_P(EveryWrittenFormat, AMissingFolderOrAFolderAsTheTargetIsNamed)
{
  const fixtures::SmallFileSystem folder("folders" + GetParam().substr(1), "1m");
  vtkSmartPointer<vtkSurface> cube = fixtures::surfaceOf(fixtures::cube());
  const std::string missing = folder.path("no/cube" + GetParam());
  EXPECT_EQ(writeCapturingErrors(missing, cube).errors,
    "cannot write " + missing + ": no such folder\n");
  const std::string taken = folder.path("taken" + GetParam());
  std::filesystem::create_directory(taken);
  EXPECT_EQ(writeCapturingErrors(taken, cube).errors,
    "cannot write " + taken + ": it is a folder\n");
  // The failed write must leave the folder that sits at the target name in place.
  EXPECT_TRUE(std::filesystem::is_directory(taken));
}

// A file that can be written is replaced whole, keeping the earlier file's
// permissions, and nothing else is left in the folder.
TEST_P(EveryWrittenFormat, AGoodWriteReplacesTheEarlierFile)
{
  const fixtures::SmallFileSystem folder("replace" + GetParam().substr(1), "1m");
  const std::string target = folder.path("cube" + GetParam());
  // The earlier file gets distinct content and non-default permissions, so both its replacement
  // and the kept mode can be told apart.
  std::ofstream(target) << "earlier";
  std::filesystem::permissions(target, std::filesystem::perms::owner_read |
      std::filesystem::perms::owner_write | std::filesystem::perms::group_read);
  const Written result = writeCapturingErrors(target, fixtures::surfaceOf(fixtures::cube()));
  EXPECT_TRUE(result.written);
  EXPECT_EQ(result.errors, "");
  EXPECT_NE(contentOf(target), "earlier");
  EXPECT_EQ(std::filesystem::status(target).permissions(),
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
      std::filesystem::perms::group_read);
  EXPECT_EQ(folder.entries(), std::vector<std::string>{ "cube" + GetParam() });
}

// Each test name is the extension without its first character.
INSTANTIATE_TEST_SUITE_P(SurfaceFiles, EveryWrittenFormat, testing::ValuesIn(writtenExtensions()),
  [](const testing::TestParamInfo<std::string>& info) { return info.param.substr(1); });

namespace
{
// A tetrahedron far from the origin whose corners 0 and 1 differ by less than
// single precision can tell: two faces collapse once stored as floats.
vtkSmartPointer<vtkPolyData> tetrahedronWithAHairlineEdge()
{
  vtkNew<vtkPoints> points;
  // Double storage keeps the 1e-3 offset exactly. Near 1e6, single precision steps by 2^-4 =
  // 0.0625, so in a float-based format corners 0 and 1 become the same value.
  points->SetDataTypeToDouble();
  points->InsertNextPoint(1.0e6, 0, 0);
  points->InsertNextPoint(1.0e6 + 1.0e-3, 0, 0);
  points->InsertNextPoint(1.0e6, 1, 0);
  points->InsertNextPoint(1.0e6, 0, 1);
  vtkNew<vtkCellArray> faces;
  // Faces {0,2,1} and {0,1,3} contain both corners 0 and 1, so in floats they are the two that
  // collapse.
  for (const auto& f : std::vector<std::array<vtkIdType, 3>>{ { 0, 2, 1 }, { 0, 1, 3 }, { 1, 2, 3 },
         { 0, 3, 2 } })
  {
    faces->InsertNextCell(3, f.data());
  }
  vtkSmartPointer<vtkPolyData> surface = vtkSmartPointer<vtkPolyData>::New();
  surface->SetPoints(points);
  surface->SetPolys(faces);
  return surface;
}
}

// Whatever the format, the faces written are faces the reader keeps: the two
// faces along the hairline edge are left out where the format stores floats
// (and a line says so), and kept where it stores the points' doubles exactly.
// Either way the written surface stays closed: the corners that coincide are
// one vertex in the file, so leaving out the collapsed faces opens no hole.
TEST(SurfaceFiles, NoWrittenFaceIsDegenerateInTheFormatsPrecision)
{
  const vtkSmartPointer<vtkPolyData> tetrahedron = tetrahedronWithAHairlineEdge();
  for (const lorandix::MeshFormatRow& row : lorandix::meshFormats())
  {
    // Only formats that can be both written and read back are checked.
    if (!row.write || !row.read)
    {
      continue;
    }
    const std::string name = temporaryFile("hairline" + row.extensions.front());
    testing::internal::CaptureStdout();
    ASSERT_TRUE(lorandix::writeSurfaceToFile(name, tetrahedron)) << name;
    const std::string said = testing::internal::GetCapturedStdout();
    // The expected output depends on the format's precision: a notice of 2 dropped faces for float
    // formats and nothing otherwise.
    const bool single = row.precision == lorandix::StoredPrecision::Float;
    EXPECT_EQ(said, single ? "wrote " + name + " without 2 faces whose corners coincide in the "
                                               "file's precision\n"
                           : "")
      << name;
    lorandix::PolygonMesh read;
    ASSERT_TRUE(lorandix::readMeshData(name, read)) << name;
    // The reader's notes on what it changed must not mention a degenerate face.
    for (const std::string& change : read.changes)
    {
      EXPECT_EQ(change.find("degenerate"), std::string::npos) << name << ": " << change;
    }
    // In floats, with 1 merged into 0, the faces left are {0,2,3} and {0,3,2}. They share all
    // three edges, so each edge is used twice and the surface stays closed.
    EXPECT_EQ(read.numberOfFaces(), single ? 2u : 4u) << name;
    // Each edge is keyed by its sorted vertex pair, so both directions of an edge count as one.
    std::map<std::pair<vtkIdType, vtkIdType>, int> uses;
    for (std::size_t face = 0; face < read.numberOfFaces(); ++face)
    {
      const std::array<std::int64_t, 3> t = read.triangle(face);
      for (int k = 0; k < 3; ++k)
      {
        ++uses[std::minmax(t[k], t[(k + 1) % 3])];
      }
    }
    for (const auto& [edge, count] : uses)
    {
      EXPECT_EQ(count, 2) << name << ": edge " << edge.first << "-" << edge.second;
    }
    if (!single)
    {
      // Where doubles are stored, each of the four points must read back exactly equal.
      for (vtkIdType i = 0; i < 4; ++i)
      {
        double p[3];
        tetrahedron->GetPoint(i, p);
        EXPECT_EQ(read.points[static_cast<std::size_t>(i)], (std::array<double, 3>{ p[0], p[1], p[2] }))
          << name << " point " << i;
      }
    }
  }
}
