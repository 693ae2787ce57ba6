// Definitions of the reconstruction engine Octree<Degree>; included by the
// source that instantiates it.

#include "Octree.h"

#include "IsoSurface.h"
#include "Messages.h"
#include "PoissonLog.h"

#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

namespace poisson
{
namespace
{
const double Epsilon = 1e-6;
const int AllRefinement = -1234;

template <class Real>
double Length(const Point3D<Real>& v)
{
  return std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
}

/** p in the unit cube [0, 1]^3; false for points outside and for NaN. */
template <class Real>
bool InUnitCube(const Point3D<Real>& p)
{
  for (int axis = 0; axis < 3; ++axis)
  {
    if (!(p[axis] >= 0 && p[axis] <= 1))
    {
      return false;
    }
  }
  return true;
}

/** Calls visit on every descendant of node: its eight children, then each child's subtree. */
template <class Visit>
void VisitDescendants(OctNode* node, Visit& visit)
{
  if (!node->children)
  {
    return;
  }
  for (int c = 0; c < 8; ++c)
  {
    visit(&node->children[c]);
  }
  for (int c = 0; c < 8; ++c)
  {
    VisitDescendants(&node->children[c], visit);
  }
}

/** The ancestor of node (or node itself) at the given depth. */
OctNode* AncestorAt(OctNode* node, int depth)
{
  while (node->depth > depth)
  {
    node = node->parent;
  }
  return node;
}

/** Whether a comes after b in the order of positions along x, then y, then z. */
bool ComesAfter(const OctNode* a, const OctNode* b)
{
  for (int axis = 0; axis < 3; ++axis)
  {
    if (a->position[axis] != b->position[axis])
    {
      return a->position[axis] > b->position[axis];
    }
  }
  return false;
}

/**
 * Switches matrix rows to the entry allocator for one solve; on leaving,
 * normally or by an exception, the entries are released and the switch is
 * restored, so the next solve starts from the same state.
 */
class EntryAllocatorScope
{
public:
  explicit EntryAllocatorScope(int blockSize)
    : PreviousUseAlloc(SparseMatrix<float>::UseAlloc)
  {
    SparseMatrix<float>::SetAllocator(blockSize);
  }
  ~EntryAllocatorScope()
  {
    SparseMatrix<float>::EntryAllocator.reset();
    SparseMatrix<float>::UseAlloc = this->PreviousUseAlloc;
  }
  EntryAllocatorScope(const EntryAllocatorScope&) = delete;
  EntryAllocatorScope& operator=(const EntryAllocatorScope&) = delete;

private:
  const bool PreviousUseAlloc;
};
}

template <int Degree>
Octree<Degree>::Octree()
{
  this->tree.index = -1;
  this->tree.weight = 0;
  this->tree.value = 0;
}

template <int Degree>
Octree<Degree>::~Octree() = default;

template <int Degree>
template <class Step>
bool Octree<Degree>::Guarded(Step step)
{
  if (this->RunFailed)
  {
    return false;
  }
  try
  {
    step();
    return true;
  }
  catch (const std::bad_alloc&)
  {
    this->Abandon();
    return false;
  }
}

template <int Degree>
void Octree<Degree>::Abandon()
{
  this->RunFailed = true;
  this->normals.reset();
  this->fData.clearDotTables(FunctionData<Degree, Real>::DOT_FLAG |
    FunctionData<Degree, Real>::D_DOT_FLAG | FunctionData<Degree, Real>::D2_DOT_FLAG);
  this->fData.clearValueTables();
  this->sNodes.clear();
  // The caches point into the tree that is released below.
  this->neighborKey.set(0);
  this->neighborKey2.set(0);
  this->tree.deleteChildren();
  if (OctNode::UseAllocator)
  {
    OctNode::NodeAllocator.set(OctNode::NodeAllocator.blockSize());
  }
  DumpOutput("Out of memory: reconstruction abandoned\n");
}

template <int Degree>
bool Octree<Degree>::InitBasis(const PPolynomial<Degree>& F, int maxDepth)
{
  if (maxDepth < 0 || maxDepth > MaximumDepth)
  {
    lorandix::printError("Octree depth " + std::to_string(maxDepth) + " is outside 0.." +
      std::to_string(MaximumDepth) + "\n");
    this->RunFailed = true;
    return false;
  }
  return this->Guarded(
    [&]()
    {
      this->radius = static_cast<Real>(std::fabs(F.polys.front().start));
      this->width = static_cast<int>((this->radius + 0.5 - 1e-6) * 2);
      const Real smoothing = static_cast<Real>(1.0 / (1 << maxDepth));
      if (smoothing > 0)
      {
        this->postNormalSmooth = smoothing;
      }
      this->fData.set(maxDepth, F, FunctionData<Degree, Real>::NORMALIZE_VALUE, 1);
    });
}

// ---------------------------------------------------------------------------
// Splatting

template <int Degree>
typename Octree<Degree>::SplineWeights Octree<Degree>::WeightsAt(
  const OctNode* node, const Point3D<Real>& p) const
{
  Point3D<double> center;
  double w;
  node->centerAndWidth(center, w);
  SplineWeights weights;
  for (int axis = 0; axis < 3; ++axis)
  {
    const double u = (center[axis] - p[axis]) / w;
    double* axisWeights = weights.axis[axis];
    axisWeights[0] = 0.5 * (u + 0.5) * (u + 0.5);
    axisWeights[1] = 0.75 - u * u;
    axisWeights[2] = 1 - axisWeights[1] - axisWeights[0];
  }
  return weights;
}

template <int Degree>
template <class Visit>
void Octree<Degree>::ForEachNeighbor(OctNode* node, const Point3D<Real>& p, Visit visit)
{
  OctNode::Neighbors& around = this->neighborKey.setNeighbors(node);
  const SplineWeights weights = this->WeightsAt(node, p);
  for (int i = 0; i < 3; ++i)
  {
    for (int j = 0; j < 3; ++j)
    {
      for (int k = 0; k < 3; ++k)
      {
        OctNode* neighbor = around.neighbors[i][j][k];
        if (neighbor)
        {
          visit(neighbor, weights.axis[0][i] * weights.axis[1][j] * weights.axis[2][k]);
        }
      }
    }
  }
}

template <int Degree>
void Octree<Degree>::AddDensity(OctNode* node, const Point3D<Real>& p, Real sampleWeight)
{
  this->ForEachNeighbor(node, p,
    [sampleWeight](OctNode* neighbor, double weight)
    { neighbor->weight += static_cast<Real>(sampleWeight * weight); });
}

template <int Degree>
typename Octree<Degree>::Real Octree<Degree>::GetSampleWeight(
  OctNode* node, const Point3D<Real>& p)
{
  Real density = 0;
  this->ForEachNeighbor(node, p,
    [&density](OctNode* neighbor, double weight)
    { density += static_cast<Real>(neighbor->weight * weight); });
  return 1 / density;
}

template <int Degree>
void Octree<Degree>::GetSampleDepthAndWeight(
  OctNode* node, const Point3D<Real>& p, Real samplesPerNode, double& depth, double& weight)
{
  const double target = samplesPerNode + 1.0;
  const double density = 1 / this->GetSampleWeight(node, p);
  if (density >= target)
  {
    depth = node->depth + std::log(density / target) / std::log(4.0);
  }
  else
  {
    // Too few samples here: climb until the density reaches the target and
    // interpolate the depth between the last two levels.
    double oldDensity = density;
    double newDensity = density;
    while (newDensity < target && node->parent)
    {
      node = node->parent;
      oldDensity = newDensity;
      newDensity = 1 / this->GetSampleWeight(node, p);
    }
    depth = node->depth + std::log(newDensity / target) / std::log(newDensity / oldDensity);
  }
  weight = std::pow(4.0, -depth);
}

template <int Degree>
void Octree<Degree>::SplatOrientedPoint(
  OctNode* node, const Point3D<Real>& p, const Point3D<Real>& n)
{
  this->ForEachNeighbor(node, p,
    [&](OctNode* neighbor, double weight)
    {
      if (neighbor->index < 0)
      {
        neighbor->index = static_cast<int>(this->normals->size());
        this->normals->push_back(Point3D<Real>());
      }
      Point3D<Real>& normal = (*this->normals)[neighbor->index];
      for (int axis = 0; axis < 3; ++axis)
      {
        normal[axis] += static_cast<Real>(n[axis] * weight);
      }
    });
}

template <int Degree>
OctNode* Octree<Degree>::ChildToward(OctNode* node, const Point3D<Real>& p)
{
  if (!node->children)
  {
    node->initChildren();
  }
  Point3D<double> center;
  double w;
  node->centerAndWidth(center, w);
  int code = 0;
  for (int axis = 0; axis < 3; ++axis)
  {
    code |= (p[axis] > center[axis] ? 1 : 0) << axis;
  }
  return &node->children[code];
}

template <int Degree>
int Octree<Degree>::NonLinearSplatOrientedPoint(const Point3D<Real>& p, const Point3D<Real>& n,
  int kernelDepth, Real samplesPerNode, int minDepth, int maxDepth)
{
  OctNode* node = &this->tree;
  for (int d = 0; d < kernelDepth; ++d)
  {
    if (!node->children)
    {
      lorandix::printWarning("Octree<Degree>::NonLinearSplatOrientedPoint error\n");
      return -1;
    }
    node = ChildToward(node, p);
  }
  double depth;
  double alpha;
  this->GetSampleDepthAndWeight(node, p, samplesPerNode, depth, alpha);
  // A density of 0 or NaN gives no usable depth; the coarsest allowed is taken.
  if (!(depth >= minDepth))
  {
    depth = minDepth;
  }
  if (depth > maxDepth)
  {
    depth = maxDepth;
  }
  int top = static_cast<int>(std::ceil(depth));
  double dx = 1 - (top - depth);
  if (top <= minDepth)
  {
    top = minDepth;
    dx = 1;
  }
  else if (top > maxDepth)
  {
    top = maxDepth;
    dx = 1;
  }
  while (node->depth > top)
  {
    node = node->parent;
  }
  while (node->depth < top)
  {
    node = ChildToward(node, p);
  }
  // The normal is shared between the two depths around the fractional one.
  const double nodeWidth = 1.0 / (1 << top);
  Point3D<Real> share;
  for (int axis = 0; axis < 3; ++axis)
  {
    share[axis] = static_cast<Real>(n[axis] * alpha / (nodeWidth * nodeWidth * nodeWidth) * dx);
  }
  this->SplatOrientedPoint(node, p, share);
  if (std::fabs(1 - dx) > Epsilon)
  {
    const double parentWidth = 2 * nodeWidth;
    for (int axis = 0; axis < 3; ++axis)
    {
      share[axis] = static_cast<Real>(
        n[axis] * alpha / (parentWidth * parentWidth * parentWidth) * (1 - dx));
    }
    this->SplatOrientedPoint(node->parent, p, share);
  }
  return 0;
}

namespace
{
/** Point i mapped into the cube of the given low corner and edge, rounded to float. */
Point3D<float> CubePosition(vtkPolyData* input, vtkIdType i, const float corner[3], float scale)
{
  double point[3];
  input->GetPoint(i, point);
  Point3D<float> p;
  for (int axis = 0; axis < 3; ++axis)
  {
    p[axis] = static_cast<float>((point[axis] - corner[axis]) / scale);
  }
  return p;
}

Point3D<float> NormalOf(vtkDataArray* normalArray, vtkIdType i)
{
  double tuple[3];
  normalArray->GetTuple(i, tuple);
  Point3D<float> n;
  for (int axis = 0; axis < 3; ++axis)
  {
    n[axis] = static_cast<float>(tuple[axis]);
  }
  return n;
}
}

template <int Degree>
void Octree<Degree>::SetDensities(vtkPolyData* input, vtkDataArray* normalArray,
  int kernelDepth, const Real corner[3], Real scale, bool useNormalMagnitude)
{
  DumpOutput("Setting sample weights\n");
  for (vtkIdType i = 0; i < input->GetNumberOfPoints(); ++i)
  {
    const Point3D<Real> p = CubePosition(input, i, corner, scale);
    if (!InUnitCube(p))
    {
      continue;
    }
    const Real sampleWeight =
      useNormalMagnitude ? static_cast<Real>(Length(NormalOf(normalArray, i))) : Real(1);
    OctNode* node = &this->tree;
    for (int d = 0; d < kernelDepth; ++d)
    {
      this->AddDensity(node, p, sampleWeight);
      node = ChildToward(node, p);
    }
    this->AddDensity(node, p, sampleWeight);
  }
}

template <int Degree>
void Octree<Degree>::SplatNormals(vtkPolyData* input, vtkDataArray* normalArray, int maxDepth,
  int kernelDepth, Real samplesPerNode, const Real corner[3], Real scale, bool adaptive,
  bool useNormalMagnitude)
{
  DumpOutput("Adding Points and Normals\n");
  this->normals.reset(new std::vector<Point3D<Real>>());
  const Real normalScale = static_cast<Real>(1 << (maxDepth + 1));
  for (vtkIdType i = 0; i < input->GetNumberOfPoints(); ++i)
  {
    const Point3D<Real> p = CubePosition(input, i, corner, scale);
    if (!InUnitCube(p))
    {
      continue;
    }
    Point3D<Real> n = NormalOf(normalArray, i);
    const Real length = static_cast<Real>(Length(n));
    if (!(length >= Epsilon))
    {
      continue;
    }
    for (int axis = 0; axis < 3; ++axis)
    {
      if (!useNormalMagnitude)
      {
        n[axis] /= length;
      }
      n[axis] *= normalScale;
    }
    if (adaptive && samplesPerNode > 0 && kernelDepth > 0)
    {
      this->NonLinearSplatOrientedPoint(p, n, kernelDepth, samplesPerNode, 1, maxDepth);
      continue;
    }
    OctNode* node = &this->tree;
    if (kernelDepth > 0)
    {
      while (node->depth < kernelDepth)
      {
        node = ChildToward(node, p);
      }
      const Real sampleWeight = this->GetSampleWeight(node, p);
      for (int axis = 0; axis < 3; ++axis)
      {
        n[axis] *= sampleWeight;
      }
    }
    while (node->depth < maxDepth)
    {
      node = ChildToward(node, p);
    }
    this->SplatOrientedPoint(node, p, n);
  }
}

template <int Degree>
bool Octree<Degree>::SplatSamples(vtkPolyData* input, int maxDepth, int kernelDepth,
  Real samplesPerNode, Real scaleFactor, Real corner[3], Real& scale, bool adaptive,
  bool useNormalMagnitude)
{
  if (this->RunFailed)
  {
    return false;
  }
  vtkDataArray* normalArray = input ? input->GetPointData()->GetNormals() : nullptr;
  if (!normalArray || normalArray->GetNumberOfComponents() != 3 ||
    normalArray->GetNumberOfTuples() < input->GetNumberOfPoints())
  {
    lorandix::printError("The data set does not contain normals! This is a fatal error!\n");
    return false;
  }
  if (maxDepth < 0 || maxDepth > this->fData.depth)
  {
    lorandix::printError("Splatting depth " + std::to_string(maxDepth) +
      " is outside the basis depths 0.." + std::to_string(this->fData.depth) + "\n");
    this->RunFailed = true;
    return false;
  }
  return this->Guarded(
    [&]()
    {
      OctNode::UseIndex = true;
      this->neighborKey.set(maxDepth);
      const int densityDepth = std::min(std::max(kernelDepth, 0), maxDepth);
      double bounds[6];
      input->GetBounds(bounds);
      DumpOutput("Setting bounding box\n");
      for (int axis = 0; axis < 3; ++axis)
      {
        const Real low = static_cast<Real>(bounds[2 * axis]);
        const Real high = static_cast<Real>(bounds[2 * axis + 1]);
        if (high - low > scale)
        {
          scale = high - low;
        }
        corner[axis] = (high + low) * Real(0.5);
      }
      scale *= scaleFactor;
      for (int axis = 0; axis < 3; ++axis)
      {
        corner[axis] -= scale * Real(0.5);
      }
      if (densityDepth > 0)
      {
        this->SetDensities(input, normalArray, densityDepth, corner, scale, useNormalMagnitude);
      }
      this->SplatNormals(input, normalArray, maxDepth, densityDepth, samplesPerNode, corner,
        scale, adaptive, useNormalMagnitude);
    });
}

// ---------------------------------------------------------------------------
// Tree shaping

template <int Degree>
bool Octree<Degree>::HoldsNormal(const OctNode* node) const
{
  return this->normals && node->index >= 0 &&
    node->index < static_cast<int>(this->normals->size()) &&
    Length((*this->normals)[node->index]) > Epsilon;
}

template <int Degree>
bool Octree<Degree>::HasNormals(const OctNode* node) const
{
  if (this->HoldsNormal(node))
  {
    return true;
  }
  if (node->children)
  {
    for (int c = 0; c < 8; ++c)
    {
      if (this->HasNormals(&node->children[c]))
      {
        return true;
      }
    }
  }
  return false;
}

template <int Degree>
bool Octree<Degree>::PruneTree()
{
  return this->Guarded(
    [&]()
    {
      for (OctNode* node = this->tree.nextNode(); node; node = this->tree.nextNode(node))
      {
        if (!node->children)
        {
          continue;
        }
        bool keep = false;
        for (int c = 0; c < 8 && !keep; ++c)
        {
          keep = this->HasNormals(&node->children[c]);
        }
        if (!keep)
        {
          node->deleteChildren();
        }
      }
    });
}

template <int Degree>
void Octree<Degree>::RefineAround(const OctNode* node, int depthLimit)
{
  // Depth by depth from the root, every node shallower than depthLimit whose
  // support (width multiplier 1) overlaps node's (multiplier 2 width) gets
  // children: the nodes of the next depth to look at exist only then.
  if (depthLimit <= 0)
  {
    return;
  }
  const OctNode* ancestors[MaximumDepth + 1];
  for (const OctNode* a = node; a; a = a->parent)
  {
    ancestors[a->depth] = a;
  }
  auto refine = [](OctNode* visited)
  {
    if (!visited->children)
    {
      visited->initChildren();
    }
  };
  refine(&this->tree);
  OctNode::Neighbors around;
  around.neighbors[1][1][1] = &this->tree;
  for (int depth = 1; depth < depthLimit; ++depth)
  {
    OctNode::ProcessOverlappingNodesAtDepth(
      this->fData.depth, node, 2 * this->width, around, depth, 1, refine);
    OctNode::Neighbors next;
    OctNode::NeighborKey::ReadChildNeighbors(around, ancestors[depth]->childIndex(), next);
    around = next;
  }
}

template <int Degree>
bool Octree<Degree>::RefineAroundSamples(int levelGap)
{
  return this->Guarded(
    [&]()
    {
      if (levelGap >= 0)
      {
        for (OctNode* node = this->tree.nextNode(); node; node = this->tree.nextNode(node))
        {
          if (this->HoldsNormal(node))
          {
            this->RefineAround(node, node->depth - levelGap);
          }
        }
      }
      else if (levelGap == AllRefinement)
      {
        for (OctNode* leaf = this->tree.nextLeaf(); leaf; leaf = this->tree.nextLeaf(leaf))
        {
          if (leaf->depth < this->fData.depth)
          {
            leaf->initChildren();
          }
        }
      }
    });
}

// ---------------------------------------------------------------------------
// Divergence

template <int Degree>
template <class Visit>
void Octree<Degree>::ForEachOverlappingNode(
  OctNode* source, OctNode::NeighborKey& around, Visit& visit)
{
  const int maxDepth = this->fData.depth;
  // Finer nodes can overlap only below the overlapping nodes of source's depth.
  auto visitWithDescendants = [&](OctNode* node)
  {
    visit(node);
    if (node->children && node->depth < maxDepth)
    {
      for (int c = 0; c < 8; ++c)
      {
        OctNode::ProcessNodeAdjacentNodes(
          maxDepth, source, this->width, &node->children[c], this->width, visit);
      }
    }
  };
  if (!source->parent)
  {
    visitWithDescendants(source);
    return;
  }
  // The root overlaps every node.
  visit(&this->tree);
  around.getNeighbors(source->parent);
  for (int depth = 1; depth < source->depth; ++depth)
  {
    OctNode::ProcessOverlappingNodesAtDepth(
      maxDepth, source, this->width, around.cached(depth - 1), depth, this->width, visit);
  }
  OctNode::ProcessOverlappingNodesAtDepth(maxDepth, source, this->width,
    around.cached(source->depth - 1), source->depth, this->width, visitWithDescendants);
}

template <int Degree>
bool Octree<Degree>::ComputeDivergence()
{
  typedef FunctionData<Degree, Real> Data;
  return this->Guarded(
    [&]()
    {
      this->fData.setDotTables(Data::DOT_FLAG | Data::D_DOT_FLAG);
      const std::vector<Real>& dot = this->fData.dotTable;
      const std::vector<Real>& dDot = this->fData.dDotTable;
      OctNode::NeighborKey around;
      around.set(this->fData.depth);
      for (OctNode* node = this->tree.nextNode(); node; node = this->tree.nextNode(node))
      {
        if (!this->HoldsNormal(node))
        {
          continue;
        }
        const Point3D<Real> normal = (*this->normals)[node->index];
        auto addDivergence = [&](OctNode* visited)
        {
          int s[3];
          Real n[3];
          for (int axis = 0; axis < 3; ++axis)
          {
            bool swapped;
            s[axis] = BinaryNode::SymmetricIndex(
              node->position[axis], visited->position[axis], swapped);
            n[axis] = swapped ? -normal[axis] : normal[axis];
          }
          visited->value += dot[s[0]] * dot[s[1]] * dot[s[2]] *
            (dDot[s[0]] * n[0] + dDot[s[1]] * n[1] + dDot[s[2]] * n[2]);
        };
        this->ForEachOverlappingNode(node, around, addDivergence);
      }
      this->fData.clearDotTables(Data::D_DOT_FLAG);
      for (OctNode* node = this->tree.nextNode(); node; node = this->tree.nextNode(node))
      {
        node->weight =
          node->index >= 0 ? static_cast<Real>(Length((*this->normals)[node->index])) : 0;
      }
      this->normals.reset();
    });
}

template <int Degree>
bool Octree<Degree>::RefineAroundDivergence(int levelGap)
{
  return this->Guarded(
    [&]()
    {
      for (OctNode* node = this->tree.nextNode(); levelGap >= 0 && node;
           node = this->tree.nextNode(node))
      {
        if (std::fabs(node->value) > Epsilon)
        {
          this->RefineAround(node, node->depth - levelGap);
        }
      }
    });
}

// ---------------------------------------------------------------------------
// Laplacian system

template <int Degree>
typename Octree<Degree>::Real Octree<Degree>::Laplacian(const OctNode* a, const OctNode* b) const
{
  int s[3];
  for (int axis = 0; axis < 3; ++axis)
  {
    bool swapped;
    s[axis] = BinaryNode::SymmetricIndex(a->position[axis], b->position[axis], swapped);
  }
  const std::vector<Real>& dot = this->fData.dotTable;
  const std::vector<Real>& d2Dot = this->fData.d2DotTable;
  return dot[s[0]] * dot[s[1]] * dot[s[2]] * (d2Dot[s[0]] + d2Dot[s[1]] + d2Dot[s[2]]);
}

template <int Degree>
template <class Column>
int Octree<Degree>::LaplacianRow(
  const OctNode* row, Column column, NearbyNodes& near, MatrixEntry<Real>* entries) const
{
  int count = 0;
  // The supports of row (width multiplier 5) and of a node of its depth
  // (multiplier 1) overlap when they lie within two positions on every axis.
  near.forEach(row,
    [&](const OctNode* node)
    {
      const int j = ComesAfter(node, row) ? -1 : column(node);
      if (j < 0)
      {
        return;
      }
      Real value = this->Laplacian(row, node);
      if (node == row)
      {
        value /= 2;
      }
      if (std::fabs(value) > Epsilon)
      {
        entries[count].N = j;
        entries[count].Value = value;
        ++count;
      }
    });
  return count;
}

template <int Degree>
template <class Column>
void Octree<Degree>::BuildMatrix(
  const std::vector<OctNode*>& rows, Column column, SparseSymmetricMatrix<Real>& matrix)
{
  SparseMatrix<Real>::EntryAllocator.rollBack();
  matrix.Resize(static_cast<int>(rows.size()));
  // Rows are computed in batches on the worker threads, each into its own
  // slot, then given their entries from the calling thread's allocator.
  const int batchRows = 1 << 12;
  std::vector<MatrixEntry<Real>> batch(static_cast<std::size_t>(batchRows) * MaximumRowEntries);
  std::vector<int> counts(batchRows);
  for (int first = 0; first < matrix.rows; first += batchRows)
  {
    const int last = std::min(first + batchRows, matrix.rows);
    vtkSMPTools::For(first, last, RowsPerTask,
      [&](int begin, int end)
      {
        NearbyNodes near(this->fData.depth);
        for (int i = begin; i < end; ++i)
        {
          counts[i - first] = this->LaplacianRow(
            rows[i], column, near, &batch[static_cast<std::size_t>(i - first) * MaximumRowEntries]);
        }
      });
    for (int i = first; i < last; ++i)
    {
      const int count = counts[i - first];
      matrix.SetRowSize(i, count);
      std::copy_n(&batch[static_cast<std::size_t>(i - first) * MaximumRowEntries], count,
        matrix.m_ppElements[i]);
    }
  }
}

template <int Degree>
void Octree<Degree>::ProjectOnto(
  OctNode* a, const OctNode* c, double coefficient, bool allDescendants)
{
  auto project = [&](OctNode* t)
  { t->value -= static_cast<Real>(coefficient * this->Laplacian(c, t)); };
  bool adjacent = true;
  for (int axis = 0; axis < 3; ++axis)
  {
    adjacent = adjacent && std::abs(a->position[axis] - c->position[axis]) <= 1;
  }
  if (allDescendants || adjacent)
  {
    VisitDescendants(a, project);
  }
  else
  {
    OctNode::ProcessNodeAdjacentNodes(
      this->fData.depth, c, this->width, a, this->width, project, false);
  }
}

template <int Degree>
template <class Projects>
void Octree<Degree>::ProjectSolution(const SparseSymmetricMatrix<Real>& matrix,
  const std::vector<OctNode*>& nodes, const std::vector<double>& solution, Projects projects,
  bool allDescendants)
{
  // Every stored pair (a, c) is one entry of a symmetric matrix: the
  // coefficient of c goes into the descendants of a and, for a != c, the
  // coefficient of a into the descendants of c. A node receives only through
  // its ancestor a of the solved depth: first from a's own row, then from the
  // rows that store a, in row order. Each a is thus handled on its own, on
  // any thread, and every node adds its terms in the same order.
  std::vector<int> storingFirst(matrix.rows + 1, 0);
  for (int i = 0; i < matrix.rows; ++i)
  {
    for (int k = 0; k < matrix.rowSizes[i]; ++k)
    {
      ++storingFirst[matrix.m_ppElements[i][k].N + 1];
    }
  }
  for (int a = 0; a < matrix.rows; ++a)
  {
    storingFirst[a + 1] += storingFirst[a];
  }
  std::vector<int> storing(storingFirst.back());
  std::vector<int> filled(storingFirst.begin(), storingFirst.end() - 1);
  for (int i = 0; i < matrix.rows; ++i)
  {
    for (int k = 0; k < matrix.rowSizes[i]; ++k)
    {
      storing[filled[matrix.m_ppElements[i][k].N]++] = i;
    }
  }
  vtkSMPTools::For(0, matrix.rows, RowsPerTask,
    [&](int begin, int end)
    {
      for (int a = begin; a < end; ++a)
      {
        OctNode* node = nodes[a];
        if (!node->children)
        {
          continue;
        }
        for (int k = 0; k < matrix.rowSizes[a]; ++k)
        {
          const int c = matrix.m_ppElements[a][k].N;
          if (projects(nodes[c]))
          {
            this->ProjectOnto(node, nodes[c], solution[c], allDescendants);
          }
        }
        for (int s = storingFirst[a]; s < storingFirst[a + 1]; ++s)
        {
          const int c = storing[s];
          if (c != a && projects(nodes[c]))
          {
            this->ProjectOnto(node, nodes[c], solution[c], allDescendants);
          }
        }
      }
    });
}

template <int Degree>
int Octree<Degree>::SolveFixedDepth(int depth)
{
  const int first = this->sNodes.nodeCount[depth];
  const std::vector<OctNode*> nodes(this->sNodes.treeNodes.begin() + first,
    this->sNodes.treeNodes.begin() + this->sNodes.nodeCount[depth + 1]);
  const int rows = static_cast<int>(nodes.size());
  std::vector<double> b(rows);
  for (int i = 0; i < rows; ++i)
  {
    b[i] = nodes[i]->value;
  }
  SparseSymmetricMatrix<Real> matrix;
  this->BuildMatrix(
    nodes, [first](const OctNode* c) { return c->index - first; }, matrix);
  std::vector<double> x;
  const int iterations = SparseSymmetricMatrix<Real>::Solve(
    matrix, b, static_cast<int>(std::cbrt(rows)), x, Epsilon, true);
  for (int i = 0; i < rows; ++i)
  {
    nodes[i]->value = static_cast<Real>(x[i]);
  }
  if (depth < this->sNodes.maxDepth - 1)
  {
    this->ProjectSolution(
      matrix, nodes, x, [](const OctNode*) { return true; }, false);
  }
  return iterations;
}

template <int Degree>
int Octree<Degree>::SolveFixedDepthInBlocks(int depth, int blockDepth)
{
  const int first = this->sNodes.nodeCount[depth];
  const int count = this->sNodes.nodeCount[depth + 1] - first;
  std::vector<Real> rightHandSide(count);
  for (int i = 0; i < count; ++i)
  {
    OctNode* node = this->sNodes.treeNodes[first + i];
    rightHandSide[i] = node->value;
    node->value = 0;
  }
  const double blockRadius = static_cast<int>(2 * this->radius - 0.5 - 1e-5) + 1e-5;
  const int rootDepth = depth - blockDepth;
  const int firstRoot = this->sNodes.nodeCount[rootDepth];
  const int roots = this->sNodes.nodeCount[rootDepth + 1] - firstRoot;
  const int span = 1 << blockDepth;
  int iterations = 0;
  for (int r = 0; r < roots; ++r)
  {
    OctNode* root = this->sNodes.treeNodes[firstRoot + r];
    // The block's own nodes, then the nodes of other blocks its system reaches.
    std::vector<OctNode*> nodes;
    for (OctNode* node = root->nextNode(); node;)
    {
      if (node->depth == depth)
      {
        nodes.push_back(node);
        node = root->nextBranch(node);
      }
      else
      {
        node = root->nextNode(node);
      }
    }
    auto collect = [&nodes](OctNode* node) { nodes.push_back(node); };
    for (int other = 0; other < roots; ++other)
    {
      if (other != r)
      {
        OctNode::ProcessAdjacentNodesAtDepth(this->fData.depth, root, 1,
          this->sNodes.treeNodes[firstRoot + other], 2 * this->width - 1, depth, collect);
      }
    }
    if (nodes.empty())
    {
      continue;
    }
    DumpOutput("\tNodes[%d/%d]: %d\n", r + 1, roots, static_cast<int>(nodes.size()));
    const int rows = static_cast<int>(nodes.size());
    std::vector<double> b(rows);
    std::vector<double> x(rows);
    std::vector<int> sortedIndex(rows);
    for (int i = 0; i < rows; ++i)
    {
      b[i] = rightHandSide[nodes[i]->index - first];
      x[i] = nodes[i]->value;
      sortedIndex[i] = nodes[i]->index;
      nodes[i]->index = i;
    }
    // Columns: block nodes within the block's cell widened by the block radius.
    double blockCenter[3];
    for (int axis = 0; axis < 3; ++axis)
    {
      blockCenter[axis] = root->offset(axis) * span + (span / 2 - 0.5);
    }
    auto column = [&](const OctNode* c)
    {
      for (int axis = 0; axis < 3; ++axis)
      {
        if (std::fabs(c->offset(axis) - blockCenter[axis]) >= span / 2.0 + blockRadius)
        {
          return -1;
        }
      }
      const bool inBlock = c->index >= 0 && c->index < rows && nodes[c->index] == c;
      return inBlock ? c->index : -1;
    };
    SparseSymmetricMatrix<Real> matrix;
    this->BuildMatrix(nodes, column, matrix);
    for (int i = 0; i < rows; ++i)
    {
      nodes[i]->index = sortedIndex[i];
    }
    iterations += SparseSymmetricMatrix<Real>::Solve(
      matrix, b, static_cast<int>(std::cbrt(rows)), x, Epsilon, false);
    // Nodes of blocks already solved keep their coefficients.
    for (int i = 0; i < rows; ++i)
    {
      if (AncestorAt(nodes[i], rootDepth)->index >= root->index)
      {
        nodes[i]->value = static_cast<Real>(x[i]);
      }
    }
    if (depth < this->sNodes.maxDepth - 1)
    {
      this->ProjectSolution(
        matrix, nodes, x,
        [&](const OctNode* c) { return AncestorAt(const_cast<OctNode*>(c), rootDepth) == root; },
        true);
    }
  }
  return iterations;
}

template <int Degree>
int Octree<Degree>::SolveLaplacian(int blockDepth)
{
  typedef FunctionData<Degree, Real> Data;
  int iterations = 0;
  const bool solved = this->Guarded(
    [&]()
    {
      this->fData.setDotTables(Data::D2_DOT_FLAG);
      this->sNodes.set(this->tree, true);
      EntryAllocatorScope entries(MatrixEntryBlockSize);
      this->tree.value = 0;
      const int levels = this->sNodes.maxDepth;
      for (int d = 1; d < levels; ++d)
      {
        DumpOutput("Depth: %d/%d\n", d, levels - 1);
        iterations += blockDepth > 0 && blockDepth < d
          ? this->SolveFixedDepthInBlocks(d, blockDepth)
          : this->SolveFixedDepth(d);
      }
      this->fData.clearDotTables(Data::DOT_FLAG | Data::D_DOT_FLAG | Data::D2_DOT_FLAG);
      this->sNodes.clear();
    });
  return solved ? iterations : -1;
}

// ---------------------------------------------------------------------------
// Iso-surface

template <int Degree>
typename Octree<Degree>::Real Octree<Degree>::ComputeIsoValue()
{
  Real isoValue = 0;
  this->Guarded([&]() { isoValue = IsoSurfaceExtractor<Degree>(*this).ComputeIsoValue(); });
  return this->RunFailed ? 0 : isoValue;
}

template <int Degree>
bool Octree<Degree>::ExtractIsoSurface(Real isoValue, CoredMeshData& mesh)
{
  return this->Guarded([&]() { IsoSurfaceExtractor<Degree>(*this).Extract(isoValue, mesh); });
}

template <int Degree>
bool Octree<Degree>::ExtractIsoSurface(Real isoValue, int blockDepth, CoredMeshData& mesh)
{
  return this->Guarded(
    [&]() { IsoSurfaceExtractor<Degree>(*this).ExtractInBlocks(isoValue, blockDepth, mesh); });
}
}
