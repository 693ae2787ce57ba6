#include "vtkPoissonReconstruction.h"

#include "Cancellation.h"
#include "CoredMeshData.h"
#include "OctNode.h"
#include "Octree.h"
#include "PoissonLog.h"

#include <vtkCellArray.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <tuple>
#include <vector>
#include <new>

#include <sys/resource.h>

namespace
{
typedef poisson::Octree<2> Engine;

/**
 * Writes to the engine's progress log, after each stage of a run, the
 * seconds the stage took and the process's peak memory so far: where a
 * reconstruction spends its time and memory, at no cost while the log is
 * off.
 */
class StageClock
{
public:
  void Lap(const char* stage)
  {
    const auto now = std::chrono::steady_clock::now();
    rusage usage{};
    const double peakMegabytes =
      getrusage(RUSAGE_SELF, &usage) == 0 ? static_cast<double>(usage.ru_maxrss) / 1024.0 : 0.0;
    poisson::DumpOutput("Stage %s: %.3f s, peak %.0f MB\n", stage,
      std::chrono::duration<double>(now - this->Last).count(), peakMegabytes);
    this->Last = now;
  }

private:
  std::chrono::steady_clock::time_point Last = std::chrono::steady_clock::now();
};

// Nodes are taken eight at a time from blocks of this many.
const int NodeBlockSize = 4096;

/**
 * The engine and the calling thread's engine state for one run: node blocks of
 * NodeBlockSize and index mode while it lasts; on leaving, normally or by an
 * exception, the engine and every node of the run are released and children
 * are allocated as plain arrays again.
 */
class EngineRun
{
public:
  EngineRun()
  {
    poisson::OctNode::SetAllocator(NodeBlockSize);
    poisson::OctNode::UseIndex = true;
    this->Octree.reset(new Engine);
  }
  ~EngineRun()
  {
    this->Octree.reset();
    poisson::OctNode::SetAllocator(0);
    poisson::OctNode::UseIndex = true;
  }
  EngineRun(const EngineRun&) = delete;
  EngineRun& operator=(const EngineRun&) = delete;

  Engine& engine() { return *this->Octree; }

private:
  std::unique_ptr<Engine> Octree;
};

/**
 * The cube edge the engine starts from; it keeps the larger of this and the
 * points' largest extent. Starting from 0 lets the cube follow an object of
 * any size, so that a small object gets the resolution its depth promises;
 * points without extent (measured in single precision, as the engine does)
 * keep the unit edge.
 */
float StartingCubeEdge(vtkPolyData* input)
{
  if (!input || input->GetNumberOfPoints() == 0)
  {
    return 1;
  }
  double bounds[6];
  input->GetBounds(bounds);
  for (int axis = 0; axis < 3; ++axis)
  {
    if (static_cast<float>(bounds[2 * axis + 1]) - static_cast<float>(bounds[2 * axis]) > 0)
    {
      return 0;
    }
  }
  return 1;
}

/** Point p of the unit cube in world coordinates, in single precision as the cube is. */
void InsertWorldPoint(
  vtkPoints* points, const poisson::Point3D<float>& p, const float corner[3], float scale)
{
  double world[3];
  for (int axis = 0; axis < 3; ++axis)
  {
    world[axis] = static_cast<float>(p[axis] * scale + corner[axis]);
  }
  points->InsertNextPoint(world);
}

/**
 * The store's points, in-core then out-of-core, mapped back to world
 * coordinates, and its triangles over that numbering, as the output's points
 * and polygons.
 */
void CopySurface(
  poisson::CoredMeshData& mesh, const float corner[3], float scale, vtkPolyData* output)
{
  const vtkIdType inCore = static_cast<vtkIdType>(mesh.InCorePoints.size());
  const int outOfCore = mesh.OutOfCorePointCount();
  vtkNew<vtkPoints> points;
  points->Allocate(inCore + outOfCore);
  for (const poisson::Point3D<float>& p : mesh.InCorePoints)
  {
    InsertWorldPoint(points, p, corner, scale);
  }
  mesh.RewindReaders();
  poisson::Point3D<float> p;
  for (int i = 0; i < outOfCore && mesh.ReadOutOfCorePoint(p); ++i)
  {
    InsertWorldPoint(points, p, corner, scale);
  }
  const int triangleCount = mesh.TriangleCount();
  vtkNew<vtkCellArray> triangles;
  triangles->AllocateExact(triangleCount, 3 * static_cast<vtkIdType>(triangleCount));
  poisson::TriangleIndex triangle;
  int inCoreFlags;
  for (int t = 0; t < triangleCount && mesh.ReadTriangle(triangle, inCoreFlags); ++t)
  {
    vtkIdType ids[3];
    for (int k = 0; k < 3; ++k)
    {
      ids[k] = triangle.idx[k] + ((inCoreFlags & (1 << k)) ? 0 : inCore);
    }
    triangles->InsertNextCell(3, ids);
  }
  output->SetPoints(points);
  output->SetPolys(triangles);
}

/**
 * Edges of the surface not shared by exactly two triangles that run through
 * them in opposite directions: 0 for a closed, consistently oriented surface.
 */
vtkIdType FlawedEdges(vtkPolyData* surface)
{
  struct Side
  {
    vtkIdType low;
    vtkIdType high;
    bool upwards;
    bool operator<(const Side& other) const
    {
      return std::tie(this->low, this->high, this->upwards) <
        std::tie(other.low, other.high, other.upwards);
    }
  };
  std::vector<Side> sides;
  sides.reserve(3 * static_cast<std::size_t>(surface->GetNumberOfPolys()));
  vtkCellArray* polys = surface->GetPolys();
  vtkIdType size;
  const vtkIdType* ids;
  for (polys->InitTraversal(); polys->GetNextCell(size, ids);)
  {
    for (vtkIdType k = 0; k < size; ++k)
    {
      const vtkIdType a = ids[k];
      const vtkIdType b = ids[(k + 1) % size];
      sides.push_back({ std::min(a, b), std::max(a, b), a < b });
    }
  }
  std::sort(sides.begin(), sides.end());
  vtkIdType flawed = 0;
  for (std::size_t first = 0; first < sides.size();)
  {
    std::size_t next = first + 1;
    while (next < sides.size() && sides[next].low == sides[first].low &&
      sides[next].high == sides[first].high)
    {
      ++next;
    }
    const bool pairedOpposite = next - first == 2 && sides[first].upwards != sides[first + 1].upwards;
    flawed += pairedOpposite ? 0 : 1;
    first = next;
  }
  return flawed;
}
/**
 * The engine's surface at isoValue as output's points and triangles,
 * extracted in blocks for a nonzero block depth and whole otherwise; returns
 * its FlawedEdges (0 when the engine failed and the output is empty).
 */
vtkIdType ExtractSurface(Engine& engine, float isoValue, int blockDepth, const float corner[3],
  float scale, vtkPolyData* output)
{
  poisson::CoredVectorMeshData mesh;
  const bool extracted = blockDepth ? engine.ExtractIsoSurface(isoValue, blockDepth, mesh)
                                    : engine.ExtractIsoSurface(isoValue, mesh);
  output->Initialize();
  if (!extracted)
  {
    return 0;
  }
  CopySurface(mesh, corner, scale, output);
  return FlawedEdges(output);
}
}

