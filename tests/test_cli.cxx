// The lorandix command-line program, run as a user would run it.

#include "MeshFiles.h"
#include "MeshFixtures.h"
#include "SurfaceFiles.h"
#include "vtkSurface.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPNGReader.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>
#include <string>

namespace
{
struct ProgramRun
{
  int status;
  std::string output;
};

// Runs the program with the given arguments; standard error joins the output.
// A launcher (e.g. "env -u DISPLAY") runs the program in a changed environment.
ProgramRun runLorandix(const std::string& arguments, const std::string& launcher = "")
{
  const std::string command = launcher + " " + LORANDIX_CLI + " " + arguments + " 2>&1";
  ProgramRun run{ -1, std::string() };
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
  {
    return run;
  }
  char buffer[4096];
  std::size_t read = 0;
  while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0)
  {
    run.output.append(buffer, read);
  }
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string temporaryFile(const std::string& name)
{
  return testing::TempDir() + "lorandix_cli_" + name;
}

bool exists(const std::string& fileName)
{
  return std::ifstream(fileName).good();
}

// The bumpy box written to a file, with the four picks around its bump.
struct BoxFile : public ::testing::Test
{
  BoxFile()
    : box(10, 0.3)
    , fileName(temporaryFile("box.ply"))
  {
    lorandix::writeMeshFile(fileName, box.surface);
    picks = std::to_string(box.vertex(2, 10, 2)) + "," + std::to_string(box.vertex(8, 10, 2)) +
      "," + std::to_string(box.vertex(8, 10, 8)) + "," + std::to_string(box.vertex(2, 10, 8));
  }

  fixtures::GridBox box;
  std::string fileName;
  std::string picks;
};
}

TEST(Cli, UsageErrorsExitNonZeroWithAMessage)
{
  struct Case
  {
    std::string arguments;
    const char* message;
  };
  const Case cases[] = {
    { "", "subcommand" },
    { "frobnicate x.ply", "subcommand" },
    { "cut", "MESH" },
    { "cut x.ply --pick 1,two,3 --piece a.ply --rest b.ply", "two" },
    { "delete x.ply --out y.ply", "--vertices" },
    { "cut x.ply --pick 1,2 --piece a.ply --rest b.ply --facing up", "--facing" },
    { "airway x.ply --slices 0", "--slices" },
    { "airway x.ply --slices 4 --scale -1", "--scale" },
    { "section x.ply", "--height" },
    { "convert only_one.ply", "OUT" },
    { "snapshot only_one.ply", "OUT" },
    { "remesh a.ply b.ply", "--vertices" },
    { "poisson a.ply b.ply --depth 0", "--depth" },
    { "simplify a.ply b.ply", "--vertices" },
    { "delaunay a.ply", "OUT" },
    { "recon a.stl", "OUT" },
    { "remesh a.ply b.ply --vertices 0", "--vertices" },
    { "remesh a.ply b.ply --vertices 10 --gradation -1", "--gradation" },
    { "snapshot a.ply b.png --size 10 10", "--size" },
    { "snapshot a.ply b.png --size 100", "--size" },
  };
  for (const Case& c : cases)
  {
    const ProgramRun run = runLorandix(c.arguments);
    EXPECT_NE(run.status, 0) << c.arguments;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
  }
}

TEST(Cli, EverySubcommandHasHelp)
{
  for (const char* subcommand :
    { "info", "cut", "delete", "section", "airway", "convert", "remesh", "recon", "poisson",
      "simplify", "delaunay", "view", "snapshot" })
  {
    const ProgramRun run = runLorandix(std::string(subcommand) + " --help");
    EXPECT_EQ(run.status, 0) << subcommand;
    EXPECT_NE(run.output.find(std::string("lorandix ") + subcommand), std::string::npos)
      << subcommand << "\n" << run.output;
  }
}

TEST(Cli, UnreadableFilesExitWithStatusOne)
{
  const std::string garbage = temporaryFile("garbage.stl");
  std::ofstream(garbage) << "solid nothing\nthis is not an STL file\n";
  for (const std::string& arguments :
    { std::string("info ") + temporaryFile("missing.ply"), std::string("info notes.txt"),
      "delete " + temporaryFile("missing.off") + " --vertices 1 --out " + temporaryFile("o.off") })
  {
    const ProgramRun run = runLorandix(arguments);
    EXPECT_EQ(run.status, 1) << arguments << "\n" << run.output;
  }
  const ProgramRun run = runLorandix("info " + garbage);
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_EQ(run.output, "cannot read " + garbage + ": line 2: 'this' is not an STL keyword\n");
}

