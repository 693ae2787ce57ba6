// The lorandix command-line program, run as a user would run it.

#include "AirwayTreeFixtures.h"
#include "MeshConversions.h"
#include "MeshFiles.h"
#include "MeshFixtures.h"
#include "SurfaceFiles.h"
#include "vtkSurface.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <vtkFeatureEdges.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPLYReader.h>
#include <vtkPNGReader.h>
#include <vtkPointData.h>
#include <vtkXMLPolyDataReader.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>
#include <string>

#include <unistd.h>

namespace
{
// Holds what one run of the program left behind. The status stays -1 when the pipe cannot be
// opened or the program does not end through a normal exit, so a test expecting 0 or 1 cannot pass
// by accident.
struct ProgramRun
{
  int status;
  // Standard output and standard error together, in the order the single pipe delivered them, so
  // tests can search one text for reports and for error lines alike.
  std::string output;
};

// Runs the program with the given arguments; standard error joins the output.
// A launcher (e.g. "env -u DISPLAY") runs the program in a changed environment.
ProgramRun runLorandix(const std::string& arguments, const std::string& launcher = "")
{
  // The launcher goes in front so that, for example, "env -u DISPLAY" starts the program in a
  // changed environment. With no launcher, the leading space does nothing in the shell. The shell
  // splits the arguments into words exactly as they are given. "2>&1" sends error messages into
  // the same pipe that is read below.
  const std::string command = launcher + " " + LORANDIX_CLI + " " + arguments + " 2>&1";
  // Starts out as a failed run, so that the early return below already reports status -1 and no
  // output.
  ProgramRun run{ -1, std::string() };
  // "r" connects the child's standard output to this process. The shell runs the command, so the
  // words are split, and any redirection or launcher takes effect, as it would for a user.
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
  {
    return run;
  }
  char buffer[4096];
  std::size_t read = 0;
  // Reads in blocks of up to 4096 bytes until fread returns 0, which happens once the program has
  // closed its output. The whole output is collected before pclose waits for the program to exit.
  while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0)
  {
    run.output.append(buffer, read);
  }
  // pclose waits for the shell to end and returns its wait status, which is not the exit code
  // itself. The line below decodes it.
  const int status = pclose(pipe);
  // A run that ends through a signal, rather than through exit, is mapped to -1. No test can then
  // mistake a crash for an ordinary failure with status 1.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Named after the process too: the cases run as separate processes side by
// side, and two of them may use the same short name.
std::string temporaryFile(const std::string& name)
{
  // Gives a worked name: with process id 4242 and name "box.ply", the result is the test temporary
  // folder followed by "lorandix_cli_4242_box.ply". A second call with the same name in the same
  // process returns the same path, so such files are reused and overwritten between tests.
  return testing::TempDir() + "lorandix_cli_" + std::to_string(::getpid()) + "_" + name;
}

// Counts a file as present when it can be opened for reading. A file that exists but cannot be
// read counts as absent.
bool exists(const std::string& fileName)
{
  // The stream is a temporary that closes at the end of the statement, so no handle stays open on
  // the file.
  return std::ifstream(fileName).good();
}

// The bumpy box written to a file, with the four picks around its bump.
struct BoxFile : public ::testing::Test
{
  // Builds a box with 10 steps per side and 0.3 as its second setting. It writes the box to this
  // fixture's file before any test body runs; the write's result is not checked here.
  BoxFile()
    : box(10, 0.3)
    , fileName(temporaryFile("box.ply"))
  {
    lorandix::writeMeshFile(fileName, box.surface);
    // Joins four vertex indices into the "a,b,c,d" text that --pick takes. Their grid coordinates
    // go (2,2), (8,2), (8,8), (2,8) in the first and third places, all with 10 in the middle, so
    // the picks go round a square in that order.
    picks = std::to_string(box.vertex(2, 10, 2)) + "," + std::to_string(box.vertex(8, 10, 2)) +
      "," + std::to_string(box.vertex(8, 10, 8)) + "," + std::to_string(box.vertex(2, 10, 8));
  }

  // The box in memory; tests use its vertex lookup to turn grid coordinates into indices of the
  // written file.
  fixtures::GridBox box;
  // The written file, shared by every test of the fixture under the same per-process name.
  std::string fileName;
  // The comma-separated pick list for cut, built in the constructor from the box's vertices.
  std::string picks;
};
}

// Most cases name files that are never created, so each expected message must come from checking
// the arguments before any file is read. Each case only requires a nonzero status and that the
// given text appears somewhere in the output.
TEST(Cli, UsageErrorsExitNonZeroWithAMessage)
{
  struct Case
  {
    std::string arguments;
    const char* message;
  };
  // "airway x.ply" with no --slices expects the same message as "--slices 0". The slice count is
  // therefore checked as 0 when it is not given, and is not read from the file.
  const Case cases[] = {
    { "", "subcommand" },
    { "frobnicate x.ply", "subcommand" },
    { "cut", "MESH" },
    { "cut x.ply --pick 1,two,3 --piece a.ply --rest b.ply", "two" },
    { "delete x.ply --out y.ply", "--vertices" },
    { "cut x.ply --pick 1,2 --piece a.ply --rest b.ply --facing up", "--facing" },
    { "airway x.ply --slices 0", "slices must be between 1 and 1000000, not 0" },
    { "airway x.ply --slices 4 --scale -1", "--scale" },
    { "airway x.ply", "slices must be between 1 and 1000000, not 0" },
    { "airway x.ply --method tree --inlet 1,2", "--inlet" },
    { "airway x.ply --method tree --centerlines lines.txt", ".vtp" },
    { "airway x.ply --method tree --step 0", "--step" },
    { "section x.ply", "--height" },
    { "convert only_one.ply", "OUT" },
    { "snapshot only_one.ply", "OUT" },
    { "remesh a.ply b.ply", "--vertices" },
    { "poisson a.ply b.ply --depth 0", "depth must be between 1 and 12, not 0" },
    { "simplify a.ply b.ply", "--vertices" },
    { "delaunay a.ply", "OUT" },
    { "recon a.stl", "OUT" },
    { "recon a.stl b.stl --min-edge -1", "the minimum edge length must be 0" },
    { "remesh a.ply b.ply --vertices 0", "vertices must be between 1 and 10000000, not 0" },
    { "remesh a.ply b.ply --vertices 10 --gradation -1", "gradation must be between 0 and 10" },
    { "remesh a.ply b.ply --vertices 10 --relax 101", "relax must be between 0 and 100, not 101" },
    { "snapshot a.ply b.png --size 10 10", "the width must be between 16 and 8192, not 10" },
    { "snapshot a.ply b.png --size 100", "--size" },
  };
  // Each case starts its own process, so one case's failure does not stop the ones after it.
  for (const Case& c : cases)
  {
    const ProgramRun run = runLorandix(c.arguments);
    EXPECT_NE(run.status, 0) << c.arguments;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
  }
}

// Each subcommand's --help must exit with 0 and mention "lorandix" followed by that subcommand.
// The input file is never involved.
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

// Covers three ways of failing to read: a missing PLY file, a text file named only by its
// extension, and delete with a missing input. Each must give exactly status 1, not merely a
// nonzero one.
TEST(Cli, UnreadableFilesExitWithStatusOne)
{
  const std::string garbage = temporaryFile("garbage.stl");
  // Starts with "solid" so that it is taken for an ASCII STL file, then fails on its second line.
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
  // Compares the whole output, so the reader's message must be the only line printed, with the
  // line number and the offending word.
  EXPECT_EQ(run.output, "cannot read " + garbage + ": line 2: 'this' is not an STL keyword\n");
}

