// Section areas, airway profiles and volumes of tube-like surfaces along z.

#include "AirwayMeasures.h"
#include "CrossSections.h"
#include "Lorandix.h"
#include "MeshFiles.h"
#include "MeshFixtures.h"
#include "PlaneSections.h"
#include "TriMeshOperations.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCutter.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSTLReader.h>
#include <vtkStripper.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace lorandix;

namespace
{
const double pi = 3.14159265358979323846;
const char* const closedAirway = "airway_rat26_pharynx_to_upper_trachea_closed.stl";
const char* const tracheaTube = "airway_rat26_trachea_tube.stl";
// The airway files are in voxel units of 50 micrometres.
const double millimetresPerUnit = 0.05;

std::string temporaryFile(const std::string& name)
{
  return testing::TempDir() + "lorandix_airway_" + name;
}

// Writes the surface to a binary PLY file (exact floats) and returns its name.
std::string written(const Tessarq& surface, const std::string& name)
{
  const std::string fileName = temporaryFile(name + ".ply");
  EXPECT_TRUE(writeMeshFile(fileName, surface));
  return fileName;
}

// Area of a regular polygon of `sides` corners on a circle of radius r after
// three passes of closed smoothing, each of which scales it about its centre
// by 1 - (1 - cos(2 pi / sides)) / 2.
double smoothedPolygonArea(int sides, double r)
{
  const double angle = 2.0 * pi / sides;
  const double scale = 1.0 - 0.5 * (1.0 - std::cos(angle));
  return 0.5 * sides * r * r * std::sin(angle) * std::pow(scale, 6);
}

struct Section
{
  float area = 0.0f;
  Tessarq outline;
};

Section sectionOf(const std::string& fileName, float height)
{
  Section section;
  std::vector<char> name(fileName.begin(), fileName.end());
  name.push_back('\0');
  computeAWROIArea(name.data(), height, section.area, section.outline);
  return section;
}

struct Profile
{
  std::vector<float> perVertexArea;
  std::vector<float> perVertexHeight;
  float largest = -1.0f;
  float smallest = -1.0f;
  float volume = -1.0f;
  Tessarq surface;
};

void profileOf(const std::string& fileName, int slices, Profile& profile)
{
  std::vector<char> name(fileName.begin(), fileName.end());
  name.push_back('\0');
  getAirwayInfo(name.data(), slices, profile.perVertexArea, profile.perVertexHeight,
    profile.largest, profile.smallest, profile.volume, profile.surface);
}

// The airway surface read as the library reads it, scaled to millimetres.
TriMesh airwayInMillimetres(const char* name)
{
  TriMesh mesh;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(readMeshOrReport(fixtures::dataFile(name), mesh));
  testing::internal::GetCapturedStderr();
  scaleMesh(mesh, millimetresPerUnit);
  return mesh;
}

// Sum of the areas, projected onto the xy plane, of the closed polylines in
// which the plane z = height cuts the surface, by the toolkit's own cutter.
double cutterSectionArea(vtkPolyData* surface, double height)
{
  vtkNew<vtkPlane> plane;
  plane->SetOrigin(0.0, 0.0, height);
  plane->SetNormal(0.0, 0.0, 1.0);
  vtkNew<vtkCutter> cutter;
  cutter->SetCutFunction(plane);
  cutter->SetInputData(surface);
  vtkNew<vtkStripper> stripper;
  stripper->SetInputConnection(cutter->GetOutputPort());
  stripper->JoinContiguousSegmentsOn();
  stripper->Update();
  vtkPolyData* lines = stripper->GetOutput();
  double total = 0.0;
  vtkNew<vtkIdList> ids;
  for (vtkIdType cell = 0; cell < lines->GetNumberOfCells(); ++cell)
  {
    lines->GetCellPoints(cell, ids);
    double sum = 0.0;
    for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k)
    {
      double a[3];
      double b[3];
      lines->GetPoint(ids->GetId(k), a);
      lines->GetPoint(ids->GetId((k + 1) % ids->GetNumberOfIds()), b);
      sum += a[0] * b[1] - b[0] * a[1];
    }
    total += 0.5 * std::fabs(sum);
  }
  return total;
}

vtkSmartPointer<vtkPolyData> toolkitAirwayInMillimetres(const char* name)
{
  vtkNew<vtkSTLReader> reader;
  reader->SetFileName(fixtures::dataFile(name).c_str());
  reader->Update();
  vtkSmartPointer<vtkPolyData> surface = reader->GetOutput();
  vtkPoints* points = surface->GetPoints();
  for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i)
  {
    double p[3];
    points->GetPoint(i, p);
    points->SetPoint(i, p[0] * millimetresPerUnit, p[1] * millimetresPerUnit,
      p[2] * millimetresPerUnit);
  }
  return surface;
}

std::uint32_t bitsOf(float value)
{
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}
}

TEST(PolygonAreaXY, SumsTheShoelaceTermsAndIgnoresZ)
{
  EXPECT_EQ(polygonAreaXY({}), 0.0f);
  const Outline square{ { 0, 0, 5 }, { 2, 0, -1 }, { 2, 2, 0 }, { 0, 2, 9 } };
  EXPECT_EQ(polygonAreaXY(square), 4.0f);
  const Outline clockwise(square.rbegin(), square.rend());
  EXPECT_EQ(polygonAreaXY(clockwise), 4.0f);
}