// A missing file gives one line, whichever reader the subcommand uses, and
// none of the toolkit's log lines.
TEST(Cli, AMissingFileGivesOneLine)
{
  const std::string missing = temporaryFile("missing.stl");
  for (const std::string& arguments :
    { "info " + missing, "convert " + missing + " " + temporaryFile("m.vtp"),
      "remesh " + missing + " " + temporaryFile("m.ply") + " --vertices 10",
      "simplify " + missing + " " + temporaryFile("m.ply") + " --vertices 10",
      "poisson " + missing + " " + temporaryFile("m.ply"),
      "recon " + missing + " " + temporaryFile("m.stl") })
  {
    const ProgramRun run = runLorandix(arguments);
    EXPECT_EQ(run.status, 1) << arguments;
    EXPECT_NE(run.output.find("cannot read " + missing + ": no such file\n"), std::string::npos)
      << arguments << "\n" << run.output;
    EXPECT_EQ(run.output.find("vtk"), std::string::npos) << arguments << "\n" << run.output;
    EXPECT_EQ(run.output.find("ERR"), std::string::npos) << arguments << "\n" << run.output;
  }
}

TEST(Cli, EverySubcommandThatNeedsFacesRefusesAFileOfPointsAlike)
{
  const std::string cloud = temporaryFile("cloud.ply");
  std::ofstream(cloud) << "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\n"
                          "property float y\nproperty float z\nend_header\n"
                          "0 0 0\n1 0 0\n0 1 0\n0 0 1\n";
  const std::string out = temporaryFile("cloud_out.ply");
  const std::string refusal = cloud + " holds points only, no faces; this needs a surface\n";
  for (const std::string& arguments :
    { "convert " + cloud + " " + out, "remesh " + cloud + " " + out + " --vertices 10",
      "simplify " + cloud + " " + out + " --vertices 10", "delaunay " + cloud + " " + out,
      "recon " + cloud + " " + temporaryFile("cloud_out.stl"),
      "cut " + cloud + " --pick 0,1,2 --piece " + out + " --rest " + out,
      "delete " + cloud + " --vertices 1 --out " + out, "airway " + cloud + " --slices 2",
      "section " + cloud + " --height 0.5", "snapshot " + cloud + " " + temporaryFile("c.png") })
  {
    const ProgramRun run = runLorandix(arguments);
    EXPECT_EQ(run.status, 1) << arguments;
    EXPECT_NE(run.output.find(refusal), std::string::npos) << arguments << "\n" << run.output;
  }
  const ProgramRun info = runLorandix("info " + cloud);
  EXPECT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find("read " + cloud + ": 4 points, no faces"), std::string::npos)
    << info.output;
}

TEST(Cli, InfoReadsLegacyVtkAndConvertKeepsTheFilesVertices)
{
  const std::string obj = temporaryFile("textured_cube.obj");
  std::ofstream(obj) << "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
                        "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
                        "f 1/1/1 4/2/1 3/3/1 2/4/1\nf 5/1/1 6/2/1 7/3/1 8/4/1\n"
                        "f 1/1/1 2/2/1 6/3/1 5/4/1\nf 2/1/1 3/2/1 7/3/1 6/4/1\n"
                        "f 3/1/1 4/2/1 8/3/1 7/4/1\nf 4/1/1 1/2/1 5/3/1 8/4/1\n";
  const std::string vtk = temporaryFile("textured_cube.vtk");
  const ProgramRun convert = runLorandix("convert " + obj + " " + vtk);
  ASSERT_EQ(convert.status, 0) << convert.output;
  EXPECT_NE(convert.output.find("read " + obj +
              ": 8 vertices, 12 faces (6 quadrilaterals triangulated)"),
    std::string::npos)
    << convert.output;
  EXPECT_NE(convert.output.find("(8 vertices, 12 faces)"), std::string::npos) << convert.output;
  const ProgramRun info = runLorandix("info " + vtk);
  ASSERT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find("vertices:             8"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("closed:               yes"), std::string::npos) << info.output;
}

TEST(Cli, InfoReportsTheScannedFace)
{
  const ProgramRun run = runLorandix("info " + fixtures::dataFile("face_facefuns_composite_m36.ply"));
  ASSERT_EQ(run.status, 0) << run.output;
  for (const char* line : { "vertices:             30204", "faces:                59697",
         "components:           1", "boundary loops:       2", "closed:               no" })
  {
    EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
  }
}

