// Definitions of vtkDiscreteRemeshing, included where the template is compiled.

#include "vtkDiscreteRemeshing.h"

#include "Cancellation.h"
#include "Messages.h"
#include "DisplayWindows.h"
#include "TangentialRelaxation.h"
#include "vtkCurvatureMeasure.h"
#include "vtkSurface.h"

#include <vtkCellData.h>
#include <vtkDataArrayCollection.h>
#include <vtkDoubleArray.h>
#include <vtkImageData.h>
#include <vtkLookupTable.h>
#include <vtkMINCImageReader.h>
#include <vtkMetaImageReader.h>
#include <vtkPointData.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <queue>
#include <sstream>
#include <string>
#include <vector>

namespace lorandix
{
/** Reads `count` values of type T from a headerless native binary file; false if it has fewer. */
template <typename T>
bool readBinaryValues(const char* fileName, vtkIdType count, std::vector<T>& values)
{
  std::ifstream in(fileName, std::ios::binary);
  values.assign(static_cast<std::size_t>(count), T());
  return in && in.read(reinterpret_cast<char*>(values.data()),
                 static_cast<std::streamsize>(count * sizeof(T)));
}

template <typename T>
bool writeBinaryValues(const char* fileName, const std::vector<T>& values)
{
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(values.data()),
    static_cast<std::streamsize>(values.size() * sizeof(T)));
  return static_cast<bool>(out);
}
}

template <class Metric>
vtkDiscreteRemeshing<Metric>::vtkDiscreteRemeshing()
  : CoarsenedModelWindow(nullptr)
  , IndicatorWindow(nullptr)
  , Output(nullptr)
  , SubsamplingThreshold(10)
  , CoarseInput(nullptr)
  , NumberOfSubdivisions(0)
  , VertexParent1(nullptr)
  , VertexParent2(nullptr)
  , FileLoadSaveOption(0)
  , EdgeOptimization(0)
  , BoundaryFixing(0)
  , InputDensityFile(nullptr)
  , MaxCustomDensity(1.0)
  , MinCustomDensity(0.1)
  , CustomDensityMultiplicationFactor(0.001)
  , ForceManifold(false)
  , KeepNumberOfClusters(false)
  , Relaxation(0)
{
}

template <class Metric>
vtkDiscreteRemeshing<Metric>::~vtkDiscreteRemeshing()
{
  if (this->CoarseInput)
  {
    this->CoarseInput->UnRegister(this);
  }
  if (this->Output)
  {
    this->Output->Delete();
  }
  for (vtkIntArray* parents : { this->VertexParent1, this->VertexParent2 })
  {
    if (parents)
    {
      parents->Delete();
    }
  }
  for (RenderWindow* window : { this->CoarsenedModelWindow, this->IndicatorWindow })
  {
    DisplayWindows::Get().Delete(window);
  }
}

template <class Metric>
void vtkDiscreteRemeshing<Metric>::SetInputDensityFile(char* fileName)
{
  if (this->InputDensityFile != fileName)
  {
    this->InputDensityFile = fileName;
    this->Modified();
  }
}

template <class Metric>
int vtkDiscreteRemeshing<Metric>::AskQuestion(const char* question)
{
  lorandix::printMessage(question);
  long long answer = 1;
  if (!lorandix::readIntegerAnswer(answer))
  {
    lorandix::printWarning("No answer: taking 1 (yes)\n");
    return 1;
  }
  return static_cast<int>(answer);
}

template <class Metric>
void vtkDiscreteRemeshing<Metric>::Remesh()
{
  if (!this->Input || this->NumberOfClusters <= 0)
  {
    if (!this->Input)
    {
      lorandix::printError("vtkDiscreteRemeshing: no input surface, nothing to remesh\n");
    }
    else
    {
      // Prints the engine's own message about the number of clusters.
      this->ProcessClustering(nullptr);
    }
    return;
  }
  this->CheckSubsamplingRatio();
  this->StageDone("subdivision");
  this->SamplingPreProcessing();
  this->StageDone("density");
  if (this->ConsoleOutput)
  {
    std::ostringstream message;
    message << "Input mesh: " << this->Input->GetNumberOfPoints() << " vertices\tand\t"
            << this->Input->GetNumberOfCells() << " faces\n";
    lorandix::printProgress(message.str());
  }
  this->ComputeOrLoadClustering();
  this->StageDone("clustering");
  this->TriangulateAndRepair();
}

