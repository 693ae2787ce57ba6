// Reading and writing mesh files through the mesh-file layer.

#include "AirwayMeasures.h"
#include "MeshConversions.h"
#include "MeshFiles.h"
#include "MeshFixtures.h"
#include "MeshReconstruction.h"
#include "MeshFileWriters.h"
#include "Messages.h"

#include <gtest/gtest.h>

#include <OpenMesh/Core/IO/MeshIO.hh>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkIntArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>
#include <vtkPolyDataWriter.h>
#include <vtkSTLReader.h>
#include <vtkUnsignedCharArray.h>
#include <vtkXMLPolyDataReader.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

using namespace lorandix;

namespace
{
std::string temporaryFile(const std::string& name)
{
  // Prefixes every name so that this suite's files don't collide with others in the shared
  // temporary directory.
  return testing::TempDir() + "lorandix_files_" + name;
}

std::string writeBytes(const std::string& name, const std::string& bytes)
{
  const std::string fileName = temporaryFile(name);
  // The temporary ofstream is closed at the end of this statement, so the file is complete before
  // its name is returned.
  std::ofstream(fileName, std::ios::binary) << bytes;
  return fileName;
}

std::string sourceFile(const std::string& relative)
{
  // Builds the path from the LORANDIX_SOURCE_DIR macro, so the seed and regression files are found
  // from any working directory.
  return std::string(LORANDIX_SOURCE_DIR) + "/" + relative;
}

std::size_t lineCount(const std::string& text)
{
  // Counts newline characters. A last line without a trailing newline is not counted, so the
  // one-line checks also require each message to end in a newline.
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// What a read printed on each stream.
struct Printed
{
  std::string out;
  std::string err;
};

template <typename Read>
Printed capture(Read read)
{
  // Both captures start before read runs and are collected after it. An ASSERT failing inside read
  // only returns from that lambda, so the captures are still taken.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  read();
  Printed printed;
  printed.out = testing::internal::GetCapturedStdout();
  printed.err = testing::internal::GetCapturedStderr();
  return printed;
}

Tessarq recordOf(const PolygonMesh& mesh)
{
  Tessarq record;
  for (const auto& p : mesh.points)
  {
    // Narrows the mesh's coordinates to float and its corner indices to int, so that the fixture
    // helpers that take a record can measure the mesh.
    record.points.push_back(
      { static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]) });
  }
  for (std::size_t face = 0; face < mesh.numberOfFaces(); ++face)
  {
    const std::array<std::int64_t, 3> t = mesh.triangle(face);
    record.faces.push_back({ static_cast<int>(t[0]), static_cast<int>(t[1]), static_cast<int>(t[2]) });
  }
  return record;
}

// OBJ vertex lines for the unit cube's eight corners; face lines index them from 1.
const char* const cubeCorners = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                "v 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n";
}

TEST(MeshFiles, EveryFormatKeepsTheCubesTopologyAndOrientation)
{
  // The upper-case .STL must be accepted just like .stl.
  for (const char* extension : { ".stl", ".obj", ".ply", ".off", ".vtk", ".vtp", ".STL" })
  {
    const std::string fileName = temporaryFile(std::string("cube") + extension);
    ASSERT_TRUE(writeMeshFile(fileName, fixtures::cube())) << extension;
    Tessarq back;
    ASSERT_TRUE(readMeshFile(fileName, back)) << extension;
    EXPECT_EQ(back.points.size(), 8u) << extension;
    EXPECT_EQ(back.faces.size(), 12u) << extension;
    EXPECT_NEAR(fixtures::signedVolume(back), 1.0, 1e-6) << extension;
    // The cube was written without normals, and none may appear on reading.
    EXPECT_TRUE(back.normals.empty()) << extension;
  }
}

TEST(MeshFiles, VertexNormalsSurviveWhereTheFormatHoldsThem)
{
  Tessarq cube = fixtures::cube();
  cube.normals.assign(8, { 0.0f, 0.6f, 0.8f });
  // Only these formats are expected to carry vertex normals through a write and a read.
  for (const char* extension : { ".ply", ".off", ".obj" })
  {
    const std::string fileName = temporaryFile(std::string("normals") + extension);
    ASSERT_TRUE(writeMeshFile(fileName, cube)) << extension;
    Tessarq back;
    ASSERT_TRUE(readMeshFile(fileName, back)) << extension;
    ASSERT_EQ(back.normals.size(), 8u) << extension;
    EXPECT_NEAR(back.normals[3][2], 0.8f, 1e-6) << extension;
  }
}

