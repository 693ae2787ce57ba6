#include "SortedTreeNodes.h"

namespace poisson
{
namespace
{
// Children in the order of their positions along x, then y, then z.
const int ChildrenInPositionOrder[8] = { 0, 4, 2, 6, 1, 5, 3, 7 };
}

void SortedTreeNodes::set(OctNode& root, bool setIndex)
{
  this->maxDepth = root.maxDepth() + 1;
  this->treeNodes.clear();
  this->treeNodes.reserve(root.nodes());
  this->nodeCount.assign(this->maxDepth + 1, 0);
  // Each depth follows the order of the depth above: the children of every
  // node in turn, so nodes of different parents compare as their ancestors.
  this->treeNodes.push_back(&root);
  for (int d = 0; d < this->maxDepth; ++d)
  {
    this->nodeCount[d + 1] = static_cast<int>(this->treeNodes.size());
    for (int i = this->nodeCount[d]; i < this->nodeCount[d + 1]; ++i)
    {
      OctNode* node = this->treeNodes[i];
      if (node->children)
      {
        for (int c : ChildrenInPositionOrder)
        {
          this->treeNodes.push_back(&node->children[c]);
        }
      }
    }
  }
  if (setIndex)
  {
    for (int i = 0; i < static_cast<int>(this->treeNodes.size()); ++i)
    {
      this->treeNodes[i]->index = i;
    }
  }
}

void SortedTreeNodes::clear()
{
  std::vector<OctNode*>().swap(this->treeNodes);
  std::vector<int>().swap(this->nodeCount);
  this->maxDepth = 0;
}
}