template <class Metric>
void vtkDiscreteRemeshing<Metric>::RepairManifold()
{
  if (!this->Output)
  {
    lorandix::printError("vtkDiscreteRemeshing: RepairManifold before Remesh, nothing to repair\n");
    return;
  }
  this->SetForceManifold(true);
  this->TriangulateAndRepair();
}

template <class Metric>
void vtkDiscreteRemeshing<Metric>::TriangulateAndRepair()
{
  this->BuildDelaunayTriangulation();
  this->RelocateFacelessClusters();
  this->StageDone("triangulation");
  if (this->ConsoleOutput)
  {
    this->Output->DisplayMeshProperties();
  }
  if (this->ForceManifold)
  {
    this->RepairNonManifoldVertices();
    this->StageDone("manifold repair");
  }
  if (this->Relaxation > 0)
  {
    // The subdivided input is the coarse one cut into flat pieces: the
    // coarse one gives the same surface with fewer triangles to search.
    vtkSurface* surface = this->CoarseInput ? this->CoarseInput : this->Input;
    lorandix::relaxTangentially(this->Output, surface, this->Relaxation);
    this->StageDone("relaxation");
  }
}

template <class Metric>
std::vector<int> vtkDiscreteRemeshing<Metric>::FacelessClusters()
{
  std::vector<char> inFace(static_cast<std::size_t>(this->NumberOfClusters), 0);
  for (vtkIdType f = 0; f < this->Output->GetNumberOfCells(); ++f)
  {
    vtkIdType numberOfCorners;
    vtkIdType* corners;
    this->Output->GetFaceVertices(f, numberOfCorners, corners);
    for (vtkIdType k = 0; k < numberOfCorners; ++k)
    {
      if (corners[k] < this->NumberOfClusters)
      {
        inFace[static_cast<std::size_t>(corners[k])] = 1;
      }
    }
  }
  std::vector<int> faceless;
  for (int cluster = 0; cluster < this->NumberOfClusters; ++cluster)
  {
    if (!inFace[static_cast<std::size_t>(cluster)])
    {
      faceless.push_back(cluster);
    }
  }
  return faceless;
}

template <class Metric>
void vtkDiscreteRemeshing<Metric>::RelocateFacelessClusters()
{
  // A piece of the input that holds fewer than three clusters (or clusters
  // that never meet three at a time) gives their vertices no triangle. Such
  // clusters leave the piece, whose vertices then join the clusters that can
  // reach them (or none), and start again inside the largest clusters, so
  // that every vertex asked for ends in a face. A few rounds settle it: the
  // clusters left on a piece become faceless in their turn and move too.
  if (this->ClusteringType != 1)
  {
    return;
  }
  for (int round = 0; round < 10; ++round)
  {
    const std::vector<int> faceless = this->FacelessClusters();
    if (faceless.empty() || static_cast<int>(faceless.size()) == this->NumberOfClusters)
    {
      return;
    }
    std::vector<char> moving(static_cast<std::size_t>(this->NumberOfClusters), 0);
    for (int cluster : faceless)
    {
      moving[static_cast<std::size_t>(cluster)] = 1;
    }
    for (vtkIdType item = 0; item < this->Clustering->GetNumberOfValues(); ++item)
    {
      const int cluster = this->Clustering->GetValue(item);
      if (cluster >= 0 && cluster < this->NumberOfClusters && moving[cluster])
      {
        this->Clustering->SetValue(item, this->NumberOfClusters);
      }
    }
    this->ReComputeClustersSize();
    for (int cluster = 0; cluster < this->NumberOfClusters; ++cluster)
    {
      this->FrozenClusters->SetValue(cluster, 1);
    }
    for (int cluster : faceless)
    {
      if (!this->SeedInLargestCluster(cluster))
      {
        break;
      }
    }
    this->MinimizeEnergy();
    this->BuildDelaunayTriangulation();
  }
}