TEST(Cli, CutTakesTheEyeOutOfTheFaceSeenFromPlusZ)
{
  // The scan looks towards +z; seen from there the picks circle the right eye.
  const std::string eye = temporaryFile("eye.ply");
  const std::string face = temporaryFile("face_without_eye.ply");
  const ProgramRun run = runLorandix("cut " + fixtures::dataFile("face_facefuns_composite_m36.ply") +
    " --pick 6600,5571,7485,8034 --facing +z --piece " + eye + " --rest " + face);
  ASSERT_EQ(run.status, 0) << run.output;
  Tessarq eyeMesh;
  Tessarq faceMesh;
  ASSERT_TRUE(lorandix::readMeshFile(eye, eyeMesh));
  ASSERT_TRUE(lorandix::readMeshFile(face, faceMesh));
  EXPECT_GT(eyeMesh.faces.size(), 300u);
  EXPECT_LT(eyeMesh.faces.size(), 1000u);
  EXPECT_EQ(eyeMesh.faces.size() + faceMesh.faces.size(), 59697u);
  for (const auto& p : eyeMesh.points)
  {
    EXPECT_GT(p[2], 15.0f) << "the piece stays where the scan put it";
  }
}

TEST_F(BoxFile, InfoCallsTheBoxClosed)
{
  const ProgramRun run = runLorandix("info " + fileName);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("Euler characteristic: 2"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("closed:               yes"), std::string::npos) << run.output;
}

TEST_F(BoxFile, CutWritesBothPieces)
{
  const std::string piece = temporaryFile("piece.stl");
  const std::string rest = temporaryFile("rest.obj");
  const ProgramRun run = runLorandix("cut " + fileName + " --pick " + picks + " --piece " + piece +
    " --rest " + rest);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("enclosed piece: "), std::string::npos) << run.output;
  Tessarq pieceMesh;
  Tessarq restMesh;
  ASSERT_TRUE(lorandix::readMeshFile(piece, pieceMesh));
  ASSERT_TRUE(lorandix::readMeshFile(rest, restMesh));
  EXPECT_EQ(pieceMesh.faces.size(), 72u);
  EXPECT_EQ(restMesh.faces.size(), 1200u - 72u);
}

TEST_F(BoxFile, CutWithBadPicksWritesNothing)
{
  const std::string piece = temporaryFile("bad_piece.ply");
  const std::string rest = temporaryFile("bad_rest.ply");
  const ProgramRun run = runLorandix("cut " + fileName + " --pick 3,99999 --piece " + piece + " --rest " +
    rest);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("is not a vertex"), std::string::npos) << run.output;
  EXPECT_FALSE(exists(piece));
  EXPECT_FALSE(exists(rest));
}

TEST_F(BoxFile, DeleteWritesTheLargestRemainingPart)
{
  const std::string out = temporaryFile("deleted.off");
  const ProgramRun run = runLorandix("delete " + fileName + " --vertices " +
    std::to_string(box.vertex(5, 10, 5)) + ",-3,100000 --out " + out);
  ASSERT_EQ(run.status, 0) << run.output;
  Tessarq result;
  ASSERT_TRUE(lorandix::readMeshFile(out, result));
  EXPECT_EQ(result.faces.size(), 1200u - 6u);
  EXPECT_EQ(fixtures::boundaryEdgeCount(result), 6);
}

TEST_F(BoxFile, UnwritableOutputExitsWithStatusOne)
{
  const ProgramRun run = runLorandix("delete " + fileName + " --vertices 1 --out " + temporaryFile("x.xyz"));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("cannot write"), std::string::npos) << run.output;
}

namespace
{
std::vector<std::string> linesOf(const std::string& fileName)
{
  std::ifstream file(fileName);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);)
  {
    lines.push_back(line);
  }
  return lines;
}
}

TEST(Cli, SectionReportsTheAreaAndWritesTheOutline)
{
  const std::string cylinder = temporaryFile("cylinder.ply");
  ASSERT_TRUE(lorandix::writeMeshFile(cylinder, fixtures::tube(100, 20, 20.0f, 4.0f)));
  const std::string points = temporaryFile("outline.csv");
  // Scaled to a tenth, the tube has radius 2 and rings 0.4 high: at 4.2 the
  // band is ring 10, whose smoothed border of 100 points encloses 12.48.
  const ProgramRun run = runLorandix("section " + cylinder + " --height 4.2 --scale 0.1 --points " +
    points);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("area:           12.48"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("outline points: 100"), std::string::npos) << run.output;
  const std::vector<std::string> lines = linesOf(points);
  ASSERT_EQ(lines.size(), 101u);
  EXPECT_EQ(lines[0], "x,y,z");
}