// The seed files of the reader fuzzers hold the unit cube in every encoding
// the readers know (text and binary STL, PLY of both byte orders, legacy VTK
// in both cell layouts and with triangle strips, OBJ with texture and normal
// indices, OFF with normals); each must give the closed, outward cube.
TEST(MeshFiles, EveryEncodingOfTheCubeGivesTheSameClosedCube)
{
  std::size_t files = 0;
  for (const auto& entry :
    std::filesystem::recursive_directory_iterator(sourceFile("tests/fuzz/seeds")))
  {
    const std::string name = entry.path().string();
    // Only regular files whose name starts with "cube" count; rfind(prefix, 0) == 0 is a prefix
    // test.
    if (!entry.is_regular_file() || entry.path().filename().string().rfind("cube", 0) != 0)
    {
      continue;
    }
    ++files;
    PolygonMesh data;
    ASSERT_TRUE(readMeshData(name, data)) << name;
    EXPECT_EQ(data.points.size(), 8u) << name;
    EXPECT_EQ(data.numberOfFaces(), 12u) << name;
    // Volume 1 within 1e-9 together with Euler characteristic 2 means a closed cube facing
    // outward.
    EXPECT_NEAR(fixtures::signedVolume(recordOf(data)), 1.0, 1e-9) << name;
    EXPECT_EQ(fixtures::eulerCharacteristic(recordOf(data)), 2) << name;
  }
  // At least one seed must be found, or the loop above would pass without checking anything.
  EXPECT_GT(files, 0u);
}

TEST(MeshFiles, ReadingSaysInOneLineWhatItChanged)
{
  std::string textStl = "solid cube\n";
  const Tessarq cube = fixtures::cube();
  // Builds a text STL of the cube with separate vertices for every facet corner: 12 facets x 3
  // gives the 36 corners that the reader merges into 8.
  for (const auto& face : cube.faces)
  {
    textStl += "facet normal 0 0 0\nouter loop\n";
    for (int corner : face)
    {
      const auto& p = cube.points[static_cast<std::size_t>(corner)];
      textStl += "vertex " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " +
        std::to_string(p[2]) + "\n";
    }
    textStl += "endloop\nendfacet\n";
  }
  textStl += "endsolid cube\n";
  struct Case
  {
    std::string name;
    std::string bytes;
    std::size_t vertices;
    std::size_t triangles;
    const char* line;
  };
  // Six quadrilaterals, which triangulate into the 12 faces expected.
  const std::string quads = std::string(cubeCorners) +
    "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";
  // Negative OBJ indices count back from the last vertex, so with 8 vertices -6, -5 and -1 are 3,
  // 4 and 8. The pentagon becomes 3 triangles. In degenerate.off, {0,0,1} repeats a corner and the
  // two-corner face lacks one, so 2 of the 4 faces are dropped.
  const Case cases[] = {
    { "textured.obj",
      std::string(cubeCorners) + "vt 0 0\nvt 1 0\nvt 1 1\nvn 0 0 1\n" +
        "f 1/1/1 4/2/1 3/3/1\nf 1/1/1 3/3/1 2/2/1\nf 5/1/1 6/2/1 7/3/1\nf 5/1/1 7/3/1 8/2/1\n"
        "f 1//1 2//1 6//1\nf 1//1 6//1 5//1\nf 2/2 3/2 7/2\nf 2/2 7/2 6/2\n"
        "f -6 -5 -1\nf -6 -1 -2\nf 4 1 5\nf 4 5 8\n",
      8, 12, "" },
    { "quads.obj", quads, 8, 12, ": 8 vertices, 12 faces (6 quadrilaterals triangulated)\n" },
    { "cube.stl", textStl, 8, 12,
      ": 8 vertices, 12 faces (36 facet corners merged into 8 vertices)\n" },
    { "pentagon.off", "OFF\n5 1 0\n0 0 0\n1 0 0\n1.5 1 0\n0.5 1.5 0\n-0.5 1 0\n5 0 1 2 3 4\n", 5,
      3, ": 5 vertices, 3 faces (1 polygon of more corners triangulated)\n" },
    { "degenerate.off", "OFF\n4 4 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 1 2\n3 0 0 1\n2 1 2\n3 0 1 3\n",
      4, 2, ": 4 vertices, 2 faces (2 degenerate faces (repeated or missing corners) dropped)\n" },
  };
  for (const Case& c : cases)
  {
    const std::string fileName = writeBytes(c.name, c.bytes);
    Tessarq record;
    const Printed printed = capture([&] { EXPECT_TRUE(readMeshFile(fileName, record)) << c.name; });
    EXPECT_EQ(record.points.size(), c.vertices) << c.name;
    EXPECT_EQ(record.faces.size(), c.triangles) << c.name;
    EXPECT_EQ(printed.out, *c.line ? "read " + fileName + c.line : std::string()) << c.name;
    EXPECT_EQ(printed.err, "") << c.name;
  }
}