// A missing file gives one line, whichever reader the subcommand uses, and
// none of the toolkit's log lines.
TEST(Cli, AMissingFileGivesOneLine)
{
  // The same missing path goes to six subcommands. Each must print the same "no such file" line,
  // whatever reader it uses internally.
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
    // Any toolkit warning or error would carry "vtk" or "ERR". The paths used here contain
    // neither, so finding either one means a log line from the library got through.
    EXPECT_EQ(run.output.find("vtk"), std::string::npos) << arguments << "\n" << run.output;
    EXPECT_EQ(run.output.find("ERR"), std::string::npos) << arguments << "\n" << run.output;
  }
}

// A file of points passes through every subcommand that needs faces. Each must refuse it with the
// same sentence and write nothing.
TEST(Cli, EverySubcommandThatNeedsFacesRefusesAFileOfPointsAlike)
{
  struct Cloud
  {
    std::string file;
    std::string text;
  };
  // Two files with points only: a PLY file with 4 vertices and no face element, and an OFF file
  // that declares 5 vertices and 0 faces.
  const Cloud clouds[] = {
    { temporaryFile("cloud.ply"),
      "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
      "property float z\nend_header\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n" },
    { temporaryFile("cloud.off"), "OFF\n5 0 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 1 1\n" },
  };
  // One output path shared by every run. It is removed before each run so that the check on it
  // sees only that run's result.
  const std::string out = temporaryFile("from_cloud.ply");
  for (const Cloud& cloud : clouds)
  {
    std::ofstream(cloud.file) << cloud.text;
    // The exact refusal, including the input path and the newline, so every subcommand must word
    // it the same way.
    const std::string refusal =
      cloud.file + " holds points only, no faces; this needs a surface\n";
    const std::string& in = cloud.file;
    for (const std::string& arguments :
      { "remesh " + in + " " + out + " --vertices 4", "remesh " + in + " " + out + " --vertices 10",
        "simplify " + in + " " + out + " --vertices 4",
        "simplify " + in + " " + out + " --vertices 10", "delaunay " + in + " " + out,
        "cut " + in + " --pick 0,1,2 --piece " + out + " --rest " + out,
        "delete " + in + " --vertices 1 --out " + out, "airway " + in + " --slices 2",
        "section " + in + " --height 0.5", "snapshot " + in + " " + temporaryFile("c.png"),
        "view " + in, "convert " + in + " " + temporaryFile("cloud.stl") })
    {
      // Without this removal, an output left by an earlier run, such as the PLY conversion at the
      // end of the loop, would make the exists check fail.
      std::remove(out.c_str());
      const ProgramRun run = runLorandix(arguments);
      // Cut here gets the same path for its piece and its rest. Since the input is refused first,
      // neither is written.
      EXPECT_EQ(run.status, 1) << arguments << "\n" << run.output;
      EXPECT_NE(run.output.find(refusal), std::string::npos) << arguments << "\n" << run.output;
      EXPECT_FALSE(exists(out)) << arguments;
    }
    // A PLY file holds points: converting to one is no refusal.
    EXPECT_EQ(runLorandix("convert " + in + " " + out).status, 0) << in;
  }
  // Info does not need faces. It must read the PLY cloud with status 0 and report its 4 points
  // with no faces.
  const ProgramRun info = runLorandix("info " + clouds[0].file);
  EXPECT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find("read " + clouds[0].file + ": 4 points, no faces"), std::string::npos)
    << info.output;
}

// The OBJ file describes a cube with texture coordinates and normals in its six quadrilateral
// faces. Reading must drop those extras and split each quadrilateral into two triangles, giving 8
// vertices and 12 faces.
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
  // The report on reading names the triangulation: 6 quadrilaterals became 12 triangles.
  EXPECT_NE(convert.output.find("read " + obj +
              ": 8 vertices, 12 faces (6 quadrilaterals triangulated)"),
    std::string::npos)
    << convert.output;
  // The second figure in parentheses is the report of the written file. It must have kept the same
  // 8 vertices and 12 faces.
  EXPECT_NE(convert.output.find("(8 vertices, 12 faces)"), std::string::npos) << convert.output;
  // Reads back the legacy .vtk file just written. The triangulated cube must still count 8
  // vertices and be closed, so no vertex was duplicated along the texture seams.
  const ProgramRun info = runLorandix("info " + vtk);
  ASSERT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find("vertices:             8"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("closed:               yes"), std::string::npos) << info.output;
}

TEST(Cli, InfoReportsTheScannedFace)
{
  // Uses the bundled face scan. Its counts of vertices, faces, components and boundary loops are
  // fixed by that file, and it is not closed.
  const ProgramRun run = runLorandix("info " + fixtures::dataFile("face_facefuns_composite_m36.ply"));
  ASSERT_EQ(run.status, 0) << run.output;
  for (const char* line : { "vertices:             30204", "faces:                59697",
         "components:           1", "boundary loops:       2", "closed:               no" })
  {
    EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
  }
}

// Cuts along the four given picks. The view direction +z decides which side of the loop becomes
// the piece.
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
  // The piece must hold between 300 and 1000 faces: more than a sliver, far less than half the
  // face.
  EXPECT_GT(eyeMesh.faces.size(), 300u);
  EXPECT_LT(eyeMesh.faces.size(), 1000u);
  // The two outputs together hold exactly the input's 59697 faces, so the cut neither adds faces
  // nor drops any.
  EXPECT_EQ(eyeMesh.faces.size() + faceMesh.faces.size(), 59697u);
  for (const auto& p : eyeMesh.points)
  {
    // Each point of the piece must have z above 15: the cut keeps coordinates where the scan put
    // them and does not move the piece.
    EXPECT_GT(p[2], 15.0f) << "the piece stays where the scan put it";
  }
}

// For a closed surface of one piece without holes, vertices minus edges plus faces is 2. The box
// must report that and be called closed.
TEST_F(BoxFile, InfoCallsTheBoxClosed)
{
  const ProgramRun run = runLorandix("info " + fileName);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("Euler characteristic: 2"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("closed:               yes"), std::string::npos) << run.output;
}

// The piece goes to an STL file and the rest to an OBJ file, so writing both formats is exercised
// in one run.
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
  // With 10 steps per side the box holds 6 × 10 × 10 squares of 2 triangles, that is 1200 faces.
  // The picks span grid steps 2 to 8 in two directions, which gives 6 × 6 squares, or 72
  // triangles.
  EXPECT_EQ(pieceMesh.faces.size(), 72u);
  // The rest must be exactly the complement of the piece, 1128 faces.
  EXPECT_EQ(restMesh.faces.size(), 1200u - 72u);
}

TEST_F(BoxFile, CutWithBadPicksWritesNothing)
{
  const std::string piece = temporaryFile("bad_piece.ply");
  const std::string rest = temporaryFile("bad_rest.ply");
  // Index 99999 is beyond the box's vertices, so the picks are refused before anything is written.
  const ProgramRun run = runLorandix("cut " + fileName + " --pick 3,99999 --piece " + piece + " --rest " +
    rest);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("is not a vertex"), std::string::npos) << run.output;
  // Neither output may exist after a refusal; a partial write of one file is not allowed.
  EXPECT_FALSE(exists(piece));
  EXPECT_FALSE(exists(rest));
}

