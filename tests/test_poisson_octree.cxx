// Octree nodes of the reconstruction: stored positions, traversals, the
// block allocators, neighbour caches, neighbourhood traversals against a
// brute-force overlap test, the sorted node list and the progress log.

#include "OctNode.h"
#include "PoissonLog.h"
#include "SortedTreeNodes.h"
#include "SparseMatrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace poisson;

namespace
{
// Children from fresh arrays, index mode: each test starts from the library's defaults.
class PoissonOctree : public ::testing::Test
{
protected:
  // SetUp and TearDown put back the same settings, so a test that changes the allocator or
  // UseIndex leaves nothing behind for the next one.
  void SetUp() override
  {
    OctNode::SetAllocator(0);
    OctNode::UseIndex = true;
  }
  void TearDown() override
  {
    OctNode::SetAllocator(0);
    OctNode::UseIndex = true;
  }
};

// Splits every node until the given depth. A complete tree of depth 2 holds 1 + 8 + 64 = 73 nodes.
void refineToDepth(OctNode& node, int depth)
{
  if (node.depth >= depth)
  {
    return;
  }
  node.initChildren();
  for (int c = 0; c < 8; ++c)
  {
    refineToDepth(node.children[c], depth);
  }
}

// Reference pre-order: the node, then the subtrees of children 0 to 7 in turn. The traversals and
// the neighbourhood walks are checked against this order.
std::vector<OctNode*> preOrder(OctNode& node)
{
  std::vector<OctNode*> nodes{ &node };
  if (node.children)
  {
    for (int c = 0; c < 8; ++c)
    {
      const std::vector<OctNode*> below = preOrder(node.children[c]);
      nodes.insert(nodes.end(), below.begin(), below.end());
    }
  }
  return nodes;
}

// Support overlap in world units: centres closer than the sum of half-widths
// times the multipliers on every axis.
bool overlapsInWorld(const OctNode* a, int multiplierA, const OctNode* b, int multiplierB)
{
  Point3D<double> ca;
  Point3D<double> cb;
  double wa;
  double wb;
  a->centerAndWidth(ca, wa);
  b->centerAndWidth(cb, wb);
  for (int axis = 0; axis < 3; ++axis)
  {
    // The 1e-12 makes supports that only touch count as apart despite rounding. For example, the
    // root (centre 0.5, width 1) and child 5 (x centre 0.75, width 0.5) with multipliers 1 and 1
    // give 0.25 < 0.75, so they overlap.
    if (std::fabs(ca[axis] - cb[axis]) >= (multiplierA * wa + multiplierB * wb) / 2 - 1e-12)
    {
      return false;
    }
  }
  return true;
}
}

TEST_F(PoissonOctree, StoredPositionsAndCentres)
{
  OctNode root;
  // A node made in index mode starts with index -1 and zero weight and value.
  EXPECT_EQ(root.index, -1);
  EXPECT_EQ(root.weight, 0);
  EXPECT_EQ(root.value, 0);
  Point3D<double> center;
  double width;
  root.centerAndWidth(center, width);
  for (int axis = 0; axis < 3; ++axis)
  {
    EXPECT_EQ(root.position[axis], 0);
    EXPECT_EQ(center[axis], 0.5);
  }
  EXPECT_EQ(width, 1);
  EXPECT_EQ(root.initChildren(), 1);
  const OctNode& child = root.children[5];
  EXPECT_EQ(child.parent, &root);
  EXPECT_EQ(child.depth, 1);
  // Child 5 is 0b101, so x = c & 1 = 1, y = (c >> 1) & 1 = 0 and z = c >> 2 = 1.
  EXPECT_EQ(child.childIndex(), 5);
  const int offsets[3] = { 1, 0, 1 };
  // The stored position is (1 << depth) - 1 + offset: at depth 1, offset 1 is stored as 2 and
  // offset 0 as 1. The root is stored as 0.
  const int stored[3] = { 2, 1, 2 };
  for (int axis = 0; axis < 3; ++axis)
  {
    EXPECT_EQ(child.offset(axis), offsets[axis]);
    EXPECT_EQ(child.position[axis], stored[axis]);
  }
  child.centerAndWidth(center, width);
  // The centre is (offset + 0.5) * width: (1.5 * 0.5, 0.5 * 0.5, 1.5 * 0.5).
  EXPECT_EQ(width, 0.5);
  EXPECT_EQ(center[0], 0.75);
  EXPECT_EQ(center[1], 0.25);
  EXPECT_EQ(center[2], 0.75);
  // Grandchild 3 of child 5: offsets (2 + 1, 0 + 1, 2 + 0) at depth 2.
  root.children[5].initChildren();
  const OctNode& grandchild = root.children[5].children[3];
  EXPECT_EQ(grandchild.offset(0), 3);
  EXPECT_EQ(grandchild.offset(1), 1);
  EXPECT_EQ(grandchild.offset(2), 2);
  // Depth 2, offset 3: (1 << 2) - 1 + 3 = 6.
  EXPECT_EQ(grandchild.position[0], 4 + 3 - 1);
}