TEST(SmoothClosedPolyline, EveryPointMovesHalfwayToItsNeighboursMidpoint)
{
  Outline pair{ { 0, 0, 0 }, { 4, 2, 0 } };
  smoothClosedPolyline(pair);
  EXPECT_EQ(pair, (Outline{ { 2, 1, 0 }, { 2, 1, 0 } }));
  Outline square{ { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 }, { 0, 4, 0 } };
  smoothClosedPolyline(square);
  EXPECT_EQ(square, (Outline{ { 1, 1, 0 }, { 3, 1, 0 }, { 3, 3, 0 }, { 1, 3, 0 } }));
}

TEST(FindExtremeVertices, FirstVertexWinsTiesAndEmptyMeshesGiveNone)
{
  Tessarq record = fixtures::tube(8, 2);
  TriMesh mesh = fixtures::toTriMesh(record);
  int highest = -5;
  int lowest = -5;
  findExtremeVertices(mesh, OpenMesh::Vec3d(0, 0, 1), highest, lowest);
  EXPECT_EQ(lowest, 0);
  EXPECT_EQ(highest, 16);
  TriMesh empty;
  findExtremeVertices(empty, OpenMesh::Vec3d(0, 0, 1), highest, lowest);
  EXPECT_EQ(highest, -1);
  EXPECT_EQ(lowest, -1);
}

TEST(ComputeAWROIArea, FineCylinderGivesTheSmoothedCircleArea)
{
  const int sides = 240;
  const std::string cylinder = written(fixtures::tube(sides, 50, 5.0f, 0.2f), "cylinder");
  const Section section = sectionOf(cylinder, 5.0f);
  const double expected = smoothedPolygonArea(sides, 5.0);
  EXPECT_NEAR(section.area, expected, 1e-4 * expected);
  EXPECT_LT(section.area, pi * 25.0) << "smoothing shrinks the outline";
  EXPECT_GT(section.area, 0.998 * pi * 25.0);
  EXPECT_EQ(section.outline.points.size(), static_cast<std::size_t>(sides));
  EXPECT_TRUE(section.outline.faces.empty());
}

TEST(ComputeAWROIArea, TwoTubesAreSummedComponentByComponent)
{
  Tessarq tubes = fixtures::tube(120, 20, 3.0f, 0.2f);
  fixtures::append(tubes, fixtures::moved(fixtures::tube(90, 20, 5.0f, 0.2f), 20.0f, 0, 0));
  const Section section = sectionOf(written(tubes, "two_tubes"), 2.0f);
  const double expected = smoothedPolygonArea(120, 3.0) + smoothedPolygonArea(90, 5.0);
  EXPECT_NEAR(section.area, expected, 1e-4 * expected);
  // Components come in the order of the band copy, whose garbage collection
  // moved the last faces of the file (the second tube's) to the front.
  ASSERT_EQ(section.outline.points.size(), 90u + 120u);
  for (std::size_t i = 0; i < section.outline.points.size(); ++i)
  {
    const bool secondTube = section.outline.points[i][0] > 10.0f;
    ASSERT_EQ(secondTube, i < 90u) << i;
  }
}

TEST(AirwayMeasures, AClosedPieceInsideTheBandAddsNothing)
{
  // A cube a tenth wide lies wholly inside the band at height 2: a band
  // component without a border, which contributes no area.
  Tessarq tube = fixtures::tube(80, 20, 3.0f, 0.2f);
  const Section alone = sectionOf(written(tube, "tube_alone"), 2.1f);
  Tessarq cube = fixtures::cube();
  for (auto& p : cube.points)
  {
    p = { 0.1f * p[0], 0.1f * p[1], 2.05f + 0.1f * p[2] };
  }
  fixtures::append(tube, cube);
  const std::string withCube = written(tube, "tube_and_cube");
  const Section section = sectionOf(withCube, 2.1f);
  EXPECT_GT(alone.area, 0.0f);
  EXPECT_EQ(section.area, alone.area);
  EXPECT_EQ(section.outline.points.size(), alone.outline.points.size());

  // The same through the profile, whose bands are measured without copies.
  TriMesh mesh = fixtures::toTriMesh(tube);
  std::vector<int> band;
  for (TriMesh::FaceHandle f : mesh.faces())
  {
    if (std::fabs(static_cast<float>(mesh.calc_face_centroid(f)[2]) - 2.1f) < bandHalfWidth)
    {
      band.push_back(f.idx());
    }
  }
  float area = -1.0f;
  sliceSectionArea(mesh, OpenMesh::Vec3d(0, 0, 1), OpenMesh::Vec3d(0, 0, 0), 2.1f, band, area);
  EXPECT_EQ(area, alone.area);
}

TEST(ComputeAWROIArea, RepeatedCallsAppendTheOutlineAgain)
{
  const std::string cylinder = written(fixtures::tube(60, 20, 2.0f, 0.2f), "append");
  Section section = sectionOf(cylinder, 2.0f);
  float again = 0.0f;
  std::vector<char> name(cylinder.begin(), cylinder.end());
  name.push_back('\0');
  computeAWROIArea(name.data(), 2.0f, again, section.outline);
  EXPECT_EQ(again, section.area);
  ASSERT_EQ(section.outline.points.size(), 120u);
  EXPECT_TRUE(std::equal(section.outline.points.begin(), section.outline.points.begin() + 60,
    section.outline.points.begin() + 60));
}