TEST_F(BoxFile, DeleteWritesTheLargestRemainingPart)
{
  const std::string out = temporaryFile("deleted.off");
  // Only the first index names a real vertex. -3 and 100000 lie outside the mesh, and the run must
  // still succeed, so indices out of range are passed over rather than refused.
  const ProgramRun run = runLorandix("delete " + fileName + " --vertices " +
    std::to_string(box.vertex(5, 10, 5)) + ",-3,100000 --out " + out);
  ASSERT_EQ(run.status, 0) << run.output;
  Tessarq result;
  ASSERT_TRUE(lorandix::readMeshFile(out, result));
  // Removing one inner vertex of the grid removes the 6 triangles around it, leaving 1194 faces.
  EXPECT_EQ(result.faces.size(), 1200u - 6u);
  // The hole left behind is bounded by the 6 outer edges of those triangles.
  EXPECT_EQ(fixtures::boundaryEdgeCount(result), 6);
}

TEST(Cli, DeletingEveryFaceWritesNothing)
{
  // A mesh of a single triangle; deleting vertex 0 leaves no face at all.
  const std::string triangle = temporaryFile("one_triangle.off");
  ASSERT_TRUE(lorandix::writeMeshFile(triangle, fixtures::triangle()));
  const std::string out = temporaryFile("nothing_left.off");
  // Removes any file left from an earlier run, so the exists check below tests this run only.
  std::remove(out.c_str());
  const ProgramRun run = runLorandix("delete " + triangle + " --vertices 0 --out " + out);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("no face of"), std::string::npos) << run.output;
  EXPECT_FALSE(exists(out));
}

TEST_F(BoxFile, UnwritableOutputExitsWithStatusOne)
{
  // The .xyz extension names no format the program writes, so the output fails and the status must
  // be 1.
  const ProgramRun run = runLorandix("delete " + fileName + " --vertices 1 --out " + temporaryFile("x.xyz"));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("cannot write"), std::string::npos) << run.output;
}

namespace
{
// Returns the file's lines without their line breaks. A missing or unreadable file gives an empty
// vector, which the size checks of the tests then catch.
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
  // A tube of 100 segments around and 20 rings, radius 20, ring height 4. The scale 0.1 below
  // turns this into the figures of the comment that follows.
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
  // A header line plus one line for each of the 100 outline points.
  ASSERT_EQ(lines.size(), 101u);
  // The header names the three coordinates, so each later line is one point.
  EXPECT_EQ(lines[0], "x,y,z");
}

TEST(Cli, AirwayPrintsTheProfileAndWritesTableAndColours)
{
  const std::string tube = fixtures::dataFile("airway_rat26_trachea_tube.stl");
  const std::string table = temporaryFile("profile.csv");
  const std::string coloured = temporaryFile("coloured.ply");
  // 12 slices, with lengths scaled by 0.05. The table goes to --csv and a coloured copy of the
  // surface to --colored.
  const ProgramRun run = runLorandix("airway " + tube + " --slices 12 --scale 0.05 --csv " +
    table + " --colored " + coloured);
  ASSERT_EQ(run.status, 0) << run.output;
  for (const char* line : { "12 slices of thickness", "largest area:", "smallest area:", "volume:" })
  {
    EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
  }
  const std::vector<std::string> lines = linesOf(table);
  // One header line and one row for each of the 12 slices.
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[0], "slice,height,area");
  // The first row starts with "0,", so slices are numbered from 0.
  EXPECT_EQ(lines[1].rfind("0,", 0), 0u);
  std::ifstream ply(coloured, std::ios::binary);
  // Reads the whole PLY file, binary body included, into one string; only its header text is
  // searched.
  std::string header((std::istreambuf_iterator<char>(ply)), std::istreambuf_iterator<char>());
  EXPECT_NE(header.find("property uchar red"), std::string::npos);
  // The coloured copy keeps 15559 vertices, and each vertex carries red, green and blue bytes.
  EXPECT_NE(header.find("element vertex 15559"), std::string::npos);
  // The colour scale is written as a comment in the header. The snapshot below needs it for its
  // legend.
  EXPECT_NE(header.find("comment colour scale "), std::string::npos);

  // The coloured surface with a legend of its scale; a surface without one is refused.
  const std::string image = temporaryFile("coloured.png");
  // --scalars draws the surface in its stored colours together with a legend. Size 400 by 400
  // fixes the pixel loop below.
  const ProgramRun shown = runLorandix("snapshot " + coloured + " " + image + " --scalars --size 400 400");
  ASSERT_EQ(shown.status, 0) << shown.output;
  vtkNew<vtkPNGReader> reader;
  reader->SetFileName(image.c_str());
  reader->Update();
  int blue = 0;
  int red = 0;
  for (int y = 0; y < 400; ++y)
  {
    for (int x = 0; x < 400; ++x)
    {
      // Reads each pixel's first three bytes as red, green and blue. It takes for granted that the
      // PNG holds at least three bytes per pixel.
      const auto* rgb = static_cast<unsigned char*>(reader->GetOutput()->GetScalarPointer(x, y, 0));
      // Counts strongly blue pixels (blue above 150, red below 60) and strongly red ones (red
      // above 150, green and blue below 60). Grey and white pixels of the background and the
      // legend's text fall in neither count.
      blue += rgb[2] > 150 && rgb[0] < 60 ? 1 : 0;
      red += rgb[0] > 150 && rgb[1] < 60 && rgb[2] < 60 ? 1 : 0;
    }
  }
  EXPECT_GT(blue, 50) << "the largest sections and the top of the legend";
  EXPECT_GT(red, 50) << "the smallest sections and the bottom of the legend";
  // The face scan carries no colour scale, so --scalars must be refused with status 1.
  const ProgramRun refused = runLorandix("snapshot " + fixtures::dataFile("face_facefuns_composite_m36.ply") +
    " " + image + " --scalars");
  EXPECT_EQ(refused.status, 1) << refused.output;
  EXPECT_NE(refused.output.find("records no colour scale"), std::string::npos) << refused.output;
}

TEST(Cli, AirwayMethodsUnitsAndTheProfilePicture)
{
  // A tube of radius 2 cm, 20 cm long and open at both ends, tilted by 30
  // degrees: 5 slices along z, and 5 sections across it.
  Tessarq tube = fixtures::tube(64, 40, 2.0f, 0.5f);
  // Turns each point about the y axis by 30 degrees. The x and z coordinates mix through the
  // cosine and sine of that angle, and y stays unchanged.
  for (auto& p : tube.points)
  {
    const float x = p[0];
    p[0] = x * 0.8660254f + p[2] * 0.5f;
    p[2] = -x * 0.5f + p[2] * 0.8660254f;
  }
  const std::string mesh = temporaryFile("tilted_tube.ply");
  ASSERT_TRUE(lorandix::writeMeshFile(mesh, tube));
  const std::string table = temporaryFile("across.csv");
  const std::string image = temporaryFile("profile.png");
  // Removed first so that the picture read below must come from this run.
  std::remove(image.c_str());
  struct Case
  {
    std::string options;
    std::vector<const char*> lines;
  };
  // The same 5 slices are measured three ways: by plane, across the centre line with the table,
  // and by band with the picture. Each run's output must contain every text listed with it.
  const Case cases[] = {
    { "--method plane --units cm",
      { "measured by the plane", "mm\u00b2", "volume:        250", "(2 openings closed" } },
    { "--method perpendicular --units cm --csv " + table,
      { "sections across the centre line", "narrowest section: 125", "mm\u00b3" } },
    { "--method band --plot " + image, { "volume:        25", "profile drawn in" } },
  };
  // Each case must exit with status 0, or the loop stops. The table and the picture checked below
  // come only from the second and third cases.
  for (const Case& c : cases)
  {
    const ProgramRun run = runLorandix("airway " + mesh + " --slices 5 " + c.options);
    ASSERT_EQ(run.status, 0) << c.options << "\n" << run.output;
    for (const char* line : c.lines)
    {
      EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    }
  }
  const std::vector<std::string> lines = linesOf(table);
  // One header line and one row for each of the 5 sections.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "section,arc_length,area,x,y,z");

  vtkNew<vtkPNGReader> reader;
  reader->SetFileName(image.c_str());
  reader->Update();
  vtkImageData* picture = reader->GetOutput();
  const int* size = picture->GetDimensions();
  // The profile picture has a fixed size of 900 by 600 pixels, whatever the data.
  ASSERT_EQ(size[0], 900);
  ASSERT_EQ(size[1], 600);
  int drawn = 0;
  int red = 0;
  for (int y = 0; y < size[1]; ++y)
  {
    for (int x = 0; x < size[0]; ++x)
    {
      const auto* rgb = static_cast<unsigned char*>(picture->GetScalarPointer(x, y, 0));
      // A pixel counts as drawn when any channel is below 200, so only near-white background is
      // left out.
      drawn += rgb[0] < 200 || rgb[1] < 200 || rgb[2] < 200 ? 1 : 0;
      // Counts strongly red pixels for the mark of the smallest section.
      red += rgb[0] > 180 && rgb[1] < 80 && rgb[2] < 80 ? 1 : 0;
    }
  }
  EXPECT_GT(drawn, 2000) << "axes, curve and labels";
  EXPECT_GT(red, 20) << "the smallest section's mark";
}

