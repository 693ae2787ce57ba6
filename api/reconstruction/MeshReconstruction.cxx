#include "MeshReconstruction.h"

#include "Cancellation.h"
#include "HostBoundary.h"
#include "MeshFileWriters.h"

#include "Lorandix.h"
#include "MeshConversions.h"
#include "MeshFiles.h"
#include "Messages.h"
#include "TriMeshOperations.h"
#include "vtkIsotropicDiscreteRemeshing.h"
#include "vtkPointCloudNormals.h"
#include "vtkPoissonReconstruction.h"
#include "vtkSurface.h"

#include <OpenMesh/Core/IO/MeshIO.hh>

#include <vtkBitArray.h>
#include <vtkCallbackCommand.h>
#include <vtkCellData.h>
#include <vtkExecutive.h>
#include <vtkFeatureEdges.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSTLWriter.h>
#include <vtkTimerLog.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <sstream>

namespace lorandix
{
namespace
{
// Each thread reports to its own observer: reconstructions on other threads
// neither see nor replace it.
thread_local ReconstructionObserver* CurrentObserver = nullptr;

void reportStage(const std::string& stage, double seconds)
{
  if (CurrentObserver)
  {
    CurrentObserver->StageDone(stage, seconds);
  }
}

void reportProgress(const std::string& stage, const std::string& detail)
{
  if (CurrentObserver)
  {
    CurrentObserver->Progress(stage, detail);
  }
}

/** Runs one stage and reports its duration. */
template <class Step>
void timed(const char* stage, Step&& step)
{
  stopIfCancelled();
  const double start = vtkTimerLog::GetUniversalTime();
  step();
  stopIfCancelled();
  reportStage(stage, vtkTimerLog::GetUniversalTime() - start);
}

/** Turns the remesher's stage and loop events into reports. */
class RemeshingReporter
{
public:
  explicit RemeshingReporter(vtkObject* remesher)
    : StageStart(vtkTimerLog::GetUniversalTime())
  {
    this->Stages->SetCallback(&RemeshingReporter::OnStage);
    this->Stages->SetClientData(this);
    this->Loops->SetCallback(&RemeshingReporter::OnLoop);
    remesher->AddObserver(vtkIsotropicDiscreteRemeshing::StageDoneEvent, this->Stages);
    remesher->AddObserver(vtkIsotropicDiscreteRemeshing::LoopDoneEvent, this->Loops);
  }

private:
  // An interrupted run ends the remesher's clustering at its next loop; the
  // pipeline then stops at its own next stage boundary.
  static void endClusteringIfCancelled(vtkObject* caller)
  {
    auto* remesher = vtkIsotropicDiscreteRemeshing::SafeDownCast(caller);
    if (remesher && cancellationRequested())
    {
      remesher->SetMaxNumberOfLoops(0);
      remesher->SetMaxNumberOfConvergences(0);
    }
  }

  static void OnStage(vtkObject* caller, unsigned long, void* client, void* stage)
  {
    endClusteringIfCancelled(caller);
    auto* reporter = static_cast<RemeshingReporter*>(client);
    const double now = vtkTimerLog::GetUniversalTime();
    const std::string name(static_cast<const char*>(stage));
    // No density is used by the reconstruction: that stage is not worth a line.
    if (name != "density")
    {
      reportStage(name, now - reporter->StageStart);
    }
    reporter->StageStart = now;
  }

  static void OnLoop(vtkObject* caller, unsigned long, void*, void* loops)
  {
    endClusteringIfCancelled(caller);
    reportProgress("clustering", "loop " + std::to_string(*static_cast<int*>(loops)));
  }

