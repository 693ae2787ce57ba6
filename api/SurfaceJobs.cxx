#include "SurfaceJobs.h"

#include "Messages.h"
#include "RenderWindow.h"
#include "SurfaceFiles.h"
#include "vtkIsotropicDiscreteRemeshing.h"
#include "vtkQIsotropicDiscreteRemeshing.h"
#include "vtkPoissonReconstruction.h"
#include "vtkVolumeProperties.h"

#include <vtkFloatArray.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkRenderWindow.h>
#include <vtkStaticCellLocator.h>
#include <vtkTriangle.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <numeric>
#include <sstream>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

namespace lorandix
{
namespace
{
vtkIdType countNonManifoldEdges(vtkSurface* surface)
{
  vtkIdType nonManifold = 0;
  for (vtkIdType e = 0; e < surface->GetNumberOfEdges(); ++e)
  {
    nonManifold += surface->GetEdgeNumberOfAdjacentFaces(e) > 2 ? 1 : 0;
  }
  return nonManifold;
}

template <class Remesher>
vtkSmartPointer<vtkSurface> remeshWith(
  vtkSurface* input, const RemeshSettings& settings, vtkCommand* observer)
{
  vtkNew<Remesher> remesher;
  remesher->SetInput(input);
  remesher->SetNumberOfClusters(settings.vertices);
  remesher->SetSubsamplingThreshold(settings.subsampling);
  remesher->GetMetric()->SetDensityExponent(settings.gradation);
  remesher->SetForceManifold(settings.forceManifold);
  remesher->SetBoundaryFixing(settings.boundaryFixing ? 1 : 0);
  remesher->SetRelaxation(settings.relax);
  remesher->SetConsoleOutput(settings.consoleOutput);
  if (observer)
  {
    remesher->AddObserver(Remesher::StageDoneEvent, observer);
    remesher->AddObserver(Remesher::LoopDoneEvent, observer);
  }
  remesher->Remesh();
  const vtkIdType nonManifold = remesher->GetOutput() && !settings.forceManifold
    ? countNonManifoldEdges(remesher->GetOutput())
    : 0;
  if (nonManifold > 0)
  {
    // Clusters that meet badly leave edges with more than two faces; the
    // manifold repair splits them, at the cost of a few more vertices. It
    // starts from the clustering already done, which a new run with the
    // repair would compute again to the bit.
    printWarning("the remeshed surface has " + std::to_string(nonManifold) +
      " edges with more than two faces: repairing it with the manifold repair\n");
    remesher->RepairManifold();
  }
  return remesher->GetOutput();
}

vtkSmartPointer<vtkSurface> remeshAsAsked(
  vtkSurface* input, const RemeshSettings& settings, vtkCommand* observer)
{
  return settings.quadric
    ? remeshWith<vtkQIsotropicDiscreteRemeshing>(input, settings, observer)
    : remeshWith<vtkIsotropicDiscreteRemeshing>(input, settings, observer);
}

// True when the closed surface's faces turn outwards: it encloses a positive volume.
bool enclosesPositiveVolume(vtkPolyData* surface)
{
  vtkNew<vtkVolumeProperties> volume;
  volume->SetInputData(surface);
  return volume->GetSignedVolume() > 0;
}
}

SurfaceSoundness describeSoundness(vtkPolyData* surface)
{
  SurfaceSoundness soundness;
  soundness.points = surface->GetNumberOfPoints();
  soundness.faces = surface->GetNumberOfCells();
  const MeshTopology topology = describeTopology(surface);
  soundness.openEdges = static_cast<vtkIdType>(topology.boundaryEdges);
  soundness.nonManifoldEdges = static_cast<vtkIdType>(topology.nonManifoldEdges);
  soundness.components = countComponents(surface);
  soundness.closed = topology.closed;
  soundness.facingOutwards = soundness.closed && enclosesPositiveVolume(surface);
  return soundness;
}

vtkIdType countComponents(vtkPolyData* surface)
{
  vtkNew<vtkPolyDataConnectivityFilter> connectivity;
  connectivity->SetInputData(surface);
  connectivity->SetExtractionModeToAllRegions();
  connectivity->Update();
  return connectivity->GetNumberOfExtractedRegions();
}

namespace
{
// Sets of ids joined one pair at a time (union-find with path halving).
class DisjointSets
{
public:
  explicit DisjointSets(std::size_t size)
    : Parent(size)
  {
    std::iota(this->Parent.begin(), this->Parent.end(), std::size_t(0));
  }