template <class Metric>
bool vtkDiscreteRemeshing<Metric>::SeedInLargestCluster(int cluster)
{
  int largest = -1;
  for (int candidate = 0; candidate < this->NumberOfClusters; ++candidate)
  {
    if (largest < 0 ||
      this->ClustersSizes->GetValue(candidate) > this->ClustersSizes->GetValue(largest))
    {
      largest = candidate;
    }
  }
  if (largest < 0 || this->ClustersSizes->GetValue(largest) < 2)
  {
    return false;
  }
  // The item of the largest cluster farthest from its centroid: the new
  // cluster grows from its edge, and the two share the piece.
  double centroid[3];
  this->Metric.GetClusterCentroid(this->Clusters[largest], centroid);
  vtkIdType farthest = -1;
  double farthestDistance = -1;
  for (vtkIdType item = 0; item < this->Clustering->GetNumberOfValues(); ++item)
  {
    if (this->Clustering->GetValue(item) != largest)
    {
      continue;
    }
    double x[3];
    this->GetItemCoordinates(item, x);
    const double distance = vtkMath::Distance2BetweenPoints(x, centroid);
    if (distance > farthestDistance)
    {
      farthestDistance = distance;
      farthest = item;
    }
  }
  this->Clustering->SetValue(farthest, cluster);
  this->ClustersSizes->SetValue(largest, this->ClustersSizes->GetValue(largest) - 1);
  this->ClustersSizes->SetValue(cluster, 1);
  for (int unfrozen : { largest, cluster })
  {
    this->FrozenClusters->SetValue(unfrozen, 0);
  }
  vtkNew<vtkIdList> neighbours;
  this->Output->GetVertexNeighbours(largest, neighbours);
  for (vtkIdType i = 0; i < neighbours->GetNumberOfIds(); ++i)
  {
    if (neighbours->GetId(i) < this->NumberOfClusters)
    {
      this->FrozenClusters->SetValue(neighbours->GetId(i), 0);
    }
  }
  return true;
}

template <class Metric>
void vtkDiscreteRemeshing<Metric>::StageDone(const char* stage)
{
  this->InvokeEvent(StageDoneEvent, const_cast<char*>(stage));
  // An interrupted run stops between stages; the remesher's members free
  // what it built so far.
  lorandix::stopIfCancelled();
}

template <class Metric>
void vtkDiscreteRemeshing<Metric>::ComputeOrLoadClustering()
{
  int answer = 1;
  if (this->FileLoadSaveOption)
  {
    answer = this->AskQuestion("Do you want to compute the clustering? (0:NO\t1:Yes) ");
  }
  if (answer != 1 && this->FileLoadSaveOption)
  {
    this->Init();
    if (this->LoadClustering())
    {
      this->ReComputeClustersSize();
      this->ReComputeStatistics();
      return;
    }
  }
  this->ProcessClustering(nullptr);
  if (this->FileLoadSaveOption == 1)
  {
    this->SaveClustering();
  }
}

template <class Metric>
bool vtkDiscreteRemeshing<Metric>::LoadClustering()
{
  const vtkIdType numberOfItems = this->GetNumberOfItems();
  std::vector<std::int32_t> values;
  bool valid = lorandix::readBinaryValues("clustering.dat", numberOfItems, values);
  for (std::size_t i = 0; valid && i < values.size(); ++i)
  {
    valid = values[i] >= 0 && values[i] <= this->NumberOfClusters;
  }
  if (!valid)
  {
    lorandix::printWarning("\"clustering.dat\" does not hold " + std::to_string(numberOfItems) +
      " cluster ids below " + std::to_string(this->NumberOfClusters + 1) +
      ": computing the clustering instead\n");
    return false;
  }
  for (vtkIdType i = 0; i < numberOfItems; ++i)
  {
    this->Clustering->SetValue(i, values[static_cast<std::size_t>(i)]);
  }
  return true;
}

template <class Metric>
void vtkDiscreteRemeshing<Metric>::SaveClustering()
{
  std::vector<std::int32_t> values(static_cast<std::size_t>(this->Clustering->GetNumberOfValues()));
  for (std::size_t i = 0; i < values.size(); ++i)
  {
    values[i] = this->Clustering->GetValue(static_cast<vtkIdType>(i));
  }
  if (!lorandix::writeBinaryValues("clustering.dat", values))
  {
    lorandix::printError("Cannot write \"clustering.dat\"\n");
  }
}