TEST(MeshFiles, TheTexturedCubeKeepsItsTopologyAndNormals)
{
  const std::string fileName = writeBytes("normals.obj",
    std::string(cubeCorners) + "vn 0 0 -1\nvn 0 0 1\n" +
      "f 1//1 4//1 3//1\nf 1//1 3//1 2//1\nf 5//2 6//2 7//2\nf 5//2 7//2 8//2\n"
      "f 1//1 2//1 6//2\nf 1//1 6//2 5//2\nf 2//1 3//1 7//2\nf 2//1 7//2 6//2\n"
      "f 3//1 4//1 8//2\nf 3//1 8//2 7//2\nf 4//1 1//1 5//2\nf 4//1 5//2 8//2\n");
  PolygonMesh data;
  ASSERT_TRUE(readMeshData(fileName, data));
  TriMesh mesh;
  // For this cube the conversion returns 0.
  EXPECT_EQ(polygonMeshToTriMesh(data, mesh), 0u);
  EXPECT_EQ(mesh.n_vertices(), 8u);
  EXPECT_EQ(mesh.n_faces(), 12u);
  // 18 edges fits V - E + F = 8 - 18 + 12 = 2. It holds only if each corner stays one vertex and
  // is not split per normal.
  EXPECT_EQ(mesh.n_edges(), 18u);
  ASSERT_TRUE(mesh.has_vertex_normals());
  // Corners 1 to 4 in the file use the first normal (z = -1) and 5 to 8 the second, so vertex 0
  // and vertex 7 show one each.
  EXPECT_EQ(mesh.normal(mesh.vertex_handle(0))[2], -1.0);
  EXPECT_EQ(mesh.normal(mesh.vertex_handle(7))[2], 1.0);
}

TEST(MeshFiles, FilesOfPointsAreReadAndSaidToHaveNoFaces)
{
  struct Case
  {
    const char* name;
    std::string bytes;
    bool normals;
  };
  // The PLY carries normal properties and the OBJ one vn line per vertex; the OFF has no normals.
  // Each holds three points and no faces.
  const Case cases[] = {
    { "cloud.ply",
      "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
      "property float z\nproperty float nx\nproperty float ny\nproperty float nz\nend_header\n"
      "0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 0 1\n",
      true },
    { "cloud.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n", true },
    { "cloud.off", "OFF\n3 0 0\n0 0 0\n1 0 0\n0 1 0\n", false },
  };
  for (const Case& c : cases)
  {
    const std::string fileName = writeBytes(c.name, c.bytes);
    vtkSmartPointer<vtkPolyData> points;
    const Printed read = capture([&] { ASSERT_TRUE(readPolyDataFile(fileName, points)) << c.name; });
    ASSERT_TRUE(points);
    EXPECT_EQ(points->GetNumberOfPoints(), 3) << c.name;
    EXPECT_EQ(points->GetNumberOfCells(), 0) << c.name;
    EXPECT_EQ(points->GetPointData()->GetNormals() != nullptr, c.normals) << c.name;
    EXPECT_NE(read.out.find("3 points"), std::string::npos) << read.out;
    // requireFaces must refuse a file of points only, with exactly this one line.
    const Printed refused = capture([&] { EXPECT_FALSE(requireFaces(fileName, 0)) << c.name; });
    EXPECT_EQ(refused.err,
      "lorandix: " + fileName + " holds points only, no faces; this needs a surface\n");
  }
}

TEST(MeshFiles, UnknownNamesAndMissingFilesAreRefusedInOneLine)
{
  struct Case
  {
    std::string fileName;
    std::string message;
  };
  // A directory whose name ends in .ply. The extension is accepted, so the refusal has to come
  // from checking what kind of file it is.
  const std::string directory = temporaryFile("folder.ply");
  std::filesystem::create_directories(directory);
  const Case cases[] = {
    { temporaryFile("mesh.xyz"),
      "cannot read " + temporaryFile("mesh.xyz") +
        ": use a .stl, .obj, .ply, .off, .vtk or .vtp file\n" },
    { temporaryFile("missing.ply"), "cannot read " + temporaryFile("missing.ply") + ": no such file\n" },
    { temporaryFile("missing.vtp"), "cannot read " + temporaryFile("missing.vtp") + ": no such file\n" },
    { directory, "cannot read " + directory + ": not a regular file\n" },
  };
  for (const Case& c : cases)
  {
    // record starts as a cube, so a refusal must also clear it.
    Tessarq record = fixtures::cube();
    const Printed printed = capture([&] { EXPECT_FALSE(readMeshFile(c.fileName, record)); });
    EXPECT_EQ(printed.err, c.message);
    EXPECT_EQ(printed.out, "");
    EXPECT_TRUE(record.points.empty()) << c.fileName;
  }
  // Writing refuses an unknown extension and a missing directory, with one line each.
  const Printed refused = capture([] {
    EXPECT_FALSE(writeMeshFile(temporaryFile("mesh.txt"), fixtures::cube()));
    EXPECT_FALSE(
      writeMeshFile(testing::TempDir() + "no/such/directory/mesh.ply", fixtures::cube()));
  });
  EXPECT_EQ(lineCount(refused.err), 2u) << refused.err;
}

