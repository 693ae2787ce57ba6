/*
 * Builds the branch tree of a surface by sweeping its vertices from the largest finite distance
 * down and keeping the region swept so far as union-find pieces. Each new vertex either starts a
 * piece with a new branch ending at its level, extends the one piece it touches, or joins several;
 * join then makes a junction, merges pieces into one branch, or absorbs small bumps. Merged
 * branches are only aliased, so Label keeps the branch seen at sweep time. numbered resolves the
 * aliases at the end, renumbers the branches breadth first and gives leaf branches their openings.
 */
#include "BranchSplitting.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace lorandix
{
namespace
{
// The piece of the region beyond the current level that a union-find root
// stands for.
struct Piece
{
  // Branch index in Raw, kept current for the root that holds the piece.
  int branch = -1;
  // Largest distance of any vertex in the piece, so farthest minus the current level is how far
  // the piece reaches beyond a meeting.
  double farthest = 0.0;
  /** The openings it reaches, sorted. */
  std::vector<int> outlets;
};

class LevelSweep
{
public:
  LevelSweep(const TriMesh& mesh, const std::vector<double>& distance,
    const std::vector<int>& vertexOutlet, double shortestDeadEnd)
    : Mesh(mesh)
    , Distance(distance)
    , VertexOutlet(vertexOutlet)
    , ShortestDeadEnd(shortestDeadEnd)
    , Root(mesh.n_vertices(), -1)
    , Pieces(mesh.n_vertices())
    , Label(mesh.n_vertices(), -1)
  {
  }

  BranchSplit run()
  {
    std::vector<int> order;
    // Vertices at infinite distance are left out of the sweep and so keep label -1.
    for (std::size_t v = 0; v < Distance.size(); ++v)
    {
      if (std::isfinite(Distance[v]))
      {
        order.push_back(static_cast<int>(v));
      }
    }
    // Farthest first; equal distances are ordered by the larger index first, so the sweep order,
    // and with it the branch numbering, is fully determined.
    std::sort(order.begin(), order.end(), [this](int a, int b) {
      return Distance[a] != Distance[b] ? Distance[a] > Distance[b] : a > b;
    });
    for (int vertex : order)
    {
      add(vertex);
    }
    // The last vertex swept has the smallest distance and is its own root, so its piece's branch
    // becomes the tree's root and its distance the root's start level; an empty sweep gives no
    // branches.
    return numbered(order.empty() ? -1 : Pieces[find(order.back())].branch,
      order.empty() ? 0.0 : Distance[order.back()]);
  }

private:
  struct RawBranch
  {
    LevelBranch branch;
    // Index of the branch this one was merged into, or -1 while it is still a branch of its own;
    // resolved follows chains of these.
    int alias = -1;
  };

  int find(int v)
  {
    // Path halving: each step points v at its grandparent, which shortens later finds. It is only
    // called on swept vertices, whose Root is not -1.
    while (Root[v] != v)
    {
      Root[v] = Root[Root[v]];
      v = Root[v];
    }
    return v;
  }

  int newBranch(double endLevel)
  {
    Raw.push_back(RawBranch());
    // The level at creation is the largest the branch will reach, because the sweep only goes
    // down.
    Raw.back().branch.endLevel = endLevel;
    return static_cast<int>(Raw.size()) - 1;
  }

  bool significant(const Piece& piece, double level) const
  {
    // Example with ShortestDeadEnd 5 at level 20: a piece without openings that reaches 24 is a
    // bump (4 is not above 5), and one that reaches 26 is significant.
    return !piece.outlets.empty() || piece.farthest - level > ShortestDeadEnd;
  }

  static bool shareOutlet(const Piece& a, const Piece& b)
  {
    std::vector<int> common;
    std::set_intersection(a.outlets.begin(), a.outlets.end(), b.outlets.begin(), b.outlets.end(),
      std::back_inserter(common));
    return !common.empty();
  }

  // The branch `from` stops being one: its vertices and children go to `into`.
  void merge(int from, int into)
  {
    if (from == into)
    {
      return;
    }
    // from is retired by the alias rather than renumbered, and vertices labelled with it earlier
    // are redirected in numbered.
    Raw[from].alias = into;
    for (int child : Raw[from].branch.children)
    {
      Raw[child].branch.parent = into;
      Raw[into].branch.children.push_back(child);
    }
    Raw[from].branch.children.clear();
  }

  // The pieces met at `level` become one; returns the branch of the vertex there.
  int join(const std::vector<int>& roots, double level)
  {
    std::vector<std::vector<int>> groups;
    std::vector<int> bumps;
    for (int root : roots)
    {
      if (!significant(Pieces[root], level))
      {
        bumps.push_back(root);
        continue;
      }
      // A significant piece is compared only with the first piece of each group; if it shares an
      // opening with one, it joins that group, so pieces reaching the same opening become one
      // branch instead of a junction.
      auto same = std::find_if(groups.begin(), groups.end(),
        [&](const std::vector<int>& group) { return shareOutlet(Pieces[group.front()], Pieces[root]); });
      if (same == groups.end())
      {
        groups.push_back({ root });
      }
      else
      {
        same->push_back(root);
      }
    }
    for (const std::vector<int>& group : groups)
    {
      for (std::size_t k = 1; k < group.size(); ++k)
      {
        merge(Pieces[group[k]].branch, Pieces[group.front()].branch);
      }
    }
    int result;
    // Two or more separate groups meet here, so a new parent branch ending at this level is made,
    // and each group's branch becomes its child starting at this level.
    if (groups.size() >= 2)
    {
      result = newBranch(level);
      for (const std::vector<int>& group : groups)
      {
        LevelBranch& child = Raw[Pieces[group.front()].branch].branch;
        child.parent = result;
        child.startLevel = level;
        Raw[result].branch.children.push_back(Pieces[group.front()].branch);
      }
    }
    else if (groups.size() == 1)
    {
      result = Pieces[groups.front().front()].branch;
    }
    else
    {
      // Only bumps meet here. bumps cannot be empty, since join gets at least two roots. The bump
      // reaching farthest keeps its branch, and its own merge below returns early because from
      // equals into.
      const int eldest = *std::max_element(bumps.begin(), bumps.end(),
        [this](int a, int b) { return Pieces[a].farthest < Pieces[b].farthest; });
      result = Pieces[eldest].branch;
    }
    // Bumps are merged only after the result is known, so when a junction was made they go into
    // its new parent branch.
    for (int bump : bumps)
    {
      merge(Pieces[bump].branch, result);
    }
    return result;
  }

  void add(int vertex)
  {
    const double level = Distance[vertex];
    std::vector<int> roots;
    for (TriMesh::VertexHandle neighbour : Mesh.vv_range(Mesh.vertex_handle(vertex)))
    {
      // Root is -1 for vertices not yet swept, so only neighbours that came earlier in the order
      // count.
      if (Root[neighbour.idx()] >= 0)
      {
        const int root = find(neighbour.idx());
        if (std::find(roots.begin(), roots.end(), root) == roots.end())
        {
          roots.push_back(root);
        }
      }
    }
    Piece joined;
    joined.farthest = level;
    if (roots.empty())
    {
      joined.branch = newBranch(level);
    }
    else
    {
      // A single piece simply continues its branch; only a meeting of several pieces goes through
      // join.
      joined.branch = roots.size() == 1 ? Pieces[roots.front()].branch : join(roots, level);
      for (int root : roots)
      {
        joined.farthest = std::max(joined.farthest, Pieces[root].farthest);
        std::vector<int> outlets;
        std::set_union(joined.outlets.begin(), joined.outlets.end(), Pieces[root].outlets.begin(),
          Pieces[root].outlets.end(), std::back_inserter(outlets));
        joined.outlets.swap(outlets);
        // The new vertex becomes the root of every piece it touches, and the old roots' records
        // are cleared because only roots carry a Piece.
        Root[root] = vertex;
        Pieces[root] = Piece();
      }
    }
    const int outlet = VertexOutlet[vertex];
    // Keeps outlets sorted and free of duplicates, as set_union and set_intersection require.
    if (outlet >= 0 && !std::binary_search(joined.outlets.begin(), joined.outlets.end(), outlet))
    {
      joined.outlets.insert(std::lower_bound(joined.outlets.begin(), joined.outlets.end(), outlet), outlet);
    }
    Root[vertex] = vertex;
    Pieces[vertex] = std::move(joined);
    Label[vertex] = Pieces[vertex].branch;
  }

  int resolved(int branch) const
  {
    while (Raw[branch].alias >= 0)
    {
      branch = Raw[branch].alias;
    }
    return branch;
  }

  // Branches numbered breadth first from the root, with their vertices and
  // the openings they end in.
  BranchSplit numbered(int root, double rootLevel)
  {
    BranchSplit split;
    split.vertexBranch.assign(Label.size(), -1);
    if (root < 0)
    {
      return split;
    }
    root = resolved(root);
    Raw[root].branch.startLevel = rootLevel;
    std::vector<int> newId(Raw.size(), -1);
    // A branch's position in this breadth-first queue is its new id, so every parent comes before
    // its children. Branches the root does not reach keep id -1, and so do their vertices.
    std::vector<int> queue{ root };
    for (std::size_t k = 0; k < queue.size(); ++k)
    {
      newId[queue[k]] = static_cast<int>(k);
      for (int child : Raw[queue[k]].branch.children)
      {
        queue.push_back(child);
      }
    }
    for (int old : queue)
    {
      LevelBranch branch = Raw[old].branch;
      branch.parent = branch.parent >= 0 ? newId[branch.parent] : -1;
      for (int& child : branch.children)
      {
        child = newId[child];
      }
      split.branches.push_back(branch);
    }
    for (std::size_t v = 0; v < Label.size(); ++v)
    {
      if (Label[v] >= 0)
      {
        split.vertexBranch[v] = newId[resolved(Label[v])];
      }
    }
    for (std::size_t v = 0; v < Label.size(); ++v)
    {
      const int branch = split.vertexBranch[v];
      // Only a leaf gets an opening; the first vertex in index order that has an opening and lies
      // in a leaf without one sets it.
      if (VertexOutlet[v] >= 0 && branch >= 0 && split.branches[branch].children.empty() &&
        split.branches[branch].outlet < 0)
      {
        split.branches[branch].outlet = VertexOutlet[v];
      }
    }
    return split;
  }

  const TriMesh& Mesh;
  const std::vector<double>& Distance;
  const std::vector<int>& VertexOutlet;
  const double ShortestDeadEnd;
  // Union-find parent of each vertex, -1 until the vertex is swept.
  std::vector<int> Root;
  // Per-vertex piece data, meaningful only at current roots.
  std::vector<Piece> Pieces;
  std::vector<int> Label;
  std::vector<RawBranch> Raw;
};
}

BranchSplit splitBranches(const TriMesh& mesh, const std::vector<double>& distance,
  const std::vector<int>& vertexOutlet, double shortestDeadEnd)
{
  return LevelSweep(mesh, distance, vertexOutlet, shortestDeadEnd).run();
}
}