  double StageStart;
  vtkNew<vtkCallbackCommand> Stages;
  vtkNew<vtkCallbackCommand> Loops;
};

void reportFilterProgress(vtkObject*, unsigned long, void*, void* progress)
{
  std::ostringstream percent;
  percent << static_cast<int>(100 * *static_cast<double*>(progress)) << " %";
  reportProgress("Poisson", percent.str());
}

bool hasTriangles(vtkPolyData* surface)
{
  return surface && surface->GetNumberOfPoints() > 0 && surface->GetNumberOfPolys() > 0;
}

// Depths deeper than this are solved in blocks of 2^6 nodes a side: the
// system of a whole fine depth would be the run's largest allocation (twice
// the rest of the run at depth 8), for a surface no closer to the input.
constexpr int SolverBlockDepth = 6;

// The pipeline's reconstruction settings at octree depth `depth`.
void setUpPoisson(vtkPoissonReconstruction* poisson, int depth)
{
  poisson->SetDepth(depth);
  poisson->SetSolverBlockDepth(SolverBlockDepth);
  poisson->SetUseNormalMagnitude(1);
  poisson->SetUniformSplatting(1);
  poisson->SetRefineLevelGap(5);
  poisson->SetNodeSampleTarget(1.2f);
  poisson->SetBoundingCubeScale(1.35f);
}

// Turns the normals of parts that point into the shape: such normals would
// make the reconstruction the space around it, closed at the reconstruction cube.
void orientOutwards(vtkPolyData* oriented)
{
  const int turned = vtkPointCloudNormals::OrientPartsOutwards(oriented);
  if (turned > 0)
  {
    printWarning("normals of " + std::to_string(turned) + " parts pointed inwards: turned over\n");
  }
}

// The Poisson surface of the oriented points, splatted at the finest depth
// (evenly spread points) or at depths that follow their density, or null
// with a message.
vtkSmartPointer<vtkPolyData> reconstructChecked(
  vtkPolyData* oriented, const ReconstructionRecipe& recipe, bool evenlySpread = true)
{
  vtkSmartPointer<vtkPolyData> reconstruction;
  timed("Poisson",
    [&] { reconstruction = reconstructPoisson(oriented, recipe.depth, evenlySpread); });
  if (!hasTriangles(reconstruction))
  {
    printError("The Poisson reconstruction gave no surface\n");
    return nullptr;
  }
  return reconstruction;
}

// The cloud's points with its own normals (copied, since they may be turned
// over), or with normals estimated from each point's nearest neighbours;
// null when it has none and none can be estimated.
vtkSmartPointer<vtkPolyData> orientedCloud(vtkPolyData* input)
{
  vtkDataArray* own = input->GetPointData()->GetNormals();
  if (own && own->GetNumberOfComponents() == 3 && own->GetNumberOfTuples() == input->GetNumberOfPoints())
  {
    vtkSmartPointer<vtkPolyData> copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(input);
    return copy;
  }
  vtkNew<vtkPointCloudNormals> estimate;
  estimate->SetInputData(input);
  if (!estimate->GetExecutive()->Update())
  {
    return nullptr;
  }
  return vtkSmartPointer<vtkPolyData>(estimate->GetOutput());
}

// A cloud of points alone, reconstructed from its oriented points as a
// surface is from its remeshed vertices.
vtkSmartPointer<vtkPolyData> reconstructPointCloud(
  vtkPolyData* input, const ReconstructionRecipe& recipe)
{
  vtkSmartPointer<vtkPolyData> oriented;
  timed("normals", [&] { oriented = orientedCloud(input); });
  if (!oriented || !oriented->GetPointData()->GetNormals())
  {
    printError("No normals could be estimated for the cloud of points: nothing to reconstruct\n");
    return nullptr;
  }
  orientOutwards(oriented);
  // A cloud's points are as dense as its scanner made them: each is
  // splatted at the depth its neighbourhood's density asks.
  return reconstructChecked(oriented, recipe, false);
}
}

ScopedReconstructionObserver::ScopedReconstructionObserver(ReconstructionObserver* observer)
  : Previous(CurrentObserver)
{
  CurrentObserver = observer;
}

ScopedReconstructionObserver::~ScopedReconstructionObserver()
{
  CurrentObserver = this->Previous;
}

vtkSmartPointer<vtkPolyData> readStl(const char* fileName)
{
  // The library's own STL reader gives what the toolkit's reader gives for a
  // sound file (corners merged in order of first use, degenerate facets
  // dropped) and refuses a malformed one, which the toolkit's reader may take
  // for a binary file of billions of facets.
  PolygonMesh mesh;
  if (!fileName || !readMeshData(fileName, MeshFormat::Stl, mesh))
  {
    return vtkSmartPointer<vtkPolyData>::New();
  }
  mesh.normals.clear();
  return polygonMeshToPolyData(mesh);
}

vtkSmartPointer<vtkPolyData> remeshIsotropic(vtkPolyData* input, const ReconstructionRecipe& recipe)
{
  // The surface shares the points and cells of what it is built from, and
  // making its faces agree may turn some over: it is built from a copy so
  // that the caller's poly-data stays as it was.
  vtkNew<vtkPolyData> copy;
  copy->DeepCopy(input);
  vtkSmartPointer<vtkSurface> surface = vtkSmartPointer<vtkSurface>::New();
  surface->CreateFromPolyData(copy);
  surface->GetCellData()->Initialize();
  surface->GetPointData()->Initialize();

  vtkSmartPointer<vtkIsotropicDiscreteRemeshing> remesher =
    vtkSmartPointer<vtkIsotropicDiscreteRemeshing>::New();
  remesher->SetInput(surface);
  remesher->SetFileLoadSaveOption(0);
  remesher->SetConsoleOutput(0);
  remesher->SetSubsamplingThreshold(recipe.subsampling);
  remesher->SetUnconstrainedInitialization(1);
  remesher->SetNumberOfClusters(recipe.remeshedVertices);
  RemeshingReporter reporter(remesher);
  remesher->Remesh();
  return vtkSmartPointer<vtkPolyData>(remesher->GetOutput());
}

void removeNonManifoldCells(vtkPolyData* surface)
{
  vtkNew<vtkFeatureEdges> edges;
  edges->BoundaryEdgesOff();
  edges->FeatureEdgesOff();
  edges->NonManifoldEdgesOn();
  edges->ManifoldEdgesOff();
  edges->SetInputData(surface);
  edges->Update();
  vtkPolyData* nonManifold = edges->GetOutput();
  if (nonManifold->GetNumberOfPoints() == 0)
  {
    return;
  }

  vtkNew<vtkBitArray> touched;
  touched->SetNumberOfValues(surface->GetNumberOfPoints());
  touched->Fill(0);
  for (vtkIdType i = 0; i < nonManifold->GetNumberOfPoints(); ++i)
  {
    const vtkIdType point = surface->FindPoint(nonManifold->GetPoint(i));
    if (point >= 0)
    {
      touched->SetValue(point, 1);
    }
  }
  surface->BuildLinks();
  vtkNew<vtkIdList> cells;
  for (vtkIdType point = 0; point < surface->GetNumberOfPoints(); ++point)
  {
    if (touched->GetValue(point))
    {
      surface->GetPointCells(point, cells);
      for (vtkIdType i = 0; i < cells->GetNumberOfIds(); ++i)
      {
        surface->DeleteCell(cells->GetId(i));
      }
    }
  }
  surface->RemoveDeletedCells();
}

void addPointNormals(vtkPolyData* surface)
{
  vtkNew<vtkPolyDataNormals> normals;
  normals->ComputePointNormalsOn();
  normals->SetOutputPointsPrecision(0);
  // Splitting sharp edges would add points: the normals must stay one per
  // point of the surface they are given to.
  normals->SplittingOff();
  normals->SetInputData(surface);
  normals->Update();
  surface->GetPointData()->SetNormals(normals->GetOutput()->GetPointData()->GetNormals());
}

vtkSmartPointer<vtkPolyData> reconstructPoisson(
  vtkPolyData* orientedPoints, int depth, bool uniformSplatting)
{
  vtkNew<vtkPoissonReconstruction> poisson;
  setUpPoisson(poisson, depth);
  poisson->SetUniformSplatting(uniformSplatting ? 1 : 0);
  poisson->SetInputData(orientedPoints);
  vtkNew<vtkCallbackCommand> progress;
  progress->SetCallback(reportFilterProgress);
  poisson->AddObserver(vtkCommand::ProgressEvent, progress);
  poisson->Update();
  stopIfCancelled();
  return vtkSmartPointer<vtkPolyData>(poisson->GetOutput());
}

bool writeBinaryStl(vtkPolyData* surface, const std::string& fileName)
{
  return writeSurfaceToFile(fileName, surface, MeshFormat::Stl);
}

void writeFinalMesh(TriMesh mesh)
{
  const std::string fileName = "decimate_final.stl";
  OpenMesh::IO::Options options;
  if (fileName.find(".stl") != std::string::npos)
  {
    options += OpenMesh::IO::Options::Binary;
  }
  if (!OpenMesh::IO::write_mesh(mesh, fileName, options, 6))
  {
    printError("Cannot write " + fileName + "\n");
  }
}

vtkSmartPointer<vtkPolyData> reconstructOrientedSurface(
  vtkPolyData* input, const ReconstructionRecipe& recipe)
{
  if (!input || input->GetNumberOfPoints() == 0)
  {
    printError("The input has no points: nothing to reconstruct\n");
    return nullptr;
  }
  stopIfCancelled();
  if (input->GetNumberOfPolys() == 0)
  {
    return reconstructPointCloud(input, recipe);
  }
  vtkSmartPointer<vtkPolyData> surface = remeshIsotropic(input, recipe);
  stopIfCancelled();
  if (!hasTriangles(surface))
  {
    printError("The remeshing gave no triangles: nothing to reconstruct\n");
    return nullptr;
  }
  timed("non-manifold clean-up", [&] { removeNonManifoldCells(surface); });
  if (!surface->GetPointData()->GetNormals())
  {
    printProgress("creation normal\n");
    timed("normals", [&] { addPointNormals(surface); });
  }
  orientOutwards(surface);
  return reconstructChecked(surface, recipe);
}

double boundingBoxDiagonal(vtkPolyData* surface)
{
  if (!surface || surface->GetNumberOfPoints() == 0)
  {
    return 0;
  }
  double bounds[6];
  surface->GetBounds(bounds);
  double squared = 0;
  for (int axis = 0; axis < 3; ++axis)
  {
    squared += (bounds[2 * axis + 1] - bounds[2 * axis]) * (bounds[2 * axis + 1] - bounds[2 * axis]);
  }
  return std::sqrt(squared);
}

float decimationEdgeLength(
  vtkPolyData* input, float requested, const ReconstructionRecipe& recipe)
{
  std::ostringstream message;
  float length = requested;
  if (requested > 0)
  {
    message << "decimation collapses edges up to " << length << " (as asked)\n";
  }
  else
  {
    const double diagonal = boundingBoxDiagonal(input);
    length = recipe.decimationEdgeLength(diagonal);
    message << "decimation collapses edges up to " << length << " (the input's diagonal is "
            << diagonal;
    if (diagonal < recipe.largeDiagonal)
    {
      message << "; " << recipe.edgeLengthShareOfDiagonal << " of it";
    }
    message << ")\n";
  }
  printMessage(message.str());
  return length;
}

void finishReconstruction(vtkPolyData* reconstruction, TriMesh& mesh, float edgeLength)
{
  polyDataToTriMesh(reconstruction, mesh);
  timed("component filter", [&] { keepLargestComponent(mesh); });
  timed("decimation", [&] { decimateMesh(mesh, edgeLength); });
}

vtkSmartPointer<vtkPolyData> reconstructSurface(
  vtkPolyData* input, float edgeLength, const ReconstructionRecipe& recipe)
{
  vtkSmartPointer<vtkPolyData> reconstruction = reconstructOrientedSurface(input, recipe);
  if (!reconstruction)
  {
    return vtkSmartPointer<vtkPolyData>::New();
  }
  TriMesh mesh;
  finishReconstruction(reconstruction, mesh, decimationEdgeLength(input, edgeLength, recipe));
  return triMeshToPolyData(mesh);
}
}