TEST(Cli, AirwayRefusesBadMethodsUnitsAndPlots)
{
  const std::string tube = fixtures::dataFile("airway_rat26_trachea_tube.stl");
  // Each option set must fail: an unknown method, an unknown unit, units together with --scale,
  // and a plot that is not a PNG file. Only a nonzero status is required.
  for (const std::string options :
    { "--method round", "--units inch", "--units mm --scale 0.05", "--plot profile.jpg" })
  {
    const ProgramRun run = runLorandix("airway " + tube + " --slices 4 " + options);
    EXPECT_NE(run.status, 0) << options << "\n" << run.output;
  }
}

TEST(Cli, AirwayOfAnUnreadableFileExitsWithStatusOne)
{
  // A missing file with otherwise valid options must give status 1 and a message with "read
  // error".
  const ProgramRun run = runLorandix("airway " + temporaryFile("missing.stl") + " --slices 3");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("read error"), std::string::npos) << run.output;
}

TEST(Cli, ConvertGoesThroughEveryFormatAndBack)
{
  const std::string face = fixtures::dataFile("face_facefuns_composite_m36.ply");
  // Writes the face in each format, then converts it back to PLY. Each round trip must keep
  // exactly 30204 vertices and 59697 faces.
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
  // These two formats are only written. The test checks the status and that a file appears; it
  // never reads them back.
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
  // An output format the program cannot write, a missing input, and a text file that was never
  // created. Each must give exactly status 1.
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
    // Removed first so that the size read below comes from the picture this run made.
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
  // One case per refusal: an image that is not PNG, a missing input, an output folder that does
  // not exist, and the interactive view without a display.
  const Case cases[] = {
    { "", "snapshot " + face + " " + temporaryFile("face.tiff"), "must end in .png" },
    { "", "snapshot " + temporaryFile("missing.ply") + " " + temporaryFile("m.png"), "missing.ply" },
    { "", "snapshot " + face + " /nonexistent/dir/face.png",
      "cannot write /nonexistent/dir/face.png: no such folder" },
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
  // Runs the default remeshing first, then again with --quadric and gradation 1. Both must give
  // exactly 800 vertices.
  for (const std::string& options : { std::string(""), std::string("--quadric --gradation 1") })
  {
    const std::string out = temporaryFile("remeshed.ply");
    // Removes the previous case's result, so reading the file back checks this run.
    std::remove(out.c_str());
    const ProgramRun run = runLorandix("remesh " + airway + " " + out + " --vertices 800 " + options);
    ASSERT_EQ(run.status, 0) << options << "\n" << run.output;
    EXPECT_NE(run.output.find("Valences entropy"), std::string::npos) << "the property report";
    vtkNew<vtkSurface> written;
    // Reads the result back as a vtkSurface and counts its points from the file, not from the
    // printed report.
    ASSERT_TRUE(lorandix::readSurfaceFile(out, written));
    // Exactly the count asked, also where edges with more than two faces made
    // the program repair the result.
    EXPECT_EQ(written->GetNumberOfPoints(), 800) << options;
  }
  // --progress adds step-by-step progress lines to the output, and the clustering stage must be
  // among them.
  const ProgramRun progress =
    runLorandix("remesh " + airway + " " + temporaryFile("r.ply") + " --vertices 300 --progress");
  EXPECT_NE(progress.output.find("Clustering......"), std::string::npos) << progress.output;
  // A missing input to remesh must give status 1 even with valid options.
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
  // A vertex count of -1 turns the count check off for poisson. Delaunay expects 19393 vertices,
  // simplify the 1500 asked.
  const Case cases[] = {
    { "poisson " + airway + " " + out + " --depth 6", "closed, 1 component", -1 },
    { "simplify " + airway + " " + out + " --vertices 1500", "Valences entropy", 1500 },
    { "delaunay " + airway + " " + out, "flipped", 19393 },
  };
  for (const Case& c : cases)
  {
    // Every case writes to the same path, so the old result is removed before each run.
    std::remove(out.c_str());
    const ProgramRun run = runLorandix(c.arguments);
    ASSERT_EQ(run.status, 0) << c.arguments << "\n" << run.output;
    EXPECT_NE(run.output.find(c.printed), std::string::npos) << c.arguments << "\n" << run.output;
    vtkNew<vtkSurface> written;
    ASSERT_TRUE(lorandix::readSurfaceFile(out, written)) << c.arguments;
    EXPECT_GT(written->GetNumberOfCells(), 0) << c.arguments;
    // Only cases with a positive expected count check the vertices; poisson's count depends on the
    // reconstruction.
    if (c.vertices > 0)
    {
      EXPECT_EQ(written->GetNumberOfPoints(), c.vertices) << c.arguments;
    }
  }
  const std::string quad = temporaryFile("quad.off");
  // One square face in an OFF file; simplify must split it in two and report "1 quadrilateral
  // triangulated".
  std::ofstream(quad) << "OFF\n4 1 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n4 0 1 2 3\n";
  // Polygons are triangulated as the file is read.
  const ProgramRun quadrilateral = runLorandix("simplify " + quad + " " + out + " --vertices 4");
  EXPECT_EQ(quadrilateral.status, 0) << quadrilateral.output;
  EXPECT_NE(quadrilateral.output.find("(1 quadrilateral triangulated)"), std::string::npos)
    << quadrilateral.output;
  for (const char* subcommand : { "poisson", "simplify", "delaunay", "recon" })
  {
    // Simplify also gets --vertices. Without it the run would fail on the missing option, not on
    // the missing input this loop is meant to test.
    const ProgramRun run = runLorandix(std::string(subcommand) + " " + temporaryFile("none.ply") +
      " " + out + (std::string(subcommand) == "simplify" ? " --vertices 10" : ""));
    EXPECT_EQ(run.status, 1) << subcommand << "\n" << run.output;
  }
}

namespace
{
// The box's triangles joined in pairs into its squares, written as an OFF
// file of quadrilaterals: the second triangle's far corner goes into the
// first triangle's side that the two share.
std::string writeQuadrilateralBox(const fixtures::GridBox& box, const std::string& name)
{
  const std::string fileName = temporaryFile(name);
  std::ofstream off(fileName);
  // Half as many faces as the box has triangles, since each pair becomes one quadrilateral.
  off << "OFF\n" << box.surface.points.size() << " " << box.surface.faces.size() / 2 << " 0\n";
  for (const auto& p : box.surface.points)
  {
    off << p[0] << " " << p[1] << " " << p[2] << "\n";
  }
  // Takes the triangles two at a time. "f + 1 < size" keeps an odd last triangle from reading past
  // the end.
  for (std::size_t f = 0; f + 1 < box.surface.faces.size(); f += 2)
  {
    const auto& first = box.surface.faces[f];
    const auto& second = box.surface.faces[f + 1];
    off << "4";
    // Writes the first triangle's corners in order. After a corner, when the second triangle holds
    // the side from the next corner back to this one, its third corner goes in between. Example:
    // first (a, b, c) and second (c, b, d): at b the next corner is c, the second triangle has c
    // then b, so d is written, giving "4 a b d c".
    for (int k = 0; k < 3; ++k)
    {
      off << " " << first[k];
      const int next = first[(k + 1) % 3];
      for (int j = 0; j < 3; ++j)
      {
        // The shared side runs the opposite way in the second triangle, as it does between two
        // neighbouring faces that turn the same way.
        const bool sharedSide = second[j] == next && second[(j + 1) % 3] == first[k];
        if (sharedSide)
        {
          off << " " << second[(j + 2) % 3];
        }
      }
    }
    off << "\n";
  }
  return fileName;
}

// Vertices and faces of a written surface, and whether every face is a triangle.
struct WrittenSurface
{
  // Reads the file and looks at every face. When the read fails, the loop does not run, and
  // readable stays false while allTriangles stays true.
  explicit WrittenSurface(const std::string& fileName)
  {
    readable = lorandix::readSurfaceFile(fileName, surface);
    for (vtkIdType f = 0; readable && f < surface->GetNumberOfCells(); ++f)
    {
      vtkIdType corners;
      vtkIdType* vertices;
      // Fetches the face's corner count and its vertex indices; only the count is used.
      surface->GetFaceVertices(f, corners, vertices);
      allTriangles = allTriangles && corners == 3;
    }
  }
  vtkNew<vtkSurface> surface;
  // False until the constructor's read succeeds, so tests check it before trusting the other
  // fields.
  bool readable = false;
  bool allTriangles = true;
};
}

TEST(Cli, QuadrilateralsAreSplitIntoTrianglesAndTheCountAskedIsKept)
{
  // A box with 8 steps per side, written as 6 × 8 × 8 = 384 quadrilaterals, the count each run
  // must report as triangulated.
  const std::string quads = writeQuadrilateralBox(fixtures::GridBox(8, 0.3), "quad_box.off");
  struct Case
  {
    std::string subcommand;
    std::string options;
    vtkIdType vertices;
  };
  // Delaunay must keep every vertex of the box: (8 + 1)³ − (8 − 1)³ = 729 − 343 = 386. The other
  // cases must hit the count they ask for.
  const Case cases[] = {
    { "remesh", "--vertices 200", 200 },
    { "remesh", "--vertices 150 --quadric", 150 },
    { "simplify", "--vertices 120", 120 },
    { "delaunay", "", 386 },
  };
  for (const Case& c : cases)
  {
    const std::string out = temporaryFile("from_quads.ply");
    std::remove(out.c_str());
    const ProgramRun run = runLorandix(c.subcommand + " " + quads + " " + out + " " + c.options);
    ASSERT_EQ(run.status, 0) << c.subcommand << " " << c.options << "\n" << run.output;
    EXPECT_NE(run.output.find("(384 quadrilaterals triangulated)"),
      std::string::npos)
      << run.output;
    const WrittenSurface written(out);
    ASSERT_TRUE(written.readable) << c.subcommand;
    EXPECT_EQ(written.surface->GetNumberOfPoints(), c.vertices) << c.subcommand << " " << c.options;
    // Every face of the output must be a triangle, whatever the subcommand.
    EXPECT_TRUE(written.allTriangles) << c.subcommand;
    Tessarq record;
    ASSERT_TRUE(lorandix::readMeshFile(out, record));
    // No boundary edges: the result is still closed after the quadrilaterals were split.
    EXPECT_EQ(fixtures::boundaryEdgeCount(record), 0) << c.subcommand << ": still closed";
  }
}

TEST(Cli, SimplifyOfManyPiecesGivesTheCountOrSaysWhyNot)
{
  // Twelve closed boxes of 26 vertices: each can shrink to a tetrahedron, so
  // 48 vertices is the least the simplification can reach.
  Tessarq boxes;
  for (int i = 0; i < 12; ++i)
  {
    // Twelve copies of the smallest grid box, shifted 3 apart along x so they do not touch. A box
    // with 2 steps has 27 − 1 = 26 vertices, so 312 in all.
    fixtures::append(boxes, fixtures::moved(fixtures::GridBox(2, 0).surface, 3.0f * i, 0, 0));
  }
  const std::string pieces = temporaryFile("twelve_boxes.ply");
  ASSERT_TRUE(lorandix::writeMeshFile(pieces, boxes));
  const std::string out = temporaryFile("twelve_simplified.ply");
  // Three counts that the simplification can reach exactly. The last one is 12 × 4 = 48, four
  // vertices for each box.
  for (int asked : { 200, 100, 48 })
  {
    std::remove(out.c_str());
    const ProgramRun run = runLorandix("simplify " + pieces + " " + out + " --vertices " +
      std::to_string(asked));
    ASSERT_EQ(run.status, 0) << asked << "\n" << run.output;
    const WrittenSurface written(out);
    EXPECT_EQ(written.surface->GetNumberOfPoints(), asked);
    Tessarq record;
    ASSERT_TRUE(lorandix::readMeshFile(out, record));
    // Each closed piece of a sphere's kind adds 2 to the Euler characteristic, so twelve pieces
    // give 24.
    EXPECT_EQ(fixtures::eulerCharacteristic(record), 24) << asked << ": twelve spheres still";
  }
  struct Refusal
  {
    int asked;
    const char* message;
  };
  // 47 lies below the 48 the pieces allow, and 400 is more than the 312 vertices of the input.
  // Both must give status 1, give their reason and write nothing.
  for (const Refusal& r : { Refusal{ 47, "stops at 48 vertices" },
         Refusal{ 400, "fewer than the 400 asked" } })
  {
    std::remove(out.c_str());
    const ProgramRun run = runLorandix("simplify " + pieces + " " + out + " --vertices " +
      std::to_string(r.asked));
    EXPECT_EQ(run.status, 1) << r.asked << "\n" << run.output;
    EXPECT_NE(run.output.find(r.message), std::string::npos) << run.output;
    EXPECT_FALSE(exists(out)) << r.asked;
  }
}

namespace
{
/** Edges of a written surface on fewer or more than two faces, by the toolkit's own filter. */
vtkIdType unpairedEdges(vtkPolyData* surface)
{
  // Keeps only boundary edges, which lie on one face, and non-manifold edges, which lie on more
  // than two faces. It drops ordinary edges and sharp feature edges, so the line count is the
  // number of unpaired edges.
  vtkNew<vtkFeatureEdges> edges;
  edges->SetInputData(surface);
  edges->BoundaryEdgesOn();
  edges->NonManifoldEdgesOn();
  edges->FeatureEdgesOff();
  edges->ManifoldEdgesOff();
  edges->Update();
  return edges->GetOutput()->GetNumberOfLines();
}

/** n points of a sphere of radius 2 around (1, 2, 3) as a PLY file of vertices alone. */
void writePointCloud(const std::string& fileName, int n)
{
  std::ofstream file(fileName);
  // The PLY header declares n vertices with x, y and z only, and no face element.
  file << "ply\nformat ascii 1.0\nelement vertex " << n
       << "\nproperty float x\nproperty float y\nproperty float z\nend_header\n";
  for (int i = 0; i < n; ++i)
  {
    // z steps evenly from 1 − 1/n down to −1 + 1/n, and r is the radius of the unit sphere's
    // circle at that height. For n = 2 the two points lie at z = 0.5 and z = −0.5.
    const double z = 1 - 2 * (i + 0.5) / n;
    const double r = std::sqrt(1 - z * z);
    // Each point turns by the same fixed angle from the one before, so the points spread around
    // the sphere rather than forming a line.
    const double angle = i * 2.39996322972865332;
    // Scales the unit sphere to radius 2 and moves it to the centre (1, 2, 3).
    file << 1 + 2 * r * std::cos(angle) << " " << 2 + 2 * r * std::sin(angle) << " "
         << 3 + 2 * z << "\n";
  }
}

/** Six triangles around the edge (0, 0, 0)-(0, 0, 1), like the pages of an open book. */
void writeNonManifoldFan(const std::string& fileName)
{
  std::ofstream file(fileName);
  // 8 vertices: the two ends of the spine, then 6 more written in the loop below. There are 6
  // faces.
  file << "OFF\n8 6 0\n0 0 0\n0 0 1\n";
  for (int k = 0; k < 6; ++k)
  {
    // Places the six outer corners 60 degrees apart on the unit circle at height 0.5.
    const double angle = k * 3.14159265358979323846 / 3;
    file << std::cos(angle) << " " << std::sin(angle) << " 0.5\n";
  }
  for (int k = 0; k < 6; ++k)
  {
    // Each face uses the spine edge 0–1, so that edge lies on six faces. Together with the 12
    // outer edges this gives the 13 edges the info test expects, and 8 − 13 + 6 = 1.
    file << "3 0 1 " << 2 + k << "\n";
  }
}

/**
 * The box [-1, 1]^3 with a fin of triangles along its edge at y = 1, z = -1:
 * that edge's segments lie in three faces each.
 */
Tessarq boxWithFin()
{
  const int n = 4;
  fixtures::GridBox box(n, 0);
  Tessarq surface = box.surface;
  // Index of the first new point; the fin's points are added after the box's own.
  const int first = static_cast<int>(surface.points.size());
  for (int i = 0; i <= n; ++i)
  {
    // n + 1 points on a row running along x from −1 to 1, set outside the box at y = 1.25 and z =
    // −1.25.
    surface.points.push_back({ -1 + 2.0f * i / n, 1.25f, -1.25f });
  }
  for (int i = 0; i < n; ++i)
  {
    const int a = box.vertex(i, n, 0);
    const int b = box.vertex(i + 1, n, 0);
    // Two triangles join each segment of the box's edge to the two new points across from it. Each
    // such segment thus gets one more face besides the two box faces.
    surface.faces.push_back({ a, b, first + i + 1 });
    surface.faces.push_back({ a, first + i + 1, first + i });
  }
  return surface;
}
}

TEST(Cli, PoissonClosesOpenTangledAndPointInputsFacingOutwards)
{
  const std::string sheet = temporaryFile("sheet.off");
  lorandix::writeMeshFile(sheet, fixtures::grid(12, 8, 0.5f));
  const std::string tube = temporaryFile("open_tube.off");
  lorandix::writeMeshFile(tube, fixtures::tube(16, 8, 1.0f, 0.5f, 0.1f));
  const std::string fin = temporaryFile("fin.off");
  lorandix::writeMeshFile(fin, boxWithFin());
  const std::string cloud = temporaryFile("cloud.ply");
  writePointCloud(cloud, 2000);
  struct Case
  {
    std::string in;
    const char* printed;
  };
  // Three surfaces that are open, one of them with a fin, must all take normals from their faces.
  // The cloud must have its normals estimated. The printed phrase tells which route was taken.
  const Case cases[] = {
    { sheet, "area-weighted vertex normals" },
    { tube, "area-weighted vertex normals" },
    { fin, "area-weighted vertex normals" },
    { cloud, "estimating them" },
  };
  // All cases write here. The cloud comes last, so after the loop this file holds the sphere that
  // is checked below.
  const std::string out = temporaryFile("closed.ply");
  for (const Case& c : cases)
  {
    std::remove(out.c_str());
    const ProgramRun run = runLorandix("poisson " + c.in + " " + out + " --depth 6");
    ASSERT_EQ(run.status, 0) << c.in << "\n" << run.output;
    EXPECT_NE(run.output.find(c.printed), std::string::npos) << c.in << "\n" << run.output;
    vtkNew<vtkPLYReader> reader;
    reader->SetFileName(out.c_str());
    reader->Update();
    vtkPolyData* written = reader->GetOutput();
    ASSERT_GT(written->GetNumberOfPolys(), 0) << c.in;
    // The filter must find no boundary or non-manifold edge, so every result is closed.
    EXPECT_EQ(unpairedEdges(written), 0) << c.in;
    Tessarq record;
    lorandix::polyDataToTessarq(written, record);
    // A positive signed volume means the faces turn outwards.
    EXPECT_GT(fixtures::signedVolume(record), 0) << c.in;
  }
  // The cloud's normals point out of the sphere: the result encloses it.
  vtkNew<vtkPLYReader> reader;
  reader->SetFileName(out.c_str());
  reader->Update();
  Tessarq sphere;
  lorandix::polyDataToTessarq(reader->GetOutput(), sphere);
  // The sphere has radius 2, so its volume is 4π/3 × 8, about 33.51. The tolerance is 5 % of 33.5,
  // or 1.675.
  EXPECT_NEAR(fixtures::signedVolume(sphere), 4 * 3.14159265358979323846 / 3 * 8, 0.05 * 33.5);

  // Two points hold no surface.
  const std::string tiny = temporaryFile("two_points.ply");
  writePointCloud(tiny, 2);
  // Two points are too few to estimate normals, so poisson must refuse with status 1 and write
  // nothing.
  const Case refusals[] = {
    { tiny, "no normals could be estimated" },
  };
  for (const Case& c : refusals)
  {
    std::remove(out.c_str());
    const ProgramRun run = runLorandix("poisson " + c.in + " " + out);
    EXPECT_EQ(run.status, 1) << c.in << "\n" << run.output;
    EXPECT_NE(run.output.find(c.printed), std::string::npos) << c.in << "\n" << run.output;
    EXPECT_FALSE(exists(out)) << c.in;
  }
}

TEST(Cli, PoissonFollowsTheFacesOfACoarseMesh)
{
  // Eight corners alone say little about a cube; samples over its faces pin
  // the result to them: every face's centre lies near the result, and every
  // point of the result near the cube's surface.
  const std::string in = temporaryFile("coarse_cube.off");
  lorandix::writeMeshFile(in, fixtures::cube());
  const std::string out = temporaryFile("coarse_cube.ply");
  const ProgramRun run = runLorandix("poisson " + in + " " + out + " --depth 6");
  ASSERT_EQ(run.status, 0) << run.output;
  vtkNew<vtkPLYReader> reader;
  reader->SetFileName(out.c_str());
  reader->Update();
  vtkPoints* points = reader->GetOutput()->GetPoints();
  ASSERT_NE(points, nullptr);
  const double faceCentres[6][3] = { { 0.5, 0.5, 0 }, { 0.5, 0.5, 1 }, { 0.5, 0, 0.5 },
    { 0.5, 1, 0.5 }, { 0, 0.5, 0.5 }, { 1, 0.5, 0.5 } };
  // For each of the unit cube's six face centres, finds the nearest point of the result by brute
  // force over all points. It must lie within 0.06.
  for (const auto& centre : faceCentres)
  {
    double nearest = 1e9;
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i)
    {
      double p[3];
      points->GetPoint(i, p);
      nearest = std::min(nearest,
        std::sqrt(std::pow(p[0] - centre[0], 2) + std::pow(p[1] - centre[1], 2) +
          std::pow(p[2] - centre[2], 2)));
    }
    EXPECT_LT(nearest, 0.06) << centre[0] << " " << centre[1] << " " << centre[2];
  }
  double farthest = 0;
  for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i)
  {
    double p[3];
    points->GetPoint(i, p);
    // inside becomes the distance to the nearest face when the point lies inside the cube, and
    // zero or less otherwise. outside adds up the squared overshoot past the cube along each axis.
    double inside = 1e9;
    double outside = 0;
    for (int axis = 0; axis < 3; ++axis)
    {
      inside = std::min({ inside, p[axis], 1 - p[axis] });
      outside += std::pow(std::max({ 0.0, -p[axis], p[axis] - 1 }), 2);
    }
    // Example: (0.5, 0.5, 1.1) gives inside −0.1, so the distance is √(0.1²) = 0.1. A point lying
    // inside uses its positive distance to the nearest face.
    farthest = std::max(farthest, inside > 0 ? inside : std::sqrt(outside));
  }
  EXPECT_LT(farthest, 0.15);
}