template <class Metric>
void vtkDiscreteRemeshing<Metric>::CheckSubsamplingRatio()
{
  if (this->ClusteringType == 1)
  {
    if (!this->VertexParent1)
    {
      this->VertexParent1 = vtkIntArray::New();
    }
    if (!this->VertexParent2)
    {
      this->VertexParent2 = vtkIntArray::New();
    }
  }
  const long long needed =
    static_cast<long long>(this->NumberOfClusters) * this->SubsamplingThreshold;
  vtkSmartPointer<vtkSurface> current = this->Input;
  // At most 99 subdivisions, as many as there is room for in the history of
  // a run; a surface that does not grow (no faces) is not subdivided.
  while (current->GetNumberOfPoints() < needed && this->NumberOfSubdivisions < 99)
  {
    if (this->ConsoleOutput)
    {
      lorandix::printProgress("Subdividing mesh\n");
    }
    vtkSmartPointer<vtkSurface> finer;
    finer.TakeReference(current->Subdivide(this->VertexParent1, this->VertexParent2));
    if (finer->GetNumberOfPoints() <= current->GetNumberOfPoints())
    {
      lorandix::printWarning("The input cannot be subdivided further: it has no faces to split\n");
      break;
    }
    current = finer;
    this->NumberOfSubdivisions++;
  }
  if (current != this->Input)
  {
    // The reference held on the input passes to CoarseInput.
    if (this->CoarseInput)
    {
      this->CoarseInput->UnRegister(this);
    }
    this->CoarseInput = this->Input;
    this->Input = current;
    this->Input->Register(this);
  }
}

template <class Metric>
void vtkDiscreteRemeshing<Metric>::SamplingPreProcessing()
{
  if (!(this->Metric.GetDensityExponent() > 0))
  {
    return;
  }
  int answer = 1;
  if (this->FileLoadSaveOption)
  {
    answer =
      this->AskQuestion("Do you want to compute the curvature\tindicator? (0:No 1:Yes)\t");
  }
  vtkSmartPointer<vtkDataArray> indicator =
    this->ComputeIndicator(answer != 1 && this->FileLoadSaveOption);
  if (!indicator)
  {
    return;
  }
  if (this->NumberOfSubdivisions > 0)
  {
    lorandix::printProgress("Interpolating...");
    indicator = this->InterpolateToSubdivided(indicator);
    lorandix::printProgress(".... Done\n");
  }
  double range[2];
  indicator->GetRange(range, 0);
  std::ostringstream message;
  message << "Indicators Range : " << range[0] << "  " << range[1] << "\n";
  lorandix::printProgress(message.str());
  if (this->Display)
  {
    this->DisplayDensity(indicator);
  }
  this->Metric.SetCustomDensity(indicator);
}

template <class Metric>
vtkSmartPointer<vtkDataArray> vtkDiscreteRemeshing<Metric>::ComputeIndicator(bool load)
{
  if (load)
  {
    vtkSmartPointer<vtkDataArray> loaded = this->LoadCurvature();
    if (loaded)
    {
      return loaded;
    }
  }
  else if (this->InputDensityFile)
  {
    return this->ImageDensity();
  }
  return this->CurvatureIndicator();
}

template <class Metric>
vtkSmartPointer<vtkDataArray> vtkDiscreteRemeshing<Metric>::LoadCurvature()
{
  // The file holds one value per element of the surface before subdivision,
  // as it was written; the values of finer elements are interpolated.
  vtkSurface* coarse = this->CoarseInput ? this->CoarseInput : this->Input;
  const vtkIdType count =
    this->ClusteringType == 1 ? coarse->GetNumberOfPoints() : coarse->GetNumberOfCells();
  std::vector<double> values;
  if (!lorandix::readBinaryValues("curvature.dat", count, values))
  {
    lorandix::printWarning("\"curvature.dat\" does not hold " + std::to_string(count) +
      " values: computing the curvature instead\n");
    return nullptr;
  }
  auto indicator = vtkSmartPointer<vtkDoubleArray>::New();
  indicator->SetNumberOfValues(count);
  for (vtkIdType i = 0; i < count; ++i)
  {
    indicator->SetValue(i, values[static_cast<std::size_t>(i)]);
  }
  return indicator;
}

