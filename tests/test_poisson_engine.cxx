// The reconstruction engine's steps on oriented points sampled from spheres:
// splatting and the bounding cube, tree shaping, the divergence against 1D
// integrals of closed-form B-splines, the Laplacian solve whole and in
// blocks, and runs that run out of memory.

#include "Octree.h"
#include "PoissonFixtures.h"
#include "PoissonLog.h"

#include <gtest/gtest.h>

#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace poisson;

namespace
{
// The template argument 2 matches the FunctionData<2, float> tables read below and the
// QuadraticBSpline passed to every InitBasis call.
typedef Octree<2> Engine;

const double Pi = 3.14159265358979323846;

// Builds a poly data set from points and optional normals; normals must be empty or as long as
// points, since normals[i] is read for each point i.
vtkSmartPointer<vtkPolyData> cloud(
  const std::vector<Point3D<double>>& points, const std::vector<Point3D<double>>& normals)
{
  vtkNew<vtkPoints> positions;
  vtkNew<vtkFloatArray> directions;
  // Three components per tuple, so each InsertNextTuple stores one (x, y, z) normal.
  directions->SetNumberOfComponents(3);
  directions->SetName("Normals");
  for (std::size_t i = 0; i < points.size(); ++i)
  {
    positions->InsertNextPoint(points[i].coords);
    if (!normals.empty())
    {
      directions->InsertNextTuple(normals[i].coords);
    }
  }
  vtkSmartPointer<vtkPolyData> polyData = vtkSmartPointer<vtkPolyData>::New();
  polyData->SetPoints(positions);
  // With no normals, no normal array is attached at all, which is what makes SplatSamples refuse
  // the input in InputWithoutNormalsIsRefused.
  if (!normals.empty())
  {
    polyData->GetPointData()->SetNormals(directions);
  }
  return polyData;
}

// Points spread evenly over a sphere (golden-angle spiral, both poles
// included) with outward unit normals.
vtkSmartPointer<vtkPolyData> sphere(int count, double radius = 1, double cx = 0.3,
  double cy = -0.2, double cz = 0.5)
{
  std::vector<Point3D<double>> points;
  std::vector<Point3D<double>> normals;
  for (int i = 0; i < count; ++i)
  {
    // z falls from 1 at i = 0 to -1 at i = count - 1, so both poles are sampled; count must be at
    // least 2, or the divisor count - 1 is zero.
    const double z = 1 - 2.0 * i / (count - 1);
    // The clamp keeps rounding near the poles, where z * z can slightly exceed 1, from taking the
    // root of a negative number.
    const double r = std::sqrt(std::max(0.0, 1 - z * z));
    const double angle = i * Pi * (3 - std::sqrt(5.0));
    Point3D<double> n;
    n[0] = r * std::cos(angle);
    n[1] = r * std::sin(angle);
    n[2] = z;
    Point3D<double> p;
    // Each point is the centre plus radius times the unit normal, so the normals point outward and
    // have length 1 whatever the radius.
    p[0] = cx + radius * n[0];
    p[1] = cy + radius * n[1];
    p[2] = cz + radius * n[2];
    points.push_back(p);
    normals.push_back(n);
  }
  return cloud(points, normals);
}

// The closed-form quadratic B-spline of binary-tree node i (value 1 at its centre).
double basis(int i, double x)
{
  double c;
  double w;
  // c and w are the node's centre and width on the unit interval, so a below is the distance from
  // the centre in node widths.
  BinaryNode::CenterAndWidth(i, c, w);
  const double a = std::fabs((x - c) / w);
  // The pieces meet at a = 0.5, where both give 0.5, or 2/3 after the division by 0.75; the
  // support spans 3 widths, and the value is 0 from a = 1.5 on.
  return (a <= 0.5 ? 0.75 - a * a : (a < 1.5 ? 0.5 * (1.5 - a) * (1.5 - a) : 0.0)) / 0.75;
}

double basisDerivative(int i, double x)
{
  double c;
  double w;
  BinaryNode::CenterAndWidth(i, c, w);
  // t keeps its sign so the slope, computed on |t|, can be mirrored for points left of the centre.
  const double t = (x - c) / w;
  const double a = std::fabs(t);
  // These are the derivatives in a of 0.75 - a^2 and 0.5 (1.5 - a)^2.
  const double slope = a <= 0.5 ? -2 * a : (a < 1.5 ? -(1.5 - a) : 0.0);
  // Dividing by 0.75 matches the normalisation in basis, and dividing by w is the chain rule for t
  // = (x - c) / w.
  return (t < 0 ? -slope : slope) / 0.75 / w;
}

double integrate(const std::function<double(double)>& f)
{
  // A midpoint rule over [-1, 2] with h = 3 / 8000 = 0.000375; the interval is the support of the
  // root's basis (centre 0.5, width 1, reach 1.5 widths) and so holds the support of every deeper
  // node as well.
  const int steps = 8000;
  const double a = -1;
  const double h = 3.0 / steps;
  double sum = 0;
  for (int k = 0; k < steps; ++k)
  {
    sum += f(a + (k + 0.5) * h);
  }
  return sum * h;
}

// The implicit function: the sum of the nodes' coefficients times their basis functions.
double implicitFunction(OctNode& root, const Point3D<double>& p)
{
  double sum = 0;
  // Nodes with a value of exactly 0 add nothing, so they are skipped without evaluating three
  // bases.
  for (OctNode* node = root.nextNode(); node; node = root.nextNode(node))
  {
    if (node->value != 0)
    {
      sum += node->value * basis(node->position[0], p[0]) * basis(node->position[1], p[1]) *
        basis(node->position[2], p[2]);
    }
  }
  return sum;
}

// The leaf of the tree that contains p.
const OctNode* leafAt(OctNode& root, const Point3D<float>& p)
{
  // Descends from the root, at each level choosing the child whose octant holds p, until a node
  // without children is reached.
  OctNode* node = &root;
  while (node->children)
  {
    Point3D<double> center;
    double width;
    node->centerAndWidth(center, width);
    int code = 0;
    for (int axis = 0; axis < 3; ++axis)
    {
      // Bit axis of the child code is set when p lies above the centre on that axis; for p above
      // on x and z only, code is 1 | 4 = 5, and a coordinate exactly on the centre goes to the
      // lower child.
      code |= (p[axis] > center[axis] ? 1 : 0) << axis;
    }
    node = &node->children[code];
  }
  return node;
}

// Splatting options; samplesPerNode is the density target of the adaptive path, and cubeScale
// enlarges the bounding cube, as in scale = 2 * 1.25 for a sphere of diameter 2.
struct Settings
{
  int depth = 5;
  bool adaptive = false;
  bool useNormalMagnitude = false;
  float samplesPerNode = 1;
  float cubeScale = 1.25f;
};

class PoissonEngine : public fixtures::PoissonEngineRun
{
protected:
  // The block limits are set back to 0, the value under which later runs complete, so a memory
  // test's limit never leaks into the next test; the dump echo is switched off for the same
  // reason.
  void TearDown() override
  {
    OctNode::NodeAllocator.setMaximumBlockCount(0);
    SparseMatrix<float>::EntryAllocator.setMaximumBlockCount(0);
    SetDumpOutputEcho(false);
    PoissonEngineRun::TearDown();
  }