TEST(Cli, PoissonFailsWhenPartsOfTheInputAreNotFollowed)
{
  // A box inside a box: the closed result follows the outer one and leaves
  // the inner one, a fifth of the area, inside it.
  Tessarq boxes = fixtures::cube();
  Tessarq inner = fixtures::cube();
  for (auto& p : inner.points)
  {
    // Halves the unit cube and moves it by 0.25, so it sits in the middle of the outer one with a
    // quarter of its area. That is 1.5 of a total of 7.5, a fifth, the 20 % that must be reported.
    p = { 0.25f + 0.5f * p[0], 0.25f + 0.5f * p[1], 0.25f + 0.5f * p[2] };
  }
  fixtures::append(boxes, inner);
  const std::string nested = temporaryFile("nested_boxes.off");
  lorandix::writeMeshFile(nested, boxes);
  // Six pages of a book on one spine: no closed surface runs along them all.
  const std::string fan = temporaryFile("fan.off");
  writeNonManifoldFan(fan);
  struct Case
  {
    std::string in;
    double leastShare;
  };
  // The smallest share in percent that the message must give for each input: 20 for the nested
  // boxes, 5 for the fan.
  const Case cases[] = { { nested, 20 }, { fan, 5 } };
  const std::string out = temporaryFile("not_followed.ply");
  for (const Case& c : cases)
  {
    const ProgramRun run = runLorandix("poisson " + c.in + " " + out + " --depth 6");
    // Poisson must fail on both inputs and report what share of the input's area lies too far from
    // its result.
    EXPECT_EQ(run.status, 1) << c.in << "\n" << run.output;
    const std::size_t share = run.output.find(" % of the area of " + c.in + " lies farther than");
    ASSERT_NE(share, std::string::npos) << run.output;
    // Goes back from the match to the nearest "lorandix: " and skips its 10 characters, so stod
    // reads the number itself. "lorandix: 20.3 % of the area of …" gives 20.3.
    EXPECT_GE(std::stod(run.output.substr(run.output.rfind("lorandix: ", share) + 10)), c.leastShare)
      << run.output;
  }
}