namespace
{
/** The record of the input surface, or an empty record when there is no input. */
void recordInput(vtkPolyData* input, Tessarq& record)
{
  record = Tessarq();
  if (input)
  {
    lorandix::polyDataToTessarq(input, record);
  }
}
}

bool testSTL(char* fileName, Tessarq& record)
{
  return lorandix::atHostBoundary("testSTL", [&] {
    vtkSmartPointer<vtkPolyData> input = lorandix::readStl(fileName);
    recordInput(input, record);
    lorandix::writeBinaryStl(lorandix::tessarqToPolyData(record), "polyData_r.stl");
    vtkSmartPointer<vtkPolyData> reconstruction = lorandix::reconstructOrientedSurface(input);
    if (!reconstruction)
    {
      return false;
    }
    const bool written = lorandix::writeBinaryStl(reconstruction, "recon.stl");
    TriMesh mesh;
    lorandix::finishReconstruction(reconstruction, mesh, lorandix::decimationEdgeLength(input));
    lorandix::writeFinalMesh(mesh);
    return written;
  });
}

namespace
{
/** True when the reconstruction gave a surface; its failures printed their messages. */
bool reconstructed(vtkPolyData* output)
{
  return output && output->GetNumberOfPolys() > 0;
}
}

bool meshRecon(char* fileName, Tessarq& record, vtkSmartPointer<vtkPolyData>& output)
{
  return lorandix::atHostBoundary("meshRecon", [&] {
    vtkSmartPointer<vtkPolyData> input = lorandix::readStl(fileName);
    recordInput(input, record);
    output = lorandix::reconstructSurface(input);
    return reconstructed(output);
  });
}