TEST_F(PoissonOctree, NewNodesTakeTheDataOfTheCurrentMode)
{
  OctNode root;
  OctNode::UseIndex = false;
  root.initChildren();
  // With UseIndex off, new nodes get index 0 rather than -1.
  EXPECT_EQ(root.children[0].index, 0);
  EXPECT_EQ(root.children[0].value, 0);
  OctNode::UseIndex = true;
  root.children[1].value = 3;
  // Calling initChildren again on a node that already has children gives fresh defaults: the value
  // 3 set just before is gone.
  root.initChildren();
  EXPECT_EQ(root.children[1].index, -1);
  EXPECT_EQ(root.children[1].weight, 0);
  EXPECT_EQ(root.children[1].value, 0);
}

TEST_F(PoissonOctree, ChildlessRootIsItsOwnTraversal)
{
  OctNode root;
  // Without an argument, nextNode and nextLeaf return the start node. Given the last node, they
  // return null.
  EXPECT_EQ(root.nextNode(), &root);
  EXPECT_EQ(root.nextNode(&root), nullptr);
  EXPECT_EQ(root.nextLeaf(), &root);
  EXPECT_EQ(root.nextLeaf(&root), nullptr);
  EXPECT_EQ(root.nextBranch(&root), nullptr);
  EXPECT_EQ(root.maxDepth(), 0);
  EXPECT_EQ(root.nodes(), 1);
}

TEST_F(PoissonOctree, TraversalsFollowPreOrderWithinTheSubtree)
{
  OctNode root;
  root.initChildren();
  root.children[3].initChildren();
  root.children[3].children[7].initChildren();
  root.children[6].initChildren();
  const std::vector<OctNode*> expected = preOrder(root);
  std::vector<OctNode*> visited;
  for (OctNode* node = root.nextNode(); node; node = root.nextNode(node))
  {
    visited.push_back(node);
  }
  EXPECT_EQ(visited, expected);
  // The root, its 8 children, and 8 children each under child 3, under child 3.7 and under child
  // 6.
  EXPECT_EQ(root.nodes(), 1 + 8 + 8 + 8 + 8);
  EXPECT_EQ(root.maxDepth(), 3);

  std::vector<OctNode*> leaves;
  for (OctNode* leaf = root.nextLeaf(); leaf; leaf = root.nextLeaf(leaf))
  {
    leaves.push_back(leaf);
  }
  std::vector<OctNode*> expectedLeaves;
  std::copy_if(expected.begin(), expected.end(), std::back_inserter(expectedLeaves),
    [](OctNode* n) { return !n->children; });
  EXPECT_EQ(leaves, expectedLeaves);

  // Within the subtree of child 3 the walk ends at the subtree's last node.
  OctNode& branch = root.children[3];
  // Node 3.7.7 is the last node of child 3's subtree. Walking within that subtree ends there,
  // while walking from the root moves on to the next sibling, child 4.
  EXPECT_EQ(branch.nextBranch(&branch.children[7].children[7]), nullptr);
  EXPECT_EQ(root.nextBranch(&branch.children[7].children[7]), &root.children[4]);
  int inBranch = 0;
  for (OctNode* node = branch.nextNode(); node; node = branch.nextNode(node))
  {
    ++inBranch;
  }
  // Child 3 itself, its 8 children and the 8 children of its child 7.
  EXPECT_EQ(inBranch, 17);
}