TEST(Cli, RemeshRefusesEdgesTheManifoldRepairCannotMend)
{
  // Pages of a book share their spine: the repair leaves the input's own
  // non-manifold edges, so no manifold surface can be written.
  const std::string fan = temporaryFile("fan.off");
  writeNonManifoldFan(fan);
  const std::string out = temporaryFile("fan_remeshed.ply");
  std::remove(out.c_str());
  // The fan's spine lies on six faces. Remesh must refuse the input rather than write a surface
  // that still has such edges.
  const ProgramRun run = runLorandix("remesh " + fan + " " + out + " --vertices 60");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("the manifold repair left "), std::string::npos) << run.output;
  EXPECT_FALSE(exists(out));
}

TEST(Cli, InfoCountsTheFilesOwnVerticesWhereTheSurfaceIsNotManifold)
{
  // Neither input can be a surface of one fan per vertex; the report still
  // counts the file's vertices and edges as they are, each vertex once.
  const std::string fan = temporaryFile("info_fan.off");
  writeNonManifoldFan(fan);
  // Two closed tetrahedra that touch at vertex 0 only.
  const std::string touching = temporaryFile("touching_tetrahedra.off");
  // Two closed tetrahedra that share only vertex 0: 7 vertices, 8 faces and 12 edges, so 7 − 12 +
  // 8 = 3. They count as two components and closed.
  std::ofstream(touching) << "OFF\n7 8 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n-1 0 0\n0 -1 0\n0 0 -1\n"
                             "3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n"
                             "3 0 4 5\n3 0 6 4\n3 0 5 6\n3 4 6 5\n";
  struct Case
  {
    std::string file;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
    { fan,
      { "vertices:             8", "faces:                6", "edges:                13",
        "non-manifold edges:   1", "components:           1", "boundary loops:       5",
        "Euler characteristic: 1", "closed:               no" } },
    { touching,
      { "vertices:             7", "faces:                8", "edges:                12",
        "non-manifold edges:   0", "components:           2", "boundary loops:       0",
        "Euler characteristic: 3", "closed:               yes" } },
  };
  for (const Case& c : cases)
  {
    const ProgramRun run = runLorandix("info " + c.file);
    ASSERT_EQ(run.status, 0) << run.output;
    for (const std::string& line : c.lines)
    {
      // Each figure must sit on its own line with two leading spaces and a newline after it, so
      // that, for example, 8 cannot match inside 80.
      EXPECT_NE(run.output.find("  " + line + "\n"), std::string::npos)
        << c.file << ": " << line << "\n" << run.output;
    }
  }
}

