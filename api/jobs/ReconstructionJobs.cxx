#include "ReconstructionJobs.h"

#include "JobServices.h"
#include "JobMemory.h"
#include "MeshReconstruction.h"
#include "ReconstructionJobSteps.h"
#include "PoissonSamples.h"
#include "VertexAttributeTransfer.h"
#include "vtkPointCloudNormals.h"
#include "vtkPoissonReconstruction.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkDataArray.h>
#include <vtkExecutive.h>
#include <vtkPointData.h>
#include <vtkPolygon.h>
#include <vtkTimerLog.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <sstream>
#include <vector>

namespace lorandix
{
std::string problemsOf(const SurfaceSoundness& soundness, bool onePiece)
{
  std::ostringstream problems;
  if (soundness.faces == 0)
  {
    problems << "; it has no faces";
  }
  if (soundness.openEdges > 0)
  {
    problems << "; " << soundness.openEdges << " open edges";
  }
  if (soundness.nonManifoldEdges > 0)
  {
    problems << "; " << soundness.nonManifoldEdges << " edges with more than two faces";
  }
  if (onePiece && soundness.components > 1)
  {
    problems << "; " << soundness.components << " components";
  }
  if (soundness.closed && !soundness.facingOutwards)
  {
    problems << "; its faces are turned inwards";
  }
  return problems.str();
}

namespace
{
// Keeps the result with its figures; fails the job unless it is closed,
// facing outwards (one piece when asked) and follows the input. A failed
// result stays in the record, to be looked at, but is not what was asked.
void acceptClosedSurface(ClosedSurfaceResult& result, vtkPolyData* input, vtkPolyData* output,
  bool onePiece, const std::string& name)
{
  auto surface = vtkSmartPointer<vtkSurface>::New();
  surface->CreateFromPolyData(output);
  result.surface = surface;
  result.soundness = describeSoundness(surface);
  const std::string problems = problemsOf(result.soundness, onePiece);
  if (!problems.empty())
  {
    result.fail("the reconstruction of " + name + " is not a closed surface facing outwards" +
      problems);
    return;
  }
  result.following = measureFollowing(input, surface);
  if (!result.following.follows)
  {
    result.fail(describeNotFollowed(result.following, name, "the reconstruction"));
  }
}
}

namespace
{
// Takes the settings' check into the result; refuses an input without
// points. True when the job may run.
template <class Settings>
bool acceptInput(JobOutcome& result, vtkPolyData* input, const Settings& settings)
{
  result = settings.check();
  if (result.ok() && input->GetNumberOfPoints() == 0)
  {
    result.refuse(settings.name + " has no points");
  }
  return result.ok();
}
}

JobOutcome ReconJobSettings::check() const
{
  JobOutcome outcome;
  if (!(this->minimumEdgeLength >= 0 && this->minimumEdgeLength <= FLT_MAX))
  {
    std::ostringstream text;
    text << "the minimum edge length must be 0 (chosen from the input's size) or a positive "
            "length, not "
         << this->minimumEdgeLength;
    outcome.refuse(text.str());
  }
  checkSetting(outcome, "the recipe's remeshed vertices", this->recipe.remeshedVertices,
    remeshedVerticesRange);
  checkSetting(outcome, "the recipe's subsampling", this->recipe.subsampling, subsamplingRange);
  checkSetting(outcome, "the recipe's depth", this->recipe.depth,
    PoissonJobSettings::depthRange);
  checkSetting(outcome, "the recipe's large diagonal", this->recipe.largeDiagonal, decimationRange);
  checkSetting(outcome, "the recipe's large edge length",
    static_cast<double>(this->recipe.largeEdgeLength), decimationRange);
  checkSetting(outcome, "the recipe's edge length share of the diagonal",
    this->recipe.edgeLengthShareOfDiagonal, decimationRange);
  return outcome;
}

JobOutcome PoissonJobSettings::check() const
{
  JobOutcome outcome;
  checkSetting(outcome, "depth", this->depth, depthRange) &&
    checkSetting(outcome, "max memory (megabytes)", this->maxMemory, memoryBudgetRange);
  return outcome;
}

ClosedSurfaceResult reconJob(vtkPolyData* input, const ReconJobSettings& settings)
{
  ClosedSurfaceResult result;
  if (!acceptInput(result, input, settings))
  {
    return result;
  }
  const JobErrors errors;
  const vtkSmartPointer<vtkPolyData> attributes = vertexAttributeSource(input);
  vtkNew<vtkTimerLog> timer;
  timer->StartTimer();
  vtkSmartPointer<vtkPolyData> output;
  {
    ScopedReconstructionObserver observing(settings.observer);
    output = reconstructSurface(input, settings.minimumEdgeLength, settings.recipe);
  }
  timer->StopTimer();
  result.seconds = timer->GetElapsedTime();
  if (!output || output->GetNumberOfPolys() == 0)
  {
    errors.Fail(result, "the reconstruction of " + settings.name + " gave no surface");
    return result;
  }
  acceptClosedSurface(result, input, output, true, settings.name);
  result.warn(transferVertexAttributes(attributes, result.surface));
  return result;
}

namespace
{
// The octree gets the nodes around each node that holds a sample or a
// divergence down to one depth above it, not down to its own: down to its own
// depth they make a band of finest nodes around the whole surface, which
// costs three times the time and four times the memory for a surface no
// closer to the input.
constexpr int PoissonRefineLevelGap = 1;

// Depths deeper than this are solved in blocks of 2^6 nodes a side: the
// system of a whole fine depth would be the run's largest allocation.
constexpr int PoissonSolverBlockDepth = 6;

// As much of the input's area as a result that follows it may leave far.
constexpr double MostAreaInWalls = 0.05;

// A face's corners from its smallest id on, in its own turning direction.
std::vector<vtkIdType> cornersFromSmallest(vtkCellArray* polys, vtkIdType face)
{
  vtkIdType size;
  const vtkIdType* ids;
  polys->GetCellAtId(face, size, ids);
  const vtkIdType first = std::min_element(ids, ids + size) - ids;
  std::vector<vtkIdType> corners(static_cast<std::size_t>(size));
  for (vtkIdType k = 0; k < size; ++k)
  {
    corners[static_cast<std::size_t>(k)] = ids[(first + k) % size];
  }
  return corners;
}

// Two faces on the same corners turned opposite ways: from the same first
// corner, one reads the other's corners backwards.
bool turnedOpposite(const std::vector<vtkIdType>& one, const std::vector<vtkIdType>& other)
{
  return one.size() == other.size() && one[0] == other[0] &&
    std::equal(one.begin() + 1, one.end(), other.rbegin());
}

// A key equal for faces on the same set of corners, whatever their order.
std::uint64_t cornerSetKey(vtkIdType size, const vtkIdType* ids)
{
  std::vector<vtkIdType> sorted(ids, ids + size);
  std::sort(sorted.begin(), sorted.end());
  std::uint64_t key = 14695981039346656037ull;
  for (const vtkIdType id : sorted)
  {
    key = (key ^ static_cast<std::uint64_t>(id)) * 1099511628211ull;
  }
  return key;
}

// The share of the input's face area that lies in walls of two faces on the
// same corners turned opposite ways, as a block of cells each with its own
// six faces has between neighbouring cells. The two faces' normals cancel
// and the wall lies inside the solid, so a closed surface does not follow it.
double shareOfAreaInDoubleWalls(vtkPolyData* input)
{
  vtkCellArray* polys = input->GetPolys();
  const auto area = [&](vtkIdType face)
  {
    vtkIdType size;
    const vtkIdType* ids;
    polys->GetCellAtId(face, size, ids);
    double normal[3];
    return size < 3 ? 0.0 : vtkPolygon::ComputeArea(input->GetPoints(), size, ids, normal);
  };
  std::vector<std::pair<std::uint64_t, vtkIdType>> byCorners;
  byCorners.reserve(static_cast<std::size_t>(polys->GetNumberOfCells()));
  double total = 0;
  for (vtkIdType face = 0; face < polys->GetNumberOfCells(); ++face)
  {
    vtkIdType size;
    const vtkIdType* ids;
    polys->GetCellAtId(face, size, ids);
    byCorners.emplace_back(cornerSetKey(size, ids), face);
    total += area(face);
  }
  std::sort(byCorners.begin(), byCorners.end());
  double inWalls = 0;
  for (std::size_t begin = 0, end; begin < byCorners.size(); begin = end)
  {
    end = begin + 1;
    while (end < byCorners.size() && byCorners[end].first == byCorners[begin].first)
    {
      ++end;
    }
    for (std::size_t i = begin; i < end; ++i)
    {
      const std::vector<vtkIdType> corners = cornersFromSmallest(polys, byCorners[i].second);
      bool inWall = false;
      for (std::size_t j = begin; j < end && !inWall; ++j)
      {
        inWall = turnedOpposite(corners, cornersFromSmallest(polys, byCorners[j].second));
      }
      inWalls += inWall ? area(byCorners[i].second) : 0;
    }
  }
  return total > 0 ? inWalls / total : 0;
}

// Refuses, before any sampling, an input much of whose area lies in double
// walls: its reconstruction would cost as much as the cells its walls cross
// and then fail, since a closed surface cannot follow them. True when refused.
bool refuseDoubleWalls(PoissonResult& result, vtkPolyData* input, const std::string& name)
{
  const double share = shareOfAreaInDoubleWalls(input);
  if (share <= MostAreaInWalls)
  {
    return false;
  }
  std::ostringstream text;
  text << std::fixed << std::setprecision(1) << 100 * share << " % of the area of " << name
       << " lies in walls of two faces on the same corners turned opposite ways (cells "
          "with their inner walls): their normals cancel, and a closed surface does not "
          "follow walls inside it";
  result.refuse(text.str());
  return true;
}

// The input's points with outward normals, recording where they came from;
// null, with the job failed, when none are to be had.
vtkSmartPointer<vtkPolyData> orientedPoints(
  PoissonResult& result, vtkPolyData* input, const std::string& name)
{
  auto oriented = vtkSmartPointer<vtkSurface>::New();
  oriented->CreateFromPolyData(input);
  vtkSmartPointer<vtkPolyData> points = oriented;
  if (vtkDataArray* given = input->GetPointData()->GetNormals())
  {
    // A copy: turning the normals of inward parts must leave the input's as they are.
    vtkSmartPointer<vtkDataArray> normals;
    normals.TakeReference(given->NewInstance());
    normals->DeepCopy(given);
    oriented->GetPointData()->SetNormals(normals);
    result.normals = NormalSource::Given;
  }
  else if (oriented->GetNumberOfCells() > 0)
  {
    result.normals = NormalSource::AreaWeighted;
    addAreaWeightedNormals(oriented);
  }
  else
  {
    result.normals = NormalSource::Estimated;
    vtkNew<vtkPointCloudNormals> estimate;
    estimate->SetInputData(oriented);
    if (!estimate->GetExecutive()->Update())
    {
      result.fail("no normals could be estimated for " + name);
      return nullptr;
    }
    points = estimate->GetOutput();
  }
  result.partsTurned = vtkPointCloudNormals::OrientPartsOutwards(points);
  return points;
}
}

namespace
{
// Peak memory of a Poisson reconstruction: per sample that lies in a finest
// cell of its own (its octree nodes, the Laplacian's rows around them and
// the extraction there), per sample (the points, their normals and the
// densities), and the program's own. A sample in a cell of its own counts
// for both. Calibrated on the program's peaks at depths 5 to 9 on coarse and
// dense meshes, with some room above the largest ratio, so that a refused
// depth would indeed not have fitted.
constexpr double PoissonBytesPerCellSample = 2300.0;
constexpr double PoissonBytesPerSample = 700.0;
constexpr double PoissonBytesBase = 52.0 * 1024 * 1024;

double areaOfFaces(vtkPolyData* surface)
{
  double area = 0;
  double normal[3];
  auto faces = vtk::TakeSmartPointer(surface->GetPolys()->NewIterator());
  for (faces->GoToFirstCell(); !faces->IsDoneWithTraversal(); faces->GoToNextCell())
  {
    vtkIdType size = 0;
    const vtkIdType* ids = nullptr;
    faces->GetCurrentCell(size, ids);
    const double faceArea = vtkPolygon::ComputeArea(surface->GetPoints(), size, ids, normal);
    area += std::isfinite(faceArea) ? faceArea : 0.0;
  }
  return area;
}

// The surface a Poisson reconstruction follows: its faces' area, or for
// points alone the area of their bounding box's faces, a surface spanning it.
double surfaceArea(vtkPolyData* oriented)
{
  if (oriented->GetNumberOfPolys() > 0)
  {
    return areaOfFaces(oriented);
  }
  const double* bounds = oriented->GetBounds();
  const double a = bounds[1] - bounds[0];
  const double b = bounds[3] - bounds[2];
  const double c = bounds[5] - bounds[4];
  return 2.0 * (a * b + b * c + c * a);
}

// The finest cells of the depth a surface of the area crosses: its area over
// a cell's face, at most every cell of the grid.
double crossedCells(
  vtkPolyData* oriented, double area, const vtkPoissonReconstruction& poisson, int depth)
{
  const double edge = poisson.FinestCellEdge(oriented->GetBounds());
  const double cells = edge > 0 ? area / (edge * edge) : 0.0;
  return std::min(std::isfinite(cells) ? cells : HUGE_VAL, std::pow(8.0, depth));
}

// The estimate for `samples` oriented points spread over a surface of the
// area, at the depth `poisson` is set to.
double memoryNeedOfSamples(vtkPolyData* oriented, double area,
  const vtkPoissonReconstruction& poisson, int depth, double samples)
{
  const double inCellsOfTheirOwn = std::min(samples, crossedCells(oriented, area, poisson, depth));
  return PoissonBytesPerCellSample * inCellsOfTheirOwn + PoissonBytesPerSample * samples +
    PoissonBytesBase;
}

// The estimate at a depth, from the samples the reconstruction takes there.
double memoryNeedAtDepth(vtkPolyData* oriented, double area, int depth)
{
  vtkNew<vtkPoissonReconstruction> poisson;
  poisson->SetDepth(depth);
  const double samples =
    static_cast<double>(poissonSamples(oriented, *poisson)->GetNumberOfPoints());
  return memoryNeedOfSamples(oriented, area, *poisson, depth, samples);
}

// Refuses a depth whose estimated need for the samples exceeds what the run
// may use, naming the finest depth that fits.
bool poissonFits(PoissonResult& result, vtkPolyData* oriented, vtkIdType samples,
  const vtkPoissonReconstruction& poisson, const PoissonJobSettings& settings)
{
  const double area = surfaceArea(oriented);
  const double need = memoryNeedOfSamples(
    oriented, area, poisson, settings.depth, static_cast<double>(samples));
  if (need <= usableMemoryBytes(settings.maxMemory))
  {
    return true;
  }
  std::string advice = "no depth fits: free memory, or give the run more";
  for (int lower = settings.depth - 1; lower >= PoissonJobSettings::depthRange.low; --lower)
  {
    const double lowerNeed = memoryNeedAtDepth(oriented, area, lower);
    if (lowerNeed <= usableMemoryBytes(settings.maxMemory))
    {
      advice = "use a lower depth: depth " + std::to_string(lower) + " needs about " +
        memoryText(lowerNeed);
      break;
    }
  }
  return checkMemoryNeed(result,
    "the Poisson reconstruction of " + settings.name + " at depth " +
      std::to_string(settings.depth),
    need, settings.maxMemory, advice);
}
}

PoissonResult poissonJob(vtkPolyData* input, const PoissonJobSettings& settings)
{
  PoissonResult result;
  if (!acceptInput(result, input, settings))
  {
    return result;
  }
  if (refuseDoubleWalls(result, input, settings.name))
  {
    return result;
  }
  const vtkSmartPointer<vtkPolyData> attributes = vertexAttributeSource(input);
  const vtkSmartPointer<vtkPolyData> oriented = orientedPoints(result, input, settings.name);
  if (!oriented)
  {
    return result;
  }
  const JobErrors errors;
  vtkNew<vtkPoissonReconstruction> poisson;
  forwardToolkitErrors(poisson);
  poisson->SetDepth(settings.depth);
  poisson->SetRefineLevelGap(PoissonRefineLevelGap);
  poisson->SetSolverBlockDepth(PoissonSolverBlockDepth);
  const vtkSmartPointer<vtkPolyData> samples = poissonSamples(oriented, *poisson);
  if (!poissonFits(result, oriented, samples->GetNumberOfPoints(), *poisson, settings))
  {
    return result;
  }
  if (settings.progress)
  {
    poisson->AddObserver(vtkCommand::ProgressEvent, settings.progress);
  }
  result.sampledFaces = oriented->GetNumberOfPolys() > 0;
  result.orientedPoints = samples->GetNumberOfPoints();
  vtkNew<vtkTimerLog> timer;
  timer->StartTimer();
  poisson->SetInputData(samples);
  const bool ran = poisson->GetExecutive()->Update() != 0;
  stopIfCancelled();
  timer->StopTimer();
  result.seconds = timer->GetElapsedTime();
  if (!ran)
  {
    errors.Fail(result, "the reconstruction of " + settings.name +
      " failed (out of memory, or no closed surface at depth " + std::to_string(settings.depth) +
      ")");
  }
  else if (poisson->GetOutput()->GetNumberOfCells() == 0)
  {
    result.fail("the reconstruction of " + settings.name +
      " gave no surface: its oriented points enclose no solid (too few points, or normals "
      "that cancel out)");
  }
  else
  {
    acceptClosedSurface(result, input, poisson->GetOutput(), false, settings.name);
    result.warn(transferVertexAttributes(attributes, result.surface));
  }
  return result;
}
}
