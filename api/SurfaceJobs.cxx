#include "SurfaceJobs.h"

#include "Messages.h"
#include "RenderWindow.h"
#include "SurfaceFiles.h"
#include "vtkIsotropicDiscreteRemeshing.h"
#include "vtkQIsotropicDiscreteRemeshing.h"
#include "vtkVolumeProperties.h"

#include <vtkFeatureEdges.h>
#include <vtkFloatArray.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkRenderWindow.h>
#include <vtkTriangle.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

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
    printMessage("the remeshed surface has " + std::to_string(nonManifold) +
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

// Number of edges the toolkit finds on the boundary (one face) or
// non-manifold (more than two faces).
vtkIdType countFeatureEdges(vtkPolyData* surface, bool boundary)
{
  vtkNew<vtkFeatureEdges> edges;
  edges->SetInputData(surface);
  edges->FeatureEdgesOff();
  edges->ManifoldEdgesOff();
  edges->SetBoundaryEdges(boundary);
  edges->SetNonManifoldEdges(!boundary);
  edges->Update();
  return edges->GetOutput()->GetNumberOfLines();
}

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
  soundness.openEdges = countFeatureEdges(surface, true);
  soundness.nonManifoldEdges = countFeatureEdges(surface, false);
  soundness.components = countComponents(surface);
  soundness.closed =
    soundness.faces > 0 && soundness.openEdges == 0 && soundness.nonManifoldEdges == 0;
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

// The centres of the k x k equal triangles a triangle is cut into, pointing along normal.
void addCentresOfCuts(const double corner[3][3], int cuts, const double normal[3],
  vtkPoints* points, vtkFloatArray* normals)
{
  auto addSample = [&](double u, double v)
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
    points->InsertNextPoint(p);
    normals->InsertNextTuple(normal);
  };
  for (int i = 0; i < cuts; ++i)
  {
    for (int j = 0; i + j < cuts; ++j)
    {
      addSample((i + 1.0 / 3) / cuts, (j + 1.0 / 3) / cuts);
      if (i + j + 1 < cuts)
      {
        addSample((i + 2.0 / 3) / cuts, (j + 2.0 / 3) / cuts);
      }
    }
  }
}
}

vtkSmartPointer<vtkPolyData> sampleFaces(vtkPolyData* surface, double spacing)
{
  vtkDataArray* pointNormals = surface->GetPointData()->GetNormals();
  vtkNew<vtkPoints> points;
  vtkNew<vtkFloatArray> normals;
  normals->SetNumberOfComponents(3);
  normals->SetName("Normals");
  vtkIdType size;
  const vtkIdType* ids;
  vtkCellArray* polys = surface->GetPolys();
  for (polys->InitTraversal(); pointNormals && polys->GetNextCell(size, ids);)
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
    // k x k pieces of about spacing^2 / 2 each: the count follows the area,
    // so long thin triangles give few samples.
    const double area = vtkTriangle::TriangleArea(corner[0], corner[1], corner[2]);
    const int cuts =
      std::max(1, std::min(32, static_cast<int>(std::ceil(std::sqrt(2 * area) / spacing))));
    double normal[3];
    orientedFaceNormal(corner, pointNormals, ids, normal);
    addCentresOfCuts(corner, cuts, normal, points, normals);
  }
  vtkNew<vtkPolyData> samples;
  samples->SetPoints(points);
  samples->GetPointData()->SetNormals(normals);
  return samples;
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
  std::remove(image.c_str());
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
  window->Capture(image.c_str());
  window->Delete();
  if (!std::ifstream(image).good())
  {
    printError(image + " could not be written\n");
    return false;
  }
  return true;
}
}