// Broken files of every format: each is refused with one line naming the file
// and nothing else, whatever the damage.
TEST(MeshFiles, MalformedFilesAreRefusedInOneLine)
{
  struct Case
  {
    const char* name;
    std::string bytes;
  };
  std::string truncatedStl(80, ' ');
  truncatedStl += std::string("\x10\x00\x00\x00", 4) + std::string(60, '\x01');
  std::string nanStl(80, ' ');
  // After the 80-byte header, the facet record follows the binary STL layout: a 12-byte normal,
  // three corners of NaN (nine floats) and the 2-byte attribute.
  nanStl += std::string("\x01\x00\x00\x00", 4) + std::string(12, '\0');
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int k = 0; k < 9; ++k)
  {
    nanStl.append(reinterpret_cast<const char*>(&nan), sizeof(float));
  }
  nanStl += std::string(2, '\0');
  const std::string plyHeader = "ply\nformat binary_little_endian 1.0\nelement vertex 3\n"
                                "property float x\nproperty float y\nproperty float z\n"
                                "element face 1\nproperty list uchar int vertex_indices\n"
                                "end_header\n";
  // The header announces three vertices of three 4-byte floats, which are these 36 zero bytes; the
  // face record follows. truncated.ply keeps only 20 body bytes, fewer than the vertices need.
  std::string plyBody(36, '\0');
  plyBody += std::string("\x03\x00\x00\x00\x00\x01\x00\x00\x00\x09\x00\x00\x00", 13);
  // The huge cases announce counts far beyond the bytes that follow. Every case must be refused,
  // however the file is damaged.
  const Case cases[] = {
    { "empty.stl", "" },
    { "truncated.stl", truncatedStl },
    { "nan.stl", nanStl },
    { "words.stl", "solid nothing\nthis is not an STL file\n" },
    { "open_facet.stl", "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\n" },
    { "empty.obj", "" },
    { "range.obj", "v 0 0 0\nv 1 0 0\nf 1 2 7\n" },
    { "zero.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n" },
    { "behind.obj", "v 0 0 0\nv 1 0 0\nf -9 1 2\n" },
    { "nan.obj", "v 0 nan 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n" },
    { "short.obj", "v 0 0\n" },
    { "normal.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//2 2//1 3//1\n" },
    { "empty.ply", "" },
    { "huge.ply", "ply\nformat binary_little_endian 1.0\nelement vertex 4000000000\n"
                  "property float x\nproperty float y\nproperty float z\nend_header\n\x01\x02" },
    { "truncated.ply", plyHeader + plyBody.substr(0, 20) },
    { "range.ply", plyHeader + plyBody },
    { "no_end.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\n" },
    { "type.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty quad x\nend_header\n1\n" },
    { "inf.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
                 "property float z\nend_header\n0 inf 0\n" },
    { "garbage.ply", std::string(300, '\xff') },
    { "empty.off", "" },
    { "huge.off", "OFF\n2147483647 2147483647 0\n0 0 0\n" },
    { "range.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 9\n" },
    { "negative.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 -4 2\n" },
    { "truncated.off", "OFF\n4 2 0\n0 0 0\n1 0 0\n" },
    { "nan.off", "OFF\n3 1 0\n0 0 nan\n1 0 0\n0 1 0\n3 0 1 2\n" },
    { "binary.off", "OFF BINARY\n" },
    { "empty.vtk", "" },
    { "grid.vtk", "# vtk DataFile Version 3.0\nx\nASCII\nDATASET STRUCTURED_GRID\n" },
    { "huge.vtk", "# vtk DataFile Version 3.0\nx\nBINARY\nDATASET POLYDATA\n"
                  "POINTS 3074457345618258603 float\n\x01\x02\x03" },
    { "range.vtk", "# vtk DataFile Version 3.0\nx\nASCII\nDATASET POLYDATA\nPOINTS 3 float\n"
                   "0 0 0 1 0 0 0 1 0\nPOLYGONS 1 4\n3 0 1 5\n" },
    { "cells.vtk", "# vtk DataFile Version 3.0\nx\nASCII\nDATASET POLYDATA\nPOINTS 3 float\n"
                   "0 0 0 1 0 0 0 1 0\nPOLYGONS 1 4\n9 0 1 2\n" },
    { "offsets.vtk", "# vtk DataFile Version 5.1\nx\nASCII\nDATASET POLYDATA\nPOINTS 3 float\n"
                     "0 0 0 1 0 0 0 1 0\nPOLYGONS 2 3\nOFFSETS vtktypeint64\n0 7\n"
                     "CONNECTIVITY vtktypeint64\n0 1 2\n" },
    { "nan.vtk", "# vtk DataFile Version 3.0\nx\nASCII\nDATASET POLYDATA\nPOINTS 1 float\n"
                 "0 nan 0\n" },
    { "words.vtp", "<VTKFile type=\"PolyData\"><PolyData><Piece NumberOfPoints=\"zz\">" },
    { "text.vtp", "not xml at all" },
  };
  for (const Case& c : cases)
  {
    const std::string fileName = writeBytes(c.name, c.bytes);
    PolygonMesh data;
    const Printed printed = capture([&] { EXPECT_FALSE(readMeshData(fileName, data)) << c.name; });
    EXPECT_EQ(printed.err.rfind("cannot read " + fileName + ": ", 0), 0u) << printed.err;
    EXPECT_EQ(lineCount(printed.err), 1u) << c.name << "\n" << printed.err;
    EXPECT_EQ(printed.out, "") << c.name;
    // A refused read leaves no points behind in data.
    EXPECT_TRUE(data.points.empty()) << c.name;
  }
}

