// Reading and writing mesh files by extension.

#include "MeshFiles.h"
#include "MeshFixtures.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace lorandix;

namespace
{
std::string temporaryFile(const std::string& name)
{
  return testing::TempDir() + "lorandix_files_" + name;
}

void writeBytes(const std::string& fileName, const std::string& bytes)
{
  std::ofstream(fileName, std::ios::binary) << bytes;
}
}

TEST(MeshFiles, EveryFormatKeepsTheCubesTopologyAndOrientation)
{
  for (const char* extension : { ".stl", ".obj", ".ply", ".off", ".STL" })
  {
    const std::string fileName = temporaryFile(std::string("cube") + extension);
    ASSERT_TRUE(writeMeshFile(fileName, fixtures::cube())) << extension;
    Tessarq back;
    ASSERT_TRUE(readMeshFile(fileName, back)) << extension;
    EXPECT_EQ(back.points.size(), 8u) << extension;
    EXPECT_EQ(back.faces.size(), 12u) << extension;
    EXPECT_NEAR(fixtures::signedVolume(back), 1.0, 1e-6) << extension;
    EXPECT_TRUE(back.normals.empty()) << extension;
  }
}

TEST(MeshFiles, VertexNormalsSurviveWhereTheFormatHoldsThem)
{
  Tessarq cube = fixtures::cube();
  cube.normals.assign(8, { 0.0f, 0.6f, 0.8f });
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

TEST(MeshFiles, ReadsTheScannedFace)
{
  Tessarq face;
  ASSERT_TRUE(readMeshFile(fixtures::dataFile("face_facefuns_composite_m36.ply"), face));
  EXPECT_EQ(face.points.size(), 30204u);
  EXPECT_EQ(face.faces.size(), 59697u);
}

TEST(MeshFiles, UnknownNamesAndMissingFilesAreRefusedWithAMessage)
{
  struct Case
  {
    std::string fileName;
    const char* message;
  };
  const Case cases[] = {
    { temporaryFile("mesh.xyz"), "use a .stl, .obj, .ply or .off file" },
    { temporaryFile("noextension"), "use a .stl, .obj, .ply or .off file" },
    { temporaryFile("missing.ply"), "cannot open" },
  };
  for (const Case& c : cases)
  {
    Tessarq record = fixtures::cube();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(readMeshFile(c.fileName, record)) << c.fileName;
    EXPECT_NE(testing::internal::GetCapturedStderr().find(c.message), std::string::npos)
      << c.fileName;
    EXPECT_TRUE(record.points.empty()) << c.fileName;
  }
  testing::internal::CaptureStderr();
  EXPECT_FALSE(writeMeshFile(temporaryFile("mesh.txt"), fixtures::cube()));
  EXPECT_FALSE(writeMeshFile(testing::TempDir() + "no/such/directory/mesh.ply", fixtures::cube()));
  testing::internal::GetCapturedStderr();
}

TEST(MeshFiles, DamagedFilesNeverGiveAnythingButAValidRecord)
{
  struct Case
  {
    const char* name;
    std::string bytes;
  };
  std::string truncatedStl(80, ' ');
  truncatedStl += std::string("\x10\x00\x00\x00", 4) + std::string(60, '\x01');
  const Case cases[] = {
    { "empty.stl", "" },
    { "empty.ply", "" },
    { "empty.obj", "" },
    { "empty.off", "" },
    { "truncated.stl", truncatedStl },
    { "header.ply", "ply\nformat binary_little_endian 1.0\nelement vertex 1000\nproperty float x\n"
                    "property float y\nproperty float z\nelement face 10\n"
                    "property list uchar int vertex_indices\nend_header\n\x01\x02" },
    { "lies.off", "OFF\n4 2 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 1 9\n3 0 -4 2\n" },
    { "lies.obj", "v 0 0 0\nv 1 0 0\nf 1 2 7\nf 1 2\nf -9 1 2\n" },
    { "garbage.ply", std::string(300, '\xff') },
  };
  for (const Case& c : cases)
  {
    const std::string fileName = temporaryFile(c.name);
    writeBytes(fileName, c.bytes);
    Tessarq record;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    readMeshFile(fileName, record);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    for (const auto& face : record.faces)
    {
      for (int corner : face)
      {
        EXPECT_GE(corner, 0) << c.name;
        EXPECT_LT(corner, static_cast<int>(record.points.size())) << c.name;
      }
    }
  }
}