  // Makes a fresh engine on each call and returns it even when splatting fails, so tests can
  // inspect Failed, the tree and the normals afterwards.
  std::unique_ptr<Engine> splat(vtkPolyData* input, const Settings& settings = Settings())
  {
    std::unique_ptr<Engine> engine(new Engine);
    engine->InitBasis(QuadraticBSpline(), settings.depth);
    // scale is both read and written by SplatSamples; resetting it to 1 gives each run the same
    // starting scale, which SmallObjectsSitInTheUnitCubeScaled shows wins for small inputs.
    this->scale = 1;
    // The density kernel depth is settings.depth - 2, so depth 6 gives kernel depth 4; corner and
    // scale come back as the cube's placement.
    this->splatted = engine->SplatSamples(input, settings.depth, settings.depth - 2,
      settings.samplesPerNode, settings.cubeScale, this->corner, this->scale, settings.adaptive,
      settings.useNormalMagnitude);
    return engine;
  }

  // Maps a world point into the unit cube; with corner 1.625 and scale 1.25, x = 2 becomes (2 -
  // 1.625) / 1.25 = 0.3.
  Point3D<float> toCube(const double world[3]) const
  {
    Point3D<float> p;
    for (int axis = 0; axis < 3; ++axis)
    {
      p[axis] = static_cast<float>((world[axis] - this->corner[axis]) / this->scale);
    }
    return p;
  }

  Point3D<double> toCubeDouble(double x, double y, double z) const
  {
    const double world[3] = { x, y, z };
    // Going through the float result of toCube gives these coordinates the same float rounding as
    // the cube coordinates used for the leaf lookups.
    const Point3D<float> p = this->toCube(world);
    Point3D<double> q;
    for (int axis = 0; axis < 3; ++axis)
    {
      q[axis] = p[axis];
    }
    return q;
  }

  // Filled in by splat from SplatSamples; splatted holds the result of the latest call only.
  float corner[3] = { 0, 0, 0 };
  float scale = 1;
  bool splatted = false;
};

// What a whole run from splatting to the solve leaves behind.
struct Outcome
{
  int nodes = 0;
  int iterations = 0;
  // The sum of absolute values, so values of opposite sign cannot cancel each other in the
  // comparison.
  double valueSum = 0;
  bool operator==(const Outcome& o) const
  {
    // Exact comparison, including the double sum, so equal outcomes mean two runs gave the same
    // node count, iteration count and values in the same order.
    return nodes == o.nodes && iterations == o.iterations && valueSum == o.valueSum;
  }
};

// With the reconstruction pipeline's level gap of 5.
Outcome runToTheSolve(Engine& engine, int blockDepth)
{
  // The steps run in the reconstruction order: prune, refine around samples, divergence, refine
  // around divergence, then the solve.
  engine.PruneTree();
  engine.RefineAroundSamples(5);
  engine.ComputeDivergence();
  engine.RefineAroundDivergence(5);
  Outcome outcome;
  // SolveLaplacian returns the iteration count, 0 for a root-only tree and -1 when the run has
  // failed, as the tests below check.
  outcome.iterations = engine.SolveLaplacian(blockDepth);
  outcome.nodes = engine.tree.nodes();
  for (OctNode* node = engine.tree.nextNode(); node; node = engine.tree.nextNode(node))
  {
    outcome.valueSum += std::fabs(node->value);
  }
  return outcome;
}
}

TEST_F(PoissonEngine, UniformSplattingReachesTheDepthAroundEverySample)
{
  vtkSmartPointer<vtkPolyData> input = sphere(1500);
  Settings settings;
  settings.depth = 6;
  std::unique_ptr<Engine> engine = this->splat(input, settings);
  ASSERT_TRUE(this->splatted);
  // The tree reaches exactly the requested depth 6 and no deeper.
  EXPECT_EQ(engine->tree.maxDepth(), 6);
  // The poles span the largest extent, 2; the cube is centred on the bounding box.
  EXPECT_NEAR(this->scale, 2 * 1.25, 1e-6);
  double bounds[6];
  input->GetBounds(bounds);
  for (int axis = 0; axis < 3; ++axis)
  {
    // The corner is the centre of the bounding box minus half the scale, 1.25; the box is read
    // back because the spiral's x and y extents need not be symmetric around the sphere's centre.
    EXPECT_NEAR(this->corner[axis], (bounds[2 * axis] + bounds[2 * axis + 1]) / 2 - 1.25, 1e-6);
  }
  for (vtkIdType i = 0; i < input->GetNumberOfPoints(); ++i)
  {
    // Each sample, mapped into the cube, must fall into a leaf of depth 6; the point id is printed
    // on failure.
    ASSERT_EQ(leafAt(engine->tree, this->toCube(input->GetPoint(i)))->depth, 6) << i;
  }
  // Every normal sits on a node of the finest depth.
  ASSERT_NE(engine->normals, nullptr);
  for (OctNode* node = engine->tree.nextNode(); node; node = engine->tree.nextNode(node))
  {
    // A non-negative index marks a node that holds a normal in engine->normals.
    if (node->index >= 0)
    {
      EXPECT_EQ(node->depth, 6);
    }
  }
}

