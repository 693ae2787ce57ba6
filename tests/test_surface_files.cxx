// Loading and saving surfaces by file name, and the library's text writers.

#include "MeshConversions.h"
#include "MeshFiles.h"
#include "MeshFixtures.h"
#include "SurfaceFixtures.h"
#include "vtkSurface.h"

#include <gtest/gtest.h>

#include <vtkNew.h>
#include <vtkXMLPolyDataWriter.h>

#include <fstream>
#include <iterator>

namespace
{
std::string temporaryFile(const std::string& name)
{
  return testing::TempDir() + "lorandix_surface_files_" + name;
}

std::string contentOf(const std::string& fileName)
{
  std::ifstream file(fileName, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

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
  cube->CreateFromFile(temporaryFile("cube.xyz").c_str());
  EXPECT_EQ(cube->GetNumberOfPoints(), 8);
  const std::string unknown = temporaryFile("written.xyz");
  cube->WriteToFile(unknown.c_str());
  EXPECT_FALSE(std::ifstream(unknown).good());
}

TEST(SurfaceFiles, ANameWithBothExtensionsEndsAsPly)
{
  const std::string name = temporaryFile("out.vtk.ply");
  fixtures::surfaceOf(fixtures::cube())->WriteToFile(name.c_str());
  // The legacy writer wrote first; the PLY writer then replaced the file.
  EXPECT_EQ(contentOf(name).rfind("ply", 0), 0u);
}

TEST(SurfaceFiles, TextWritersGiveTheirExactText)
{
  vtkSmartPointer<vtkSurface> triangle = fixtures::surfaceOf(fixtures::triangle());
  const std::string smf = temporaryFile("triangle.smf");
  triangle->WriteSMF(smf.c_str());
  EXPECT_EQ(contentOf(smf),
    "# Generated from PLY data by ply2smf\n# 3 vertices\n# 1 faces\n"
    "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  const std::string inventor = temporaryFile("triangle.iv");
  triangle->WriteInventor(inventor.c_str());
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
  EXPECT_NE(text.find("\n0 0 0\n"), std::string::npos) << text;
}

TEST(SurfaceFiles, TheScannedFaceLoadsWithItsCounts)
{
  vtkSmartPointer<vtkSurface> face = loaded(fixtures::dataFile("face_facefuns_composite_m36.ply"));
  EXPECT_EQ(face->GetNumberOfPoints(), 30204);
  EXPECT_EQ(face->GetNumberOfCells(), 59697);
  EXPECT_EQ(face->GetNumberOfEdges(), 30204 + 59697);
}
