/*
 * Estimates a unit normal for every point of a cloud and orients the normals consistently.
 * RequestData finds each point's k nearest neighbours with a static locator and takes as normal
 * the least-spread direction of the point and its neighbours. It then joins the neighbour lists
 * into a symmetric graph. For each connected part, it turns the point farthest from the cloud
 * centroid outwards and carries that sign along a minimum spanning tree. Neighbour search and
 * normal estimation run in parallel over point ranges, each writing only its own slots.
 * OrientPartsOutwards separately flips whole face-connected parts whose normals point clearly
 * inwards.
 */
#include "vtkPointCloudNormals.h"

#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>
#include <queue>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
typedef std::array<double, 3> Vector;

// Share of the largest possible sum of n . (p - centroid) below which a
// part's normals count as pointing neither way.
const double InwardsMargin = 1e-3;

double Dot(const Vector& a, const Vector& b)
{
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

/** The k nearest other points of every point, k per point, in order of distance. */
std::vector<vtkIdType> NearestNeighbors(vtkPolyData* cloud, int k)
{
  const vtkIdType count = cloud->GetNumberOfPoints();
  vtkNew<vtkStaticPointLocator> locator;
  locator->SetDataSet(cloud);
  locator->BuildLocator();
  // This is a flat table with k entries per point: the neighbours of point i sit at i*k .. i*k + k
  // - 1, and each thread writes only its own points' rows.
  std::vector<vtkIdType> neighbors(static_cast<std::size_t>(count) * k);
  vtkSMPTools::For(0, count,
    [&](vtkIdType begin, vtkIdType end)
    {
      vtkNew<vtkIdList> found;
      for (vtkIdType i = begin; i < end; ++i)
      {
        double p[3];
        cloud->GetPoint(i, p);
        // Asks for k + 1 points so that k others remain once i is dropped.
        locator->FindClosestNPoints(k + 1, p, found);
        // The point itself is normally first, but a duplicate may take its
        // place: skip it wherever it is and keep the k nearest others.
        vtkIdType* out = &neighbors[static_cast<std::size_t>(i) * k];
        int taken = 0;
        for (vtkIdType n = 0; n < found->GetNumberOfIds() && taken < k; ++n)
        {
          if (found->GetId(n) != i)
          {
            out[taken++] = found->GetId(n);
          }
        }
      }
    });
  return neighbors;
}

/** Direction of least spread of a point and its neighbours, unit length. */
Vector LeastSpreadDirection(vtkPolyData* cloud, vtkIdType point, const vtkIdType* neighbors, int k)
{
  std::vector<Vector> members(k + 1);
  cloud->GetPoint(point, members[0].data());
  Vector mean = members[0];
  for (int n = 0; n < k; ++n)
  {
    cloud->GetPoint(neighbors[n], members[n + 1].data());
    for (int axis = 0; axis < 3; ++axis)
    {
      mean[axis] += members[n + 1][axis];
    }
  }
  for (double& m : mean)
  {
    m /= k + 1;
  }
  double covariance[3][3] = {};
  for (const Vector& p : members)
  {
    for (int r = 0; r < 3; ++r)
    {
      for (int c = 0; c < 3; ++c)
      {
        // This is the unnormalised scatter matrix; it has the same eigenvectors as the covariance,
        // so dividing by k + 1 is not needed.
        covariance[r][c] += (p[r] - mean[r]) * (p[c] - mean[c]);
      }
    }
  }
  double* rows[3] = { covariance[0], covariance[1], covariance[2] };
  double eigenvalues[3];
  double eigenvectors[3][3];
  double* vectorRows[3] = { eigenvectors[0], eigenvectors[1], eigenvectors[2] };
  // Eigenvalues come in decreasing order, eigenvectors as columns.
  vtkMath::Jacobi(rows, eigenvalues, vectorRows);
  // Column 2 belongs to the smallest eigenvalue, the direction in which the neighbourhood is
  // thinnest, which is the surface normal up to sign.
  Vector normal = { eigenvectors[0][2], eigenvectors[1][2], eigenvectors[2][2] };
  vtkMath::Normalize(normal.data());
  return normal;
}

/** The neighbour graph made symmetric: each point's neighbours in increasing order. */
std::vector<std::vector<vtkIdType>> NeighborGraph(
  const std::vector<vtkIdType>& neighbors, vtkIdType count, int k)
{
  std::vector<std::vector<vtkIdType>> graph(count);
  for (vtkIdType i = 0; i < count; ++i)
  {
    for (int n = 0; n < k; ++n)
    {
      const vtkIdType j = neighbors[static_cast<std::size_t>(i) * k + n];
      graph[i].push_back(j);
      // Adding both directions makes a link when either point lists the other; sorting and unique
      // then drop the repeats, so a mutual pair appears once.
      graph[j].push_back(i);
    }
  }
  for (std::vector<vtkIdType>& around : graph)
  {
    std::sort(around.begin(), around.end());
    around.erase(std::unique(around.begin(), around.end()), around.end());
  }
  return graph;
}

/**
 * Flips normals so that neighbours agree, along a minimum spanning tree of
 * the graph grown from seed (Prim's order, ties by point id); marks the
 * points it reaches.
 */
void PropagateOrientation(const std::vector<std::vector<vtkIdType>>& graph, vtkIdType seed,
  std::vector<Vector>& normals, std::vector<char>& reached)
{
  // std::greater makes this a min-queue: the lowest weight pops first, with ties broken by point
  // id and then by the point it was reached from.
  typedef std::tuple<double, vtkIdType, vtkIdType> Link; // weight, point, from
  std::priority_queue<Link, std::vector<Link>, std::greater<Link>> front;
  auto reach = [&](vtkIdType point)
  {
    reached[point] = 1;
    for (vtkIdType next : graph[point])
    {
      if (!reached[next])
      {
        const double alignment = std::fabs(Dot(normals[point], normals[next]));
        // The weight 1 - |n . m| is 0 for parallel or opposite normals and 1 for perpendicular
        // ones, so the least ambiguous links are followed first; max guards against rounding above
        // 1.
        front.emplace(std::max(0.0, 1 - alignment), next, point);
      }
    }
  };
  reach(seed);
  while (!front.empty())
  {
    const Link link = front.top();
    front.pop();
    const vtkIdType point = std::get<1>(link);
    // A point may be queued from several reached neighbours; only its first, cheapest pop orients
    // it.
    if (reached[point])
    {
      continue;
    }
    Vector& normal = normals[point];
    // The point matches the neighbour it was reached from, whose sign is already final.
    if (Dot(normal, normals[std::get<2>(link)]) < 0)
    {
      normal = { -normal[0], -normal[1], -normal[2] };
    }
    reach(point);
  }
}

/** Points of each connected part of the graph, parts in order of their lowest point. */
std::vector<std::vector<vtkIdType>> ConnectedParts(const std::vector<std::vector<vtkIdType>>& graph)
{
  std::vector<std::vector<vtkIdType>> parts;
  std::vector<char> seen(graph.size(), 0);
  for (vtkIdType start = 0; start < static_cast<vtkIdType>(graph.size()); ++start)
  {
    if (seen[start])
    {
      continue;
    }
    parts.emplace_back(1, start);
    seen[start] = 1;
    // This is a breadth-first search, and the part's own vector serves as the queue while it
    // grows.
    for (std::size_t n = 0; n < parts.back().size(); ++n)
    {
      for (vtkIdType next : graph[parts.back()[n]])
      {
        if (!seen[next])
        {
          seen[next] = 1;
          parts.back().push_back(next);
        }
      }
    }
  }
  return parts;
}

Vector Centroid(vtkPolyData* cloud)
{
  Vector centroid = { 0, 0, 0 };
  const vtkIdType count = cloud->GetNumberOfPoints();
  for (vtkIdType i = 0; i < count; ++i)
  {
    const double* p = cloud->GetPoint(i);
    for (int axis = 0; axis < 3; ++axis)
    {
      // Each coordinate is divided by count as it is added, which keeps the running sum at the
      // scale of the coordinates.
      centroid[axis] += p[axis] / count;
    }
  }
  return centroid;
}

/**
 * Starts each connected part at its point farthest from the cloud's
 * centroid (the lowest id among equals), pointing away from the centroid,
 * and carries that orientation through the part.
 */
void OrientOutwards(vtkPolyData* cloud, const std::vector<std::vector<vtkIdType>>& graph,
  std::vector<Vector>& normals)
{
  const Vector centroid = Centroid(cloud);
  auto away = [&](vtkIdType point)
  {
    Vector p;
    cloud->GetPoint(point, p.data());
    return Vector{ p[0] - centroid[0], p[1] - centroid[1], p[2] - centroid[2] };
  };
  std::vector<char> reached(graph.size(), 0);
  for (const std::vector<vtkIdType>& part : ConnectedParts(graph))
  {
    vtkIdType seed = part.front();
    double farthest = -1;
    for (vtkIdType point : part)
    {
      const Vector offset = away(point);
      const double distance = Dot(offset, offset);
      // Squared distance is enough to rank the points; farthest starts at -1, so the first point
      // always replaces the seed.
      if (distance > farthest || (distance == farthest && point < seed))
      {
        farthest = distance;
        seed = point;
      }
    }
    Vector& normal = normals[seed];
    // Only the seed is compared with the centroid; every other point of the part takes its sign
    // from the tree.
    if (Dot(normal, away(seed)) < 0)
    {
      normal = { -normal[0], -normal[1], -normal[2] };
    }
    PropagateOrientation(graph, seed, normals, reached);
  }
}

vtkIdType FindPart(std::vector<vtkIdType>& parent, vtkIdType point)
{
  while (parent[point] != point)
  {
    // This is path halving: each step points the node at its grandparent, which shortens later
    // searches.
    point = parent[point] = parent[parent[point]];
  }
  return point;
}

/** The part each point belongs to: points joined by faces share one; ids are representatives. */
std::vector<vtkIdType> FaceParts(vtkPolyData* surface)
{
  std::vector<vtkIdType> parent(surface->GetNumberOfPoints());
  std::iota(parent.begin(), parent.end(), 0);
  const bool hasFaces = surface->GetNumberOfCells() > 0;
  for (vtkIdType c = 0; c < surface->GetNumberOfCells(); ++c)
  {
    vtkIdType size;
    const vtkIdType* ids;
    surface->GetCellPoints(c, size, ids);
    for (vtkIdType k = 1; k < size; ++k)
    {
      // Joins every point of the cell to the part of the cell's first point.
      parent[FindPart(parent, ids[k])] = FindPart(parent, ids[0]);
    }
  }
  for (vtkIdType point = 0; point < static_cast<vtkIdType>(parent.size()); ++point)
  {
    // Flattens each entry to its root. With no cells at all, every point falls into part 0, one
    // part for the whole cloud.
    parent[point] = hasFaces ? FindPart(parent, point) : 0;
  }
  return parent;
}

bool AllFinite(vtkPolyData* cloud)
{
  for (vtkIdType i = 0; i < cloud->GetNumberOfPoints(); ++i)
  {
    const double* p = cloud->GetPoint(i);
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
    {
      return false;
    }
  }
  return true;
}
}