TEST_F(PoissonOctree, AllocatorOpensASecondBlockAfter512InitChildren)
{
  // Each initChildren takes 8 nodes, so 512 calls fill one 4096-node block exactly. parents[512]
  // is a leaf the loop created but never split.
  OctNode::SetAllocator(4096);
  OctNode root;
  std::vector<OctNode*> parents{ &root };
  for (int i = 0; i < 512; ++i)
  {
    OctNode* parent = parents[i];
    parent->initChildren();
    for (int c = 0; c < 8; ++c)
    {
      parents.push_back(&parent->children[c]);
    }
  }
  EXPECT_EQ(OctNode::NodeAllocator.blockCount(), 1);
  EXPECT_EQ(OctNode::NodeAllocator.remaining(), 0);
  // The 513th request finds no room left and opens a second block, which then has 4088 free.
  parents[512]->initChildren();
  EXPECT_EQ(OctNode::NodeAllocator.blockCount(), 2);
  EXPECT_EQ(OctNode::NodeAllocator.blockIndex(), 1);
  EXPECT_EQ(OctNode::NodeAllocator.remaining(), 4096 - 8);
}

TEST_F(PoissonOctree, AllocatorRefusesRequestsLargerThanABlock)
{
  Allocator<int> allocator;
  allocator.set(4);
  ::testing::internal::CaptureStderr();
  // A request larger than the block size returns null, writes the message and opens no block.
  EXPECT_EQ(allocator.newElements(5), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
    "Allocator Error, elements bigger than block-size: 5>4\n");
  EXPECT_EQ(allocator.blockCount(), 0);
  int* first = allocator.newElements(3);
  // Three elements leave one free in the first block, so two elements must come from a new block
  // and are not contiguous with the first three.
  int* second = allocator.newElements(2);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(allocator.blockCount(), 2) << "two elements do not fit the one left";
  EXPECT_NE(second, first + 3);
  // reset frees every block and clears the block size.
  allocator.reset();
  EXPECT_EQ(allocator.blockSize(), 0);
  EXPECT_EQ(allocator.blockCount(), 0);
}

TEST_F(PoissonOctree, RollBackReinitialisesAndReusesTheBlocks)
{
  Allocator<MatrixEntry<float>> allocator;
  allocator.set(4);
  MatrixEntry<float>* first = allocator.newElements(3);
  first[0].N = 7;
  first[0].Value = 2;
  MatrixEntry<float>* second = allocator.newElements(4);
  second[3].N = 1;
  // rollBack keeps both blocks but starts handing them out again from the first. Their elements
  // are reinitialised at once: second[3] holds the MatrixEntry defaults before it is handed out
  // again.
  allocator.rollBack();
  EXPECT_EQ(allocator.blockCount(), 2);
  EXPECT_EQ(allocator.newElements(3), first);
  EXPECT_EQ(first[0].N, -1);
  EXPECT_EQ(first[0].Value, 0);
  EXPECT_EQ(second[3].N, -1);
  // Four elements do not fit the one left in the first block, so the second block comes back.
  EXPECT_EQ(allocator.newElements(4), second) << "blocks are handed out again in order";
  EXPECT_EQ(allocator.blockCount(), 2);
}

TEST_F(PoissonOctree, NeighbourCachesFindTheNodesOfTheSameDepth)
{
  OctNode root;
  refineToDepth(root, 2);
  OctNode::NeighborKey key;
  // set(2) sizes the key's cache for depths 0 to 2.
  key.set(2);
  for (OctNode* node = root.nextNode(); node; node = root.nextNode(node))
  {
    if (node->depth != 2)
    {
      continue;
    }
    // neighbors[i][j][k] is the node at offsets (i - 1, j - 1, k - 1) from this one. It is null
    // where that offset falls outside 0..3, the range at depth 2.
    const OctNode::Neighbors& around = key.getNeighbors(node);
    for (int i = 0; i < 3; ++i)
    {
      for (int j = 0; j < 3; ++j)
      {
        for (int k = 0; k < 3; ++k)
        {
          const OctNode* neighbor = around.neighbors[i][j][k];
          const int target[3] = { node->offset(0) + i - 1, node->offset(1) + j - 1,
            node->offset(2) + k - 1 };
          const bool inside =
            std::all_of(target, target + 3, [](int o) { return o >= 0 && o < 4; });
          ASSERT_EQ(neighbor != nullptr, inside);
          if (inside)
          {
            EXPECT_EQ(neighbor->depth, 2);
            for (int axis = 0; axis < 3; ++axis)
            {
              EXPECT_EQ(neighbor->offset(axis), target[axis]);
            }
          }
        }
      }
    }
    // The middle entry is always the node itself.
    EXPECT_EQ(around.neighbors[1][1][1], node);
  }
}

