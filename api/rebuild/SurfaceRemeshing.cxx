#include "SurfaceRemeshing.h"

#include "Messages.h"
#include "vtkIsotropicDiscreteRemeshing.h"
#include "vtkQIsotropicDiscreteRemeshing.h"

#include <vtkNew.h>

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
  // The repair takes back elsewhere the clusters it splits: the count asked stays.
  remesher->SetKeepNumberOfClusters(true);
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
    // manifold repair splits them and merges as many pairs elsewhere. It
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
}