vtkStandardNewMacro(vtkPointCloudNormals);

vtkPointCloudNormals::vtkPointCloudNormals()
  : NumberOfNeighbors(12)
{
}

void vtkPointCloudNormals::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "NumberOfNeighbors: " << this->NumberOfNeighbors << "\n";
}

int vtkPointCloudNormals::RequestData(
  vtkInformation*, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  vtkPolyData* input = vtkPolyData::GetData(inputVector[0]);
  vtkPolyData* output = vtkPolyData::GetData(outputVector);
  const vtkIdType count = input->GetNumberOfPoints();
  if (count < 3)
  {
    vtkErrorMacro(<< "A cloud of " << count << " points has no surface to take normals from.");
    return 0;
  }
  if (!AllFinite(input))
  {
    vtkErrorMacro("Some point coordinates are not finite numbers: no normals were estimated.");
    return 0;
  }
  // k is capped at count - 1: a cloud of 5 points with 12 neighbours asked for gets k = 4, every
  // other point.
  const int k = static_cast<int>(std::min<vtkIdType>(this->NumberOfNeighbors, count - 1));
  const std::vector<vtkIdType> neighbors = NearestNeighbors(input, k);
  std::vector<Vector> normals(count);
  vtkSMPTools::For(0, count,
    [&](vtkIdType begin, vtkIdType end)
    {
      for (vtkIdType i = begin; i < end; ++i)
      {
        normals[i] = LeastSpreadDirection(input, i, &neighbors[static_cast<std::size_t>(i) * k], k);
      }
    });
  // Orientation runs serially after all normals exist, since flipping follows links between
  // points.
  OrientOutwards(input, NeighborGraph(neighbors, count, k), normals);

  vtkNew<vtkFloatArray> normalArray;
  normalArray->SetName("Normals");
  normalArray->SetNumberOfComponents(3);
  normalArray->SetNumberOfTuples(count);
  for (vtkIdType i = 0; i < count; ++i)
  {
    normalArray->SetTuple(i, normals[i].data());
  }
  // The output shares the input's points and cells and gains the normals as its point normals.
  output->ShallowCopy(input);
  output->GetPointData()->SetNormals(normalArray);
  return 1;
}