template <class Metric>
vtkSmartPointer<vtkDataArray> vtkDiscreteRemeshing<Metric>::CurvatureIndicator()
{
  vtkSurface* coarse = this->CoarseInput ? this->CoarseInput : this->Input;
  vtkNew<vtkCurvatureMeasure> measure;
  measure->SetInputData(coarse);
  measure->SetComputationMethod(1);
  measure->SetElementsType(this->ClusteringType);
  measure->SetComputePrincipalDirections(0);
  vtkDataArrayCollection* collection = measure->GetCurvatureIndicator();
  vtkSmartPointer<vtkDataArray> indicator =
    collection ? collection->GetItem(0) : static_cast<vtkDataArray*>(nullptr);
  if (!indicator)
  {
    lorandix::printWarning("The curvature could not be measured: no density used\n");
    return nullptr;
  }
  if (this->FileLoadSaveOption)
  {
    std::vector<double> values(static_cast<std::size_t>(indicator->GetNumberOfTuples()));
    for (std::size_t i = 0; i < values.size(); ++i)
    {
      values[i] = indicator->GetComponent(static_cast<vtkIdType>(i), 0);
    }
    if (!lorandix::writeBinaryValues("curvature.dat", values))
    {
      lorandix::printError("Cannot write \"curvature.dat\"\n");
    }
  }
  return indicator;
}

template <class Metric>
vtkSmartPointer<vtkDataArray> vtkDiscreteRemeshing<Metric>::ImageDensity()
{
  const std::string fileName(this->InputDensityFile);
  vtkSmartPointer<vtkImageAlgorithm> reader;
  if (fileName.find(".mnc") != std::string::npos)
  {
    auto minc = vtkSmartPointer<vtkMINCImageReader>::New();
    minc->SetFileName(fileName.c_str());
    minc->RescaleRealValuesOn();
    reader = minc;
  }
  else
  {
    auto meta = vtkSmartPointer<vtkMetaImageReader>::New();
    meta->SetFileName(fileName.c_str());
    reader = meta;
  }
  reader->Update();
  vtkImageData* image = vtkImageData::SafeDownCast(reader->GetOutputDataObject(0));
  if (!image || !image->GetPointData()->GetScalars() || image->GetNumberOfPoints() == 0)
  {
    lorandix::printWarning("Cannot read the density image " + fileName + ": no density used\n");
    return nullptr;
  }
  int extent[6];
  image->GetExtent(extent);
  auto density = vtkSmartPointer<vtkDoubleArray>::New();
  density->SetNumberOfValues(this->GetNumberOfItems());
  for (vtkIdType item = 0; item < this->GetNumberOfItems(); ++item)
  {
    double x[3];
    this->GetItemCoordinates(item, x);
    int voxel[3];
    double inside[3];
    image->ComputeStructuredCoordinates(x, voxel, inside);
    // Items outside the image take the value of the nearest voxel.
    for (int axis = 0; axis < 3; ++axis)
    {
      voxel[axis] = std::min(std::max(voxel[axis], extent[2 * axis]), extent[2 * axis + 1]);
    }
    const double value = image->GetScalarComponentAsDouble(voxel[0], voxel[1], voxel[2], 0);
    density->SetValue(item,
      std::max(this->MinCustomDensity,
        this->MaxCustomDensity - value * this->CustomDensityMultiplicationFactor));
  }
  return density;
}

template <class Metric>
vtkSmartPointer<vtkDataArray> vtkDiscreteRemeshing<Metric>::InterpolateToSubdivided(
  vtkDataArray* coarse)
{
  const vtkIdType numberOfItems = this->GetNumberOfItems();
  auto fine = vtkSmartPointer<vtkDoubleArray>::New();
  fine->SetNumberOfValues(numberOfItems);
  if (this->ClusteringType == 1)
  {
    const vtkIdType coarseCount =
      std::min(coarse->GetNumberOfTuples(), this->CoarseInput->GetNumberOfPoints());
    for (vtkIdType i = 0; i < coarseCount; ++i)
    {
      fine->SetValue(i, coarse->GetComponent(i, 0));
    }
    // Parents always have smaller ids, so they are filled first.
    for (vtkIdType i = coarseCount; i < numberOfItems; ++i)
    {
      fine->SetValue(i,
        0.5 * (fine->GetValue(this->VertexParent1->GetValue(i)) +
                fine->GetValue(this->VertexParent2->GetValue(i))));
    }
    return fine;
  }
  vtkIdType children = 1;
  for (int s = 0; s < this->NumberOfSubdivisions; ++s)
  {
    children *= 4;
  }
  for (vtkIdType f = 0; f < numberOfItems; ++f)
  {
    const vtkIdType parent = std::min(f / children, coarse->GetNumberOfTuples() - 1);
    fine->SetValue(f, coarse->GetComponent(parent, 0) / static_cast<double>(children));
  }
  return fine;
}