TEST_F(PoissonOctree, CreatingCacheGivesChildrenReadingCacheDoesNot)
{
  OctNode root;
  root.initChildren();
  root.children[0].initChildren();
  // Node 0.7 sits at offsets (1, 1, 1) at depth 2, so its neighbours span offsets 0 to 2 on every
  // axis, which lie under all 8 children of the root.
  OctNode* corner = &root.children[0].children[7];
  OctNode::NeighborKey reading;
  reading.set(2);
  const OctNode::Neighbors& read = reading.getNeighbors(corner);
  // Offsets (2, 2, 2) lie under root child 7, which has no children. Reading does not split it, as
  // the unchanged count of 17 shows.
  EXPECT_EQ(read.neighbors[2][2][2], nullptr) << "parent neighbour 7 has no children";
  EXPECT_NE(read.neighbors[0][0][0], nullptr);
  EXPECT_EQ(root.nodes(), 17);

  OctNode::NeighborKey creating;
  creating.set(2);
  // setNeighbors splits the missing parents. That brings the tree to 73 nodes, since every root
  // child is touched.
  const OctNode::Neighbors& created = creating.setNeighbors(corner);
  ASSERT_NE(created.neighbors[2][2][2], nullptr);
  EXPECT_EQ(created.neighbors[2][2][2], &root.children[7].children[0]);
  // Every child of the root is a neighbour of the central corner.
  EXPECT_EQ(root.nodes(), 1 + 8 + 64);
  // A second call for the same node returns the same cached neighbourhood object.
  EXPECT_EQ(&creating.setNeighbors(corner), &created) << "a repeated query reuses the cache";
}

TEST_F(PoissonOctree, NeighbourhoodTraversalsVisitOverlappingNodes)
{
  const int maxDepth = 3;
  OctNode root;
  refineToDepth(root, maxDepth);
  const std::vector<OctNode*> all = preOrder(root);
  struct Case
  {
    int nodeWidth;
    int visitedWidth;
  };
  for (OctNode* node : { &root.children[0].children[7].children[3],
         &root.children[6].children[1], &root.children[2].children[2].children[2] })
  {
    // Each case is a pair of width multipliers, one for the start node and one for the visited
    // nodes.
    for (Case c : { Case{ 3, 3 }, Case{ 6, 1 }, Case{ 5, 1 }, Case{ 1, 5 } })
    {
      std::vector<OctNode*> expected;
      std::copy_if(all.begin(), all.end(), std::back_inserter(expected),
        [&](OctNode* n) { return overlapsInWorld(node, c.nodeWidth, n, c.visitedWidth); });

      std::vector<OctNode*> visited;
      auto collect = [&visited](OctNode* n) { visited.push_back(n); };
      OctNode::ProcessNodeAdjacentNodes(
        maxDepth, node, c.nodeWidth, &root, c.visitedWidth, collect);
      EXPECT_EQ(visited, expected) << c.nodeWidth << " " << c.visitedWidth;

      visited.clear();
      // Passing false leaves out the first node of the walk, the root passed as the tree, which is
      // always the first expected node.
      OctNode::ProcessNodeAdjacentNodes(
        maxDepth, node, c.nodeWidth, &root, c.visitedWidth, collect, false);
      EXPECT_EQ(visited, std::vector<OctNode*>(expected.begin() + 1, expected.end()))
        << "the start node only when asked";

      for (int limit = 0; limit <= maxDepth; ++limit)
      {
        std::vector<OctNode*> upTo;
        std::copy_if(expected.begin(), expected.end(), std::back_inserter(upTo),
          [limit](OctNode* n) { return n->depth <= limit; });
        visited.clear();
        OctNode::ProcessAdjacentNodesUpToDepth(
          maxDepth, node, c.nodeWidth, &root, c.visitedWidth, limit, collect);
        EXPECT_EQ(visited, upTo);

        std::vector<OctNode*> at;
        std::copy_if(expected.begin(), expected.end(), std::back_inserter(at),
          [limit](OctNode* n) { return n->depth == limit; });
        visited.clear();
        OctNode::ProcessAdjacentNodesAtDepth(
          maxDepth, node, c.nodeWidth, &root, c.visitedWidth, limit, collect);
        EXPECT_EQ(visited, at);

        visited.clear();
        // The step's result decides whether the walk descends below a node. Returning depth <
        // limit stops at the limit, giving the same nodes as the up-to-depth walk.
        auto collectAbove = [&](OctNode* n)
        {
          visited.push_back(n);
          return n->depth < limit;
        };
        OctNode::ProcessAdjacentNodesWhile(
          maxDepth, node, c.nodeWidth, &root, c.visitedWidth, collectAbove);
        EXPECT_EQ(visited, upTo) << "the step decides how deep";
      }
    }
  }
}