int vtkPointCloudNormals::OrientPartsOutwards(vtkPolyData* orientedPoints)
{
  // Returns 0 and changes nothing when the data has no normals.
  vtkDataArray* normals = orientedPoints->GetPointData()->GetNormals();
  if (!normals)
  {
    return 0;
  }
  // Parts come from the cells, not from neighbours, so a cloud without cells is one part.
  const std::vector<vtkIdType> parts = FaceParts(orientedPoints);
  struct Part
  {
    Vector sum = { 0, 0, 0 };
    vtkIdType count = 0;
    double outwards = 0;
    double spread = 0;
    /**
     * Clearly inwards: a flat part (a lone triangle, a sheet) sums to about
     * 0 whichever way it faces and keeps its normals.
     */
    bool inwards() const { return this->outwards < -InwardsMargin * this->spread; }
  };
  std::map<vtkIdType, Part> byPart;
  const vtkIdType count = orientedPoints->GetNumberOfPoints();
  // The first pass sums the positions of each part, which gives each part's centroid.
  for (vtkIdType i = 0; i < count; ++i)
  {
    Part& part = byPart[parts[i]];
    const double* p = orientedPoints->GetPoint(i);
    for (int axis = 0; axis < 3; ++axis)
    {
      part.sum[axis] += p[axis];
    }
    ++part.count;
  }
  for (vtkIdType i = 0; i < count; ++i)
  {
    Part& part = byPart[parts[i]];
    Vector offset;
    Vector normal;
    orientedPoints->GetPoint(i, offset.data());
    normals->GetTuple(i, normal.data());
    for (int axis = 0; axis < 3; ++axis)
    {
      offset[axis] -= part.sum[axis] / part.count;
    }
    part.outwards += Dot(normal, offset);
    // spread is the largest value outwards could reach, since |n . o| <= |n| |o|. A sphere of
    // radius r with inward unit normals gives outwards = -N r and spread = N r, so it is turned.
    part.spread += std::sqrt(Dot(normal, normal) * Dot(offset, offset));
  }
  int turned = 0;
  for (const auto& part : byPart)
  {
    turned += part.second.inwards() ? 1 : 0;
  }
  // Flips every normal of an inwards part in place, in the caller's array.
  for (vtkIdType i = 0; turned > 0 && i < count; ++i)
  {
    if (byPart[parts[i]].inwards())
    {
      Vector normal;
      normals->GetTuple(i, normal.data());
      normals->SetTuple3(i, -normal[0], -normal[1], -normal[2]);
    }
  }
  if (turned > 0)
  {
    // Marks the array as changed so that the pipeline sees the new values.
    normals->Modified();
  }
  // The return value counts parts turned, not points.
  return turned;
}
