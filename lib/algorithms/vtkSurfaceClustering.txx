// Definitions of vtkSurfaceClustering, included where the template is compiled.

#include "vtkSurfaceClustering.h"

#include "DisplayWindows.h"
#include "vtkSurface.h"

#include <vtkCellData.h>
#include <vtkPointData.h>
#include <vtkTriangleFilter.h>

#include <filesystem>
#include <string>

template <class Metric>
vtkSurfaceClustering<Metric>::vtkSurfaceClustering()
  : ClusteringType(1)
  , Input(nullptr)
  , DisplayWindow(nullptr)
{
  this->AnchorRenderWindow = nullptr;
}

template <class Metric>
vtkSurfaceClustering<Metric>::~vtkSurfaceClustering()
{
  this->SetInput(nullptr);
  DisplayWindows::Get().Delete(this->DisplayWindow);
}

namespace lorandix
{
/** True when every active face of the surface is a triangle. */
inline bool hasOnlyTriangles(vtkSurface* surface)
{
  for (vtkIdType f = 0; f < surface->GetNumberOfCells(); ++f)
  {
    vtkIdType size;
    vtkIdType* vertices;
    if (surface->IsFaceActive(f))
    {
      surface->GetFaceVertices(f, size, vertices);
      if (size != 3)
      {
        return false;
      }
    }
  }
  return true;
}
}

template <class Metric>
void vtkSurfaceClustering<Metric>::SetInput(vtkSurface* input)
{
  this->ReleaseTopologyCopy();
  if (this->Input)
  {
    this->Input->UnRegister(this);
    this->Input = nullptr;
  }
  if (!input)
  {
    return;
  }
  if (lorandix::hasOnlyTriangles(input))
  {
    input->Register(this);
    this->Input = input;
    return;
  }
  vtkNew<vtkTriangleFilter> triangles;
  triangles->SetInputData(input);
  triangles->PassVertsOff();
  triangles->Update();
  this->Input = vtkSurface::New();
  this->Input->CreateFromPolyData(triangles->GetOutput());
  this->Input->Register(this);
  this->Input->Delete();
}

template <class Metric>
void vtkSurfaceClustering<Metric>::GetEdgeItemsSure(vtkIdType edge, vtkIdList* items)
{
  if (this->ClusteringType == 0)
  {
    this->Input->GetEdgeFaces(edge, items);
    return;
  }
  vtkIdType v1;
  vtkIdType v2;
  this->Input->GetEdgeVertices(edge, v1, v2);
  items->Reset();
  items->InsertNextId(v1);
  items->InsertNextId(v2);
}

template <class Metric>
vtkIdType vtkSurfaceClustering<Metric>::GetNumberOfEdges()
{
  return this->Input ? this->Input->GetNumberOfEdges() : 0;
}

template <class Metric>
void vtkSurfaceClustering<Metric>::BuildMetric()
{
  if (this->Input)
  {
    this->Metric.BuildMetric(this->Input, this->ClusteringType);
  }
}

template <class Metric>
void vtkSurfaceClustering<Metric>::CreateWindows()
{
  if (!this->Display || !this->Input)
  {
    return;
  }
  DisplayWindows& windows = DisplayWindows::Get();
  if (!this->DisplayWindow)
  {
    this->DisplayWindow = windows.New();
  }
  windows.SetInputData(this->DisplayWindow, this->Input);
  if (this->AnchorRenderWindow)
  {
    windows.AttachToRenderWindow(this->DisplayWindow, this->AnchorRenderWindow);
  }
  else
  {
    this->AnchorRenderWindow = this->DisplayWindow;
  }
  // Items carry the cluster colours; the other elements' scalars would hide them.
  if (this->ClusteringType == 1)
  {
    this->Input->GetPointData()->SetScalars(this->Clustering);
    this->Input->GetCellData()->SetScalars(nullptr);
  }
  else
  {
    this->Input->GetCellData()->SetScalars(this->Clustering);
    this->Input->GetPointData()->SetScalars(nullptr);
  }
  windows.DisplayRandomColors(this->DisplayWindow, this->NumberOfClusters + 1);
  windows.Render(this->DisplayWindow);
  windows.SetWindowName(this->DisplayWindow, "Clustering");
  windows.Interact(this->DisplayWindow);
  if (this->Display >= 3)
  {
    this->CaptureSnapshot();
  }
}

template <class Metric>
void vtkSurfaceClustering<Metric>::Snapshot()
{
  if (!this->Display || !this->DisplayWindow)
  {
    return;
  }
  this->Clustering->Modified();
  DisplayWindows::Get().Render(this->DisplayWindow);
  if (this->Display >= 3)
  {
    this->CaptureSnapshot();
  }
}

template <class Metric>
void vtkSurfaceClustering<Metric>::InteractWithClusteringWindow()
{
  if (this->Display && this->DisplayWindow)
  {
    DisplayWindows& windows = DisplayWindows::Get();
    windows.Render(this->DisplayWindow);
    windows.Interact(this->DisplayWindow);
  }
}

template <class Metric>
void vtkSurfaceClustering<Metric>::CaptureSnapshot()
{
  std::error_code error;
  if (!std::filesystem::is_directory("movie", error))
  {
    return;
  }
  const std::string name = "movie/mesh" + std::to_string(this->SnapshotNumber + 1000) + ".png";
  this->SnapshotNumber++;
  DisplayWindows::Get().Capture(this->DisplayWindow, name.c_str());
}