// A tree refined to different depths in different places, the same at every run.
void refineIrregularly(OctNode& node, int depth, unsigned& state)
{
  // A fixed linear congruential step, so the same seed always builds the same tree.
  state = state * 1103515245u + 12345u;
  // Depths 0 and 1 are always split. Deeper nodes stop early when the draw's high bits are
  // divisible by 3.
  if (node.depth >= depth || (node.depth > 1 && (state >> 16) % 3 == 0))
  {
    return;
  }
  node.initChildren();
  for (int c = 0; c < 8; ++c)
  {
    refineIrregularly(node.children[c], depth, state);
  }
}

TEST_F(PoissonOctree, NeighbourhoodsFindTheOverlappingNodesOfEachDepth)
{
  const int maxDepth = 5;
  OctNode root;
  unsigned state = 7;
  refineIrregularly(root, maxDepth, state);
  const std::vector<OctNode*> all = preOrder(root);
  // Guards that the irregular tree is large enough to exercise many cases.
  ASSERT_GT(all.size(), 2000u);
  std::vector<std::vector<OctNode*>> byDepth(maxDepth + 1);
  for (OctNode* n : all)
  {
    byDepth[n->depth].push_back(n);
  }
  // Width multipliers of the divergence, the refinement around a node
  // (above the node's depth only) and the Laplacian rows (at its depth only).
  struct Case
  {
    int nodeWidth;
    int visitedWidth;
    bool aboveNodeDepth;
    bool atNodeDepth;
  };
  const Case cases[] = { { 3, 3, true, true }, { 6, 1, true, false }, { 5, 1, false, true } };
  OctNode::NeighborKey key;
  key.set(maxDepth);
  NearbyNodes nearby(maxDepth);
  // Every third node: consecutive ones are often siblings, which share the
  // cached neighbourhood of their parent, and often not.
  for (std::size_t i = 1; i < all.size(); i += 3)
  {
    OctNode* node = all[i];
    // Fills the key's cache along the path down to the parent's depth. ReadChildNeighbors then
    // derives the node's neighbourhood from the parent's cached one and the child index, which
    // must equal a direct lookup.
    key.getNeighbors(node->parent);
    OctNode::Neighbors read;
    OctNode::NeighborKey::ReadChildNeighbors(
      key.cached(node->depth - 1), node->childIndex(), read);
    OctNode::NeighborKey direct;
    direct.set(maxDepth);
    const OctNode::Neighbors& expectedRead = direct.getNeighbors(node);
    ASSERT_TRUE(std::equal(&read.neighbors[0][0][0], &read.neighbors[0][0][0] + 27,
      &expectedRead.neighbors[0][0][0]));
    for (const Case& c : cases)
    {
      for (int depth = 1; depth <= node->depth; ++depth)
      {
        // Depths above the node need aboveNodeDepth, and the node's own depth needs atNodeDepth.
        if (depth < node->depth ? !c.aboveNodeDepth : !c.atNodeDepth)
        {
          continue;
        }
        std::set<OctNode*> expected;
        for (OctNode* n : byDepth[depth])
        {
          if (overlapsInWorld(node, c.nodeWidth, n, c.visitedWidth))
          {
            expected.insert(n);
          }
        }
        std::vector<OctNode*> found;
        auto collect = [&found](OctNode* n) { found.push_back(n); };
        // The cached neighbourhood at depth - 1 exists for every depth here, because depth never
        // exceeds the node's depth and the cache was filled down to the parent.
        OctNode::ProcessOverlappingNodesAtDepth(
          maxDepth, node, c.nodeWidth, key.cached(depth - 1), depth, c.visitedWidth, collect);
        ASSERT_EQ(std::set<OctNode*>(found.begin(), found.end()), expected)
          << c.nodeWidth << " " << c.visitedWidth << " at depth " << depth;
        // Equal sets plus equal sizes prove that no node was reported twice.
        ASSERT_EQ(found.size(), expected.size()) << "each node once";
      }
    }
    // Near nodes in the order of the pre-order traversal.
    std::vector<const OctNode*> expectedNear;
    for (OctNode* n : byDepth[node->depth])
    {
      // Multipliers 5 and 1 at the node's depth, the same as the Laplacian-row case. byDepth holds
      // nodes in pre-order, so the order is checked too.
      if (overlapsInWorld(node, 5, n, 1))
      {
        expectedNear.push_back(n);
      }
    }
    std::vector<const OctNode*> near;
    nearby.forEach(node, [&near](const OctNode* n) { near.push_back(n); });
    ASSERT_EQ(near, expectedNear);
  }
}