  std::size_t Find(std::size_t id)
  {
    while (this->Parent[id] != id)
    {
      this->Parent[id] = this->Parent[this->Parent[id]];
      id = this->Parent[id];
    }
    return id;
  }

  /** False when the two were already in one set. */
  bool Join(std::size_t a, std::size_t b)
  {
    a = this->Find(a);
    b = this->Find(b);
    this->Parent[b] = a;
    return a != b;
  }

private:
  std::vector<std::size_t> Parent;
};

// One side of a face: its ends, lower id first, and the face.
struct FaceSide
{
  vtkIdType low;
  vtkIdType high;
  std::size_t face;

  bool SameEdge(const FaceSide& other) const
  {
    return this->low == other.low && this->high == other.high;
  }
};

// The sides of every face, those of one edge next to each other; a side
// from a corner to itself is no edge.
std::vector<FaceSide> sortedFaceSides(vtkPolyData* surface)
{
  std::vector<FaceSide> sides;
  vtkIdType size;
  const vtkIdType* ids;
  vtkCellArray* polys = surface->GetPolys();
  std::size_t face = 0;
  for (polys->InitTraversal(); polys->GetNextCell(size, ids); ++face)
  {
    for (vtkIdType k = 0; k < size; ++k)
    {
      const vtkIdType a = ids[k];
      const vtkIdType b = ids[(k + 1) % size];
      if (a != b)
      {
        sides.push_back({ std::min(a, b), std::max(a, b), face });
      }
    }
  }
  std::sort(sides.begin(), sides.end(), [](const FaceSide& s, const FaceSide& t) {
    return std::tie(s.low, s.high, s.face) < std::tie(t.low, t.high, t.face);
  });
  return sides;
}
}

MeshTopology describeTopology(vtkPolyData* surface)
{
  MeshTopology topology;
  topology.vertices = static_cast<std::size_t>(surface->GetNumberOfPoints());
  topology.faces = static_cast<std::size_t>(surface->GetNumberOfPolys());
  const std::vector<FaceSide> sides = sortedFaceSides(surface);
  DisjointSets pieces(topology.faces);
  DisjointSets border(topology.vertices);
  for (std::size_t first = 0, next = 0; first < sides.size(); first = next)
  {
    for (next = first + 1; next < sides.size() && sides[next].SameEdge(sides[first]); ++next)
    {
      pieces.Join(sides[first].face, sides[next].face);
    }
    ++topology.edges;
    topology.nonManifoldEdges += next - first > 2 ? 1 : 0;
    if (next - first == 1)
    {
      ++topology.boundaryEdges;
      // A boundary edge between two ends already joined along the border closes a loop.
      const bool closesLoop = !border.Join(static_cast<std::size_t>(sides[first].low),
        static_cast<std::size_t>(sides[first].high));
      topology.boundaryLoops += closesLoop ? 1 : 0;
    }
  }
  for (std::size_t face = 0; face < topology.faces; ++face)
  {
    topology.components += pieces.Find(face) == face ? 1 : 0;
  }
  topology.euler = static_cast<long long>(topology.vertices) -
    static_cast<long long>(topology.edges) + static_cast<long long>(topology.faces);
  topology.closed =
    topology.faces > 0 && topology.boundaryEdges == 0 && topology.nonManifoldEdges == 0;
  return topology;
}

vtkSmartPointer<vtkSurface> remeshSurface(
  vtkSurface* input, const RemeshSettings& settings, vtkCommand* observer)
{
  vtkSmartPointer<vtkSurface> output = remeshAsAsked(input, settings, observer);
  // Without ForceManifold the remeshing repairs a result with edges of more
  // than two faces; what the repair could not mend is refused.
  const vtkIdType left = output && !settings.forceManifold ? countNonManifoldEdges(output) : 0;
  if (left > 0)
  {
    printError("the manifold repair left " + std::to_string(left) +
      " edges with more than two faces (it leaves the places where the input itself is not "
      "manifold): no manifold surface\n");
    return nullptr;
  }
  return output;
}

namespace
{
// The normal of a triangle, turned to the side its corners' normals point to.
void orientedFaceNormal(const double corner[3][3], vtkDataArray* pointNormals,
  const vtkIdType* ids, double normal[3])
{
  vtkTriangle::ComputeNormal(corner[0], corner[1], corner[2], normal);
  double side = 0;
  for (int k = 0; k < 3; ++k)
  {
    double cornerNormal[3];
    pointNormals->GetTuple(ids[k], cornerNormal);
    side += vtkMath::Dot(normal, cornerNormal);
  }
  if (side < 0)
  {
    vtkMath::MultiplyScalar(normal, -1.0);
  }
}

// Calls visit(ids, corners, area) for each triangle of the poly-data's
// polygons; other polygons are skipped.
template <class Visit>
void forEachTriangle(vtkPolyData* surface, const Visit& visit)
{
  vtkIdType size;
  const vtkIdType* ids;
  vtkCellArray* polys = surface->GetPolys();
  for (polys->InitTraversal(); polys->GetNextCell(size, ids);)
  {
    if (size != 3)
    {
      continue;
    }
    double corner[3][3];
    for (int k = 0; k < 3; ++k)
    {
      surface->GetPoint(ids[k], corner[k]);
    }
    visit(ids, corner, vtkTriangle::TriangleArea(corner[0], corner[1], corner[2]));
  }
}

// Calls visit(centre) for the centres of the k x k equal triangles a
// triangle is cut into.
template <class Visit>
void forEachCentreOfCuts(const double corner[3][3], int cuts, const Visit& visit)
{
  auto visitAt = [&](double u, double v)
  {
    const double w[3] = { 1 - u - v, u, v };
    double p[3] = { 0, 0, 0 };
    for (int k = 0; k < 3; ++k)
    {
      for (int axis = 0; axis < 3; ++axis)
      {
        p[axis] += w[k] * corner[k][axis];
      }
    }
    visit(p);
  };
  for (int i = 0; i < cuts; ++i)
  {
    for (int j = 0; i + j < cuts; ++j)
    {
      visitAt((i + 1.0 / 3) / cuts, (j + 1.0 / 3) / cuts);
      if (i + j + 1 < cuts)
      {
        visitAt((i + 2.0 / 3) / cuts, (j + 2.0 / 3) / cuts);
      }
    }
  }
}

// The k of k x k pieces of about spacing^2 / 2 each: the count follows the
// area, so long thin triangles give few samples. No cap below the finest
// cells: the large faces of a coarse mesh sampled more coarsely would have
// their edges rounded at that coarser scale whatever the depth.
int cutsOfSide(double area, double spacing)
{
  // The finest cells along the cube's edge at the deepest depth: more are
  // asked only by a spacing of 0 (or NaN, which gives one piece).
  constexpr double mostCuts = 4096;
  const double cuts = std::ceil(std::sqrt(2 * area) / spacing);
  return cuts >= 1 ? static_cast<int>(std::min(cuts, mostCuts)) : 1;
}

// The cells of a grid of edge `spacing` laid from the low corner of
// `bounds`, each taken by the first point offered in it. A sample per cell
// is all a reconstruction whose finest cells have that edge can use.
class GridCells
{
public:
  GridCells(const double bounds[6], double spacing)
    : Spacing(spacing)
  {
    for (int axis = 0; axis < 3; ++axis)
    {
      this->Origin[axis] = bounds[2 * axis];
    }
  }