// Inputs the fuzzers once found; each must be read or refused in one line.
TEST(MeshFiles, EveryFuzzingFindingIsReadOrRefusedInOneLine)
{
  // Takes every file in the regressions directory, whatever its extension.
  for (const auto& entry :
    std::filesystem::directory_iterator(sourceFile("tests/fuzz/regressions")))
  {
    const std::string name = entry.path().string();
    PolygonMesh data;
    bool read = false;
    const Printed printed = capture([&] { read = readMeshData(name, data); });
    // A successful read prints nothing on stderr, and a refusal exactly one line.
    EXPECT_EQ(lineCount(printed.err), read ? 0u : 1u) << name << "\n" << printed.err;
    EXPECT_EQ(data.corners.size(), 3 * data.numberOfFaces()) << name;
    for (std::int64_t corner : data.corners)
    {
      // Even after a successful read, each corner must index an existing point. The cast to size_t
      // turns a negative corner into a huge value, so this one comparison catches negatives as
      // well.
      EXPECT_LT(static_cast<std::size_t>(corner), data.points.size()) << name;
    }
  }
}

TEST(MeshFiles, TheScannedSurfacesReadAsTheToolkitAndOpenMeshReadThem)
{
  for (const char* name : { "airway_rat26_pharynx_to_upper_trachea_closed.stl",
         "airway_rat26_trachea_tube.stl", "face_facefuns_composite_m36.ply" })
  {
    const std::string fileName = fixtures::dataFile(name);
    TriMesh ours;
    ASSERT_TRUE(readMeshOrReport(fileName, ours)) << name;
    TriMesh theirs;
    ASSERT_TRUE(OpenMesh::IO::read_mesh(theirs, fileName)) << name;
    ASSERT_EQ(ours.n_vertices(), theirs.n_vertices()) << name;
    ASSERT_EQ(ours.n_faces(), theirs.n_faces()) << name;
    bool samePoints = true;
    for (std::size_t v = 0; v < ours.n_vertices(); ++v)
    {
      const auto handle = ours.vertex_handle(static_cast<int>(v));
      // Points are compared exactly, using the same handle index in both meshes.
      samePoints = samePoints && ours.point(handle) == theirs.point(handle);
    }
    EXPECT_TRUE(samePoints) << name;
    bool sameFaces = true;
    for (std::size_t f = 0; f < ours.n_faces(); ++f)
    {
      const auto handle = ours.face_handle(static_cast<int>(f));
      auto a = ours.cfv_begin(handle);
      auto b = theirs.cfv_begin(handle);
      // Walks the three corners of face f in both meshes in step, so the faces must also start at
      // the same corner.
      for (int k = 0; k < 3; ++k, ++a, ++b)
      {
        sameFaces = sameFaces && a->idx() == b->idx();
      }
    }
    EXPECT_TRUE(sameFaces) << name;
  }
  // The reconstruction reads STL as the toolkit's reader did.
  for (const char* name :
    { "airway_rat26_pharynx_to_upper_trachea_closed.stl", "airway_rat26_trachea_tube.stl" })
  {
    const std::string stl = fixtures::dataFile(name);
    vtkNew<vtkSTLReader> toolkit;
    toolkit->SetFileName(stl.c_str());
    toolkit->Update();
    // Compares readStl with vtkSTLReader point by point and cell by cell, by index and exact
    // value.
    vtkSmartPointer<vtkPolyData> ours = readStl(stl.c_str());
    ASSERT_EQ(ours->GetNumberOfPoints(), toolkit->GetOutput()->GetNumberOfPoints()) << name;
    ASSERT_EQ(ours->GetNumberOfCells(), toolkit->GetOutput()->GetNumberOfCells()) << name;
    bool same = true;
    for (vtkIdType i = 0; i < ours->GetNumberOfPoints(); ++i)
    {
      double a[3];
      double b[3];
      ours->GetPoint(i, a);
      toolkit->GetOutput()->GetPoint(i, b);
      same = same && a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
    }
    for (vtkIdType c = 0; c < ours->GetNumberOfCells(); ++c)
    {
      vtkNew<vtkIdList> a;
      vtkNew<vtkIdList> b;
      ours->GetCellPoints(c, a);
      toolkit->GetOutput()->GetCellPoints(c, b);
      same = same && a->GetId(0) == b->GetId(0) && a->GetId(1) == b->GetId(1) &&
        a->GetId(2) == b->GetId(2);
    }
    EXPECT_TRUE(same) << name;
  }
}