TEST_F(PoissonEngine, AdaptiveSplattingChoosesDepthsFromTheDensity)
{
  vtkSmartPointer<vtkPolyData> input = sphere(1500);
  Settings settings;
  settings.depth = 6;
  settings.adaptive = true;
  // A target no sample reaches sends every normal to the coarsest allowed depth, 1.
  settings.samplesPerNode = 1e7f;
  std::unique_ptr<Engine> sparse = this->splat(input, settings);
  ASSERT_TRUE(this->splatted);
  int normalNodes = 0;
  for (OctNode* node = sparse->tree.nextNode(); node; node = sparse->tree.nextNode(node))
  {
    if (node->index >= 0)
    {
      EXPECT_EQ(node->depth, 1);
      ++normalNodes;
    }
  }
  // Depth 1 has 2^3 = 8 nodes, and each of them ends up holding a normal.
  EXPECT_EQ(normalNodes, 8);

  // A tiny target is reached at the density kernel's depth (4) already, so
  // normals go to that depth or deeper.
  settings.samplesPerNode = 1e-3f;
  std::unique_ptr<Engine> dense = this->splat(input, settings);
  int deepest = 0;
  for (OctNode* node = dense->tree.nextNode(); node; node = dense->tree.nextNode(node))
  {
    if (node->index >= 0)
    {
      EXPECT_GE(node->depth, 4);
      deepest = std::max<int>(deepest, node->depth);
    }
  }
  // Some normals go deeper than the kernel depth 4, but none beyond the tree depth 6.
  EXPECT_GT(deepest, 4);
  EXPECT_LE(deepest, 6);
}

TEST_F(PoissonEngine, ZeroTargetTakesTheUniformPath)
{
  vtkSmartPointer<vtkPolyData> input = sphere(400);
  Settings settings;
  std::unique_ptr<Engine> uniform = this->splat(input, settings);
  settings.adaptive = true;
  settings.samplesPerNode = 0;
  // With adaptive on and a target of 0, the normals must be bit-for-bit equal, element by element,
  // to those of the uniform run on the same 400 points.
  std::unique_ptr<Engine> adaptive = this->splat(input, settings);
  ASSERT_EQ(uniform->normals->size(), adaptive->normals->size());
  for (std::size_t i = 0; i < uniform->normals->size(); ++i)
  {
    for (int axis = 0; axis < 3; ++axis)
    {
      EXPECT_EQ((*uniform->normals)[i][axis], (*adaptive->normals)[i][axis]);
    }
  }
}

TEST_F(PoissonEngine, SmallObjectsSitInTheUnitCubeScaled)
{
  // A box of extent 0.5: the starting scale 1 wins, times the cube scale.
  std::vector<Point3D<double>> points(2);
  std::vector<Point3D<double>> normals(2);
  points[0][0] = 2;
  points[0][1] = 3;
  points[0][2] = 4;
  points[1][0] = 2.5;
  points[1][1] = 3.5;
  points[1][2] = 4.5;
  normals[0][2] = 1;
  normals[1][2] = 1;
  vtkSmartPointer<vtkPolyData> input = cloud(points, normals);
  std::unique_ptr<Engine> engine = this->splat(input);
  ASSERT_TRUE(this->splatted);
  // The box extent is 0.5, below the starting scale 1, so the scale is 1 * 1.25.
  EXPECT_FLOAT_EQ(this->scale, 1.25f);
  // The box centre is 2.25 on x, and half the scale is 0.625, so the corner is 1.625; y and z
  // follow the same way from 3.25 and 4.25.
  EXPECT_FLOAT_EQ(this->corner[0], 2.25f - 0.625f);
  EXPECT_FLOAT_EQ(this->corner[1], 3.25f - 0.625f);
  EXPECT_FLOAT_EQ(this->corner[2], 4.25f - 0.625f);
}

TEST_F(PoissonEngine, ShallowTreesSplatAtTheDepthWithoutDensities)
{
  // Depth 2 has no density kernel: one sample at the cube's centre spreads
  // its normal times 2^3 over 27 nodes of depth 2; with the magnitude switch
  // the normal keeps its length.
  struct Case
  {
    bool useNormalMagnitude;
    double expectedZ;
  };
  // The normal (0, 0, 2) has length 2: without the switch it counts as a unit normal, giving 1 * 8
  // = 8; with it, 2 * 8 = 16.
  for (Case c : { Case{ false, 8 }, Case{ true, 16 } })
  {
    // A single point at the origin; its box has no extent, so it lands on the centre of the cube.
    std::vector<Point3D<double>> points(1);
    std::vector<Point3D<double>> normals(1);
    normals[0][2] = 2;
    vtkSmartPointer<vtkPolyData> input = cloud(points, normals);
    Settings settings;
    settings.depth = 2;
    settings.useNormalMagnitude = c.useNormalMagnitude;
    std::unique_ptr<Engine> engine = this->splat(input, settings);
    ASSERT_TRUE(this->splatted);
    double sum = 0;
    int holders = 0;
    for (OctNode* node = engine->tree.nextNode(); node; node = engine->tree.nextNode(node))
    {
      // A zero weight on every node shows no density kernel ran at depth 2.
      EXPECT_EQ(node->weight, 0) << "no density pass";
      if (node->index >= 0)
      {
        EXPECT_EQ(node->depth, 2);
        sum += (*engine->normals)[node->index][2];
        ++holders;
      }
    }
    EXPECT_EQ(holders, 27);
    EXPECT_NEAR(sum, c.expectedZ, 1e-5);
  }
}

