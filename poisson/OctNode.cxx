/*
 * Implements the octree node: children come as one array of eight, either from a fresh array or
 * from the thread's block allocator. It also provides pre-order traversal of a subtree and the
 * per-depth 3x3x3 neighbourhoods that NeighborKey caches. A neighbourhood query first settles the
 * parent's level, reusing any level whose centre is already the asked node, then derives its 27
 * entries from the parent's neighbours and their children. NearbyNodes sorts a parent
 * neighbourhood by traversal key so its siblings reuse the sorted list.
 */
#include "OctNode.h"

#include "Messages.h"

#include <algorithm>
#include <new>
#include <utility>

namespace poisson
{
thread_local Allocator<OctNode> OctNode::NodeAllocator;

void OctNode::SetAllocator(int blockSize)
{
  // Zero or a negative size both select fresh arrays.
  if (blockSize > 0)
  {
    UseAllocator = true;
    NodeAllocator.set(blockSize);
  }
  else
  {
    // Blocks are released while the switch still says their nodes' children
    // belong to the allocator.
    NodeAllocator.reset();
    UseAllocator = false;
  }
}

OctNode::OctNode()
{
  this->resetData();
}

OctNode::~OctNode()
{
  // delete[] runs each child's destructor, so a whole fresh-array subtree is released recursively.
  if (!UseAllocator)
  {
    delete[] this->children;
  }
}

void OctNode::resetData()
{
  if (UseIndex)
  {
    this->index = -1;
    this->weight = 0;
  }
  else
  {
    this->index = 0;
  }
  this->value = 0;
}

int OctNode::initChildren()
{
  OctNode* newChildren = nullptr;
  if (UseAllocator)
  {
    newChildren = NodeAllocator.newElements(8);
  }
  else
  {
    // Existing fresh children are released first, so calling this on an inner node replaces its
    // subtree.
    this->deleteChildren();
    newChildren = new (std::nothrow) OctNode[8];
  }
  if (!newChildren)
  {
    lorandix::printError("Failed to initialize children in OctNode::initChildren\n");
    throw std::bad_alloc();
  }
  this->children = newChildren;
  for (int c = 0; c < 8; ++c)
  {
    OctNode& child = this->children[c];
    child.parent = this;
    // Every field that defines the child is set here for either source, so each child starts as a
    // childless node of the current data mode.
    child.children = nullptr;
    child.depth = static_cast<short>(this->depth + 1);
    child.resetData();
    for (int axis = 0; axis < 3; ++axis)
    {
      // Example: parent depth 1, offset 1 (stored 2), c = 5: x bit 1 gives stored 6, which is
      // depth 2, offset 3.
      const int bit = (c >> axis) & 1;
      // Stored 2^(d+1) + (2o + bit) - 1 from the parent's stored 2^d + o - 1.
      child.position[axis] = static_cast<short>(2 * this->position[axis] + 1 + bit);
    }
  }
  return 1;
}

void OctNode::deleteChildren()
{
  if (!UseAllocator)
  {
    delete[] this->children;
  }
  this->children = nullptr;
}

void OctNode::centerAndWidth(Point3D<double>& center, double& width) const
{
  // Example: depth 2, offset 3 gives width 0.25 and centre 0.875.
  width = 1.0 / (1 << this->depth);
  for (int axis = 0; axis < 3; ++axis)
  {
    center[axis] = (this->offset(axis) + 0.5) * width;
  }
}

int OctNode::maxDepth() const
{
  if (!this->children)
  {
    return 0;
  }
  int deepest = 0;
  for (int c = 0; c < 8; ++c)
  {
    const int d = this->children[c].maxDepth();
    deepest = d > deepest ? d : deepest;
  }
  return deepest + 1;
}

int OctNode::nodes() const
{
  int count = 1;
  if (this->children)
  {
    for (int c = 0; c < 8; ++c)
    {
      count += this->children[c].nodes();
    }
  }
  return count;
}

OctNode* OctNode::nextNode(OctNode* current)
{
  if (!current)
  {
    return this;
  }
  if (current->children)
  {
    return &current->children[0];
  }
  return this->nextBranch(current);
}

OctNode* OctNode::nextBranch(OctNode* current)
{
  // Stopping at this keeps the walk inside the subtree.
  if (current == this || !current->parent)
  {
    return nullptr;
  }
  if (current->childIndex() == 7)
  {
    return this->nextBranch(current->parent);
  }
  // Siblings share one array of eight, so the next sibling is the next element.
  return current + 1;
}

OctNode* OctNode::nextLeaf(OctNode* current)
{
  OctNode* leaf = current;
  if (!leaf)
  {
    leaf = this;
  }
  else if (!leaf->children)
  {
    // A leaf continues from the next branch; an inner node descends to its own first leaf.
    leaf = this->nextBranch(leaf);
    if (!leaf)
    {
      return nullptr;
    }
  }
  while (leaf->children)
  {
    leaf = &leaf->children[0];
  }
  return leaf;
}

void OctNode::Neighbors::clear()
{
  OctNode** entries = &this->neighbors[0][0][0];
  for (int i = 0; i < 27; ++i)
  {
    entries[i] = nullptr;
  }
}

void OctNode::NeighborKey::set(int maxDepth)
{
  // Replacing every level discards all cached neighbourhoods.
  this->Levels.assign(maxDepth + 1, Neighbors());
}

OctNode::Neighbors& OctNode::NeighborKey::setNeighbors(OctNode* node)
{
  if (node->depth >= static_cast<int>(this->Levels.size()))
  {
    this->Levels.resize(node->depth + 1);
  }
  return this->neighborsOf<true>(node);
}

OctNode::Neighbors& OctNode::NeighborKey::getNeighbors(OctNode* node)
{
  if (node->depth >= static_cast<int>(this->Levels.size()))
  {
    this->Levels.resize(node->depth + 1);
  }
  return this->neighborsOf<false>(node);
}

template <bool Create>
void OctNode::NeighborKey::FillChildNeighbors(const Neighbors& above, int code, Neighbors& level)
{
  // Per axis and displacement d in {-1, 0, 1}: with the child bit b, the
  // neighbour lies in the parent neighbour displaced by floor((b + d) / 2),
  // at child bit (b + d) mod 2.
  int parentSlot[3][3];
  int childBit[3][3];
  for (int axis = 0; axis < 3; ++axis)
  {
    const int bit = (code >> axis) & 1;
    for (int d = 0; d < 3; ++d)
    {
      // Adding 2 keeps the operands non-negative so the division floors; e.g. bit 0 and
      // displacement -1 give slot 0, child bit 1.
      const int sum = bit + d - 1;
      parentSlot[axis][d] = (sum + 2) / 2;
      childBit[axis][d] = (sum + 2) % 2;
    }
  }
  for (int i = 0; i < 3; ++i)
  {
    for (int j = 0; j < 3; ++j)
    {
      for (int k = 0; k < 3; ++k)
      {
        OctNode* parentNeighbor =
          above.neighbors[parentSlot[0][i]][parentSlot[1][j]][parentSlot[2][k]];
        // Cleared first so that missing parent neighbours leave null entries.
        level.neighbors[i][j][k] = nullptr;
        if (!parentNeighbor)
        {
          continue;
        }
        if (!parentNeighbor->children)
        {
          if (!Create)
          {
            continue;
          }
          // With Create, asking for a neighbourhood can add nodes to the tree.
          parentNeighbor->initChildren();
        }
        level.neighbors[i][j][k] =
          &parentNeighbor->children[childBit[0][i] + 2 * childBit[1][j] + 4 * childBit[2][k]];
      }
    }
  }
}

void OctNode::NeighborKey::ReadChildNeighbors(const Neighbors& above, int code, Neighbors& level)
{
  FillChildNeighbors<false>(above, code, level);
}

template <bool Create>
OctNode::Neighbors& OctNode::NeighborKey::neighborsOf(OctNode* node)
{
  Neighbors& level = this->Levels[node->depth];
  // The cache is keyed on the centre node alone; a hit here also means every ancestor's level is
  // already filled.
  if (level.neighbors[1][1][1] == node)
  {
    return level;
  }
  level.clear();
  if (!node->parent)
  {
    level.neighbors[1][1][1] = node;
    return level;
  }
  // Filling the parent's level first makes siblings reuse it and refill only their own depth.
  Neighbors& above = this->neighborsOf<Create>(node->parent);
  FillChildNeighbors<Create>(above, node->childIndex(), level);
  return level;
}

std::uint64_t OctNode::traversalKey() const
{
  std::uint64_t key = 0;
  // Example: depth 1, offsets (1, 0, 1) give key 5, the node's corner code.
  for (int bit = 0; bit < this->depth; ++bit)
  {
    for (int axis = 0; axis < 3; ++axis)
    {
      key |= static_cast<std::uint64_t>((this->offset(axis) >> bit) & 1) << (3 * bit + axis);
    }
  }
  return key;
}

void NearbyNodes::orderParentNeighbours(OctNode* parent)
{
  this->Parent = parent;
  OctNode* const* around = &this->Around.getNeighbors(parent).neighbors[0][0][0];
  // Neighbours at one depth have distinct positions, hence distinct keys, so the sort never falls
  // back to comparing pointers.
  std::array<std::pair<std::uint64_t, const OctNode*>, 27> keyed;
  this->Count = 0;
  for (int i = 0; i < 27; ++i)
  {
    if (around[i])
    {
      keyed[this->Count++] = { around[i]->traversalKey(), around[i] };
    }
  }
  std::sort(keyed.begin(), keyed.begin() + this->Count);
  for (int p = 0; p < this->Count; ++p)
  {
    this->Parents[p] = keyed[p].second;
  }
}
}