TEST(MeshFiles, ReadsTheScannedFace)
{
  Tessarq face;
  ASSERT_TRUE(readMeshFile(fixtures::dataFile("face_facefuns_composite_m36.ply"), face));
  EXPECT_EQ(face.points.size(), 30204u);
  EXPECT_EQ(face.faces.size(), 59697u);
}

TEST(ToolkitMessages, BecomeOneLineWithoutTheToolkitsState)
{
  struct Case
  {
    const char* text;
    const char* line;
  };
  // The first report keeps only its message text. The pipeline's failure report gives an empty
  // line. A message over two lines keeps its first line, as does plain text without a header.
  const Case cases[] = {
    { "ERROR: In /src/IO/XML/vtkXMLReader.cxx, line 281\nvtkXMLPolyDataReader (0x55d0): "
      "Error opening file /tmp/x.vtp\n\n",
      "Error opening file /tmp/x.vtp" },
    { "ERROR: In /src/Common/ExecutionModel/vtkExecutive.cxx, line 753\n"
      "vtkCompositeDataPipeline (0x55d1): Algorithm vtkXMLPolyDataReader(0x55d0) returned "
      "failure for request: vtkInformation (0x55d2)\n  Debug: Off\n  Modified Time: 80\n\n",
      "" },
    { "Warning: In /src/a.cxx, line 3\nvtkObject (0x1): two\nlines\n\n", "two" },
    { "plain text\nsecond line", "plain text" },
  };
  for (const Case& c : cases)
  {
    EXPECT_EQ(toolkitMessageLine(c.text), c.line) << c.text;
  }
  // Once toolkit messages are routed, reading a missing file must print one line, without the
  // pipeline report or the object's state.
  routeToolkitMessages();
  const Printed printed = capture([] {
    vtkNew<vtkXMLPolyDataReader> reader;
    reader->SetFileName(temporaryFile("missing_for_the_toolkit.vtp").c_str());
    reader->Update();
  });
  EXPECT_EQ(lineCount(printed.err), 1u) << printed.err;
  EXPECT_EQ(printed.err.find("vtkCompositeDataPipeline"), std::string::npos) << printed.err;
  EXPECT_EQ(printed.err.find("Modified Time"), std::string::npos) << printed.err;
}