TEST(Cli, AirwayPrintsTheProfileAndWritesTableAndColours)
{
  const std::string tube = fixtures::dataFile("airway_rat26_trachea_tube.stl");
  const std::string table = temporaryFile("profile.csv");
  const std::string coloured = temporaryFile("coloured.ply");
  const ProgramRun run = runLorandix("airway " + tube + " --slices 12 --scale 0.05 --csv " +
    table + " --colored " + coloured);
  ASSERT_EQ(run.status, 0) << run.output;
  for (const char* line : { "12 slices of thickness", "largest area:", "smallest area:", "volume:" })
  {
    EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
  }
  const std::vector<std::string> lines = linesOf(table);
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[0], "slice,height,area");
  EXPECT_EQ(lines[1].rfind("0,", 0), 0u);
  std::ifstream ply(coloured, std::ios::binary);
  std::string header((std::istreambuf_iterator<char>(ply)), std::istreambuf_iterator<char>());
  EXPECT_NE(header.find("property uchar red"), std::string::npos);
  EXPECT_NE(header.find("element vertex 15559"), std::string::npos);
}

TEST(Cli, AirwayOfAnUnreadableFileExitsWithStatusOne)
{
  const ProgramRun run = runLorandix("airway " + temporaryFile("missing.stl") + " --slices 3");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("read error"), std::string::npos) << run.output;
}

TEST(Cli, ConvertGoesThroughEveryFormatAndBack)
{
  const std::string face = fixtures::dataFile("face_facefuns_composite_m36.ply");
  for (const char* extension : { ".vtk", ".ply", ".stl", ".obj", ".off" })
  {
    const std::string converted = temporaryFile(std::string("face") + extension);
    const std::string back = temporaryFile(std::string("face_back_from") + extension + ".ply");
    ASSERT_EQ(runLorandix("convert " + face + " " + converted).status, 0) << extension;
    const ProgramRun run = runLorandix("convert " + converted + " " + back);
    ASSERT_EQ(run.status, 0) << extension << "\n" << run.output;
    EXPECT_NE(run.output.find("(30204 vertices, 59697 faces)"), std::string::npos)
      << extension << "\n" << run.output;
  }
  for (const char* extension : { ".iv", ".smf" })
  {
    const std::string written = temporaryFile(std::string("face") + extension);
    EXPECT_EQ(runLorandix("convert " + face + " " + written).status, 0) << extension;
    EXPECT_TRUE(exists(written)) << extension;
  }
}

TEST(Cli, ConvertRefusesUnknownFormatsAndUnreadableFiles)
{
  const std::string face = fixtures::dataFile("face_facefuns_composite_m36.ply");
  for (const std::string& arguments :
    { "convert " + face + " " + temporaryFile("face.xyz"),
      "convert " + temporaryFile("missing.off") + " " + temporaryFile("x.ply"),
      "convert " + temporaryFile("notes.txt") + " " + temporaryFile("y.ply") })
  {
    const ProgramRun run = runLorandix(arguments);
    EXPECT_EQ(run.status, 1) << arguments << "\n" << run.output;
  }
}

TEST(Cli, SnapshotRendersTheSurfaceToAnImageOfTheRequestedSize)
{
  const std::string face = fixtures::dataFile("face_facefuns_composite_m36.ply");
  struct Case
  {
    std::string launcher;
    std::string options;
  };
  // Without an X display the program provides a virtual one itself.
  const Case cases[] = { { "", "--size 320 200 --edges" }, { "env -u DISPLAY", "--size 200 320" } };
  for (const Case& c : cases)
  {
    const std::string image = temporaryFile("face.png");
    std::remove(image.c_str());
    const ProgramRun run = runLorandix("snapshot " + face + " " + image + " " + c.options, c.launcher);
    ASSERT_EQ(run.status, 0) << c.launcher << "\n" << run.output;
    EXPECT_NE(run.output.find("30204 vertices"), std::string::npos) << run.output;
    vtkNew<vtkPNGReader> reader;
    reader->SetFileName(image.c_str());
    reader->Update();
    const int* size = reader->GetOutput()->GetDimensions();
    EXPECT_EQ(std::to_string(size[0]) + " " + std::to_string(size[1]),
      c.options.substr(7, 7)) << c.launcher;
  }
}