TEST_F(PoissonEngine, InputWithoutNormalsIsRefused)
{
  std::vector<Point3D<double>> points(3);
  points[1][0] = 1;
  points[2][1] = 1;
  // Passing no normals leaves the data set without a normal array, which SplatSamples must refuse.
  vtkSmartPointer<vtkPolyData> input = cloud(points, {});
  ::testing::internal::CaptureStderr();
  std::unique_ptr<Engine> engine = this->splat(input);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
    "The data set does not contain normals! This is a fatal error!\n");
  EXPECT_FALSE(this->splatted);
  // Refusing the input is not recorded as a failure; Failed stays false, unlike in the memory and
  // depth tests below.
  EXPECT_FALSE(engine->Failed()) << "not a failure of the run's memory";
}

TEST_F(PoissonEngine, DegenerateInputsRunThroughTheSolve)
{
  const double nan = std::nan("");
  std::vector<Point3D<double>> zeroNormal(1);
  std::vector<Point3D<double>> notANumber(2);
  // The second point's x is NaN while the first sits at the origin.
  notANumber[1][0] = nan;
  std::vector<Point3D<double>> up(2);
  up[0][2] = 1;
  up[1][2] = 1;
  struct Case
  {
    const char* name;
    vtkSmartPointer<vtkPolyData> input;
  };
  for (const Case& c : { Case{ "no points", cloud({}, {}) },
         Case{ "a zero normal", cloud(zeroNormal, zeroNormal) },
         Case{ "a coordinate that is not a number", cloud(notANumber, up) } })
  {
    // Only the case without points lacks a normal array, because cloud attaches none for empty
    // normals; an empty three-component array is added so the run gets past the normals check.
    if (!c.input->GetPointData()->GetNormals())
    {
      vtkNew<vtkFloatArray> empty;
      empty->SetNumberOfComponents(3);
      c.input->GetPointData()->SetNormals(empty);
    }
    std::unique_ptr<Engine> engine = this->splat(c.input);
    ASSERT_TRUE(this->splatted) << c.name;
    // Whatever the input, the splatted normals must be finite: no NaN from the coordinate and no
    // division by the zero normal's length.
    for (const Point3D<float>& n : *engine->normals)
    {
      EXPECT_TRUE(std::isfinite(n[0]) && std::isfinite(n[1]) && std::isfinite(n[2])) << c.name;
    }
    // A non-negative count shows the solve ran instead of returning -1 for a failed run.
    EXPECT_GE(runToTheSolve(*engine, 0).iterations, 0) << c.name;
    EXPECT_FALSE(engine->Failed()) << c.name;
  }
}

TEST_F(PoissonEngine, PruningKeepsOnlyBranchesWithNormals)
{
  vtkSmartPointer<vtkPolyData> input = sphere(600);
  std::unique_ptr<Engine> engine = this->splat(input);
  const int before = engine->tree.nodes();
  // PruneTree returns true on success, and the tree must shrink.
  ASSERT_TRUE(engine->PruneTree());
  EXPECT_LT(engine->tree.nodes(), before);
  // True when a node holds a normal longer than 1e-6 or any of its descendants does.
  std::function<bool(const OctNode*)> holds = [&](const OctNode* n)
  {
    if (n->index >= 0 && std::sqrt(std::pow((*engine->normals)[n->index][0], 2) +
                           std::pow((*engine->normals)[n->index][1], 2) +
                           std::pow((*engine->normals)[n->index][2], 2)) > 1e-6)
    {
      return true;
    }
    for (int c = 0; n->children && c < 8; ++c)
    {
      if (holds(&n->children[c]))
      {
        return true;
      }
    }
    return false;
  };
  for (OctNode* node = engine->tree.nextNode(); node; node = engine->tree.nextNode(node))
  {
    // Every inner node left after pruning must keep at least one child branch that leads to a
    // non-zero normal.
    if (node->children)
    {
      bool anyChild = false;
      for (int c = 0; c < 8; ++c)
      {
        anyChild = anyChild || holds(&node->children[c]);
      }
      EXPECT_TRUE(anyChild);
    }
  }
}

TEST_F(PoissonEngine, RefinementAroundSamplesCompletesTheirNeighbourhoods)
{
  vtkSmartPointer<vtkPolyData> input = sphere(300);
  std::unique_ptr<Engine> engine = this->splat(input);
  engine->PruneTree();
  const int before = engine->tree.nodes();
  // -5 is one of the negative gaps that leave the tree untouched.
  ASSERT_TRUE(engine->RefineAroundSamples(-5));
  EXPECT_EQ(engine->tree.nodes(), before) << "other negative gaps do nothing";

  // With gap 1, every node near a source and more than 1 level shallower than it must be split.
  ASSERT_TRUE(engine->RefineAroundSamples(1));
  std::vector<OctNode*> all;
  for (OctNode* node = engine->tree.nextNode(); node; node = engine->tree.nextNode(node))
  {
    all.push_back(node);
  }
  for (OctNode* holder : all)
  {
    if (holder->index < 0)
    {
      continue;
    }
    Point3D<double> ch;
    double wh;
    holder->centerAndWidth(ch, wh);
    for (OctNode* node : all)
    {
      Point3D<double> c;
      double w;
      node->centerAndWidth(c, w);
      bool overlaps = true;
      for (int axis = 0; axis < 3; ++axis)
      {
        // The node's cube must overlap the box of side 6 holder widths centred on the holder; the
        // 1e-12 margin keeps cubes that only touch the box from counting.
        overlaps = overlaps && std::fabs(c[axis] - ch[axis]) < (6 * wh + w) / 2 - 1e-12;
      }
      // For a holder at depth 5, every overlapping node of depth 3 or less must have children,
      // while depth 4 is left free.
      if (overlaps && node->depth < holder->depth - 1)
      {
        ASSERT_NE(node->children, nullptr);
      }
    }
  }

  // Unlike -5, the value -1234 refines the whole tree: afterwards every leaf is at depth 5, the
  // default depth of Settings.
  ASSERT_TRUE(engine->RefineAroundSamples(-1234));
  for (OctNode* leaf = engine->tree.nextLeaf(); leaf; leaf = engine->tree.nextLeaf(leaf))
  {
    ASSERT_EQ(leaf->depth, 5);
  }
  // A complete octree of depths 0 to 5 has 1 + 8 + ... + 8^5 = (8^6 - 1) / 7 = 37449 nodes.
  EXPECT_EQ(engine->tree.nodes(), (std::pow(8, 6) - 1) / 7) << "complete to depth 5";
}