template <class Metric>
void vtkDiscreteRemeshing<Metric>::DisplayDensity(vtkDataArray* indicator)
{
  // Display copy: density^exponent, scaled into [0, 1] with very large
  // values (above 100 times the mean) shown as 1.
  const vtkIdType count = indicator->GetNumberOfTuples();
  auto shown = vtkSmartPointer<vtkDoubleArray>::New();
  shown->SetNumberOfValues(count);
  double largest = 0;
  double sum = 0;
  for (vtkIdType i = 0; i < count; ++i)
  {
    const double a = std::pow(indicator->GetComponent(i, 0), this->Metric.GetDensityExponent());
    shown->SetValue(i, a);
    largest = std::max(largest, a);
    sum += a;
  }
  if (count > 0)
  {
    largest = std::min(largest, 100 * sum / static_cast<double>(count));
  }
  for (vtkIdType i = 0; i < count; ++i)
  {
    shown->SetValue(i, largest > 0 ? std::min(shown->GetValue(i), largest) / largest : 0.0);
  }

  DisplayWindows& windows = DisplayWindows::Get();
  windows.Delete(this->IndicatorWindow);
  this->IndicatorWindow = windows.New();
  vtkNew<vtkSurface> copy;
  copy->ShallowCopy(this->Input);
  copy->GetPointData()->SetScalars(this->ClusteringType == 1 ? shown.Get() : nullptr);
  copy->GetCellData()->SetScalars(this->ClusteringType == 1 ? nullptr : shown.Get());
  windows.SetInputData(this->IndicatorWindow, static_cast<vtkPolyData*>(copy));
  vtkNew<vtkLookupTable> table;
  table->SetRange(0, 1);
  table->SetScaleToLog10();
  windows.SetLookupTable(this->IndicatorWindow, table);
  windows.Render(this->IndicatorWindow);
  windows.SetWindowName(this->IndicatorWindow, "Curvature Indicator");
  if (this->AnchorRenderWindow)
  {
    windows.AttachToRenderWindow(this->IndicatorWindow, this->AnchorRenderWindow);
  }
  else
  {
    this->AnchorRenderWindow = this->IndicatorWindow;
  }
  windows.Interact(this->IndicatorWindow);
}

template <class Metric>
void vtkDiscreteRemeshing<Metric>::BuildDelaunayTriangulation()
{
  if (this->Output)
  {
    this->Output->Delete();
  }
  this->Output = vtkSurface::New();
  this->ReComputeStatistics();
  this->AddClusterVertices();
  this->AddDualTriangles();
  this->FixMeshBoundaries();
  if (this->ForceManifold)
  {
    this->AddClusterAdjacencyEdges();
  }
  if (this->Display)
  {
    this->ShowOutput();
  }
}

template <class Metric>
void vtkDiscreteRemeshing<Metric>::AddClusterVertices()
{
  const int numberOfClusters = this->NumberOfClusters;
  std::vector<char> used(static_cast<std::size_t>(numberOfClusters), 0);
  for (vtkIdType item = 0; item < this->Clustering->GetNumberOfValues(); ++item)
  {
    const int cluster = this->Clustering->GetValue(item);
    if (cluster >= 0 && cluster < numberOfClusters)
    {
      used[cluster] = 1;
    }
  }
  const auto firstUsed = std::find(used.begin(), used.end(), 1);
  const int fallback = firstUsed == used.end() ? 0 : static_cast<int>(firstUsed - used.begin());
  this->Output->Init(numberOfClusters, 2 * numberOfClusters, 3 * numberOfClusters);
  for (int cluster = 0; cluster < numberOfClusters; ++cluster)
  {
    // An empty cluster still gets its vertex, so that output vertex i stays cluster i.
    double x[3] = { 0, 0, 0 };
    if (!this->Clusters.empty())
    {
      this->Metric.GetClusterCentroid(this->Clusters[used[cluster] ? cluster : fallback], x);
    }
    this->Output->AddVertex(x);
  }
}

template <class Metric>
void vtkDiscreteRemeshing<Metric>::AddDualTriangles()
{
  vtkNew<vtkIdList> clusters;
  for (vtkIdType dual = 0; dual < this->GetNumberOfDualItems(); ++dual)
  {
    this->GetDualItemNeighbourClusters(dual, clusters);
    const vtkIdType count = clusters->GetNumberOfIds();
    if (count == 3 || count == 4)
    {
      this->AddFace(clusters->GetId(0), clusters->GetId(1), clusters->GetId(2));
    }
    if (count == 4)
    {
      this->AddFace(clusters->GetId(0), clusters->GetId(2), clusters->GetId(3));
    }
  }
}