TEST(ComputeAWROIArea, FacesExactlyAQuarterAwayAreOutsideTheBand)
{
  // Rings 0.75 high: the centroids of ring k lie at 0.75 k + 0.25 and
  // 0.75 k + 0.5. At h = 0.75 k + 0.5 the lower triangles sit exactly 0.25
  // below and stay out, leaving the upper triangles, which touch only at
  // corners: each is a component of its own, three outline points apiece.
  const int sides = 30;
  const std::string rings = written(fixtures::tube(sides, 8, 4.0f, 0.75f), "quarter");
  const Section section = sectionOf(rings, 0.75f * 4 + 0.5f);
  EXPECT_EQ(section.outline.points.size(), 3u * sides);
  EXPECT_NEAR(section.area, 0.0f, 1e-3) << "upright triangles project to nothing";
}

TEST(ComputeAWROIArea, HeightsOutsideTheSurfaceMeasureNothing)
{
  const std::string cylinder = written(fixtures::tube(40, 10, 2.0f, 0.2f), "outside");
  for (float height : { -3.0f, 2.5f, 1e9f })
  {
    const Section section = sectionOf(cylinder, height);
    EXPECT_EQ(section.area, 0.0f) << height;
    EXPECT_TRUE(section.outline.points.empty()) << height;
  }
}

TEST(AirwayFunctions, BadInputLeavesEmptyOutputsAndTheProcessRunning)
{
  const std::string empty = temporaryFile("empty.stl");
  std::ofstream(empty).close();
  const std::string noVertices = temporaryFile("no_vertices.off");
  std::ofstream(noVertices) << "OFF\n0 0 0\n";
  const std::string text = temporaryFile("notes.txt");
  std::ofstream(text) << "not a mesh\n";
  struct Case
  {
    std::string fileName;
    const char* message;
  };
  const Case cases[] = {
    { temporaryFile("missing.ply"), "read error\n" },
    { testing::TempDir(), "read error\n" },
    { text, "read error\n" },
    { empty, "" },
    { noVertices, "no vertices" },
  };
  for (const Case& c : cases)
  {
    testing::internal::CaptureStderr();
    const Section section = sectionOf(c.fileName, 1.0f);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find(c.message), std::string::npos) << c.fileName << ": " << message;
    EXPECT_EQ(section.area, 0.0f) << c.fileName;
    EXPECT_TRUE(section.outline.points.empty()) << c.fileName;

    Profile profile;
    profile.perVertexArea.assign(5, 7.0f);
    profile.surface = fixtures::cube();
    testing::internal::CaptureStderr();
    profileOf(c.fileName, 10, profile);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(profile.perVertexArea.empty() && profile.perVertexHeight.empty()) << c.fileName;
    EXPECT_EQ(profile.largest, 0.0f) << c.fileName;
    EXPECT_EQ(profile.smallest, 0.0f) << c.fileName;
    EXPECT_EQ(profile.volume, 0.0f) << c.fileName;
    EXPECT_TRUE(profile.surface.points.empty() && profile.surface.faces.empty()) << c.fileName;
  }
}

TEST(AirwayFunctions, ANullFileNameOrTooFewSlicesAreRefused)
{
  float area = 5.0f;
  Tessarq outline;
  testing::internal::CaptureStderr();
  computeAWROIArea(nullptr, 1.0f, area, outline);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "read error\n");
  EXPECT_EQ(area, 0.0f);

  const std::string cylinder = written(fixtures::tube(40, 10, 2.0f, 0.2f), "slices");
  for (int slices : { 0, -3 })
  {
    Profile profile;
    profile.perVertexHeight.assign(3, 1.0f);
    testing::internal::CaptureStderr();
    profileOf(cylinder, slices, profile);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("at least 1"), std::string::npos) << message;
    EXPECT_TRUE(profile.perVertexArea.empty() && profile.perVertexHeight.empty());
    EXPECT_EQ(profile.volume, 0.0f);
    EXPECT_TRUE(profile.surface.points.empty());
  }
  Profile none;
  testing::internal::CaptureStderr();
  getAirwayInfo(nullptr, 4, none.perVertexArea, none.perVertexHeight, none.largest, none.smallest,
    none.volume, none.surface);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "read error\n");
  EXPECT_EQ(none.volume, 0.0f);
}

TEST(GetAirwayInfo, UnitCubeEnclosesVolumeOneWhereverItSits)
{
  const float offsets[][3] = { { 0, 0, 0 }, { 100, -40, 7 }, { -3.5f, 1e3f, -250 } };
  for (const auto& offset : offsets)
  {
    for (bool inward : { false, true })
    {
      Tessarq cube = fixtures::cube();
      for (auto& p : cube.points)
      {
        for (int a = 0; a < 3; ++a)
        {
          p[a] += offset[a];
        }
      }
      if (inward)
      {
        for (auto& face : cube.faces)
        {
          std::swap(face[1], face[2]);
        }
      }
      Profile profile;
      profileOf(written(cube, "cube"), 3, profile);
      EXPECT_NEAR(profile.volume, 1.0f, 1e-3f) << offset[0] << (inward ? " inward" : "");
    }
  }
}

TEST(GetAirwayInfo, OneSliceMeasuresTheMiddleForEveryVertex)
{
  const int sides = 120;
  Profile profile;
  profileOf(written(fixtures::tube(sides, 50, 5.0f, 0.2f), "one_slice"), 1, profile);
  const double expected = smoothedPolygonArea(sides, 5.0);
  EXPECT_NEAR(profile.largest, expected, 1e-4 * expected);
  EXPECT_EQ(profile.largest, profile.smallest);
  ASSERT_EQ(profile.perVertexArea.size(), 51u * sides);
  for (std::size_t v = 0; v < profile.perVertexArea.size(); ++v)
  {
    ASSERT_EQ(profile.perVertexArea[v], profile.largest) << v;
  }
  EXPECT_EQ(profile.perVertexHeight.front(), 0.0f);
  EXPECT_EQ(profile.perVertexHeight.back(), 1.0f);
  EXPECT_NEAR(profile.perVertexHeight[25 * sides], 0.5f, 1e-6f);
}