// The tree's nodes in pre-order.
std::vector<OctNode*> preOrder(OctNode& root)
{
  // Collects nodes with the same nextNode walk as the other loops, so two trees of equal shape
  // give vectors that correspond index by index.
  std::vector<OctNode*> nodes;
  for (OctNode* node = root.nextNode(); node; node = root.nextNode(node))
  {
    nodes.push_back(node);
  }
  return nodes;
}

bool holdsNormal(const Engine& engine, const OctNode* node)
{
  if (node->index < 0)
  {
    return false;
  }
  const Point3D<float>& n = (*engine.normals)[node->index];
  // The length is computed in double, and normals of length up to 1e-6 count as absent, as in the
  // pruning test.
  return std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]) > 1e-6;
}

TEST_F(PoissonEngine, RefinementAndDivergenceMatchTheWalksFromTheRoot)
{
  // Adaptive splatting puts normals at several depths, so nodes overlap
  // sources that are coarser, as deep and finer.
  vtkSmartPointer<vtkPolyData> input = sphere(2000, 0.3);
  Settings settings;
  settings.depth = 6;
  settings.adaptive = true;
  for (int gap : { 0, 2 })
  {
    // Both engines come from the same input and settings; engine is refined and given its
    // divergence by the engine's methods, walked by the hand-written walks, and the two must then
    // agree.
    std::unique_ptr<Engine> engine = this->splat(input, settings);
    std::unique_ptr<Engine> walked = this->splat(input, settings);
    ASSERT_TRUE(engine->PruneTree() && walked->PruneTree());
    ASSERT_TRUE(engine->RefineAroundSamples(gap));
    // Every node overlapping a source, shallower than its depth minus the gap, gets children.
    for (OctNode* node : preOrder(walked->tree))
    {
      if (holdsNormal(*walked, node))
      {
        // Nodes at depth limit or deeper are not split; with gap 2, a source at depth 6 splits
        // nodes up to depth 3 so that children appear at depth 4.
        const int limit = node->depth - gap;
        auto refine = [limit](OctNode* visited)
        {
          // Only leaves shallower than the limit get children, so a node already split is not
          // split again.
          if (!visited->children && visited->depth < limit)
          {
            visited->initChildren();
          }
        };
        OctNode::ProcessAdjacentNodesUpToDepth(
          settings.depth, node, 6, &walked->tree, 1, limit, refine);
      }
    }
    const std::vector<OctNode*> nodes = preOrder(engine->tree);
    const std::vector<OctNode*> expectedNodes = preOrder(walked->tree);
    // Equal counts plus equal depth and offsets at every pre-order position mean the two trees
    // have the same shape.
    ASSERT_EQ(nodes.size(), expectedNodes.size()) << "gap " << gap;
    for (std::size_t i = 0; i < nodes.size(); ++i)
    {
      ASSERT_EQ(nodes[i]->depth, expectedNodes[i]->depth);
      ASSERT_EQ(nodes[i]->offset(0), expectedNodes[i]->offset(0));
      ASSERT_EQ(nodes[i]->offset(1), expectedNodes[i]->offset(1));
      ASSERT_EQ(nodes[i]->offset(2), expectedNodes[i]->offset(2));
    }

    // Each source, in pre-order, adds its term to every node whose support overlaps its own.
    walked->fData.setDotTables(FunctionData<2, float>::DOT_FLAG | FunctionData<2, float>::D_DOT_FLAG);
    const std::vector<float>& dot = walked->fData.dotTable;
    const std::vector<float>& dDot = walked->fData.dDotTable;
    // Sources are visited in pre-order so each node's terms are added in a fixed order; float sums
    // depend on that order, and the memcmp below needs identical bits.
    for (OctNode* source : expectedNodes)
    {
      if (!holdsNormal(*walked, source))
      {
        continue;
      }
      const Point3D<float> normal = (*walked->normals)[source->index];
      auto add = [&](OctNode* node)
      {
        int s[3];
        float n[3];
        for (int axis = 0; axis < 3; ++axis)
        {
          bool swapped;
          // SymmetricIndex gives the table entry for the pair of positions and sets swapped when
          // the pair is reordered; the normal component's sign is then flipped for that axis.
          s[axis] =
            BinaryNode::SymmetricIndex(source->position[axis], node->position[axis], swapped);
          n[axis] = swapped ? -normal[axis] : normal[axis];
        }
        // The node's value takes the product of the three dot entries times the sum of dDot
        // entries weighted by the normal components.
        node->value += dot[s[0]] * dot[s[1]] * dot[s[2]] *
          (dDot[s[0]] * n[0] + dDot[s[1]] * n[1] + dDot[s[2]] * n[2]);
      };
      OctNode::ProcessNodeAdjacentNodes(settings.depth, source, 3, &walked->tree, 3, add);
    }
    ASSERT_TRUE(engine->ComputeDivergence());
    int nonzero = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i)
    {
      // memcmp compares the float bits, so any other rounding or summation order fails, and so
      // does 0 against -0.
      ASSERT_EQ(std::memcmp(&nodes[i]->value, &expectedNodes[i]->value, sizeof(float)), 0)
        << nodes[i]->value << " != " << expectedNodes[i]->value << " at node " << i;
      nonzero += nodes[i]->value != 0 ? 1 : 0;
    }
    // Requiring most nodes to be non-zero keeps the bitwise match from passing on trees of zeros.
    EXPECT_GT(nonzero, static_cast<int>(nodes.size()) / 2);
  }
}