TEST(Cli, SnapshotAndViewRefuseWhatTheyCannotDo)
{
  const std::string face = fixtures::dataFile("face_facefuns_composite_m36.ply");
  struct Case
  {
    std::string launcher;
    std::string arguments;
    const char* message;
  };
  const Case cases[] = {
    { "", "snapshot " + face + " " + temporaryFile("face.tiff"), "must end in .png" },
    { "", "snapshot " + temporaryFile("missing.ply") + " " + temporaryFile("m.png"), "missing.ply" },
    { "", "snapshot " + face + " /nonexistent/dir/face.png", "could not be written" },
    { "env -u DISPLAY", "view " + face, "needs a screen" },
  };
  for (const Case& c : cases)
  {
    const ProgramRun run = runLorandix(c.arguments, c.launcher);
    EXPECT_EQ(run.status, 1) << c.arguments << "\n" << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
  }
}

TEST(Cli, RemeshWritesTheRequestedNumberOfVertices)
{
  const std::string airway = fixtures::dataFile("airway_rat26_pharynx_to_upper_trachea_closed.stl");
  for (const std::string& options : { std::string(""), std::string("--quadric --gradation 1") })
  {
    const std::string out = temporaryFile("remeshed.ply");
    std::remove(out.c_str());
    const ProgramRun run = runLorandix("remesh " + airway + " " + out + " --vertices 800 " + options);
    ASSERT_EQ(run.status, 0) << options << "\n" << run.output;
    EXPECT_NE(run.output.find("(800 vertices"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Valences entropy"), std::string::npos) << "the property report";
    vtkNew<vtkSurface> written;
    ASSERT_TRUE(lorandix::readSurfaceFile(out, written));
    EXPECT_EQ(written->GetNumberOfPoints(), 800) << options;
  }
  const ProgramRun progress =
    runLorandix("remesh " + airway + " " + temporaryFile("r.ply") + " --vertices 300 --progress");
  EXPECT_NE(progress.output.find("Clustering......"), std::string::npos) << progress.output;
  const ProgramRun missing =
    runLorandix("remesh " + temporaryFile("none.ply") + " " + temporaryFile("r.ply") + " --vertices 30");
  EXPECT_EQ(missing.status, 1);
}

TEST(Cli, PoissonSimplifyAndDelaunayWriteTheirSurfaces)
{
  const std::string airway = fixtures::dataFile("airway_rat26_pharynx_to_upper_trachea_closed.stl");
  struct Case
  {
    std::string arguments;
    const char* printed;
    vtkIdType vertices;
  };
  const std::string out = temporaryFile("filtered.ply");
  const Case cases[] = {
    { "poisson " + airway + " " + out + " --depth 6", "closed, 1 component", -1 },
    { "simplify " + airway + " " + out + " --vertices 1500", "Valences entropy", 1500 },
    { "delaunay " + airway + " " + out, "flipped", 19393 },
  };
  for (const Case& c : cases)
  {
    std::remove(out.c_str());
    const ProgramRun run = runLorandix(c.arguments);
    ASSERT_EQ(run.status, 0) << c.arguments << "\n" << run.output;
    EXPECT_NE(run.output.find(c.printed), std::string::npos) << c.arguments << "\n" << run.output;
    vtkNew<vtkSurface> written;
    ASSERT_TRUE(lorandix::readSurfaceFile(out, written)) << c.arguments;
    EXPECT_GT(written->GetNumberOfCells(), 0) << c.arguments;
    if (c.vertices > 0)
    {
      EXPECT_EQ(written->GetNumberOfPoints(), c.vertices) << c.arguments;
    }
  }
  const std::string quad = temporaryFile("quad.off");
  std::ofstream(quad) << "OFF\n4 1 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n4 0 1 2 3\n";
  // Polygons are triangulated as the file is read.
  const ProgramRun quadrilateral = runLorandix("simplify " + quad + " " + out + " --vertices 4");
  EXPECT_EQ(quadrilateral.status, 0) << quadrilateral.output;
  EXPECT_NE(quadrilateral.output.find("(1 quadrilateral triangulated)"), std::string::npos)
    << quadrilateral.output;
  for (const char* subcommand : { "poisson", "simplify", "delaunay", "recon" })
  {
    const ProgramRun run = runLorandix(std::string(subcommand) + " " + temporaryFile("none.ply") +
      " " + out + (std::string(subcommand) == "simplify" ? " --vertices 10" : ""));
    EXPECT_EQ(run.status, 1) << subcommand << "\n" << run.output;
  }
}
