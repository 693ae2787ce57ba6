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
}