namespace
{
// A cube carrying every kind of vertex data a scan may have: colours
// (the points' scalars), a float value, integer labels, vectors, normals.
vtkSmartPointer<vtkPolyData> cubeWithVertexData()
{
  const Tessarq record = fixtures::cube();
  vtkSmartPointer<vtkPolyData> surface = tessarqToPolyData(record);
  const vtkIdType n = surface->GetNumberOfPoints();
  vtkNew<vtkUnsignedCharArray> colours;
  colours->SetName("RGB");
  colours->SetNumberOfComponents(3);
  vtkNew<vtkFloatArray> height;
  height->SetName("height");
  vtkNew<vtkIntArray> side;
  side->SetName("side");
  vtkNew<vtkDoubleArray> velocity;
  velocity->SetName("velocity");
  velocity->SetNumberOfComponents(3);
  vtkNew<vtkFloatArray> normals;
  normals->SetName("Normals");
  normals->SetNumberOfComponents(3);
  for (vtkIdType i = 0; i < n; ++i)
  {
    double p[3];
    surface->GetPoint(i, p);
    // For i from 0 to 7 the colour components stay within 0..255: at most 10 + 210 = 220 and at
    // least 255 - 210 = 45.
    colours->InsertNextTuple3(10 + 30 * i, 255 - 30 * i, 7 * i);
    height->InsertNextValue(static_cast<float>(p[2]) + 0.125f);
    side->InsertNextValue(static_cast<int>(i % 2) - 3);
    // The 1e-7 * i component checks that tiny doubles survive.
    velocity->InsertNextTuple3(p[0] / 3.0, -p[1], 1e-7 * static_cast<double>(i));
    normals->InsertNextTuple3(0.0, 0.6, 0.8);
  }
  surface->GetPointData()->SetScalars(colours);
  surface->GetPointData()->AddArray(height);
  surface->GetPointData()->AddArray(side);
  surface->GetPointData()->AddArray(velocity);
  surface->GetPointData()->SetNormals(normals);
  return surface;
}

// Every point array of `expected` is in `got`, with the same type,
// components and values (floats compared at the precision of the text).
void expectSamePointArrays(vtkPolyData* expected, vtkPolyData* got, double tolerance)
{
  vtkPointData* want = expected->GetPointData();
  for (int a = 0; a < want->GetNumberOfArrays(); ++a)
  {
    vtkDataArray* array = want->GetArray(a);
    SCOPED_TRACE(array->GetName());
    // Normals are looked up as the normals attribute and every other array by name. Only for the
    // normals is the data type left unchecked.
    vtkDataArray* read = array == want->GetNormals() ? got->GetPointData()->GetNormals()
                                                     : got->GetPointData()->GetArray(array->GetName());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetNumberOfComponents(), array->GetNumberOfComponents());
    if (array != want->GetNormals())
    {
      EXPECT_EQ(read->GetDataType(), array->GetDataType());
    }
    ASSERT_EQ(read->GetNumberOfTuples(), array->GetNumberOfTuples());
    // Flat value v is tuple v / components, component v % components. For example, v = 7 with 3
    // components is tuple 2, component 1.
    for (vtkIdType v = 0; v < array->GetNumberOfValues(); ++v)
    {
      const int components = array->GetNumberOfComponents();
      EXPECT_NEAR(read->GetComponent(v / components, static_cast<int>(v % components)),
        array->GetComponent(v / components, static_cast<int>(v % components)), tolerance)
        << "value " << v;
    }
  }
  // got must have a scalars attribute exactly when expected has one.
  EXPECT_EQ(got->GetPointData()->GetScalars() != nullptr, want->GetScalars() != nullptr);
}
}

// Legacy .vtk files keep their point data: read as the toolkit's own reader
// reads them, from text and binary files of its own writer.
TEST(MeshFiles, LegacyVtkPointDataReadsAsTheToolkitReadsIt)
{
  const vtkSmartPointer<vtkPolyData> written = cubeWithVertexData();
  for (const bool binary : { false, true })
  {
    SCOPED_TRACE(binary ? "binary" : "text");
    const std::string fileName = temporaryFile(binary ? "data_binary.vtk" : "data_text.vtk");
    vtkNew<vtkPolyDataWriter> writer;
    writer->SetInputData(written);
    writer->SetFileName(fileName.c_str());
    if (binary)
    {
      writer->SetFileTypeToBinary();
    }
    ASSERT_EQ(writer->Write(), 1);
    vtkNew<vtkPolyDataReader> toolkit;
    toolkit->SetFileName(fileName.c_str());
    // Makes the toolkit reader load every array, not only the first of each attribute kind.
    toolkit->ReadAllScalarsOn();
    toolkit->ReadAllVectorsOn();
    toolkit->ReadAllNormalsOn();
    toolkit->ReadAllFieldsOn();
    toolkit->Update();
    // Five arrays: colours, height, side, velocity and normals.
    ASSERT_EQ(toolkit->GetOutput()->GetPointData()->GetNumberOfArrays(), 5);
    vtkSmartPointer<vtkPolyData> ours;
    const Printed printed = capture([&] { ASSERT_TRUE(readPolyDataFile(fileName, ours)); });
    EXPECT_EQ(printed.err, "");
    // The result must match the toolkit's own reading exactly. Against the written data, binary
    // files are exact while text, which rounds floats, is within 1e-6.
    expectSamePointArrays(toolkit->GetOutput(), ours, 0.0);
    expectSamePointArrays(written, ours, binary ? 0.0 : 1e-6);
  }
}

