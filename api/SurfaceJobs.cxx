#include "SurfaceJobs.h"

#include "Messages.h"
#include "RenderWindow.h"
#include "SurfaceFiles.h"
#include "vtkIsotropicDiscreteRemeshing.h"
#include "vtkQIsotropicDiscreteRemeshing.h"

#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkRenderWindow.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace lorandix
{
namespace
{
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
  return remesher->GetOutput();
}

vtkSmartPointer<vtkSurface> remeshAsAsked(
  vtkSurface* input, const RemeshSettings& settings, vtkCommand* observer)
{
  return settings.quadric
    ? remeshWith<vtkQIsotropicDiscreteRemeshing>(input, settings, observer)
    : remeshWith<vtkIsotropicDiscreteRemeshing>(input, settings, observer);
}

vtkIdType countNonManifoldEdges(vtkSurface* surface)
{
  vtkIdType nonManifold = 0;
  for (vtkIdType e = 0; e < surface->GetNumberOfEdges(); ++e)
  {
    nonManifold += surface->GetEdgeNumberOfAdjacentFaces(e) > 2 ? 1 : 0;
  }
  return nonManifold;
}
}

vtkSmartPointer<vtkSurface> remeshSurface(
  vtkSurface* input, const RemeshSettings& settings, vtkCommand* observer)
{
  vtkSmartPointer<vtkSurface> output = remeshAsAsked(input, settings, observer);
  const vtkIdType nonManifold =
    output && !settings.forceManifold ? countNonManifoldEdges(output) : 0;
  if (nonManifold == 0)
  {
    return output;
  }
  // Clusters that meet badly leave edges with more than two faces; the
  // manifold repair splits them, at the cost of a few more vertices.
  printMessage("the remeshed surface has " + std::to_string(nonManifold) +
    " edges with more than two faces: remeshing again with the manifold repair\n");
  RemeshSettings repairing = settings;
  repairing.forceManifold = true;
  output = remeshAsAsked(input, repairing, observer);
  const vtkIdType left = output ? countNonManifoldEdges(output) : 0;
  if (left > 0)
  {
    printError("the manifold repair left " + std::to_string(left) +
      " edges with more than two faces (it leaves the places where the input itself is not "
      "manifold): no manifold surface\n");
    return nullptr;
  }
  return output;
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