TEST_F(PoissonEngine, DivergenceMatchesTheIntegralsOfTheNormalField)
{
  std::vector<Point3D<double>> points(1);
  std::vector<Point3D<double>> normals(1);
  // The normal (0.48, -0.6, 0.64) has length sqrt(0.2304 + 0.36 + 0.4096) = 1.
  normals[0][0] = 0.48;
  normals[0][1] = -0.6;
  normals[0][2] = 0.64;
  vtkSmartPointer<vtkPolyData> input = cloud(points, normals);
  Settings settings;
  settings.depth = 2;
  std::unique_ptr<Engine> engine = this->splat(input, settings);
  struct Holder
  {
    const OctNode* node;
    // The normal is copied, because ComputeDivergence releases engine->normals.
    Point3D<float> normal;
  };
  std::vector<Holder> holders;
  for (OctNode* node = engine->tree.nextNode(); node; node = engine->tree.nextNode(node))
  {
    if (node->index >= 0)
    {
      holders.push_back({ node, (*engine->normals)[node->index] });
    }
  }
  ASSERT_TRUE(engine->ComputeDivergence());
  // After the divergence the normal array is gone, dotTable is kept and dDotTable is emptied.
  EXPECT_EQ(engine->normals, nullptr) << "the normals are released";
  EXPECT_FALSE(engine->fData.dotTable.empty()) << "the value products stay for the solve";
  EXPECT_TRUE(engine->fData.dDotTable.empty());
  // The value of v: the integral of grad(b_v) . sum over holders of N b_n,
  // which factors into 1D integrals per axis.
  std::map<std::pair<int, int>, double> values;
  std::map<std::pair<int, int>, double> slopes;
  // Memoised integral of the product of two bases, keyed by the pair of binary-tree positions, so
  // repeated pairs across nodes are integrated only once.
  auto value = [&](int i, int j)
  {
    const auto key = std::make_pair(i, j);
    if (!values.count(key))
    {
      values[key] = integrate([&](double x) { return basis(i, x) * basis(j, x); });
    }
    return values[key];
  };
  // Memoised integral of the derivative of the first basis times the second basis.
  auto slope = [&](int i, int j)
  {
    const auto key = std::make_pair(i, j);
    if (!slopes.count(key))
    {
      slopes[key] = integrate([&](double x) { return basisDerivative(i, x) * basis(j, x); });
    }
    return slopes[key];
  };
  for (OctNode* v = engine->tree.nextNode(); v; v = engine->tree.nextNode(v))
  {
    double expected = 0;
    for (const Holder& h : holders)
    {
      for (int a = 0; a < 3; ++a)
      {
        // For axis a, the component times the slope integral on that axis, multiplied by value
        // integrals on the other two; for the x component that is 0.48 * slope_x * value_y *
        // value_z.
        double term = h.normal[a] * slope(v->position[a], h.node->position[a]);
        for (int b = 0; b < 3; ++b)
        {
          term *= b == a ? 1 : value(v->position[b], h.node->position[b]);
        }
        expected += term;
      }
    }
    // The tolerance is relative above 1 and absolute below, allowing for the midpoint rule and
    // float values.
    EXPECT_NEAR(v->value, expected, 1e-4 * (1 + std::fabs(expected)))
      << v->depth << " " << v->offset(0) << " " << v->offset(1) << " " << v->offset(2);
    // length stays 0 for nodes without a normal, so their weight must also be 0.
    float length = 0;
    for (const Holder& h : holders)
    {
      if (h.node == v)
      {
        length = std::sqrt(h.normal[0] * h.normal[0] + h.normal[1] * h.normal[1] +
          h.normal[2] * h.normal[2]);
      }
    }
    EXPECT_FLOAT_EQ(v->weight, length) << "weights become normal lengths";
  }
}

TEST_F(PoissonEngine, RefinementAroundDivergenceAddsNodesOfValueZeroOnce)
{
  vtkSmartPointer<vtkPolyData> input = sphere(300);
  std::unique_ptr<Engine> engine = this->splat(input);
  engine->PruneTree();
  engine->ComputeDivergence();
  // Counts values above 1e-6 in magnitude, so values that are zero or near zero are not counted as
  // valued.
  auto nonzero = [&]()
  {
    int count = 0;
    for (OctNode* node = engine->tree.nextNode(); node; node = engine->tree.nextNode(node))
    {
      count += std::fabs(node->value) > 1e-6 ? 1 : 0;
    }
    return count;
  };
  const int before = engine->tree.nodes();
  const int valued = nonzero();
  // -1 leaves the tree unchanged.
  ASSERT_TRUE(engine->RefineAroundDivergence(-1));
  EXPECT_EQ(engine->tree.nodes(), before) << "a negative gap does nothing";
  // Gap 0 must add nodes around the nodes with non-zero values.
  ASSERT_TRUE(engine->RefineAroundDivergence(0));
  const int after = engine->tree.nodes();
  EXPECT_GT(after, before);
  // The number of valued nodes stays the same, so every added node has a value of magnitude at
  // most 1e-6.
  EXPECT_EQ(nonzero(), valued) << "new nodes have value 0";
  // A second pass adds nothing, because the new zero-valued nodes do not count as sources.
  engine->RefineAroundDivergence(0);
  EXPECT_EQ(engine->tree.nodes(), after) << "and trigger no further refinement";
}