namespace
{
std::size_t occurrences(const std::string& text, const std::string& what)
{
  std::size_t count = 0;
  // Searches again one character after each match, so overlapping matches count too.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
  {
    ++count;
  }
  return count;
}
}

// The reconstruction reads its STL input once (one reading report) and
// describes the surface it holds in memory: the figures printed are those
// of the file written.
TEST(Cli, ReconReadsItsInputOnceAndDescribesWhatItWrites)
{
  const std::string airway = fixtures::dataFile("airway_rat26_pharynx_to_upper_trachea_closed.stl");
  const std::string out = temporaryFile("recon_once.ply");
  std::remove(out.c_str());
  const ProgramRun run = runLorandix("recon " + airway + " " + out);
  ASSERT_EQ(run.status, 0) << run.output;
  // The reading report must appear exactly once, so the input is read only once for the whole
  // reconstruction.
  EXPECT_EQ(occurrences(run.output, "read " + airway + ":"), 1u) << run.output;
  vtkNew<vtkSurface> written;
  ASSERT_TRUE(lorandix::readSurfaceFile(out, written));
  // The same boundary and non-manifold filter as unpairedEdges. No line may remain, so the file
  // written is closed.
  vtkNew<vtkFeatureEdges> open;
  open->SetInputData(written);
  open->BoundaryEdgesOn();
  open->NonManifoldEdgesOn();
  open->FeatureEdgesOff();
  open->ManifoldEdgesOff();
  open->Update();
  EXPECT_EQ(open->GetOutput()->GetNumberOfLines(), 0) << "closed, by the toolkit's own filter";
  // Builds the summary line from the file read back; the printed report must contain that exact
  // line.
  const std::string described = "  result: " + std::to_string(written->GetNumberOfPoints()) +
    " vertices, " + std::to_string(written->GetNumberOfCells()) + " faces, closed, 1 component\n";
  EXPECT_NE(run.output.find(described), std::string::npos) << run.output;
  // With --quiet the same reconstruction prints nothing at all.
  const ProgramRun quiet = runLorandix("recon --quiet " + airway + " " + out);
  EXPECT_EQ(quiet.status, 0) << quiet.output;
  EXPECT_EQ(quiet.output, "");
}