TEST(GetAirwayInfo, ASharedVertexTakesTheUpperSliceAndTheTopCapTheLastSlice)
{
  // A tube widening upwards, 4 high in rings of 0.25, with a cap fanned from
  // a centre vertex on top; 4 slices of thickness 1.
  const int sides = 64;
  Tessarq surface = fixtures::tube(sides, 16, 3.0f, 0.25f, 0.5f);
  const int centre = static_cast<int>(surface.points.size());
  surface.points.push_back({ 0.0f, 0.0f, 4.0f });
  const int topRing = 16 * sides;
  for (int s = 0; s < sides; ++s)
  {
    surface.faces.push_back({ topRing + s, topRing + (s + 1) % sides, centre });
  }
  Profile profile;
  profileOf(written(surface, "widening"), 4, profile);
  ASSERT_EQ(profile.perVertexArea.size(), surface.points.size());

  const auto area = [&](int ring) { return profile.perVertexArea[ring * sides]; };
  const auto height = [&](int ring) { return profile.perVertexHeight[ring * sides]; };
  // Ring 4 (z = 1) is shared by slices 0 and 1 and ends with slice 1, at its bottom.
  EXPECT_EQ(area(4), area(6)) << "ring 6 (z = 1.5) is inside slice 1 only";
  EXPECT_NE(area(4), area(2)) << "ring 2 (z = 0.5) is inside slice 0 only";
  EXPECT_EQ(height(4), 0.0f);
  EXPECT_EQ(height(6), 0.5f);
  EXPECT_LT(area(2), area(6)) << "the tube widens upwards";
  // The cap's faces lie at the top height and belong to the last slice.
  EXPECT_GT(profile.perVertexArea[centre], 0.0f);
  EXPECT_EQ(profile.perVertexArea[centre], area(14));
  EXPECT_EQ(profile.perVertexHeight[centre], 1.0f);
  EXPECT_EQ(profile.largest, area(14));
  EXPECT_EQ(profile.smallest, area(2));
}

TEST(GetAirwayInfo, UnusedVerticesKeepTheirValuesAndTheSurfaceComesBackWithNormals)
{
  Tessarq surface = fixtures::tube(32, 10, 2.0f, 0.2f);
  surface.points.push_back({ 50.0f, 50.0f, 1.0f });
  const std::size_t vertices = surface.points.size();
  Profile profile;
  profile.perVertexArea.assign(vertices, 7.0f);
  profile.perVertexHeight.assign(vertices - 5, 0.25f);
  profileOf(written(surface, "unused_vertex"), 2, profile);
  ASSERT_EQ(profile.perVertexArea.size(), vertices);
  ASSERT_EQ(profile.perVertexHeight.size(), vertices);
  EXPECT_EQ(profile.perVertexArea.back(), 7.0f) << "the caller's value stays";
  EXPECT_EQ(profile.perVertexHeight.back(), 0.0f) << "a new entry is 0";
  EXPECT_NE(profile.perVertexArea.front(), 7.0f);
  EXPECT_EQ(profile.surface.points, surface.points);
  EXPECT_EQ(profile.surface.faces.size(), surface.faces.size());
  ASSERT_EQ(profile.surface.normals.size(), vertices);
  const auto& n = profile.surface.normals.front();
  EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-5f);
}

TEST(AirwayProfile, SlicesWithoutFacesMeasureZero)
{
  // Two short tubes far apart along z: the slices between them are empty.
  Tessarq surface = fixtures::tube(48, 5, 2.0f, 0.2f);
  fixtures::append(surface, fixtures::moved(surface, 0, 0, 9.0f));
  Profile profile;
  profileOf(written(surface, "gap"), 10, profile);
  EXPECT_EQ(profile.smallest, 0.0f);
  EXPECT_GT(profile.largest, 0.0f);
}

TEST(BandSectionArea, MatchesTheMeasureOnCopiedBandsToTheBit)
{
  // The band measure works on the band and its surroundings only; it must
  // give exactly what measuring copies of the whole mesh gives, slice by slice.
  for (const char* name : { closedAirway, tracheaTube })
  {
    for (double scale : { 1.0, millimetresPerUnit })
    {
      TriMesh mesh = airwayInMillimetres(name);
      scaleMesh(mesh, scale / millimetresPerUnit);
      int highest = -1;
      int lowest = -1;
      findExtremeVertices(mesh, OpenMesh::Vec3d(0, 0, 1), highest, lowest);
      const OpenMesh::Vec3d bottom = mesh.point(mesh.vertex_handle(lowest));
      const int slices = 40;
      const float thickness =
        static_cast<float>(mesh.point(mesh.vertex_handle(highest))[2] - bottom[2]) / slices;
      for (int j = 0; j < slices; ++j)
      {
        const float h = sliceMiddle(j, thickness);
        std::vector<int> band;
        for (TriMesh::FaceHandle f : mesh.faces())
        {
          const float s = static_cast<float>(mesh.calc_face_centroid(f)[2] - bottom[2]);
          if (std::fabs(s - h) < bandHalfWidth)
          {
            band.push_back(f.idx());
          }
        }
        float fast = -1.0f;
        sliceSectionArea(mesh, OpenMesh::Vec3d(0, 0, 1), bottom, h, band, fast);
        std::unique_ptr<TriMesh> copy = copyWithFaces(mesh, band);
        float literal = -1.0f;
        sectionArea(*copy, literal);
        ASSERT_EQ(bitsOf(fast), bitsOf(literal)) << name << " scale " << scale << " slice " << j;
      }
    }
  }
}