TEST_F(PoissonEngine, LevelGapFiveStopsRefinementAtDepthThree)
{
  Engine engine;
  // Depth 8 leaves room for a gap of 5 and a refinement limit of 8 - 5 = 3.
  ASSERT_TRUE(engine.InitBasis(QuadraticBSpline(), 8));
  std::vector<OctNode*> path{ &engine.tree };
  while (path.back()->depth < 8)
  {
    path.back()->initChildren();
    // Towards the cube's centre from below, so the node's support crosses
    // the boundaries of coarse nodes.
    path.push_back(&path.back()->children[path.back()->depth == 0 ? 0 : 7]);
  }
  // The deepest node of the chain is the only node with a non-zero value.
  path.back()->value = 1;
  ASSERT_TRUE(engine.RefineAroundDivergence(5));
  int atThree = 0;
  for (OctNode* node = engine.tree.nextNode(); node; node = engine.tree.nextNode(node))
  {
    // Nodes of the chain and the siblings made by initChildren along it are skipped, so only nodes
    // added by the refinement are checked.
    if (std::find(path.begin(), path.end(), node) == path.end() &&
      (node->parent == nullptr || std::find(path.begin(), path.end(), node->parent) == path.end()))
    {
      // No added node is deeper than 8 - 5 = 3.
      EXPECT_LE(node->depth, 3);
      atThree += node->depth == 3 ? 1 : 0;
    }
  }
  EXPECT_GT(atThree, 0);
}

TEST_F(PoissonEngine, RootOnlyTreeSolvesNothing)
{
  Engine engine;
  ASSERT_TRUE(engine.InitBasis(QuadraticBSpline(), 4));
  // A tree with only the root solves in 0 iterations and leaves the root's value at 0.
  EXPECT_EQ(engine.SolveLaplacian(0), 0);
  EXPECT_EQ(engine.tree.value, 0);
}

TEST_F(PoissonEngine, SolutionSeparatesInsideFromOutsideWholeAndInBlocks)
{
  vtkSmartPointer<vtkPolyData> input = sphere(1500);
  Settings settings;
  settings.depth = 6;
  std::map<int, std::vector<float>> solutions;
  // Block depth 0 gives the whole solve that 6 and 8 are compared against; 3 forms blocks.
  for (int blockDepth : { 0, 6, 8, 3 })
  {
    std::unique_ptr<Engine> engine = this->splat(input, settings);
    // The echo and the captured stdout make the solve's progress log readable as a string.
    SetDumpOutputEcho(true);
    ::testing::internal::CaptureStdout();
    const Outcome outcome = runToTheSolve(*engine, blockDepth);
    const std::string log = ::testing::internal::GetCapturedStdout();
    SetDumpOutputEcho(false);
    EXPECT_GT(outcome.iterations, 0);
    // After the solve the dot table is freed, matrix rows no longer use the entry allocator, and
    // it holds no blocks.
    EXPECT_TRUE(engine->fData.dotTable.empty()) << "the tables are gone after the solve";
    EXPECT_FALSE(SparseMatrix<float>::UseAlloc);
    EXPECT_EQ(SparseMatrix<float>::EntryAllocator.blockCount(), 0);
    for (OctNode* node = engine->tree.nextNode(); node; node = engine->tree.nextNode(node))
    {
      solutions[blockDepth].push_back(node->value);
    }
    // Lines beginning with a tab and "Nodes[" appear only when a depth is solved in blocks.
    const std::size_t firstBlock = log.find("\tNodes[");
    if (blockDepth == 3)
    {
      // Depths 4 to 6 are solved in blocks rooted at depths 1 to 3.
      ASSERT_NE(firstBlock, std::string::npos);
      // The depth 4 header is followed at once by the first of 8 blocks; 4 - 3 = 1, and depth 1
      // holds 2^3 = 8 nodes.
      EXPECT_EQ(log.find("Depth: 4/6\n\tNodes[1/8]: "), log.find("Depth: 4/6\n"));
      // Depth 3 is still solved whole, so its header comes before any block line.
      EXPECT_LT(log.find("Depth: 3/6\n"), firstBlock);
      EXPECT_GT(log.find("Depth: 4/6\n"), log.find("Depth: 3/6\n"));
    }
    else
    {
      // Block depths 0, 6 and 8 form no blocks, and the log still reaches the finest depth 6.
      EXPECT_EQ(firstBlock, std::string::npos) << blockDepth << " forms no blocks";
      EXPECT_NE(log.find("Depth: 6/6\n"), std::string::npos);
    }
    // Inside, on and outside the sphere of radius 1 around (0.3, -0.2, 0.5).
    const double inside = implicitFunction(engine->tree, this->toCubeDouble(0.3, -0.2, 0.5));
    // (1.5, -0.2, 0.5) lies 1.2 from the centre along x, outside the sphere of radius 1.
    const double outside = implicitFunction(engine->tree, this->toCubeDouble(1.5, -0.2, 0.5));
    double surface = 0;
    for (int k = 0; k < 6; ++k)
    {
      // Each offset (cos k, 0.6 sin k, 0.8 sin k) has length sqrt(cos^2 k + 0.36 sin^2 k + 0.64
      // sin^2 k) = 1, so all 6 points lie on the sphere.
      surface += implicitFunction(engine->tree,
        this->toCubeDouble(0.3 + std::cos(k), -0.2 + std::sin(k) * 0.6, 0.5 + std::sin(k) * 0.8));
    }
    surface /= 6;
    // A negative product puts inside and outside on opposite sides of the mean surface value,
    // whichever sign the inside takes.
    EXPECT_LT((inside - surface) * (outside - surface), 0) << blockDepth;
  }
  // Exact vector equality: block depths 6 and 8 reproduce the whole solve value for value.
  EXPECT_EQ(solutions[6], solutions[0]) << "a block depth of at least every depth is a whole solve";
  EXPECT_EQ(solutions[8], solutions[0]);
  // Solving in blocks from depth 4 changes the values.
  EXPECT_NE(solutions[3], solutions[0]);
}