bool meshRecon(vtkSmartPointer<vtkPolyData>& input, Tessarq& record,
  vtkSmartPointer<vtkPolyData>& output)
{
  return lorandix::atHostBoundary("meshRecon", [&] {
    recordInput(input, record);
    output = lorandix::reconstructSurface(input);
    return reconstructed(output);
  });
}

bool meshRecon(vtkSmartPointer<vtkPolyData>& input, vtkSmartPointer<vtkPolyData>& output)
{
  return meshRecon(input, output, ReconstructionSettings());
}

bool meshRecon(vtkSmartPointer<vtkPolyData>& input, vtkSmartPointer<vtkPolyData>& output,
  const ReconstructionSettings& settings)
{
  return lorandix::atHostBoundary("meshRecon", [&] {
    output = lorandix::reconstructSurface(input, settings.minimumEdgeLength);
    return reconstructed(output);
  });
}

bool meshRecon(char* inputFileName, char* outputFileName)
{
  return meshRecon(inputFileName, outputFileName, ReconstructionSettings());
}

bool meshRecon(char* inputFileName, char* outputFileName, const ReconstructionSettings& settings)
{
  return lorandix::atHostBoundary("meshRecon", [&] {
    vtkSmartPointer<vtkPolyData> input = lorandix::readStl(inputFileName);
    vtkSmartPointer<vtkPolyData> result = lorandix::reconstructSurface(input, settings.minimumEdgeLength);
    return lorandix::writeBinaryStl(result, outputFileName ? outputFileName : "") &&
      reconstructed(result);
  });
}