TEST(AirwayProfile, RatAirwaySlicesAgreeWithTheToolkitsPlaneCutter)
{
  // How closely each method's slice areas follow the toolkit's plane cutter.
  struct CutterAgreement
  {
    const char* label;
    SectionMethod method;
    /** Bound of the median relative difference. */
    double median;
    /** A slice within this relative difference counts as close... */
    double close;
    /** ...and at least this share of the slices must be close. */
    int closePercent;
    bool expectNoBandGaps;
  };
  // In millimetres the band (0.5 mm) is wider than the triangles, so each
  // band is a strip around the airway whose border follows the section
  // closely except where the band is broken or ends: at a closed or open end
  // of the airway, or where the reader detached triangles at pinched
  // vertices. The exact plane section agrees with the cutter on every slice
  // within a tenth of a percent.
  const CutterAgreement methods[] = {
    { "band", SectionMethod::Band, 0.05, 0.15, 85, false },
    { "plane", SectionMethod::Plane, 1e-3, 1e-3, 100, true },
  };
  for (const CutterAgreement& c : methods)
  {
    for (const char* name : { closedAirway, tracheaTube })
    {
      const TriMesh mesh = airwayInMillimetres(name);
      vtkSmartPointer<vtkPolyData> surface = toolkitAirwayInMillimetres(name);
      int highest = -1;
      int lowest = -1;
      findExtremeVertices(mesh, OpenMesh::Vec3d(0, 0, 1), highest, lowest);
      std::vector<float> perVertexArea;
      std::vector<float> perVertexHeight;
      const int slices = 40;
      const AirwayProfile profile = measureAirwayProfile(
        mesh, slices, highest, lowest, perVertexArea, perVertexHeight, c.method);
      ASSERT_EQ(profile.sliceAreas.size(), static_cast<std::size_t>(slices)) << name;
      const double bottomZ = mesh.point(mesh.vertex_handle(lowest))[2];
      double worst = 0.0;
      std::vector<double> differences;
      for (const auto& [slice, area] : profile.sliceAreas)
      {
        const double cut =
          cutterSectionArea(surface, bottomZ + sliceMiddle(slice, profile.thickness));
        const double difference = std::fabs(area - cut) / cut;
        differences.push_back(difference);
        worst = std::max(worst, difference);
        if (c.closePercent == 100)
        {
          EXPECT_NEAR(area, cut, c.close * cut) << c.label << " " << name << " slice " << slice;
        }
      }
      std::sort(differences.begin(), differences.end());
      const double median = differences[differences.size() / 2];
      const auto close = std::count_if(
        differences.begin(), differences.end(), [&c](double d) { return d < c.close; });
      std::cout << name << ": " << c.label << " slice areas against the plane cutter: median "
                << "difference " << 100.0 * median << " %, " << close << " of " << slices
                << " slices within " << 100.0 * c.close << " %, largest " << 100.0 * worst
                << " %\n";
      EXPECT_LT(median, c.median) << c.label << " " << name;
      EXPECT_GE(close, slices * c.closePercent / 100) << c.label << " " << name;
      if (c.expectNoBandGaps)
      {
        EXPECT_EQ(profile.slicesWithBandGaps, 0) << c.label << " " << name;
      }
    }
  }
}

namespace
{
// Area of the regular polygon of `sides` corners on a circle of radius r.
double polygonArea(int sides, double r)
{
  return 0.5 * sides * r * r * std::sin(2.0 * pi / sides);
}

// The record turned by `angle` about the y axis.
Tessarq tilted(Tessarq record, double angle)
{
  for (auto& p : record.points)
  {
    const double x = p[0];
    const double z = p[2];
    p[0] = static_cast<float>(x * std::cos(angle) + z * std::sin(angle));
    p[2] = static_cast<float>(-x * std::sin(angle) + z * std::cos(angle));
  }
  return record;
}

// A tube along z bent into an arc of radius R in the xz plane: height z goes
// to the point at angle z / R of the arc, and the ring around it stays
// perpendicular to the arc.
Tessarq bent(Tessarq record, double R)
{
  for (auto& p : record.points)
  {
    const double phi = p[2] / R;
    const double x = p[0];
    p[0] = static_cast<float>(R * (1.0 - std::cos(phi)) + x * std::cos(phi));
    p[2] = static_cast<float>(R * std::sin(phi) - x * std::sin(phi));
  }
  return record;
}

// Faces listed first get the lowest edge numbers, so their borders are met
// first when a band's borders are collected.
Tessarq withFacesFirst(Tessarq record, const std::vector<int>& first)
{
  std::vector<std::array<int, 3>> faces;
  for (int f : first)
  {
    faces.push_back(record.faces[f]);
  }
  for (std::size_t f = 0; f < record.faces.size(); ++f)
  {
    if (std::find(first.begin(), first.end(), static_cast<int>(f)) == first.end())
    {
      faces.push_back(record.faces[f]);
    }
  }
  record.faces = faces;
  return record;
}

// Faces sharing an edge with face f.
std::vector<int> edgeNeighbours(const Tessarq& record, int f)
{
  std::vector<int> neighbours;
  for (std::size_t g = 0; g < record.faces.size(); ++g)
  {
    int shared = 0;
    for (int a : record.faces[f])
    {
      shared += std::count(record.faces[g].begin(), record.faces[g].end(), a) ? 1 : 0;
    }
    if (static_cast<int>(g) != f && shared == 2)
    {
      neighbours.push_back(static_cast<int>(g));
    }
  }
  return neighbours;
}

float bandAreaAt(const TriMesh& mesh, float h)
{
  std::vector<int> band;
  for (TriMesh::FaceHandle f : mesh.faces())
  {
    if (std::fabs(static_cast<float>(mesh.calc_face_centroid(f)[2]) - h) < bandHalfWidth)
    {
      band.push_back(f.idx());
    }
  }
  float fast = -1.0f;
  sliceSectionArea(mesh, OpenMesh::Vec3d(0, 0, 1), OpenMesh::Vec3d(0, 0, 0), h, band, fast);
  std::unique_ptr<TriMesh> copy = copyWithFaces(mesh, band);
  float literal = -1.0f;
  sectionArea(*copy, literal);
  EXPECT_EQ(bitsOf(fast), bitsOf(literal)) << "at " << h;
  return literal;
}
}