TEST_F(PoissonOctree, UpToDepthTraversalVisitsChildrenTheStepCreates)
{
  OctNode root;
  const OctNode& centre = root;
  int visited = 0;
  // Splits leaves shallower than depth 2 as they are visited. The walk then descends into the
  // children it just created, so it reaches all 73 nodes of the full tree.
  auto refine = [&visited](OctNode* n)
  {
    ++visited;
    if (!n->children && n->depth < 2)
    {
      n->initChildren();
    }
  };
  // With multipliers 1 and 1 around the root, every node inside the unit cube overlaps it.
  OctNode::ProcessAdjacentNodesUpToDepth(4, &centre, 1, &root, 1, 2, refine);
  EXPECT_EQ(visited, 1 + 8 + 64);
  EXPECT_EQ(root.nodes(), 1 + 8 + 64);
}

TEST_F(PoissonOctree, SortedListOrdersEachDepthByBranchPositions)
{
  OctNode root;
  refineToDepth(root, 2);
  root.children[5].children[2].initChildren();
  SortedTreeNodes sorted;
  sorted.set(root, true);
  // maxDepth counts the depths, one more than the deepest depth 3. nodeCount[d] is where depth d
  // starts in treeNodes: depth 2 runs from 9 to 73, and depth 3 from 73 to 81.
  EXPECT_EQ(sorted.maxDepth, 4);
  EXPECT_EQ(sorted.nodeCount, (std::vector<int>{ 0, 1, 9, 73, 81 }));
  ASSERT_EQ(sorted.treeNodes.size(), 81u);
  // Key of a node: per level from the top, the child's x, y, z halves.
  auto key = [](const OctNode* n)
  {
    std::string digits;
    for (; n->parent; n = n->parent)
    {
      const int c = n->childIndex();
      // The digit is x * 4 + y * 2 + z, so string order compares x first, then y, then z at each
      // level. For example, child 5 (x 1, y 0, z 1) gives 5 and child 3 (x 1, y 1, z 0) gives 6.
      digits.insert(digits.begin(), char('0' + (c & 1) * 4 + ((c >> 1) & 1) * 2 + (c >> 2)));
    }
    return digits;
  };
  for (std::size_t i = 0; i < sorted.treeNodes.size(); ++i)
  {
    // With setIndex true, each node's index becomes its position in the list.
    EXPECT_EQ(sorted.treeNodes[i]->index, static_cast<int>(i));
    if (i > 0 && sorted.treeNodes[i]->depth == sorted.treeNodes[i - 1]->depth)
    {
      EXPECT_LT(key(sorted.treeNodes[i - 1]), key(sorted.treeNodes[i]));
    }
  }
  sorted.set(root, false);
  EXPECT_EQ(sorted.treeNodes[3]->index, 3) << "indices are left alone without setIndex";
  root.children[0].index = 42;
  sorted.set(root, false);
  EXPECT_EQ(root.children[0].index, 42);
}

TEST(PoissonLog, LinesGoToTheFileAndToStandardOutputOnlyWhenAsked)
{
  ::testing::internal::CaptureStdout();
  DumpOutput("Depth: %d/%d\n", 1, 8);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "off by default";

  const std::string path = ::testing::TempDir() + "poisson_log.txt";
  // Removes any file left by an earlier run, so the content check sees only this run's lines.
  std::remove(path.c_str());
  SetDumpOutputFile(path);
  SetDumpOutputEcho(true);
  ::testing::internal::CaptureStdout();
  DumpOutput("Depth: %d/%d\n", 2, 8);
  DumpOutput("\tNodes[%d/%d]: %d\n", 1, 4, 1234);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Depth: 2/8\n\tNodes[1/4]: 1234\n");
  // The empty path ends file output before the file is read back, and echo is turned off again so
  // later tests print nothing.
  SetDumpOutputFile("");
  SetDumpOutputEcho(false);
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str(), "Depth: 2/8\n\tNodes[1/4]: 1234\n");
  std::remove(path.c_str());
}