template <class Metric>
vtkIdType vtkDiscreteRemeshing<Metric>::AddFace(vtkIdType a, vtkIdType b, vtkIdType c)
{
  if (a == b || b == c || a == c || this->Output->IsFace(a, b, c) >= 0)
  {
    return -1;
  }
  vtkIdType triangle[3] = { a, b, c };
  return this->Output->AddPolygon(3, triangle);
}

template <class Metric>
void vtkDiscreteRemeshing<Metric>::GetDualItemNeighbourClusters(
  vtkIdType dualItem, vtkIdList* clusters)
{
  clusters->Reset();
  vtkIdList* items = this->DualItemElements;
  items->Reset();
  if (this->ClusteringType == 1)
  {
    if (!this->Input->IsFaceActive(dualItem))
    {
      return;
    }
    vtkIdType corners[3];
    this->Input->GetFaceVertices(dualItem, corners[0], corners[1], corners[2]);
    for (vtkIdType corner : corners)
    {
      items->InsertNextId(corner);
    }
  }
  else
  {
    this->Input->GetVertexNeighbourFaces(dualItem, items);
  }
  for (vtkIdType i = 0; i < items->GetNumberOfIds(); ++i)
  {
    const int cluster = this->Clustering->GetValue(items->GetId(i));
    if (cluster >= 0 && cluster < this->NumberOfClusters)
    {
      clusters->InsertUniqueId(cluster);
    }
  }
}

template <class Metric>
void vtkDiscreteRemeshing<Metric>::FixMeshBoundaries()
{
  if (this->ClusteringType != 1 || !this->BoundaryFixing)
  {
    return;
  }
  vtkSurface* input = this->Input;
  const vtkIdType numberOfEdges = input->GetNumberOfEdges();
  auto clusterOf = [this](vtkIdType v) { return this->Clustering->GetValue(v); };
  auto isValid = [this](int cluster) { return cluster >= 0 && cluster < this->NumberOfClusters; };
  auto isBoundary = [input](vtkIdType e) {
    vtkIdType f1;
    vtkIdType f2;
    input->GetEdgeFaces(e, f1, f2);
    return input->IsEdgeActive(e) && f1 >= 0 && f2 < 0;
  };
  auto hasNoSecondFace = [input](vtkIdType e) {
    vtkIdType f1;
    vtkIdType f2;
    input->GetEdgeFaces(e, f1, f2);
    return input->IsEdgeActive(e) && f2 < 0;
  };
  std::vector<vtkIdType> mid(static_cast<std::size_t>(numberOfEdges), -2);

  // Boundary edges that cross from one cluster to another get their midpoint.
  for (vtkIdType e = 0; e < numberOfEdges; ++e)
  {
    vtkIdType v1;
    vtkIdType v2;
    input->GetEdgeVertices(e, v1, v2);
    const int c1 = isBoundary(e) ? clusterOf(v1) : -1;
    const int c2 = isBoundary(e) ? clusterOf(v2) : -1;
    if (c1 != c2 && isValid(c1) && isValid(c2))
    {
      double a[3];
      double b[3];
      input->GetPoint(v1, a);
      input->GetPoint(v2, b);
      mid[e] = this->Output->AddVertex(0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1]), 0.5 * (a[2] + b[2]));
      this->AddFace(mid[e], c1, c2);
    }
  }

  // A stretch of boundary inside one cluster joins the two nearest crossings.
  vtkNew<vtkIdList> ring;
  for (vtkIdType e = 0; e < numberOfEdges; ++e)
  {
    if (!isBoundary(e) || mid[e] != -2)
    {
      continue;
    }
    vtkIdType v1;
    vtkIdType v2;
    input->GetEdgeVertices(e, v1, v2);
    const int cluster = clusterOf(v1);
    std::vector<vtkIdType> crossings;
    std::queue<vtkIdType> front;
    front.push(e);
    while (!front.empty())
    {
      const vtkIdType edge = front.front();
      front.pop();
      if (mid[edge] >= 0)
      {
        if (std::find(crossings.begin(), crossings.end(), edge) == crossings.end())
        {
          crossings.push_back(edge);
        }
        continue;
      }
      if (mid[edge] != -2)
      {
        continue;
      }
      mid[edge] = -1;
      vtkIdType a;
      vtkIdType b;
      input->GetEdgeVertices(edge, a, b);
      for (vtkIdType end : { a, b })
      {
        input->GetVertexNeighbourEdges(end, ring);
        for (vtkIdType i = 0; i < ring->GetNumberOfIds(); ++i)
        {
          if (hasNoSecondFace(ring->GetId(i)))
          {
            front.push(ring->GetId(i));
          }
        }
      }
    }
    if (crossings.size() >= 2 && isValid(cluster))
    {
      this->AddFace(cluster, mid[crossings[0]], mid[crossings[1]]);
    }
  }

  // Around each boundary vertex, the crossings on its edges close the band.
  for (vtkIdType v = 0; v < input->GetNumberOfPoints(); ++v)
  {
    if (!input->IsVertexActive(v) || input->GetNumberOfBoundaries(v) <= 0 ||
      !isValid(clusterOf(v)))
    {
      continue;
    }
    input->GetVertexNeighbourEdges(v, ring);
    std::vector<vtkIdType> crossings;
    for (vtkIdType i = 0; i < ring->GetNumberOfIds(); ++i)
    {
      const vtkIdType m = mid[ring->GetId(i)];
      if (m >= 0 && std::find(crossings.begin(), crossings.end(), m) == crossings.end())
      {
        crossings.push_back(m);
      }
    }
    if (crossings.size() >= 2)
    {
      this->AddFace(clusterOf(v), crossings[0], crossings[1]);
    }
  }
}