vtkStandardNewMacro(vtkPoissonReconstruction);

vtkPoissonReconstruction::vtkPoissonReconstruction()
  : KeepEmptyBranches(0)
  , UseNormalMagnitude(0)
  , Depth(8)
  , UniformSplatting(0)
  , RefineLevelGap(0)
  , NodeSampleTarget(1.0f)
  , BoundingCubeScale(1.25f)
  , ExtractionBlockDepth(8)
  , SolverBlockDepth(8)
{
}

double vtkPoissonReconstruction::FinestCellEdge(const double bounds[6]) const
{
  const double extent =
    std::max({ bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4] });
  return this->BoundingCubeScale * (extent > 0 ? extent : 1.0) / (1 << this->Depth);
}

int vtkPoissonReconstruction::RequestData(
  vtkInformation*, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  vtkPolyData* input = vtkPolyData::SafeDownCast(
    inputVector[0]->GetInformationObject(0)->Get(vtkDataObject::DATA_OBJECT()));
  vtkPolyData* output = vtkPolyData::SafeDownCast(
    outputVector->GetInformationObject(0)->Get(vtkDataObject::DATA_OBJECT()));
  if (this->Depth < 0 || this->Depth > Engine::MaximumDepth)
  {
    vtkErrorMacro(<< "Depth " << this->Depth << " is outside the supported depths 0.."
                  << Engine::MaximumDepth << "; the output is empty.");
    return 0;
  }
  try
  {
    StageClock clock;
    EngineRun run;
    Engine& engine = run.engine();
    engine.InitBasis(poisson::QuadraticBSpline(), this->Depth);
    float corner[3] = { 0, 0, 0 };
    float scale = StartingCubeEdge(input);
    if (!engine.SplatSamples(input, this->Depth, this->Depth - 2, this->NodeSampleTarget,
          this->BoundingCubeScale, corner, scale, this->UniformSplatting == 0,
          this->UseNormalMagnitude != 0) &&
      !engine.Failed())
    {
      // No normals: the engine has said so; the output stays empty.
      return 1;
    }
    clock.Lap("splatting");
    this->UpdateProgress(0.2);
    lorandix::stopIfCancelled();
    if (!this->KeepEmptyBranches)
    {
      engine.PruneTree();
    }
    engine.RefineAroundSamples(this->RefineLevelGap);
    clock.Lap("tree shaping");
    engine.ComputeDivergence();
    clock.Lap("divergence");
    if (this->RefineLevelGap >= 0)
    {
      engine.RefineAroundDivergence(this->RefineLevelGap);
      clock.Lap("refinement around the divergence");
    }
    this->UpdateProgress(0.4);
    lorandix::stopIfCancelled();
    engine.SolveLaplacian(this->SolverBlockDepth);
    clock.Lap("Laplacian solve");
    this->UpdateProgress(0.6);
    lorandix::stopIfCancelled();
    const float isoValue = engine.ComputeIsoValue();
    clock.Lap("iso-value");
    vtkIdType flawed =
      ExtractSurface(engine, isoValue, this->ExtractionBlockDepth, corner, scale, output);
    if (flawed > 0 && this->ExtractionBlockDepth)
    {
      // Blocks whose seams do not meet: the whole tree at once instead.
      flawed = ExtractSurface(engine, isoValue, 0, corner, scale, output);
    }
    clock.Lap("iso-surface");
    this->UpdateProgress(0.8);
    if (!engine.Failed())
    {
      if (flawed == 0)
      {
        return 1;
      }
      output->Initialize();
      vtkErrorMacro(<< "The extracted surface is not closed: " << flawed
                    << " edges are not shared by two triangles facing the same way. The "
                       "output is empty.");
      return 0;
    }
  }
  catch (const lorandix::Cancelled&)
  {
    // An interrupted run ends between stages with an empty output and no
    // message: the job that ran the filter stops and the program says why.
    output->Initialize();
    return 0;
  }
  catch (const std::bad_alloc&)
  {
    output->Initialize();
  }
  vtkErrorMacro("Out of memory: the surface reconstruction was abandoned and the output is empty.");
  return 0;
}