TEST(CappedVolume, OpenTubesAreClosedByFansWhereverTheyLie)
{
  // A tube of 64 sides, radius 1, 10 high: closed by flat fans it is the
  // prism on the polygon.
  const double prism = polygonArea(64, 1.0) * 10.0;
  const float offsets[][3] = { { 0, 0, 0 }, { -370, -487, -356 }, { 2e3f, 50, 4e3f } };
  for (const auto& offset : offsets)
  {
    Tessarq tube = fixtures::moved(fixtures::tube(64, 20, 1.0f, 0.5f), offset[0], offset[1], offset[2]);
    TriMesh mesh = fixtures::toTriMesh(tube);
    int openings = -1;
    EXPECT_NEAR(cappedVolume(mesh, openings), prism, 1e-4 * prism) << offset[0];
    EXPECT_EQ(openings, 2);
    Profile profile;
    profileOf(written(tube, "open_tube"), 4, profile);
    EXPECT_NEAR(profile.volume, prism, 1e-4 * prism) << offset[0];
  }
}

TEST(CappedVolume, ClosedAirwayKeepsItsVolumeToTheBitAndACutOneIsCapped)
{
  // The reader splits the closed airway at pinched vertices; the borders so
  // made run back over each other and are no openings.
  TriMesh closed = airwayInMillimetres(closedAirway);
  int openings = -1;
  EXPECT_EQ(bitsOf(cappedVolume(closed, openings)), bitsOf(enclosedVolume(closed)));
  EXPECT_EQ(openings, 0);

  // Cut open at the top: without the faces above 80 % of its height, far
  // from the origin or near it, the capped volume stays.
  Tessarq record = fixtures::readSample(closedAirway);
  float top = -1e30f;
  float bottom = 1e30f;
  for (const auto& p : record.points)
  {
    top = std::max(top, p[2]);
    bottom = std::min(bottom, p[2]);
  }
  const float cut = bottom + 0.8f * (top - bottom);
  Tessarq open = record;
  open.faces.clear();
  for (const auto& face : record.faces)
  {
    if (record.points[face[0]][2] < cut || record.points[face[1]][2] < cut ||
      record.points[face[2]][2] < cut)
    {
      open.faces.push_back(face);
    }
  }
  TriMesh near = fixtures::toTriMesh(open);
  TriMesh far = fixtures::toTriMesh(fixtures::moved(open, -3.7e3f, 4.87e3f, 3.56e3f));
  int nearOpenings = 0;
  int farOpenings = 0;
  const float nearVolume = cappedVolume(near, nearOpenings);
  const float farVolume = cappedVolume(far, farOpenings);
  EXPECT_GE(nearOpenings, 1);
  EXPECT_EQ(nearOpenings, farOpenings);
  EXPECT_NEAR(nearVolume, farVolume, 1e-5 * nearVolume);
  EXPECT_GT(std::fabs(enclosedVolume(near) - enclosedVolume(far)), 0.01 * nearVolume)
    << "without caps the volume depends on the origin";
  const float closedVolume = enclosedVolume(fixtures::toTriMesh(record));
  EXPECT_LT(nearVolume, closedVolume);
  EXPECT_GT(nearVolume, 0.6f * closedVolume);
}