template <class Metric>
void vtkDiscreteRemeshing<Metric>::AddClusterAdjacencyEdges()
{
  // Faceless edges record adjacencies that no output triangle covers, so
  // that the manifold test sees them.
  for (vtkIdType e = 0; e < this->Input->GetNumberOfEdges(); ++e)
  {
    if (!this->Input->IsEdgeActive(e))
    {
      continue;
    }
    vtkIdType v1;
    vtkIdType v2;
    this->Input->GetEdgeVertices(e, v1, v2);
    const int c1 = this->Clustering->GetValue(v1);
    const int c2 = this->Clustering->GetValue(v2);
    if (c1 != c2 && c1 >= 0 && c2 >= 0 && c1 < this->NumberOfClusters &&
      c2 < this->NumberOfClusters && this->Output->IsEdge(c1, c2) < 0)
    {
      this->Output->AddEdge(c1, c2);
    }
  }
}

template <class Metric>
void vtkDiscreteRemeshing<Metric>::ShowOutput()
{
  DisplayWindows& windows = DisplayWindows::Get();
  if (!this->CoarsenedModelWindow)
  {
    this->CoarsenedModelWindow = windows.New();
  }
  RenderWindow* window = this->CoarsenedModelWindow;
  windows.SetInputData(window, this->Output);
  windows.DisplayInputEdges(window);
  windows.Render(window);
  windows.SetWindowName(window, "Coarsened model");
  windows.SetLookupTable(window, nullptr);
  if (this->AnchorRenderWindow)
  {
    windows.AttachToRenderWindow(window, this->AnchorRenderWindow);
  }
  windows.Interact(window);
}

template <class Metric>
void vtkDiscreteRemeshing<Metric>::AdjustRemeshedGeometry()
{
  if (!this->Output)
  {
    return;
  }
  const vtkIdType numberOfVertices = this->NumberOfClusters;
  std::vector<double> before(static_cast<std::size_t>(3 * numberOfVertices));
  for (vtkIdType k = 0; k < numberOfVertices; ++k)
  {
    this->Output->GetPoint(k, &before[static_cast<std::size_t>(3 * k)]);
  }
  std::vector<double> nearest(static_cast<std::size_t>(numberOfVertices), 1e8);
  for (vtkIdType j = 0; j < this->Clustering->GetNumberOfValues(); ++j)
  {
    const int k = this->Clustering->GetValue(j);
    if (k < 0 || k >= numberOfVertices)
    {
      continue;
    }
    double x[3];
    this->GetItemCoordinates(j, x);
    const double distance =
      std::sqrt(vtkMath::Distance2BetweenPoints(x, &before[static_cast<std::size_t>(3 * k)]));
    if (distance < nearest[static_cast<std::size_t>(k)])
    {
      nearest[static_cast<std::size_t>(k)] = distance;
      this->Output->SetPointCoordinates(k, x);
    }
  }
}

#include "vtkDiscreteRemeshingRepair.txx"