// --quiet keeps the errors only, before or after the subcommand's name; a
// successful reconstruction then prints nothing at all.
TEST(Cli, QuietPrintsNothingOnSuccessAndTheErrorOnFailure)
{
  const std::string tetrahedron = temporaryFile("quiet_tetrahedron.off");
  std::ofstream(tetrahedron) << "OFF\n4 4 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n"
                                "3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";
  const std::string out = temporaryFile("quiet_closed.off");
  const std::string missing = temporaryFile("quiet_missing.off");
  // A box of side 10 in two triangles a side: every slice's band has gaps,
  // which the profile reports as a warning.
  const std::string box = temporaryFile("quiet_box.off");
  // A box of side 10 with two triangles on each side. The airway profile with 4 slices warns about
  // gaps in every slice's band.
  std::ofstream(box) << "OFF\n8 12 0\n0 0 0\n10 0 0\n10 10 0\n0 10 0\n"
                        "0 0 10\n10 0 10\n10 10 10\n0 10 10\n"
                        "3 0 2 1\n3 0 3 2\n3 4 5 6\n3 4 6 7\n3 0 1 5\n3 0 5 4\n"
                        "3 1 2 6\n3 1 6 5\n3 2 3 7\n3 2 7 6\n3 3 0 4\n3 3 4 7\n";
  struct Case
  {
    std::string arguments;
    int status;
    std::string output;
  };
  // Covers quiet success, quiet before the subcommand, a quiet failure that prints only its error,
  // the refusal of --quiet together with --verbose, and a quiet profile whose warning is held
  // back.
  const Case cases[] = {
    { "recon --quiet " + tetrahedron + " " + out, 0, "" },
    { "-q info " + tetrahedron, 0, "" },
    { "--quiet recon " + missing + " " + temporaryFile("quiet_none.off"), 1,
      "cannot read " + missing + ": no such file\n" },
    { "info --quiet --verbose " + tetrahedron, 1, "--quiet excludes --verbose\n" },
    { "airway --quiet --slices 4 " + box, 0, "" },
  };
  // Removed before the loop so that the check after the loop proves the first case wrote its
  // output.
  std::remove(out.c_str());
  for (const Case& c : cases)
  {
    const ProgramRun run = runLorandix(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.output;
    // Cuts the output just before "Run with --help", so the error line is compared alone. When
    // that text is absent, find returns npos and the whole output is compared.
    EXPECT_EQ(run.output.substr(0, run.output.find("Run with --help")), c.output) << c.arguments;
  }
  // Without --quiet the same profile warns of the gaps.
  const ProgramRun profile = runLorandix("airway --slices 4 " + box);
  EXPECT_EQ(profile.status, 0) << profile.output;
  // The same profile without --quiet warns that all 4 slices have gaps, so the quiet run above
  // held a warning back.
  EXPECT_NE(profile.output.find("lorandix: warning: in 4 of 4 slices the band has gaps"),
    std::string::npos)
    << profile.output;
  // The quiet reconstruction did its work.
  vtkNew<vtkSurface> closed;
  ASSERT_TRUE(lorandix::readSurfaceFile(out, closed));
  EXPECT_GT(closed->GetNumberOfCells(), 0);
}

TEST(Cli, AirwayTreeWritesItsTablesCentreLinesColoursAndPlot)
{
  // A Y segmented from cylinders: three branches, their tables, the centre
  // lines with areas, both coloured surfaces and the picture.
  TriMesh y;
  // Builds a Y-shaped surface from cylinders, then turns it into the record type so it can be
  // written as PLY.
  fixtures::segmentedSurface(fixtures::yBifurcation(6.0, 4.74), 0.15, y);
  Tessarq record;
  lorandix::triMeshToTessarq(y, record);
  const std::string mesh = temporaryFile("y.ply");
  ASSERT_TRUE(lorandix::writeMeshFile(mesh, record));
  const std::string sections = temporaryFile("tree_sections.csv");
  const std::string branches = temporaryFile("tree_branches.csv");
  const std::string lines = temporaryFile("tree_lines.vtp");
  const std::string coloured = temporaryFile("tree.ply");
  const std::string plot = temporaryFile("tree.png");
  const ProgramRun run = runLorandix("airway " + mesh + " --method tree --csv " + sections +
    " --branches " + branches + " --centerlines " + lines + " --colored " + coloured +
    " --plot " + plot);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("airway tree of 3 branches, 2 outlets"), std::string::npos) << run.output;
  const std::vector<std::string> branchRows = linesOf(branches);
  // One header line and one row for each of the 3 branches.
  ASSERT_EQ(branchRows.size(), 4u);
  EXPECT_EQ(branchRows[0].rfind("branch,parent,generation,length,", 0), 0u);
  // The root branch is numbered 0, has parent −1 and is of generation 0. The next row is branch 1,
  // a child of branch 0 in generation 1.
  EXPECT_EQ(branchRows[1].rfind("0,-1,0,", 0), 0u);
  EXPECT_EQ(branchRows[2].rfind("1,0,1,", 0), 0u);
  EXPECT_GT(linesOf(sections).size(), 30u);
  vtkNew<vtkXMLPolyDataReader> reader;
  reader->SetFileName(lines.c_str());
  reader->Update();
  // One polyline per branch in the centre-line file.
  EXPECT_EQ(reader->GetOutput()->GetNumberOfLines(), 3);
  vtkDataArray* areas = reader->GetOutput()->GetPointData()->GetArray("area");
  ASSERT_NE(areas, nullptr);
  // Looks at the area of the point one sixth of the way through the list; it must be close to π.
  EXPECT_NEAR(areas->GetTuple1(areas->GetNumberOfTuples() / 6), 3.14159, 0.1);
  EXPECT_TRUE(exists(coloured));
  // Next to the --colored file, a second coloured surface appears whose name adds "_branches" to
  // its name.
  EXPECT_TRUE(exists(temporaryFile("tree_branches.ply")));
  EXPECT_TRUE(exists(plot));

  // One opening in a closed surface's place: a closed surface needs the inlet.
  const std::string closed = temporaryFile("closed_cube.ply");
  ASSERT_TRUE(lorandix::writeMeshFile(closed, fixtures::cube()));
  // A closed cube has no opening to start the tree from, so without an inlet the run must fail and
  // write no branch table.
  const ProgramRun refused = runLorandix("airway " + closed + " --method tree --branches " +
    temporaryFile("none.csv"));
  EXPECT_EQ(refused.status, 1) << refused.output;
  EXPECT_NE(refused.output.find("closed"), std::string::npos) << refused.output;
  EXPECT_FALSE(exists(temporaryFile("none.csv")));
}