TEST(BandOutline, HolesInTheBandAndTheInnerRimOfACapAreNotTheOutline)
{
  const int sides = 48;
  // A hole: one face of the ring at the band's height missing, its
  // neighbours listed first so that the hole's border is the band's first.
  Tessarq holed = fixtures::tube(sides, 20, 2.0f, 0.2f);
  const int missing = 2 * sides * 10 + 7;
  const std::array<int, 3> gone = holed.faces[missing];
  holed = withFacesFirst(holed, edgeNeighbours(holed, missing));
  holed.faces.erase(std::find(holed.faces.begin(), holed.faces.end(), gone));

  // A cap: a cone of two rings under the tube, its outer ring listed first,
  // so that the inner rim of the band's part of the cap comes first.
  Tessarq capped = fixtures::moved(fixtures::tube(sides, 20, 2.0f, 0.2f), 0, 0, 0.6f);
  const int apex = static_cast<int>(capped.points.size());
  capped.points.push_back({ 0.0f, 0.0f, 0.0f });
  const int inner = static_cast<int>(capped.points.size());
  for (int s = 0; s < sides; ++s)
  {
    const double a = 2.0 * pi * s / sides;
    capped.points.push_back({ static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)), 0.3f });
  }
  std::vector<std::array<int, 3>> cone;
  for (int s = 0; s < sides; ++s)
  {
    const int t = (s + 1) % sides;
    cone.push_back({ inner + s, inner + t, t });
    cone.push_back({ inner + s, t, s });
  }
  for (int s = 0; s < sides; ++s)
  {
    cone.push_back({ apex, inner + (s + 1) % sides, inner + s });
  }
  capped.faces.insert(capped.faces.begin(), cone.begin(), cone.end());

  struct Case
  {
    const char* name;
    Tessarq surface;
    float height;
  };
  const Case cases[] = { { "hole", holed, 2.1f }, { "cap", capped, 0.6f } };
  const double expected = smoothedPolygonArea(sides, 2.0);
  for (const Case& c : cases)
  {
    const TriMesh mesh = fixtures::toTriMesh(c.surface);
    EXPECT_NEAR(bandAreaAt(mesh, c.height), expected, 2e-3 * expected) << c.name;
  }
}

TEST(PlaneSection, ExactSectionsOfTubesAgainstTheirGeometry)
{
  // A prism on a polygon is cut by z = c in the polygon stretched by
  // 1 / cos(tilt); rings lying in the plane and a tube inside a tube (a hole
  // in the section) are measured exactly too.
  const int sides = 40;
  const double angle = 30.0 * pi / 180.0;
  Tessarq duct = fixtures::tube(sides, 10, 3.0f, 0.5f);
  Tessarq innerWall = fixtures::tube(sides, 10, 1.0f, 0.5f);
  for (auto& face : innerWall.faces)
  {
    std::swap(face[1], face[2]);
  }
  fixtures::append(duct, innerWall);
  struct Case
  {
    const char* name;
    Tessarq surface;
    double z;
    double area;
    int loops;
  };
  const Case cases[] = {
    { "between rings", fixtures::tube(sides, 10, 2.0f, 0.5f), 2.3, polygonArea(sides, 2.0), 1 },
    { "on a ring", fixtures::tube(sides, 10, 2.0f, 0.5f), 2.0, polygonArea(sides, 2.0), 1 },
    { "tilted", tilted(fixtures::tube(sides, 60, 2.0f, 0.5f), angle), 14.0,
      polygonArea(sides, 2.0) / std::cos(angle), 1 },
    { "duct", duct, 2.3, polygonArea(sides, 3.0) - polygonArea(sides, 1.0), 2 },
    { "above", fixtures::tube(sides, 10, 2.0f, 0.5f), 5.5, 0.0, 0 },
  };
  for (const Case& c : cases)
  {
    const TriMesh mesh = fixtures::toTriMesh(c.surface);
    const Plane plane{ OpenMesh::Vec3d(0, 0, c.z), OpenMesh::Vec3d(0, 0, 1) };
    const std::vector<SectionLoop> loops = planeSectionLoops(mesh, plane);
    const PlaneSection section = measureSection(loops, plane);
    EXPECT_NEAR(section.area, c.area, 1e-5 * c.area + 1e-9) << c.name;
    EXPECT_EQ(section.loops, c.loops) << c.name;
    EXPECT_EQ(section.openLoops, 0) << c.name;
    for (const SectionLoop& loop : loops)
    {
      EXPECT_TRUE(loop.closed) << c.name;
      EXPECT_GE(loop.points.size(), static_cast<std::size_t>(sides)) << c.name;
    }
    EXPECT_EQ(planeSectionAreaZ(mesh, c.z), static_cast<float>(section.area)) << c.name;
  }
}

TEST(PlaneSection, AnOpenEndLeavesAnOpenLoopClosedByAStraightJoin)
{
  // A tube with one face missing where the plane passes: the loop runs into
  // the hole's border at both ends and the join crosses the missing face.
  Tessarq tube = fixtures::tube(24, 10, 2.0f, 0.5f);
  tube.faces.erase(tube.faces.begin() + 2 * 24 * 4 + 5);
  const Plane plane{ OpenMesh::Vec3d(0, 0, 2.2), OpenMesh::Vec3d(0, 0, 1) };
  const PlaneSection section = measureSection(planeSectionLoops(fixtures::toTriMesh(tube), plane), plane);
  EXPECT_EQ(section.loops, 1);
  EXPECT_EQ(section.openLoops, 1);
  EXPECT_NEAR(section.area, polygonArea(24, 2.0), 1e-5 * polygonArea(24, 2.0));
}

TEST(AirwayProfile, TrianglesTallerThanTheBandAreReportedAsGaps)
{
  // Rings 2 high: most slices' bands miss the faces their middle crosses.
  const TriMesh coarse = fixtures::toTriMesh(fixtures::tube(32, 10, 3.0f, 2.0f));
  const TriMesh fine = fixtures::toTriMesh(fixtures::tube(32, 100, 3.0f, 0.2f));
  std::vector<float> area;
  std::vector<float> height;
  EXPECT_GT(measureAirwayProfile(coarse, 10, 10 * 32, 0, area, height).slicesWithBandGaps, 5);
  EXPECT_EQ(measureAirwayProfile(fine, 10, 100 * 32, 0, area, height).slicesWithBandGaps, 0);
  const AirwayProfile plane =
    measureAirwayProfile(coarse, 10, 10 * 32, 0, area, height, SectionMethod::Plane);
  EXPECT_NEAR(plane.smallest, polygonArea(32, 3.0), 1e-4);
  EXPECT_NEAR(plane.largest, polygonArea(32, 3.0), 1e-4);
}

