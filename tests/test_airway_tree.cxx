// Airway trees: branches, centre lines and sections of segmented cylinder
// trees of known dimensions, and the surfaces that are no tree.

#include "AirwayMeasures.h"
#include "AirwayTree.h"
#include "AirwayTreeFixtures.h"
#include "CrossSections.h"
#include "Lorandix.h"
#include "MeshConversions.h"
#include "MeshFiles.h"
#include "MeshFixtures.h"

#include <gtest/gtest.h>

#include <vtkNew.h>
#include <vtkSphereSource.h>

#include <algorithm>
#include <cmath>
#include <map>

using namespace lorandix;

namespace
{
const double pi = 3.14159265358979323846;
typedef OpenMesh::Vec3d V;

V vec(const std::array<double, 3>& p)
{
  return V(p[0], p[1], p[2]);
}

double distanceToSegment(const V& p, const V& a, const V& b)
{
  const V ab = b - a;
  const double t = std::clamp(OpenMesh::dot(p - a, ab) / ab.sqrnorm(), 0.0, 1.0);
  return (p - (a + t * ab)).norm();
}

// The tree branch whose axis passes nearest the point.
int nearestTrueBranch(const fixtures::CylinderTree& tree, const V& p)
{
  int nearest = -1;
  double best = 1e300;
  for (const fixtures::TreeSegment& segment : tree.segments)
  {
    const double d = distanceToSegment(p, vec(segment.start), vec(segment.end));
    if (d < best)
    {
      best = d;
      nearest = segment.branch;
    }
  }
  return nearest;
}

// The section nearest the middle of the branch's centre line.
const AirwayTreeSection* middleSection(const AirwayTreeResult& result, const AirwayTreeBranch& branch)
{
  const AirwayTreeSection* middle = nullptr;
  for (const AirwayTreeSection& section : result.sections)
  {
    if (section.branch == branch.id &&
      (!middle || std::fabs(section.arcLength - 0.5 * branch.length) <
          std::fabs(middle->arcLength - 0.5 * branch.length)))
    {
      middle = &section;
    }
  }
  return middle;
}

// Everything a correct tree must show: one found branch for each true one,
// with its parent, generation, length, middle section and angle; every
// outlet found; a parent listed before its children.
void expectTreeOf(const fixtures::CylinderTree& truth, const AirwayTreeResult& result,
  const std::string& name)
{
  ASSERT_TRUE(result.measured) << name << ": " << result.message;
  ASSERT_EQ(result.branches.size(), truth.parents.size()) << name;
  std::vector<int> truthOf;
  std::vector<int> found(truth.parents.size(), -1);
  for (const AirwayTreeBranch& branch : result.branches)
  {
    ASSERT_GE(branch.centreLine.size(), 2u) << name;
    const AirwayTreeSection* middle = middleSection(result, branch);
    ASSERT_NE(middle, nullptr) << name << " branch " << branch.id;
    const int t = nearestTrueBranch(truth, vec(middle->centre));
    truthOf.push_back(t);
    ASSERT_EQ(found[t], -1) << name << ": two branches found on true branch " << t;
    found[t] = branch.id;
  }
  for (const AirwayTreeBranch& branch : result.branches)
  {
    const int t = truthOf[branch.id];
    const std::string what = name + " branch " + std::to_string(branch.id);
    EXPECT_EQ(branch.parent < 0 ? -1 : truthOf[branch.parent], truth.parents[t]) << what;
    EXPECT_LT(branch.parent, branch.id) << what;
    EXPECT_EQ(branch.generation, truth.generations[t]) << what;
    EXPECT_NEAR(branch.length, truth.lengths[t], 0.05 * truth.lengths[t]) << what;
    const double area = pi * truth.radii[t] * truth.radii[t];
    EXPECT_NEAR(middleSection(result, branch)->area, area, 0.02 * area) << what;
    EXPECT_NEAR(middleSection(result, branch)->hydraulicDiameter, 2.0 * truth.radii[t],
      0.03 * truth.radii[t]) << what;
    if (branch.parent >= 0)
    {
      EXPECT_NEAR(branch.angleToParent, 35.0, 4.0) << what;
    }
    if (truth.generations[t] == truth.generations.back())
    {
      ASSERT_GE(branch.outlet, 0) << what;
      ASSERT_LT(branch.outlet, static_cast<int>(result.outlets.size())) << what;
      const V end = vec(branch.centreLine.back());
      EXPECT_NEAR((vec(result.outlets[branch.outlet].centroid) - end).norm(), 0.0, 1e-9) << what;
    }
  }
  ASSERT_EQ(result.outlets.size(), truth.outlets.size()) << name;
  for (const fixtures::Point3& outlet : truth.outlets)
  {
    const bool seen = std::any_of(result.outlets.begin(), result.outlets.end(),
      [&](const AirwayTreeOpening& o) { return (vec(o.centroid) - vec(outlet)).norm() < 0.05; });
    EXPECT_TRUE(seen) << name << ": no outlet at " << vec(outlet);
  }
  EXPECT_NEAR((vec(result.inlet.centroid) - vec(truth.inlet)).norm(), 0.0, 0.05) << name;
}

AirwayTreeResult measured(const fixtures::CylinderTree& tree, double spacing,
  const AirwayTreeSettings& settings = AirwayTreeSettings())
{
  TriMesh mesh;
  fixtures::segmentedSurface(tree, spacing, mesh);
  return measureAirwayTree(mesh, settings);
}

const V tiltAxis = V(1.0, 1.0, 0.3).normalized();

TEST(AirwayTree, SegmentedTreesOfKnownDimensions)
{
  struct Case
  {
    const char* name;
    fixtures::CylinderTree tree;
    double spacing;
  };
  const fixtures::Point3 axis = { tiltAxis[0], tiltAxis[1], tiltAxis[2] };
  const Case cases[] = {
    { "Y", fixtures::yBifurcation(6.0, 4.74), 0.1 },
    { "Y tilted 30 degrees", fixtures::turned(fixtures::yBifurcation(6.0, 4.74), axis, 30.0), 0.1 },
    { "Y with a bent daughter", fixtures::yBifurcation(6.0, 6.0, 30.0), 0.1 },
    { "three generations", fixtures::symmetricTree(3), 0.1 },
    { "three generations tilted 30 degrees", fixtures::turned(fixtures::symmetricTree(3), axis, 30.0),
      0.1 },
  };
  for (const Case& c : cases)
  {
    expectTreeOf(c.tree, measured(c.tree, c.spacing), c.name);
  }
}

// A tree from its segments, each its own branch, cut at the first segment's
// start and at the listed outlets.
fixtures::CylinderTree segmentTree(const std::vector<fixtures::TreeSegment>& segments,
  const std::vector<fixtures::Point3>& outlets)
{
  fixtures::CylinderTree tree;
  tree.segments = segments;
  tree.inlet = segments.front().start;
  tree.outlets = outlets;
  return tree;
}

bool hasNote(const AirwayTreeResult& result, const std::string& words)
{
  return std::any_of(result.notes.begin(), result.notes.end(),
    [&](const std::string& note) { return note.find(words) != std::string::npos; });
}

TEST(AirwayTree, SurfacesThatAreNoTreeAreRefusedWithAReason)
{
  // Two branches that part and join again: a handle, not a tree.
  const fixtures::CylinderTree ring = segmentTree(
    { { { 0, 0, 0 }, { 0, 0, 4 }, 0.7, 0 }, { { 0, 0, 4 }, { 2, 0, 7 }, 0.6, 1 },
      { { 0, 0, 4 }, { -2, 0, 7 }, 0.6, 2 }, { { 2, 0, 7 }, { 0, 0, 10 }, 0.6, 3 },
      { { -2, 0, 7 }, { 0, 0, 10 }, 0.6, 4 }, { { 0, 0, 10 }, { 0, 0, 13 }, 0.7, 5 } },
    { { 0, 0, 13 } });
  vtkNew<vtkSphereSource> sphere;
  sphere->SetThetaResolution(24);
  sphere->SetPhiResolution(24);
  sphere->Update();
  TriMesh closed;
  polyDataToTriMesh(sphere->GetOutput(), closed);
  TriMesh loop;
  fixtures::segmentedSurface(ring, 0.12, loop);
  struct Case
  {
    const char* name;
    TriMesh* mesh;
    const char* words;
  };
  TriMesh empty;
  TriMesh flat = fixtures::toTriMesh(fixtures::grid(6, 6));
  const Case cases[] = {
    { "a flat sheet", &flat, "no tube" },
    { "two branches joining again", &loop, "not a tree: it has 1 loop" },
    { "closed without an inlet", &closed, "closed" },
    { "no faces", &empty, "no faces" },
  };
  for (const Case& c : cases)
  {
    const AirwayTreeResult result = measureAirwayTree(*c.mesh, AirwayTreeSettings());
    EXPECT_FALSE(result.measured) << c.name;
    EXPECT_NE(result.message.find(c.words), std::string::npos) << c.name << ": " << result.message;
    EXPECT_TRUE(result.branches.empty()) << c.name;
  }
  // Faces naming vertices the record does not have are left out, not followed.
  Tessarq broken = fixtures::tube(24, 10);
  broken.faces.push_back({ 0, 1, 100000 });
  broken.faces.push_back({ -5, 1, 2 });
  AirwayTreeResult result;
  airwayTree(broken, AirwayTreeSettings(), result);
  EXPECT_TRUE(result.measured) << result.message;
  EXPECT_EQ(result.branches.size(), 1u);
  // Settings that would give no tree or fill the memory.
  AirwayTreeSettings tiny;
  tiny.step = 1e-9;
  AirwayTreeSettings nowhere;
  nowhere.inletGiven = true;
  nowhere.inlet = { std::nan(""), 0.0, 0.0 };
  const std::pair<AirwayTreeSettings, const char*> refused[] = { { tiny, "more than" },
    { nowhere, "not a finite point" } };
  for (const auto& [settings, words] : refused)
  {
    airwayTree(fixtures::tube(24, 10), settings, result);
    EXPECT_FALSE(result.measured);
    EXPECT_NE(result.message.find(words), std::string::npos) << result.message;
  }
  // On a closed surface the inlet's nearest vertex is its seed; a point so
  // far that every squared distance overflows has none.
  AirwayTreeSettings far;
  far.inletGiven = true;
  far.inlet = { 1e300, 0.0, 0.0 };
  const AirwayTreeResult farResult = measureAirwayTree(closed, far);
  EXPECT_FALSE(farResult.measured);
  EXPECT_NE(farResult.message.find("too far from the surface"), std::string::npos) << farResult.message;
}

TEST(AirwayTree, ApproximationsAreStated)
{
  // A closed sphere measured from a given point; a tube with one opening; a
  // Y whose second outlet is cut inside its round end, a fifth of its section.
  vtkNew<vtkSphereSource> sphere;
  sphere->SetThetaResolution(32);
  sphere->SetPhiResolution(32);
  sphere->Update();
  TriMesh closed;
  polyDataToTriMesh(sphere->GetOutput(), closed);
  AirwayTreeSettings fromTop;
  fromTop.inletGiven = true;
  fromTop.inlet = { 0.0, 0.0, 0.6 };
  const AirwayTreeResult ball = measureAirwayTree(closed, fromTop);
  ASSERT_TRUE(ball.measured) << ball.message;
  EXPECT_TRUE(hasNote(ball, "the surface is closed")) << ball.notes.front();
  EXPECT_EQ(ball.branches.size(), 1u);

  const fixtures::CylinderTree blind = segmentTree({ { { 0, 0, 0 }, { 0, 0, 6 }, 1.0, 0 } }, {});
  const AirwayTreeResult oneOpening = measured(blind, 0.12);
  ASSERT_TRUE(oneOpening.measured) << oneOpening.message;
  EXPECT_TRUE(hasNote(oneOpening, "one opening"));
  EXPECT_TRUE(hasNote(oneOpening, "ends closed"));
  ASSERT_EQ(oneOpening.branches.size(), 1u);
  EXPECT_NEAR(middleSection(oneOpening, oneOpening.branches[0])->area, pi, 0.02 * pi);

  fixtures::CylinderTree narrowed = fixtures::yBifurcation(6.0, 4.74);
  narrowed.lastOutletInset = 0.7;
  const AirwayTreeResult nearlyClosed = measured(narrowed, 0.1);
  ASSERT_TRUE(nearlyClosed.measured) << nearlyClosed.message;
  EXPECT_EQ(nearlyClosed.branches.size(), 3u);
  EXPECT_EQ(nearlyClosed.outlets.size(), 2u);
  EXPECT_TRUE(hasNote(nearlyClosed, "outlet 1")) << (nearlyClosed.notes.empty() ? "" : nearlyClosed.notes[0]);
  EXPECT_TRUE(hasNote(nearlyClosed, "nearly closed"));
}

TEST(AirwayTree, ASingleTubeHasTheSectionsAcrossItsCentreLine)
{
  // The tree's sections of one tube match the perpendicular sections at the
  // same place within 1 %: a widening tube in code and the shipped trachea.
  // Within a diameter of the openings the two centre lines follow the
  // openings' own tilt differently, so the comparison starts beyond.
  struct Case
  {
    const char* name;
    TriMesh mesh;
  };
  Case cases[] = {
    { "widening tube", fixtures::toTriMesh(fixtures::tube(64, 120, 1.0f, 0.2f, 0.02f)) },
    { "rat trachea", TriMesh() },
  };
  ASSERT_TRUE(readMeshOrReport(fixtures::dataFile("airway_rat26_trachea_tube.stl"), cases[1].mesh));
  for (Case& c : cases)
  {
    const AirwayTreeResult tree = measureAirwayTree(c.mesh, AirwayTreeSettings());
    ASSERT_TRUE(tree.measured) << c.name << ": " << tree.message;
    ASSERT_EQ(tree.branches.size(), 1u) << c.name;
    int highest = -1;
    int lowest = -1;
    findExtremeVertices(c.mesh, OpenMesh::Vec3d(0, 0, 1), highest, lowest);
    std::vector<float> perVertexArea;
    const CrossSectionProfile across = measureCrossSections(c.mesh, 400, highest, lowest, perVertexArea);
    int compared = 0;
    for (const AirwayTreeSection& section : tree.sections)
    {
      const auto nearest = std::min_element(across.sections.begin(), across.sections.end(),
        [&](const CrossSection& a, const CrossSection& b) {
          return (a.centre - vec(section.centre)).norm() < (b.centre - vec(section.centre)).norm();
        });
      const double diameter = tree.branches[0].meanHydraulicDiameter;
      const bool inside = section.arcLength > diameter &&
        section.arcLength < tree.branches[0].length - diameter;
      if (inside && (nearest->centre - vec(section.centre)).norm() < across.step)
      {
        EXPECT_NEAR(section.area, nearest->area, 0.01 * nearest->area)
          << c.name << " at " << section.arcLength;
        compared += 1;
      }
    }
    EXPECT_GE(compared, 10) << c.name;
    // The same surface gives the same tree, to the bit.
    const AirwayTreeResult again = measureAirwayTree(c.mesh, AirwayTreeSettings());
    ASSERT_EQ(again.sections.size(), tree.sections.size());
    for (std::size_t k = 0; k < tree.sections.size(); ++k)
    {
      EXPECT_EQ(again.sections[k].area, tree.sections[k].area);
    }
  }
}
}