TEST_F(PoissonEngine, NodeMemoryRunningOutAbandonsTheRunAndReleasesIt)
{
  vtkSmartPointer<vtkPolyData> input = sphere(1500);
  Settings settings;
  settings.depth = 6;
  // A run with no block limit, as the reference the later run must match exactly.
  const Outcome reference = runToTheSolve(*this->splat(input, settings), 0);

  // Two blocks of 4096 nodes are too few for this tree.
  OctNode::NodeAllocator.setMaximumBlockCount(2);
  ::testing::internal::CaptureStderr();
  // The splat runs out of node blocks, prints both messages to stderr and is abandoned.
  std::unique_ptr<Engine> engine = this->splat(input, settings);
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(this->splatted);
  EXPECT_TRUE(engine->Failed());
  EXPECT_NE(errors.find("Failed to allocate memory\n"), std::string::npos);
  EXPECT_NE(errors.find("Failed to initialize children in OctNode::initChildren\n"),
    std::string::npos);
  // The abandoned run frees the tree below the root and the normal array.
  EXPECT_EQ(engine->tree.children, nullptr);
  EXPECT_EQ(engine->normals, nullptr);
  EXPECT_EQ(OctNode::NodeAllocator.blockCount(), 0) << "the blocks are released";
  EXPECT_EQ(OctNode::NodeAllocator.blockSize(), 4096) << "and the allocator is ready";
  // A block count of 0, the block size 4096 and block index -1 show the node allocator was reset.
  EXPECT_EQ(OctNode::NodeAllocator.blockIndex(), -1);
  // Once failed, later steps refuse to run: PruneTree and ComputeDivergence return false and
  // SolveLaplacian returns -1.
  EXPECT_FALSE(engine->PruneTree());
  EXPECT_FALSE(engine->ComputeDivergence());
  EXPECT_EQ(engine->SolveLaplacian(0), -1);
  engine.reset();

  // Lifting the limit lets the next run complete, and it must give the reference outcome exactly.
  OctNode::NodeAllocator.setMaximumBlockCount(0);
  EXPECT_EQ(runToTheSolve(*this->splat(input, settings), 0), reference)
    << "the next run is as if nothing had happened";
}

TEST_F(PoissonEngine, MatrixMemoryRunningOutAbandonsTheSolve)
{
  vtkSmartPointer<vtkPolyData> input = sphere(1500);
  Settings settings;
  settings.depth = 6;
  const Outcome reference = runToTheSolve(*this->splat(input, settings), 0);

  // One block of 4096 entries holds the coarse depths but not the finest.
  SparseMatrix<float>::EntryAllocator.setMaximumBlockCount(1);
  std::unique_ptr<Engine> engine = this->splat(input, settings);
  ::testing::internal::CaptureStderr();
  const Outcome failed = runToTheSolve(*engine, 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Failed to allocate memory\n");
  EXPECT_EQ(failed.iterations, -1);
  EXPECT_TRUE(engine->Failed());
  // The failed solve abandons the run, freeing the tree and the dot and d2Dot tables.
  EXPECT_EQ(engine->tree.children, nullptr);
  EXPECT_TRUE(engine->fData.dotTable.empty());
  EXPECT_TRUE(engine->fData.d2DotTable.empty());
  // The allocator is switched off and emptied, so matrix rows are allocated normally in the next
  // run.
  EXPECT_FALSE(SparseMatrix<float>::UseAlloc) << "matrix rows are back to ordinary allocation";
  EXPECT_EQ(SparseMatrix<float>::EntryAllocator.blockCount(), 0);
  engine.reset();

  SparseMatrix<float>::EntryAllocator.setMaximumBlockCount(0);
  // With the limit lifted, a fresh run matches the reference exactly.
  EXPECT_EQ(runToTheSolve(*this->splat(input, settings), 0), reference);
}

TEST_F(PoissonEngine, InterruptedRunLeavesTheNextOneUnchanged)
{
  vtkSmartPointer<vtkPolyData> input = sphere(800);
  // Block depth 3, so the reference also covers the blocked solve.
  const Outcome reference = runToTheSolve(*this->splat(input), 3);
  {
    // A run given up after splatting, in corner mode, as a later step leaves it.
    std::unique_ptr<Engine> interrupted = this->splat(input);
    interrupted->PruneTree();
    // Index mode is switched off just before the engine is destroyed at the end of the block.
    OctNode::UseIndex = false;
  }
  // The node allocator's block size and index mode are set again before the next run, which must
  // then match the reference exactly.
  OctNode::SetAllocator(4096);
  OctNode::UseIndex = true;
  EXPECT_EQ(runToTheSolve(*this->splat(input), 3), reference);
}

TEST_F(PoissonEngine, UnsupportedDepthsFailTheRun)
{
  Engine engine;
  ::testing::internal::CaptureStderr();
  // Depth 15 is refused by InitBasis, which prints the allowed range 0..14 and marks the engine
  // failed.
  EXPECT_FALSE(engine.InitBasis(QuadraticBSpline(), 15));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Octree depth 15 is outside 0..14\n");
  EXPECT_TRUE(engine.Failed());
  float corner[3];
  float scale = 1;
  // A failed engine refuses to splat and builds no children under the root.
  EXPECT_FALSE(engine.SplatSamples(sphere(10), 15, 13, 1, 1.25f, corner, scale, false, false));
  EXPECT_EQ(engine.tree.children, nullptr);

  Engine shallow;
  ASSERT_TRUE(shallow.InitBasis(QuadraticBSpline(), 4));
  ::testing::internal::CaptureStderr();
  // A splatting depth of 6 exceeds the basis depth 4 chosen in InitBasis, so splatting is refused.
  EXPECT_FALSE(shallow.SplatSamples(sphere(10), 6, 4, 1, 1.25f, corner, scale, false, false));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
    "Splatting depth 6 is outside the basis depths 0..4\n");
  // Unlike a data set without normals, a depth mismatch marks the engine failed.
  EXPECT_TRUE(shallow.Failed());
}