TEST(GetAirwayPlaneInfo, GivesThePlaneSectionsOfEverySliceAndTheCappedVolume)
{
  const int sides = 64;
  const std::string name = written(tilted(fixtures::tube(sides, 40, 2.0f, 0.5f), 0.3), "tilted");
  Profile profile;
  std::vector<char> fileName(name.begin(), name.end());
  fileName.push_back('\0');
  getAirwayPlaneInfo(fileName.data(), 9, profile.perVertexArea, profile.perVertexHeight,
    profile.largest, profile.smallest, profile.volume, profile.surface);
  // Middle slices cut the wall all round; the end slices cut the slanted ends.
  EXPECT_NEAR(profile.largest, polygonArea(sides, 2.0) / std::cos(0.3), 1e-3);
  EXPECT_NEAR(profile.volume, polygonArea(sides, 2.0) * 20.0, 1e-3 * profile.volume);
  EXPECT_EQ(profile.surface.points.size(), 41u * sides);
  Profile refused;
  testing::internal::CaptureStderr();
  getAirwayPlaneInfo(fileName.data(), 0, refused.perVertexArea, refused.perVertexHeight,
    refused.largest, refused.smallest, refused.volume, refused.surface);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("at least 1"), std::string::npos);
  EXPECT_TRUE(refused.surface.points.empty());
}

TEST(CrossSections, PerpendicularToTheCentreLineOfTiltedAndBentTubes)
{
  // Across the tube every section is the polygon, whatever the tilt or bend;
  // the z slices of the tilted tube are stretched by 1 / cos(tilt).
  const int sides = 48;
  const double tilt = 35.0 * pi / 180.0;
  struct Case
  {
    const char* name;
    Tessarq surface;
    double length;
  };
  const Case cases[] = {
    { "tilted", tilted(fixtures::tube(sides, 80, 1.0f, 0.25f), tilt), 20.0 },
    { "bent", bent(fixtures::tube(sides, 120, 1.0f, 0.25f), 30.0 / (pi / 3.0)), 30.0 },
  };
  const double expected = polygonArea(sides, 1.0);
  for (const Case& c : cases)
  {
    const TriMesh mesh = fixtures::toTriMesh(c.surface);
    int highest = -1;
    int lowest = -1;
    findExtremeVertices(mesh, OpenMesh::Vec3d(0, 0, 1), highest, lowest);
    std::vector<float> perVertexArea;
    const int n = 20;
    const CrossSectionProfile profile = measureCrossSections(mesh, n, highest, lowest, perVertexArea);
    ASSERT_EQ(profile.sections.size(), static_cast<std::size_t>(n)) << c.name;
    EXPECT_NEAR(profile.length, c.length, 0.1 * c.length) << c.name;
    for (int j = n / 5; j < n - n / 5; ++j)
    {
      const CrossSection& section = profile.sections[j];
      EXPECT_NEAR(section.area, expected, 0.01 * expected) << c.name << " section " << j;
      EXPECT_NEAR((section.centroid - section.centre).norm(), 0.0, 0.1) << c.name << " " << j;
      EXPECT_NEAR(section.arcLength, (j + 0.5) * profile.step, 1e-9);
    }
    EXPECT_GT(perVertexArea[mesh.n_vertices() / 2], 0.0f) << c.name;
  }
  std::vector<float> area;
  std::vector<float> height;
  const TriMesh tiltedTube = fixtures::toTriMesh(cases[0].surface);
  int highest = -1;
  int lowest = -1;
  findExtremeVertices(tiltedTube, OpenMesh::Vec3d(0, 0, 1), highest, lowest);
  const AirwayProfile slices =
    measureAirwayProfile(tiltedTube, 10, highest, lowest, area, height, SectionMethod::Plane);
  EXPECT_NEAR(slices.sliceAreas[5].second, expected / std::cos(tilt), 1e-3 * expected);
}

TEST(CrossSections, TheLoopAroundTheCentreIsMeasuredAlone)
{
  // Two parallel tubes cut by one plane: only the loop around the plane's
  // origin counts, and the nearest one when none encloses it.
  Tessarq tubes = fixtures::tube(32, 10, 1.0f, 0.5f);
  fixtures::append(tubes, fixtures::moved(fixtures::tube(32, 10, 2.0f, 0.5f), 6.0f, 0, 0));
  const TriMesh mesh = fixtures::toTriMesh(tubes);
  const Plane around{ OpenMesh::Vec3d(6.0, 0.2, 2.2), OpenMesh::Vec3d(0, 0, 1) };
  const Plane outside{ OpenMesh::Vec3d(-1.5, 0.0, 2.2), OpenMesh::Vec3d(0, 0, 1) };
  EXPECT_NEAR(measureSectionAround(planeSectionLoops(mesh, around), around).area,
    polygonArea(32, 2.0), 1e-6);
  EXPECT_NEAR(measureSectionAround(planeSectionLoops(mesh, outside), outside).area,
    polygonArea(32, 1.0), 1e-6);
  EXPECT_EQ(measureSectionAround({}, around).area, 0.0);
}