  /** True when `point` is the first point offered in its cell. */
  bool Take(const double point[3]) { return this->Taken.insert(this->CellOf(point)).second; }

private:
  // 21 bits of cell index per axis: two million cells along each axis, more
  // than the deepest reconstruction has across its cube.
  std::uint64_t CellOf(const double point[3]) const
  {
    constexpr double lastIndex = (1 << 21) - 1;
    std::uint64_t key = 0;
    for (int axis = 0; axis < 3; ++axis)
    {
      const double index = std::floor((point[axis] - this->Origin[axis]) / this->Spacing);
      // NaN, a spacing of 0 and far points all land in a cell of the border.
      const double clamped = index > 0 ? std::min(index, lastIndex) : 0;
      key = (key << 21) | static_cast<std::uint64_t>(clamped);
    }
    return key;
  }

  double Origin[3];
  double Spacing;
  std::unordered_set<std::uint64_t> Taken;
};

// The k of the k x k pieces that leave no point of the triangle farther
// than about `spacing` from a piece's centre: by area, and by its longest
// side for a long thin triangle whose area alone asks one piece. 1 for a
// triangle within a cell, whose corners stand for it.
int cutsToCover(const double corner[3][3], double area, double spacing)
{
  double longest = 0;
  for (int k = 0; k < 3; ++k)
  {
    longest = std::max(longest, vtkMath::Distance2BetweenPoints(corner[k], corner[(k + 1) % 3]));
  }
  return std::max(cutsOfSide(area, spacing), cutsOfSide(0.5 * longest, spacing));
}

// A closed surface follows the model it was built from when at most
// MostAreaFar of the model's area lies farther than FarShareOfDiagonal of its
// bounding-box diagonal from it.
constexpr double FarShareOfDiagonal = 0.02;
constexpr double MostAreaFar = 0.05;
}

vtkSmartPointer<vtkPolyData> sampleFaces(vtkPolyData* surface, double spacing)
{
  vtkDataArray* pointNormals = surface->GetPointData()->GetNormals();
  // In double precision, as their cells were taken: each stored sample lies
  // in the cell it took.
  vtkNew<vtkPoints> points;
  points->SetDataTypeToDouble();
  vtkNew<vtkFloatArray> normals;
  normals->SetNumberOfComponents(3);
  normals->SetName("Normals");
  vtkNew<vtkPolyData> samples;
  samples->SetPoints(points);
  samples->GetPointData()->SetNormals(normals);
  if (!pointNormals || pointNormals->GetNumberOfComponents() != 3 ||
    pointNormals->GetNumberOfTuples() < surface->GetNumberOfPoints())
  {
    return samples;
  }
  const auto addSample = [&](const double point[3], const double normal[3])
  {
    points->InsertNextPoint(point);
    normals->InsertNextTuple(normal);
  };
  // Every point with its normal, in its order: a point of no face has a
  // normal of 0 (addAreaWeightedNormals), which the reconstruction passes over.
  GridCells cells(surface->GetBounds(), spacing);
  for (vtkIdType v = 0; v < surface->GetNumberOfPoints(); ++v)
  {
    double point[3];
    surface->GetPoint(v, point);
    cells.Take(point);
    addSample(point, pointNormals->GetTuple3(v));
  }
  if (!(spacing > 0))
  {
    return samples;
  }
  forEachTriangle(surface,
    [&](const vtkIdType* ids, const double corner[3][3], double area)
    {
      const int cuts = cutsToCover(corner, area, spacing);
      if (cuts == 1)
      {
        return;
      }
      double normal[3];
      orientedFaceNormal(corner, pointNormals, ids, normal);
      forEachCentreOfCuts(corner, cuts,
        [&](const double centre[3])
        {
          if (cells.Take(centre))
          {
            addSample(centre, normal);
          }
        });
    });
  return samples;
}

double areaFartherThan(vtkPolyData* surface, vtkPolyData* other, double distance)
{
  if (other->GetNumberOfCells() == 0)
  {
    return 1;
  }
  vtkNew<vtkStaticCellLocator> locator;
  locator->SetDataSet(other);
  locator->BuildLocator();
  double far = 0, total = 0;
  forEachTriangle(surface,
    [&](const vtkIdType*, const double corner[3][3], double area)
    {
      const int cuts = cutsOfSide(area, distance);
      forEachCentreOfCuts(corner, cuts,
        [&](const double centre[3])
        {
          double closest[3], squared;
          vtkIdType cell;
          int subId;
          locator->FindClosestPoint(centre, closest, cell, subId, squared);
          far += squared > distance * distance ? area / (cuts * cuts) : 0;
        });
      total += area;
    });
  return total > 0 ? far / total : 0;
}

InputFollowing measureFollowing(vtkPolyData* input, vtkPolyData* result)
{
  InputFollowing following;
  following.distance = FarShareOfDiagonal * input->GetLength();
  following.farShare = areaFartherThan(input, result, following.distance);
  following.follows = following.farShare <= MostAreaFar;
  return following;
}

std::string describeNotFollowed(
  const InputFollowing& following, const std::string& input, const std::string& result)
{
  std::ostringstream text;
  text << std::fixed << std::setprecision(1) << 100 * following.farShare << " % of the area of "
       << input << " lies farther than " << std::setprecision(3) << following.distance
       << " (" << std::setprecision(0) << 100 * FarShareOfDiagonal << " % of its diagonal) from "
       << result
       << ": it has parts a closed surface does not follow (inside the outer surface, apart "
          "from the largest piece, or thinner than the finest cells)";
  return text.str();
}

vtkSmartPointer<vtkPolyData> poissonSamples(
  vtkPolyData* oriented, const vtkPoissonReconstruction& poisson)
{
  if (oriented->GetNumberOfPolys() == 0)
  {
    return oriented;
  }
  return sampleFaces(oriented, poisson.FinestCellEdge(oriented->GetBounds()));
}

void addAreaWeightedNormals(vtkSurface* surface)
{
  vtkNew<vtkFloatArray> normals;
  normals->SetName("Normals");
  normals->SetNumberOfComponents(3);
  normals->SetNumberOfTuples(surface->GetNumberOfPoints());
  for (vtkIdType v = 0; v < surface->GetNumberOfPoints(); ++v)
  {
    double normal[3] = { 0, 0, 0 };
    if (surface->GetValence(v) > 0)
    {
      // The surface's vertex normal points against its faces' orientation.
      surface->GetVertexNormal(v, normal);
    }
    normals->SetTuple3(v, -normal[0], -normal[1], -normal[2]);
  }
  surface->GetPointData()->SetNormals(normals);
}

bool isImageName(const std::string& fileName)
{
  for (const char* extension : { ".png", ".jpg", ".bmp", ".eps" })
  {
    if (hasExtension(fileName, extension))
    {
      return true;
    }
  }
  return false;
}

bool writeSnapshot(vtkSurface* surface, const std::string& image, int width, int height,
  bool edges, const std::function<bool(RenderWindow*)>& dress)
{
  if (!isImageName(image))
  {
    printError(image + ": the image name must end in .png, .jpg, .bmp or .eps\n");
    return false;
  }
  if (!RenderWindow::IsDisplayAvailable())
  {
    printError("a snapshot needs an X display and none is set (run under xvfb-run)\n");
    return false;
  }
  RenderWindow* window = RenderWindow::New();
  window->SetInputData(surface);
  if (edges)
  {
    window->DisplayInputEdges();
  }
  if (dress && !dress(window))
  {
    window->Delete();
    return false;
  }
  window->GetvtkRenderWindow()->SetOffScreenRendering(1);
  window->SetSize(width, height);
  const bool written = window->Capture(image.c_str());
  window->Delete();
  return written;
}
}
