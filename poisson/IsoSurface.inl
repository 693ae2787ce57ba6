// Definitions of the iso-surface extraction IsoSurfaceExtractor<Degree>;
// included by the source that instantiates the engine.

#include "IsoSurface.h"

#include "MarchingCubes.h"
#include "Messages.h"
#include "Octree.h"
#include "SortedTreeNodes.h"
#include "Triangulation.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace poisson
{
namespace
{
const double RootEpsilon = 1e-6;
// The least distance of a root from its edge's ends, in edge lengths: 1/64
// of an edge of depth 14 is 16 steps of a float near 1.
const double RootEndMargin = 1.0 / 64;
const float WeightEpsilon = 1e-6f;
// Bits of one grid coordinate in a corner key; grid coordinates reach
// 2^(MaximumDepth + 1).
const int CornerKeyBits = 21;

/** Calls visit on every leaf of node's subtree that touches face f of node. */
template <class Visit>
void VisitFaceLeaves(OctNode* node, int face, Visit& visit)
{
  if (!node->children)
  {
    visit(node);
    return;
  }
  int axis;
  int side;
  Cube::FactorFaceIndex(face, axis, side);
  for (int c = 0; c < Cube::Corners; ++c)
  {
    if (Cube::CornerCoordinate(c, axis) == side)
    {
      VisitFaceLeaves(&node->children[c], face, visit);
    }
  }
}

/**
 * Calls visit with the edges of a cell in the order their roots become
 * points: per axis, the edges at positions (0, 0), (0, 1), (1, 0), (1, 1).
 */
template <class Visit>
void ForEachEdgeInRootOrder(Visit visit)
{
  const int order[4] = { 0, 2, 1, 3 };
  for (int o = 0; o < 3; ++o)
  {
    for (int k : order)
    {
      visit(4 * o + k);
    }
  }
}

/**
 * Child bit along an axis of the child that touches corner c of a node, in
 * the neighbour of that node at slot (0, 1 or 2) of the 3x3x3 neighbourhood
 * on that axis: the corner is the high side of a neighbour before the node
 * and the low side of one after it.
 */
int ChildBitAtCorner(int corner, int axis, int slot)
{
  return slot == 1 ? Cube::CornerCoordinate(corner, axis) : (slot == 0 ? 1 : 0);
}

/** Position of edge e on axis (one of the two axes it does not run along), at node's depth. */
int EdgeCoordinate(const OctNode* node, int edge, int axis)
{
  int o;
  int i;
  int j;
  Cube::FactorEdgeIndex(edge, o, i, j);
  int first;
  int second;
  Cube::OtherAxes(o, first, second);
  return node->offset(axis) + (axis == first ? i : j);
}
}

template <int Degree>
IsoSurfaceExtractor<Degree>::IsoSurfaceExtractor(Octree<Degree>& octree)
  : Tree(octree)
  , MaxDepth(octree.fData.depth)
{
}

// ---------------------------------------------------------------------------
// Function values

template <int Degree>
template <class Visit>
void IsoSurfaceExtractor<Degree>::ForEachNodeAround(OctNode* node, Visit visit)
{
  this->Tree.neighborKey2.getNeighbors(node);
  for (int d = 0; d <= node->depth; ++d)
  {
    const OctNode::Neighbors& around = this->Tree.neighborKey2.cached(d);
    OctNode* const* entries = &around.neighbors[0][0][0];
    for (int k = 0; k < 27; ++k)
    {
      if (entries[k])
      {
        visit(entries[k]);
      }
    }
  }
}

template <int Degree>
template <class Visit>
void IsoSurfaceExtractor<Degree>::ForEachCornerNode(OctNode* node, int corner, Visit visit)
{
  // The basis functions of the nodes around the node's ancestors, then those
  // of the finer nodes touching the corner: below each of the eight nodes of
  // the node's depth that share it, the child at the corner, level by level.
  this->ForEachNodeAround(node, visit);
  const OctNode::Neighbors& around = this->Tree.neighborKey2.cached(node->depth);
  int range[3][2];
  for (int axis = 0; axis < 3; ++axis)
  {
    const int bit = Cube::CornerCoordinate(corner, axis);
    range[axis][0] = bit;
    range[axis][1] = bit + 1;
  }
  for (int i = range[0][0]; i <= range[0][1]; ++i)
  {
    for (int j = range[1][0]; j <= range[1][1]; ++j)
    {
      for (int k = range[2][0]; k <= range[2][1]; ++k)
      {
        OctNode* finer = around.neighbors[i][j][k];
        if (!finer)
        {
          continue;
        }
        const int child = Cube::CornerIndex(ChildBitAtCorner(corner, 0, i),
          ChildBitAtCorner(corner, 1, j), ChildBitAtCorner(corner, 2, k));
        while (finer->children)
        {
          finer = &finer->children[child];
          visit(finer);
        }
      }
    }
  }
}

template <int Degree>
int IsoSurfaceExtractor<Degree>::CornerGrid(const OctNode* node, int corner, int axis) const
{
  return (node->offset(axis) + Cube::CornerCoordinate(corner, axis))
    << (this->MaxDepth + 1 - node->depth);
}

template <int Degree>
long long IsoSurfaceExtractor<Degree>::CornerKey(const OctNode* node, int corner) const
{
  return static_cast<long long>(this->CornerGrid(node, corner, 0)) |
    static_cast<long long>(this->CornerGrid(node, corner, 1)) << CornerKeyBits |
    static_cast<long long>(this->CornerGrid(node, corner, 2)) << (2 * CornerKeyBits);
}

template <int Degree>
typename IsoSurfaceExtractor<Degree>::Real IsoSurfaceExtractor<Degree>::CornerValue(
  OctNode* node, int corner)
{
  const int res = this->Tree.fData.res;
  const Real* values = this->Tree.fData.valueTables.data();
  const Real* x = values + static_cast<std::size_t>(this->CornerGrid(node, corner, 0)) * res;
  const Real* y = values + static_cast<std::size_t>(this->CornerGrid(node, corner, 1)) * res;
  const Real* z = values + static_cast<std::size_t>(this->CornerGrid(node, corner, 2)) * res;
  Real value = 0;
  this->ForEachCornerNode(node, corner,
    [&](const OctNode* n)
    { value += n->value * x[n->position[0]] * y[n->position[1]] * z[n->position[2]]; });
  return value;
}

template <int Degree>
typename IsoSurfaceExtractor<Degree>::Real IsoSurfaceExtractor<Degree>::CachedCornerValue(
  CornerValues& values, OctNode* node, int corner)
{
  const long long key = this->CornerKey(node, corner);
  const auto found = values.find(key);
  return found != values.end() ? found->second : (values[key] = this->CornerValue(node, corner));
}

template <int Degree>
void IsoSurfaceExtractor<Degree>::CornerValueAndGradient(
  OctNode* node, int corner, CornerSample& sample)
{
  const int res = this->Tree.fData.res;
  const Real* rows[3];
  const Real* slopeRows[3];
  for (int axis = 0; axis < 3; ++axis)
  {
    const std::size_t row = static_cast<std::size_t>(this->CornerGrid(node, corner, axis)) * res;
    rows[axis] = this->Tree.fData.valueTables.data() + row;
    slopeRows[axis] = this->Tree.fData.dValueTables.data() + row;
  }
  sample = CornerSample();
  this->ForEachCornerNode(node, corner,
    [&](const OctNode* n)
    {
      const Real vx = rows[0][n->position[0]];
      const Real vy = rows[1][n->position[1]];
      const Real vz = rows[2][n->position[2]];
      sample.value += n->value * vx * vy * vz;
      sample.gradient[0] += n->value * slopeRows[0][n->position[0]] * vy * vz;
      sample.gradient[1] += n->value * vx * slopeRows[1][n->position[1]] * vz;
      sample.gradient[2] += n->value * vx * vy * slopeRows[2][n->position[2]];
    });
}

template <int Degree>
typename IsoSurfaceExtractor<Degree>::Real IsoSurfaceExtractor<Degree>::CenterValue(OctNode* node)
{
  const int res = this->Tree.fData.res;
  const Real* values = this->Tree.fData.valueTables.data();
  const int shift = this->MaxDepth - node->depth;
  const Real* rows[3];
  for (int axis = 0; axis < 3; ++axis)
  {
    rows[axis] = values + static_cast<std::size_t>((2 * node->offset(axis) + 1) << shift) * res;
  }
  Real value = 0;
  auto add = [&](const OctNode* n)
  {
    value += n->value * rows[0][n->position[0]] * rows[1][n->position[1]] * rows[2][n->position[2]];
  };
  this->ForEachNodeAround(node, add);
  // Below the node only the descendants nearest its centre reach it: each
  // child, then repeatedly the grandchild on the side of the centre.
  if (node->children)
  {
    for (int c = 0; c < Cube::Corners; ++c)
    {
      for (OctNode* finer = &node->children[c];; finer = &finer->children[7 - c])
      {
        add(finer);
        if (!finer->children)
        {
          break;
        }
      }
    }
  }
  return value;
}

template <int Degree>
typename IsoSurfaceExtractor<Degree>::Real IsoSurfaceExtractor<Degree>::ComputeIsoValue()
{
  this->Tree.neighborKey2.set(this->MaxDepth);
  this->Tree.fData.setValueTables(FunctionData<Degree, Real>::VALUE_FLAG, 0);
  Real weightedSum = 0;
  Real weightSum = 0;
  for (OctNode* node = this->Tree.tree.nextNode(); node; node = this->Tree.tree.nextNode(node))
  {
    if (node->weight > WeightEpsilon)
    {
      weightedSum += this->CenterValue(node) * node->weight;
      weightSum += node->weight;
    }
  }
  return weightedSum / weightSum;
}

// ---------------------------------------------------------------------------
// Corner codes

template <int Degree>
void IsoSurfaceExtractor<Degree>::SetLeafCode(OctNode* leaf, int code)
{
  leaf->index = code;
  // A node shares corner c with its child c: the bit goes up as long as the
  // corner stays the same corner of the ancestor.
  const int c = leaf->childIndex();
  const int bit = MarchingCubes::CornerBit(c);
  if (!leaf->parent || !(code & bit))
  {
    return;
  }
  OctNode* node = leaf;
  do
  {
    node->parent->index |= bit;
    node = node->parent;
  } while (node->parent && node->childIndex() == c);
}

template <int Degree>
bool IsoSurfaceExtractor<Degree>::OnCubeBorder(const OctNode* node, int corner) const
{
  const int far = 1 << (this->MaxDepth + 1);
  for (int axis = 0; axis < 3; ++axis)
  {
    const int grid = this->CornerGrid(node, corner, axis);
    if (grid == 0 || grid == far)
    {
      return true;
    }
  }
  return false;
}

template <int Degree>
bool IsoSurfaceExtractor<Degree>::Below(Real value, const OctNode* node, int corner) const
{
  return value < this->IsoValue && !this->OnCubeBorder(node, corner);
}

template <int Degree>
int IsoSurfaceExtractor<Degree>::LeafCode(const OctNode* leaf, const Real values[]) const
{
  int code = 0;
  for (int c = 0; c < Cube::Corners; ++c)
  {
    if (this->Below(values[c], leaf, c))
    {
      code |= MarchingCubes::CornerBit(c);
    }
  }
  return code;
}

template <int Degree>
void IsoSurfaceExtractor<Degree>::SetCornerCodes(int blockDepth)
{
  SortedTreeNodes sorted;
  sorted.set(this->Tree.tree, false);
  for (OctNode* node : sorted.treeNodes)
  {
    node->index = 0;
  }
  OctNode::UseIndex = false;
  const int total = static_cast<int>(sorted.treeNodes.size());
  auto firstOfDepth = [&](int d) { return d < sorted.maxDepth ? sorted.nodeCount[d] : total; };

  for (int n = 0; n < firstOfDepth(blockDepth); ++n)
  {
    OctNode* leaf = sorted.treeNodes[n];
    if (!leaf->children)
    {
      Real values[Cube::Corners];
      for (int c = 0; c < Cube::Corners; ++c)
      {
        values[c] = this->CornerValue(leaf, c);
      }
      SetLeafCode(leaf, this->LeafCode(leaf, values));
    }
  }
  // Leaves of one block share their corners: each is evaluated once.
  CornerValues cornerValues;
  for (int n = firstOfDepth(blockDepth); n < firstOfDepth(blockDepth + 1); ++n)
  {
    OctNode* block = sorted.treeNodes[n];
    for (OctNode* leaf = block->nextLeaf(); leaf; leaf = block->nextLeaf(leaf))
    {
      Real values[Cube::Corners];
      for (int c = 0; c < Cube::Corners; ++c)
      {
        values[c] = this->CachedCornerValue(cornerValues, leaf, c);
      }
      SetLeafCode(leaf, this->LeafCode(leaf, values));
    }
    cornerValues.clear();
  }
  if (blockDepth > 0)
  {
    for (OctNode* leaf = this->Tree.tree.nextLeaf(); leaf; leaf = this->Tree.tree.nextLeaf(leaf))
    {
      this->PreValidate(leaf);
    }
  }
}

template <int Degree>
bool IsoSurfaceExtractor<Degree>::FinerSideDiffers(
  const OctNode* leaf, int face, OctNode* neighbor) const
{
  // The finer side's roots on the shared face, by the edge of the leaf they
  // lie on; a root inside the face is one the leaf cannot have.
  int faceAxis;
  int faceSide;
  Cube::FactorFaceIndex(face, faceAxis, faceSide);
  const int shared = Cube::FaceReflectFaceIndex(face);
  int borderRoots[Cube::Edges] = {};
  bool inside = false;
  auto inspect = [&](OctNode* finer)
  {
    const int scale = 1 << (finer->depth - neighbor->depth);
    for (int e = 0; e < Cube::Edges; ++e)
    {
      if (!Cube::EdgeOnFace(e, shared) || !MarchingCubes::HasEdgeRoot(finer->index, e))
      {
        continue;
      }
      const int o = e / 4;
      const int across = 3 - faceAxis - o;
      const int position = EdgeCoordinate(finer, e, across);
      const int low = neighbor->offset(across) * scale;
      if (position != low && position != low + scale)
      {
        inside = true;
        continue;
      }
      int first;
      int second;
      Cube::OtherAxes(o, first, second);
      const int acrossSide = position == low ? 0 : 1;
      ++borderRoots[Cube::EdgeIndex(
        o, first == faceAxis ? faceSide : acrossSide, second == faceAxis ? faceSide : acrossSide)];
    }
  };
  VisitFaceLeaves(neighbor, shared, inspect);
  if (inside)
  {
    return true;
  }
  for (int e = 0; e < Cube::Edges; ++e)
  {
    if (Cube::EdgeOnFace(e, face) &&
      borderRoots[e] != (MarchingCubes::HasEdgeRoot(leaf->index, e) ? 1 : 0))
    {
      return true;
    }
  }
  return false;
}

template <int Degree>
bool IsoSurfaceExtractor<Degree>::MustSubdivide(OctNode* leaf)
{
  for (int f = 0; f < Cube::Faces; ++f)
  {
    if (!this->IsBoundaryFace(leaf, f))
    {
      continue;
    }
    OctNode* neighbor = FaceNeighbor(leaf, f);
    if (neighbor && neighbor->children && this->FinerSideDiffers(leaf, f, neighbor))
    {
      return true;
    }
  }
  return false;
}

template <int Degree>
void IsoSurfaceExtractor<Degree>::Subdivide(OctNode* leaf)
{
  leaf->initChildren();
  // The children's corners that are not the leaf's own are its centre, face
  // centres and edge midpoints; each is evaluated once.
  CornerValues values;
  for (int c = 0; c < Cube::Corners; ++c)
  {
    OctNode* child = &leaf->children[c];
    int code = leaf->index & MarchingCubes::CornerBit(c);
    for (int corner = 0; corner < Cube::Corners; ++corner)
    {
      if (corner == c)
      {
        continue;
      }
      if (this->Below(this->CachedCornerValue(values, child, corner), child, corner))
      {
        code |= MarchingCubes::CornerBit(corner);
      }
    }
    child->index = code;
  }
}

template <int Degree>
void IsoSurfaceExtractor<Degree>::PreValidate(OctNode* leaf)
{
  if (!this->MustSubdivide(leaf))
  {
    return;
  }
  this->Subdivide(leaf);
  // The leaves across block-boundary faces must now be at least as fine, and
  // may in turn make their neighbours finer.
  for (int f = 0; f < Cube::Faces; ++f)
  {
    if (!this->IsBoundaryFace(leaf, f))
    {
      continue;
    }
    for (OctNode* neighbor = FaceNeighbor(leaf, f); neighbor && !neighbor->children;
         neighbor = FaceNeighbor(leaf, f))
    {
      this->PreValidate(neighbor);
      if (!neighbor->children)
      {
        break;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Neighbours and blocks

template <int Degree>
OctNode* IsoSurfaceExtractor<Degree>::FaceNeighbor(OctNode* node, int face)
{
  if (!node->parent)
  {
    return nullptr;
  }
  int axis;
  int side;
  Cube::FactorFaceIndex(face, axis, side);
  const int c = node->childIndex();
  const int across = c ^ (1 << axis);
  if (Cube::CornerCoordinate(c, axis) != side)
  {
    return &node->parent->children[across];
  }
  OctNode* above = FaceNeighbor(node->parent, face);
  return above && above->children ? &above->children[across] : above;
}

template <int Degree>
OctNode* IsoSurfaceExtractor<Degree>::EdgeNeighbor(OctNode* node, int edge)
{
  if (!node->parent)
  {
    return nullptr;
  }
  int o;
  int i;
  int j;
  Cube::FactorEdgeIndex(edge, o, i, j);
  int first;
  int second;
  Cube::OtherAxes(o, first, second);
  const int c = node->childIndex();
  const int across = c ^ (1 << first) ^ (1 << second);
  const bool leavesAlongFirst = Cube::CornerCoordinate(c, first) == i;
  const bool leavesAlongSecond = Cube::CornerCoordinate(c, second) == j;
  OctNode* above = nullptr;
  if (leavesAlongFirst && leavesAlongSecond)
  {
    above = EdgeNeighbor(node->parent, edge);
  }
  else if (leavesAlongFirst)
  {
    above = FaceNeighbor(node->parent, Cube::FaceIndex(first, i));
  }
  else if (leavesAlongSecond)
  {
    above = FaceNeighbor(node->parent, Cube::FaceIndex(second, j));
  }
  else
  {
    return &node->parent->children[across];
  }
  return above && above->children ? &above->children[across] : above;
}

template <int Degree>
bool IsoSurfaceExtractor<Degree>::IsBoundaryEdge(const OctNode* node, int edge) const
{
  if (this->BlockDepth < 0)
  {
    return false;
  }
  if (node->depth <= this->BlockDepth)
  {
    return true;
  }
  const int mask = (1 << (node->depth - this->BlockDepth)) - 1;
  int first;
  int second;
  Cube::OtherAxes(edge / 4, first, second);
  return (EdgeCoordinate(node, edge, first) & mask) == 0 ||
    (EdgeCoordinate(node, edge, second) & mask) == 0;
}

template <int Degree>
bool IsoSurfaceExtractor<Degree>::IsBoundaryFace(const OctNode* node, int face) const
{
  if (this->BlockDepth < 0)
  {
    return false;
  }
  if (node->depth <= this->BlockDepth)
  {
    return true;
  }
  int axis;
  int side;
  Cube::FactorFaceIndex(face, axis, side);
  const int mask = (1 << (node->depth - this->BlockDepth)) - 1;
  return ((node->offset(axis) + side) & mask) == 0;
}

// ---------------------------------------------------------------------------
// Roots

template <int Degree>
long long IsoSurfaceExtractor<Degree>::RootKey(const OctNode* node, int edge) const
{
  const int o = edge / 4;
  int first;
  int second;
  Cube::OtherAxes(o, first, second);
  const int shift = this->MaxDepth + 1 - node->depth;
  return static_cast<long long>(o) |
    static_cast<long long>(EdgeCoordinate(node, edge, first)) << shift << 5 |
    static_cast<long long>(EdgeCoordinate(node, edge, second)) << shift << 25 |
    static_cast<long long>(node->position[o]) << 45;
}

template <int Degree>
bool IsoSurfaceExtractor<Degree>::RootIndex(OctNode* node, int edge, RootInfo& root) const
{
  OctNode* finer = node;
  int finerEdge = edge;
  if (node->depth < this->MaxDepth)
  {
    // A neighbour sharing the edge may have split it more finely.
    int f1;
    int f2;
    Cube::FacesAdjacentToEdge(edge, f1, f2);
    OctNode* neighbor = nullptr;
    if ((neighbor = FaceNeighbor(node, f1)) && neighbor->children)
    {
      finer = neighbor;
      finerEdge = Cube::FaceReflectEdgeIndex(edge, f1);
    }
    else if ((neighbor = FaceNeighbor(node, f2)) && neighbor->children)
    {
      finer = neighbor;
      finerEdge = Cube::FaceReflectEdgeIndex(edge, f2);
    }
    else if ((neighbor = EdgeNeighbor(node, edge)) && neighbor->children)
    {
      finer = neighbor;
      finerEdge = Cube::EdgeReflectEdgeIndex(edge);
    }
  }
  if (finer->children)
  {
    // Where the edge is split into halves with a sign change on one of them,
    // the root is on that half: the roots of the other half come in pairs
    // that every side of the edge sees, so each side names the same root.
    int c1;
    int c2;
    Cube::EdgeCorners(finerEdge, c1, c2);
    OctNode* first = &finer->children[c1];
    OctNode* second = &finer->children[c2];
    if (!MarchingCubes::HasEdgeRoot(first->index, finerEdge) &&
      MarchingCubes::HasEdgeRoot(second->index, finerEdge))
    {
      std::swap(first, second);
    }
    return this->RootIndex(first, finerEdge, root) || this->RootIndex(second, finerEdge, root);
  }
  if (!MarchingCubes::HasEdgeRoot(finer->index, finerEdge))
  {
    return false;
  }
  root.node = finer;
  root.edge = finerEdge;
  root.key = this->RootKey(finer, finerEdge);
  return true;
}

template <int Degree>
bool IsoSurfaceExtractor<Degree>::RootPair(const RootInfo& root, RootInfo& pair) const
{
  // An edge whose ends lie on the same side holds an even number of roots:
  // the partner of a root on one half of such an edge is on the other half.
  int c1;
  int c2;
  Cube::EdgeCorners(root.edge, c1, c2);
  for (OctNode* node = root.node; node->parent; node = node->parent)
  {
    const int c = node->childIndex();
    if (c != c1 && c != c2)
    {
      return false;
    }
    if (!MarchingCubes::HasEdgeRoot(node->parent->index, root.edge))
    {
      return this->RootIndex(&node->parent->children[c == c1 ? c2 : c1], root.edge, pair);
    }
  }
  return false;
}

template <int Degree>
double IsoSurfaceExtractor<Degree>::EdgeRootPosition(
  double valueA, double valueB, double slopeA, double slopeB, double isoValue)
{
  // The slopes, scaled so that their mean matches the change along the edge,
  // start a quadratic at the first corner.
  const double scale = (valueB - valueA) / ((slopeA + slopeB) / 2);
  const double dx0 = slopeA * scale;
  const double dx1 = slopeB * scale;
  const double c0 = valueA - isoValue;
  const double c1 = dx0;
  const double c2 = 3 * (valueB - valueA) - dx1 - 2 * dx0;
  double roots[2];
  int count = 0;
  if (std::fabs(c2) <= RootEpsilon)
  {
    if (std::fabs(c1) > RootEpsilon)
    {
      roots[count++] = -c0 / c1;
    }
  }
  else
  {
    const double discriminant = c1 * c1 - 4 * c0 * c2;
    if (discriminant >= 0)
    {
      roots[count++] = (-c1 - std::sqrt(discriminant)) / (2 * c2);
      roots[count++] = (-c1 + std::sqrt(discriminant)) / (2 * c2);
    }
    else if (std::sqrt(-discriminant) / (2 * std::fabs(c2)) <= RootEpsilon)
    {
      // A pair of complex roots this close to the real axis counts as real.
      roots[count++] = -c1 / (2 * c2);
      roots[count++] = -c1 / (2 * c2);
    }
  }
  double sum = 0;
  int inside = 0;
  for (int k = 0; k < count; ++k)
  {
    if (roots[k] >= 0 && roots[k] <= 1)
    {
      sum += roots[k];
      ++inside;
    }
  }
  const double u = inside > 0 ? sum / inside : (valueA - isoValue) / (valueA - valueB);
  if (std::isnan(u))
  {
    return 0.5;
  }
  // A root at an edge's end would be the same point as the roots of the
  // other edges there once stored in single precision, and the triangles
  // between them would fold; off the ends by RootEndMargin, the points of an
  // edge of the deepest octree stay several float steps apart.
  return std::min(1.0 - RootEndMargin, std::max(RootEndMargin, u));
}

template <int Degree>
const typename IsoSurfaceExtractor<Degree>::CornerSample& IsoSurfaceExtractor<Degree>::Sample(
  OctNode* node, int corner, NormalCache& normals)
{
  const long long key = this->CornerKey(node, corner);
  const auto found = normals.find(key);
  if (found != normals.end())
  {
    return found->second;
  }
  CornerSample& sample = normals[key];
  this->CornerValueAndGradient(node, corner, sample);
  return sample;
}

template <int Degree>
Point3D<typename IsoSurfaceExtractor<Degree>::Real> IsoSurfaceExtractor<Degree>::RootPosition(
  const RootInfo& root, NormalCache& normals)
{
  OctNode* leaf = root.node;
  const int o = root.edge / 4;
  int c1;
  int c2;
  Cube::EdgeCorners(root.edge, c1, c2);
  // References into an unordered map stay valid while it grows.
  const CornerSample& a = this->Sample(leaf, c1, normals);
  const CornerSample& b = this->Sample(leaf, c2, normals);
  const double width = 1.0 / (1 << leaf->depth);
  // A corner on the cube's border counts as outside whatever its value: the
  // root between it and an inside corner closes the surface half-way.
  const bool closesAtBorder = (a.value < this->IsoValue && this->OnCubeBorder(leaf, c1)) ||
    (b.value < this->IsoValue && this->OnCubeBorder(leaf, c2));
  const double u = closesAtBorder
    ? 0.5
    : EdgeRootPosition(
        a.value, b.value, a.gradient[o] * width, b.gradient[o] * width, this->IsoValue);
  int first;
  int second;
  Cube::OtherAxes(o, first, second);
  Point3D<Real> p;
  p[o] = static_cast<Real>(leaf->offset(o) * width + u * width);
  p[first] = static_cast<Real>(EdgeCoordinate(leaf, root.edge, first) * width);
  p[second] = static_cast<Real>(EdgeCoordinate(leaf, root.edge, second) * width);
  return p;
}

template <int Degree>
void IsoSurfaceExtractor<Degree>::AddBoundaryRoot(const RootInfo& root)
{
  if (this->BoundaryRoots.count(root.key))
  {
    return;
  }
  const Point3D<Real> p = this->RootPosition(root, this->SharedNormals);
  this->BoundaryRoots[root.key] = static_cast<int>(this->Mesh->InCorePoints.size());
  this->Mesh->InCorePoints.push_back(p);
}

template <int Degree>
void IsoSurfaceExtractor<Degree>::LeafRootPositions(OctNode* leaf, BlockPoints* block)
{
  if (!MarchingCubes::HasRoots(leaf->index))
  {
    return;
  }
  ForEachEdgeInRootOrder(
    [&](int e)
    {
      RootInfo root;
      if (!MarchingCubes::HasEdgeRoot(leaf->index, e) || !this->RootIndex(leaf, e, root))
      {
        return;
      }
      if (!block || this->IsBoundaryEdge(leaf, e))
      {
        this->AddBoundaryRoot(root);
      }
      else if (!block->roots.count(root.key))
      {
        const Point3D<Real> p = this->RootPosition(root, block->normals);
        block->roots[root.key] = this->Mesh->AppendOutOfCorePoint(p);
        block->positions.push_back(p);
      }
    });
}

// ---------------------------------------------------------------------------
// Polygons

template <int Degree>
template <class Segment>
void IsoSurfaceExtractor<Degree>::ForEachFaceSegment(OctNode* leaf, int face, Segment segment) const
{
  const int* triangles = MarchingCubes::Triangles[leaf->index];
  for (int t = 0; triangles[t] >= 0; t += 3)
  {
    for (int k = 0; k < 3; ++k)
    {
      const int a = triangles[t + k];
      const int b = triangles[t + (k + 1) % 3];
      if (!Cube::EdgeOnFace(a, face) || !Cube::EdgeOnFace(b, face))
      {
        continue;
      }
      RootInfo from;
      RootInfo to;
      const bool foundFrom = this->RootIndex(leaf, a, from);
      const bool foundTo = this->RootIndex(leaf, b, to);
      if (foundFrom && foundTo)
      {
        segment(from, to);
      }
      else
      {
        lorandix::printError(
          "Bad Edge 1: " + std::to_string(from.key) + " " + std::to_string(to.key) + "\n");
      }
    }
  }
}

template <int Degree>
void IsoSurfaceExtractor<Degree>::AddSegment(
  IsoEdges& edges, const RootInfo& from, const RootInfo& to)
{
  edges.pairs.emplace_back(from.key, to.key);
  ++edges.counts[from.key];
  --edges.counts[to.key];
  edges.roots[from.key] = from;
  edges.roots[to.key] = to;
}

template <int Degree>
void IsoSurfaceExtractor<Degree>::LeafIsoEdges(OctNode* leaf, IsoEdges& edges) const
{
  for (int f = 0; f < Cube::Faces; ++f)
  {
    OctNode* neighbor = FaceNeighbor(leaf, f);
    if (neighbor && neighbor->children && !this->IsBoundaryFace(leaf, f))
    {
      // The finer side decides the segments on the shared face; seen from
      // this leaf they run the other way.
      const int shared = Cube::FaceReflectFaceIndex(f);
      auto finerSegments = [&](OctNode* finer)
      {
        if (MarchingCubes::HasRoots(finer->index))
        {
          this->ForEachFaceSegment(finer, shared,
            [&](const RootInfo& from, const RootInfo& to) { AddSegment(edges, to, from); });
        }
      };
      VisitFaceLeaves(neighbor, shared, finerSegments);
    }
    else
    {
      this->ForEachFaceSegment(
        leaf, f, [&](const RootInfo& from, const RootInfo& to) { AddSegment(edges, from, to); });
    }
  }
  this->BalanceIsoEdges(edges);
}

template <int Degree>
void IsoSurfaceExtractor<Degree>::BalanceIsoEdges(IsoEdges& edges) const
{
  // A root that begins more segments than it ends (or the reverse) lies on
  // an edge split more finely on one side than on the other; its partner on
  // that edge closes the loop. Every unbalanced root needs at most one
  // segment, which bounds the list even where partners disagree.
  const std::size_t limit = 3 * edges.pairs.size();
  for (std::size_t p = 0; p < edges.pairs.size() && edges.pairs.size() < limit; ++p)
  {
    for (int end = 0; end < 2; ++end)
    {
      const long long key = end == 0 ? edges.pairs[p].first : edges.pairs[p].second;
      if (edges.counts[key] == 0)
      {
        continue;
      }
      RootInfo pair;
      if (!this->RootPair(edges.roots[key], pair))
      {
        continue;
      }
      if (!edges.counts.count(pair.key))
      {
        lorandix::printWarning("Vertex pair not in list\n");
        continue;
      }
      if (end == 0)
      {
        AddSegment(edges, pair, edges.roots[key]);
      }
      else
      {
        AddSegment(edges, edges.roots[key], pair);
      }
    }
  }
}

template <int Degree>
std::vector<std::vector<typename IsoSurfaceExtractor<Degree>::KeyPair>>
IsoSurfaceExtractor<Degree>::EdgeLoops(std::vector<KeyPair> pairs)
{
  std::vector<std::vector<KeyPair>> loops;
  auto takeOut = [&pairs](std::size_t k)
  {
    pairs[k] = pairs.back();
    pairs.pop_back();
  };
  while (!pairs.empty())
  {
    const KeyPair start = pairs.front();
    takeOut(0);
    long long front = start.second;
    long long back = start.first;
    std::vector<KeyPair> frontChain;
    std::vector<KeyPair> backChain;
    for (std::size_t k = pairs.size(); k-- > 0;)
    {
      const KeyPair pair = pairs[k];
      if (pair.first == front || pair.second == front)
      {
        const KeyPair turned = pair.first == front ? pair : KeyPair(pair.second, pair.first);
        frontChain.push_back(turned);
        front = turned.second;
      }
      else if (pair.first == back || pair.second == back)
      {
        const KeyPair turned = pair.second == back ? pair : KeyPair(pair.second, pair.first);
        backChain.push_back(turned);
        back = turned.first;
      }
      else
      {
        continue;
      }
      takeOut(k);
      k = pairs.size();
    }
    std::vector<KeyPair> loop(backChain.rbegin(), backChain.rend());
    loop.push_back(start);
    loop.insert(loop.end(), frontChain.begin(), frontChain.end());
    loops.push_back(loop);
  }
  return loops;
}

template <int Degree>
void IsoSurfaceExtractor<Degree>::LeafIsoPolygons(OctNode* leaf, const BlockPoints* block)
{
  // A leaf whose corners all lie on one side still closes the surface where
  // a finer neighbour's segments cross their shared face: the surface dips
  // into the leaf between its corners.
  IsoEdges edges;
  this->LeafIsoEdges(leaf, edges);
  for (const std::vector<KeyPair>& loop : EdgeLoops(edges.pairs))
  {
    std::vector<CoredPointIndex> polygon;
    for (const KeyPair& pair : loop)
    {
      CoredPointIndex vertex;
      const auto boundary = this->BoundaryRoots.find(pair.first);
      if (boundary != this->BoundaryRoots.end())
      {
        vertex.index = boundary->second;
        vertex.inCore = true;
      }
      else if (block && block->roots.count(pair.first))
      {
        vertex.index = block->roots.at(pair.first);
        vertex.inCore = false;
      }
      else
      {
        lorandix::printWarning("Bad Point Index\n");
        continue;
      }
      polygon.push_back(vertex);
    }
    AddPolygon(
      *this->Mesh, polygon, block ? &block->positions : nullptr, block ? block->baseIndex : 0);
  }
}

// ---------------------------------------------------------------------------
// Extraction

template <int Degree>
void IsoSurfaceExtractor<Degree>::PrepareEvaluation()
{
  // Values for the corner codes, and values and smoothed gradients for the
  // roots, from the same unsmoothed basis.
  typedef FunctionData<Degree, Real> Data;
  this->Tree.neighborKey2.set(this->MaxDepth);
  this->Tree.fData.setValueTables(
    Data::VALUE_FLAG | Data::D_VALUE_FLAG, 0, this->Tree.postNormalSmooth);
}

template <int Degree>
void IsoSurfaceExtractor<Degree>::Extract(Real isoValue, CoredMeshData& mesh)
{
  this->IsoValue = isoValue;
  this->Mesh = &mesh;
  this->BlockDepth = -1;
  this->PrepareEvaluation();
  this->SetCornerCodes(0);
  OctNode& root = this->Tree.tree;
  for (OctNode* leaf = root.nextLeaf(); leaf; leaf = root.nextLeaf(leaf))
  {
    this->LeafRootPositions(leaf, nullptr);
  }
  this->Tree.fData.clearValueTables();
  NormalCache().swap(this->SharedNormals);
  for (OctNode* leaf = root.nextLeaf(); leaf; leaf = root.nextLeaf(leaf))
  {
    this->LeafIsoPolygons(leaf, nullptr);
  }
}

template <int Degree>
void IsoSurfaceExtractor<Degree>::ExtractInBlocks(
  Real isoValue, int blockDepth, CoredMeshData& mesh)
{
  this->IsoValue = isoValue;
  this->Mesh = &mesh;
  this->BlockDepth = blockDepth >= 1 ? std::max(this->MaxDepth - blockDepth, 0) : 0;
  this->PrepareEvaluation();
  this->SetCornerCodes(this->BlockDepth);

  // Points on block boundaries first, skipping branches whose last node
  // with roots had no boundary edge.
  OctNode& root = this->Tree.tree;
  int hits = 0;
  for (OctNode* node = root.nextLeaf(); node;)
  {
    if (MarchingCubes::HasRoots(node->index))
    {
      hits = 0;
      ForEachEdgeInRootOrder(
        [&](int e)
        {
          RootInfo found;
          if (this->IsBoundaryEdge(node, e))
          {
            ++hits;
            if (this->RootIndex(node, e, found))
            {
              this->AddBoundaryRoot(found);
            }
          }
        });
    }
    node = hits ? root.nextLeaf(node) : root.nextBranch(node);
  }

  // The blocks, each with its own points; the list is sorted again because
  // leaves at block boundaries may have been subdivided.
  SortedTreeNodes sorted;
  sorted.set(root, false);
  const int total = static_cast<int>(sorted.treeNodes.size());
  auto firstOfDepth = [&](int d) { return d < sorted.maxDepth ? sorted.nodeCount[d] : total; };
  for (int n = firstOfDepth(this->BlockDepth); n < firstOfDepth(this->BlockDepth + 1); ++n)
  {
    OctNode* blockRoot = sorted.treeNodes[n];
    BlockPoints block;
    block.baseIndex = mesh.OutOfCorePointCount();
    for (OctNode* leaf = blockRoot->nextLeaf(); leaf; leaf = blockRoot->nextLeaf(leaf))
    {
      this->LeafRootPositions(leaf, &block);
    }
    NormalCache().swap(block.normals);
    for (OctNode* leaf = blockRoot->nextLeaf(); leaf; leaf = blockRoot->nextLeaf(leaf))
    {
      this->LeafIsoPolygons(leaf, &block);
    }
  }
  for (int n = 0; n < firstOfDepth(this->BlockDepth); ++n)
  {
    if (!sorted.treeNodes[n]->children)
    {
      this->LeafIsoPolygons(sorted.treeNodes[n], nullptr);
    }
  }
  this->Tree.fData.clearValueTables();
}
}