// OFF colours: COFF with whole numbers or fractions, RGB or RGBA, beside
// normals and texture coordinates; what the writer writes reads back.
TEST(MeshFiles, OffColoursAreTheVerticesScalars)
{
  struct Case
  {
    const char* name;
    std::string bytes;
    const char* arrayName;
    std::vector<double> values;
  };
  // Two of the face lines carry colours of their own; the vertex colours must come out regardless,
  // and all four faces must be read.
  const std::string faces = "3 0 1 2 255 0 0\n3 0 2 3\n3 0 3 1\n3 1 3 2 0.5 0.5 0.5 1\n";
  // Fractions are scaled by 255 and rounded: 0.5 gives 128, 0.2 gives 51 and 0.6 gives 153. Four
  // values per vertex make RGBA. In the STCNOFF rows the colour comes after the normal, so 9 8 7
  // is the first colour.
  const Case cases[] = {
    { "bytes.off", "COFF\n4 4 6\n0 0 0 255 0 0\n1 0 0 0 255 0\n0 1 0 0 0 255\n0 0 1 10 20 30\n" + faces,
      "RGB", { 255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30 } },
    { "fractions.off",
      "COFF\n4 4 6\n0 0 0 1.0 0 0 1\n1 0 0 0 1.0 0 0.5\n0 1 0 0 0 1. 0\n0 0 1 0.2 0.4 0.6 1e0\n" + faces,
      "RGBA", { 255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 51, 102, 153, 255 } },
    { "normals_texture.off",
      "STCNOFF 4 4 6\n0 0 0 0 0 1 9 8 7 0.5 0.5\n1 0 0 0 0 1 6 5 4 0 1\n"
      "0 1 0 0 0 1 3 2 1 1 0\n0 0 1 0 0 1 0 0 0 1 1\n" + faces,
      "RGB", { 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0 } },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string fileName = writeBytes(c.name, c.bytes);
    vtkSmartPointer<vtkPolyData> read;
    ASSERT_TRUE(readPolyDataFile(fileName, read));
    EXPECT_EQ(read->GetNumberOfPolys(), 4);
    vtkDataArray* colours = read->GetPointData()->GetScalars();
    ASSERT_TRUE(vtkUnsignedCharArray::SafeDownCast(colours));
    EXPECT_EQ(std::string(colours->GetName()), c.arrayName);
    std::vector<double> values;
    for (vtkIdType v = 0; v < colours->GetNumberOfValues(); ++v)
    {
      values.push_back(colours->GetComponent(v / colours->GetNumberOfComponents(),
        static_cast<int>(v % colours->GetNumberOfComponents())));
    }
    EXPECT_EQ(values, c.values);

    // Written and read back: the same colours, and the normals with them.
    const std::string copy = temporaryFile(std::string("copy_") + c.name);
    // The copy keeps the .off extension, so the writer's OFF colours are what is read back.
    ASSERT_TRUE(writeSurfaceToFile(copy, read));
    vtkSmartPointer<vtkPolyData> back;
    ASSERT_TRUE(readPolyDataFile(copy, back));
    expectSamePointArrays(read, back, 0.0);
  }
}

TEST(MeshFiles, BrokenOffColoursAreRefusedInOneLine)
{
  const std::string cube = "3 0 1 2\n";
  // Each file breaks the vertex colours in one way: two components, counts that differ between
  // vertices, a value of 256, a fraction of 1.5 beside whole numbers, or words.
  const std::pair<const char*, std::string> cases[] = {
    { "too_few.off", "COFF\n3 1 0\n0 0 0 1 2\n1 0 0 1 2 3\n0 1 0 1 2 3\n" + cube },
    { "mixed.off", "COFF\n3 1 0\n0 0 0 1 2 3\n1 0 0 1 2 3 4\n0 1 0 1 2 3\n" + cube },
    { "range.off", "COFF\n3 1 0\n0 0 0 1 2 3\n1 0 0 1 2 256\n0 1 0 1 2 3\n" + cube },
    { "fraction.off", "COFF\n3 1 0\n0 0 0 0.5 1.5 0\n1 0 0 1 2 3\n0 1 0 1 2 3\n" + cube },
    { "words.off", "COFF\n3 1 0\n0 0 0 red green blue\n1 0 0 1 2 3\n0 1 0 1 2 3\n" + cube },
  };
  for (const auto& [name, bytes] : cases)
  {
    const std::string fileName = writeBytes(name, bytes);
    PolygonMesh mesh;
    const Printed printed = capture([&] { EXPECT_FALSE(readMeshData(fileName, mesh)) << name; });
    EXPECT_EQ(printed.err.rfind("cannot read " + fileName + ": ", 0), 0u) << printed.err;
    // The single line must name the colours as the cause.
    EXPECT_NE(printed.err.find("colour"), std::string::npos) << printed.err;
    EXPECT_EQ(lineCount(printed.err), 1u) << printed.err;
  }
}
