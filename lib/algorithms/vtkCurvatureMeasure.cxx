/*
 * Computes one curvature value per face or per vertex of a vtkSurface, either by fitting
 * polynomials around each element on worker threads or by measuring the spread of face normals on
 * one thread, then can show the values and turn the principal directions into line segments.
 * GetCurvatureIndicator is the entry point: PrepareArrays sizes and zeroes the kept Indicator and
 * PrincipalDirections arrays, one of the two computations fills them, the run is timed,
 * DisplayIndicator may run, and StoreCollection wraps the arrays in a fresh collection. On the
 * threaded path all threads write the same arrays, each only at its own stride of elements, and
 * the fit counters are merged under Lock. GetPrincipalDirectionsPolyData reads the directions of
 * the last run, so it must follow GetCurvatureIndicator on the same input and elements type.
 */
#include "vtkCurvatureMeasure.h"

#include "Messages.h"
#include "DisplayWindows.h"
#include "vtkNeighbourhoodComputation.h"
#include "vtkSinglePolynomialMeasure.h"
#include "vtkSurface.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDataArrayCollection.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkIntArray.h>
#include <vtkLookupTable.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTimerLog.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace
{
// A progress line is printed every this many elements.
const vtkIdType ProgressInterval = 10000;

// The display copy saturates at this many times the mean value, so that a
// few extreme elements do not leave all others dark.
const double DisplaySaturation = 100.0;

// Spread of the face normals: the two smaller eigenvalues (in magnitude) of
// the area-weighted mean of n n^T over the faces, combined as a length.
double normalSpread(vtkSurface* surface, vtkIdList* faces)
{
  // The tensor accumulates area * n n^T and is then divided by the total area. On a plane every
  // face has the same normal n, so the mean is n n^T with eigenvalues |n|^2, 0 and 0, and the
  // spread is 0.
  double tensor[3][3] = { { 0.0, 0.0, 0.0 }, { 0.0, 0.0, 0.0 }, { 0.0, 0.0, 0.0 } };
  double totalArea = 0.0;
  for (vtkIdType k = 0; k < faces->GetNumberOfIds(); ++k)
  {
    double normal[3], area, centroid[3];
    vtkSinglePolynomialMeasure::GetFaceGeometry(surface, faces->GetId(k), normal, area, centroid);
    totalArea += area;
    for (int i = 0; i < 3; ++i)
    {
      for (int j = 0; j < 3; ++j)
      {
        tensor[i][j] += area * normal[i] * normal[j];
      }
    }
  }
  // A zero total area, from no faces or only degenerate ones, leaves the tensor unscaled; with no
  // faces it is all zeros and the spread is 0.
  if (totalArea != 0.0)
  {
    for (auto& row : tensor)
    {
      for (double& value : row)
      {
        value /= totalArea;
      }
    }
  }
  double eigenvalues[3], eigenvectors[3][3];
  vtkMath::Diagonalize3x3(tensor, eigenvalues, eigenvectors);
  double magnitudes[3] = { std::fabs(eigenvalues[0]), std::fabs(eigenvalues[1]),
    std::fabs(eigenvalues[2]) };
  // After sorting, the dominant eigenvalue along the mean normal is dropped. For example,
  // eigenvalues 0.9, 0.1 and 0 give sqrt(0.1^2 + 0^2) = 0.1.
  std::sort(magnitudes, magnitudes + 3);
  return std::sqrt(magnitudes[0] * magnitudes[0] + magnitudes[1] * magnitudes[1]);
}

// The indicator scaled into [0, 1] for display, saturated at a multiple of
// its mean.
vtkSmartPointer<vtkDoubleArray> displayCopy(vtkDoubleArray* indicator)
{
  const vtkIdType n = indicator->GetNumberOfValues();
  double largest = 0.0;
  double sum = 0.0;
  for (vtkIdType i = 0; i < n; ++i)
  {
    largest = std::max(largest, indicator->GetValue(i));
    sum += indicator->GetValue(i);
  }
  // Only called when there are elements, so n is not zero here. For example, values 1, 1, 1 and
  // 1000 have a mean of 250.75 and a cap of 25075, so top = 1000 and each 1 is shown as 0.001.
  const double top = std::min(largest, DisplaySaturation * sum / static_cast<double>(n));
  auto shown = vtkSmartPointer<vtkDoubleArray>::New();
  shown->SetNumberOfValues(n);
  for (vtkIdType i = 0; i < n; ++i)
  {
    // When every value is 0, top is 0 and every element is shown as 0 instead of dividing by zero.
    shown->SetValue(i, top > 0.0 ? std::min(indicator->GetValue(i), top) / top : 0.0);
  }
  return shown;
}

// The mean of all entries of the surface's edge-length array, or 0 when the array is empty; it
// sets the scale of the direction segments.
double meanEdgeLength(vtkSurface* surface)
{
  vtkDoubleArray* lengths = surface->GetEdgeLengths();
  const vtkIdType n = lengths->GetNumberOfValues();
  double sum = 0.0;
  for (vtkIdType e = 0; e < n; ++e)
  {
    sum += lengths->GetValue(e);
  }
  return n > 0 ? sum / static_cast<double>(n) : 0.0;
}
}

vtkObjectFactoryNewMacro(vtkCurvatureMeasure);

// The defaults match the header: face elements, polynomial fitting, principal directions on, and a
// 3-ring neighbourhood. The arrays are created lazily by PrepareArrays.
vtkCurvatureMeasure::vtkCurvatureMeasure()
  : StartTime(0.0)
  , NumberOfBadMatrices(0)
  , NumberOfSmallNeighbourhoods(0)
  , ElementsType(0)
  , ComputationMethod(1)
  , ComputePrincipalDirections(1)
  , NeighbourhoodComputationMethod(0)
  , RingSize(3)
  , NeighbourhoodSize(0.01)
  , PrincipalDirections(nullptr)
  , Indicator(nullptr)
  , IndicatorCollection(nullptr)
  , AnchorRenderWindow(nullptr)
  , Input(nullptr)
  , NumberOfThreads(0)
  , Display(0)
  , IndicatorWindow(nullptr)
{
}

// The measure owns the three arrays it created and its last display window, so all are released
// here. The borrowed Input and AnchorRenderWindow are not.
vtkCurvatureMeasure::~vtkCurvatureMeasure()
{
  if (this->IndicatorCollection)
  {
    this->IndicatorCollection->Delete();
  }
  if (this->Indicator)
  {
    this->Indicator->Delete();
  }
  if (this->PrincipalDirections)
  {
    this->PrincipalDirections->Delete();
  }
  DisplayWindows::Get().Delete(this->IndicatorWindow);
}

void vtkCurvatureMeasure::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "Input: " << this->Input << "\n";
  os << indent << "Elements Type: " << this->ElementsType << "\n";
  os << indent << "Computation Method: " << this->ComputationMethod << "\n";
  os << indent << "Compute Principal Directions: " << this->ComputePrincipalDirections << "\n";
  os << indent << "Neighbourhood Computation Method: " << this->NeighbourhoodComputationMethod
     << "\n";
  os << indent << "Ring Size: " << this->RingSize << "\n";
  os << indent << "Neighbourhood Size: " << this->NeighbourhoodSize << "\n";
  os << indent << "Number Of Threads: " << this->NumberOfThreads << "\n";
  os << indent << "Display: " << this->Display << "\n";
  os << indent << "Number Of Bad Matrices: " << this->NumberOfBadMatrices << "\n";
  os << indent << "Number Of Small Neighbourhoods: " << this->NumberOfSmallNeighbourhoods << "\n";
}

vtkIdType vtkCurvatureMeasure::GetNumberOfElements()
{
  // Counts every point or cell, deleted ones included; IsMeasurable skips those later, and they
  // keep 0. Input must be non-null.
  return this->ElementsType ? this->Input->GetNumberOfPoints() : this->Input->GetNumberOfCells();
}

vtkDataArrayCollection* vtkCurvatureMeasure::GetCurvatureIndicator()
{
  if (!this->Input)
  {
    // Even without an input, the arrays are emptied and a collection is returned, so a caller
    // always receives an indicator array, here of length 0.
    vtkErrorMacro(<< "No input surface: the curvature indicator is empty.");
    this->PrepareArrays(0);
    return this->StoreCollection();
  }
  const vtkIdType numberOfElements = this->GetNumberOfElements();
  // The arrays are zeroed before dispatch, so every element the computation skips, or a whole run
  // that returns early, reads as 0.
  this->PrepareArrays(numberOfElements);

  vtkNew<vtkTimerLog> timer;
  timer->StartTimer();
  lorandix::printProgress("Computing Curvature ........\n");
  if (numberOfElements == 0)
  {
    lorandix::printWarning("The surface has no element to measure.\n");
  }
  else if (this->ComputationMethod)
  {
    this->ComputeCurvatureIndicatorWithPolynomialFitting();
  }
  else
  {
    this->ComputeCurvatureIndicatorWithNormalAnalysis();
  }
  timer->StopTimer();
  std::ostringstream took;
  took << "The curvature indicator calculation took :" << timer->GetElapsedTime()
       << " seconds.\n";
  lorandix::printProgress(took.str());

  // An empty surface is never displayed, which also keeps displayCopy from dividing by a zero
  // count.
  if (this->Display && numberOfElements > 0)
  {
    this->DisplayIndicator();
  }
  return this->StoreCollection();
}

void vtkCurvatureMeasure::PrepareArrays(vtkIdType numberOfElements)
{
  // The arrays are kept from run to run but sized to the current elements:
  // the input or the elements type may have changed since the last run.
  if (!this->Indicator)
  {
    this->Indicator = vtkDoubleArray::New();
  }
  this->Indicator->SetNumberOfValues(numberOfElements);
  this->Indicator->Fill(0.0);

  // Turning principal directions off deletes the array. StoreCollection then returns the indicator
  // alone, and GetPrincipalDirectionsPolyData reports that there is nothing to show.
  if (!this->ComputePrincipalDirections)
  {
    if (this->PrincipalDirections)
    {
      this->PrincipalDirections->Delete();
      this->PrincipalDirections = nullptr;
    }
    return;
  }
  if (!this->PrincipalDirections)
  {
    this->PrincipalDirections = vtkFloatArray::New();
    // Six components hold two 3-vectors per element, the first direction then the second.
    this->PrincipalDirections->SetNumberOfComponents(6);
  }
  this->PrincipalDirections->SetNumberOfTuples(numberOfElements);
  this->PrincipalDirections->Fill(0.0);
}

vtkDataArrayCollection* vtkCurvatureMeasure::StoreCollection()
{
  // Each call replaces the previous collection, so a pointer from an earlier run is invalid unless
  // the caller took a reference to it.
  if (this->IndicatorCollection)
  {
    this->IndicatorCollection->Delete();
  }
  this->IndicatorCollection = vtkDataArrayCollection::New();
  this->IndicatorCollection->AddItem(this->Indicator);
  if (this->PrincipalDirections)
  {
    this->IndicatorCollection->AddItem(this->PrincipalDirections);
  }
  return this->IndicatorCollection;
}

bool vtkCurvatureMeasure::IsMeasurable(vtkIdType element)
{
  if (this->ElementsType)
  {
    return this->Input->IsVertexActive(element);
  }
  if (!this->Input->IsFaceActive(element))
  {
    return false;
  }
  vtkIdType numberOfVertices;
  vtkIdType* vertices;
  this->Input->GetFaceVertices(element, numberOfVertices, vertices);
  // Faces of fewer than three points are left at 0 and are not counted as small neighbourhoods.
  return numberOfVertices >= 3;
}

void vtkCurvatureMeasure::ComputeCurvatureIndicatorWithPolynomialFitting()
{
  if (this->NeighbourhoodComputationMethod == 1 && this->ElementsType)
  {
    // Every query would answer with no faces; one message says it instead.
    lorandix::printWarning("The distance neighbourhood is available for face elements only: "
                           "the curvature indicator is left at 0.\n");
    return;
  }
  // Every thread reads StartTime in PrintProgress to extrapolate the remaining time.
  this->StartTime = vtkTimerLog::GetUniversalTime();
  vtkNew<vtkMultiThreader> threader;
  threader->SetSingleMethod(vtkCurvatureMeasure::ThreadedCurvatureComputation, this);
  // A value of 0 leaves the threader's own default thread count.
  if (this->NumberOfThreads)
  {
    threader->SetNumberOfThreads(this->NumberOfThreads);
  }
  threader->SingleMethodExecute();
  // The carriage return moves back over the last progress line before the counters are printed.
  lorandix::printProgress("\r");
  // The counters are never reset here, so the reported numbers include earlier runs.
  this->PrintCounters();
}

VTK_THREAD_RETURN_TYPE vtkCurvatureMeasure::ThreadedCurvatureComputation(void* threadInfo)
{
  auto* info = static_cast<vtkMultiThreader::ThreadInfo*>(threadInfo);
  auto* measure = static_cast<vtkCurvatureMeasure*>(info->UserData);
  measure->MeasureElementsOfThread(info->ThreadID, info->NumberOfThreads);
  return VTK_THREAD_RETURN_VALUE;
}

void vtkCurvatureMeasure::MeasureElementsOfThread(int thread, int numberOfThreads)
{
  // Each thread builds its own neighbourhood and polynomial objects, so their scratch state and
  // counters are private. Only the two arrays and the counters below are shared.
  vtkNew<vtkIdList> faces;
  vtkNew<vtkNeighbourhoodComputation> neighbourhood;
  neighbourhood->SetCellType(this->ElementsType);
  neighbourhood->SetInputData(this->Input);
  vtkNew<vtkSinglePolynomialMeasure> polynomial;
  polynomial->SetInputData(this->Input);

  // Each thread writes only the entries of its own elements.
  const vtkIdType numberOfElements = this->Indicator->GetNumberOfValues();
  // Elements are dealt round-robin. With 4 threads, thread 1 takes elements 1, 5, 9 and so on, so
  // no two threads write the same entry and the result does not depend on the thread count.
  for (vtkIdType element = thread; element < numberOfElements; element += numberOfThreads)
  {
    if (this->IsMeasurable(element))
    {
      if (this->NeighbourhoodComputationMethod == 1)
      {
        neighbourhood->ComputeDistanceRingCells(element, this->NeighbourhoodSize, faces);
      }
      else
      {
        neighbourhood->ComputeNRingCells(element, this->RingSize, faces);
      }
      double directions[6];
      // When principal directions are off, a null pointer is passed and nothing is written back to
      // the absent array.
      double* wanted = this->PrincipalDirections ? directions : nullptr;
      this->Indicator->SetValue(element, polynomial->ComputeCurvature(faces, wanted));
      if (wanted)
      {
        this->PrincipalDirections->SetTuple(element, directions);
      }
    }
    // Element 0 is skipped because PrintProgress divides by the element index. Each multiple of
    // ProgressInterval is printed by whichever thread owns that index.
    if (element > 0 && element % ProgressInterval == 0)
    {
      this->PrintProgress(element, numberOfElements);
    }
  }

  // Several threads may finish at the same time, so the additions to the shared counters are
  // serialised.
  std::lock_guard<std::mutex> guard(this->Lock);
  this->NumberOfBadMatrices += polynomial->GetNumberOfBadMatrices();
  this->NumberOfSmallNeighbourhoods += polynomial->GetNumberOfSmallNeighbourhoods();
}

void vtkCurvatureMeasure::PrintProgress(vtkIdType element, vtkIdType numberOfElements)
{
  const double elapsed = vtkTimerLog::GetUniversalTime() - this->StartTime;
  // The remaining time is extrapolated linearly. For example, reaching element 10000 of 50000
  // after 20 s gives a total of 100 s, so 80 s remain.
  const double total = static_cast<double>(numberOfElements) * elapsed / element;
  std::ostringstream line;
  line << "\r" << static_cast<long long>(total - elapsed) << " s remaining."
       << " Total time: " << static_cast<long long>(total) << " s. " << element / elapsed
       << " Cells/second          ";
  lorandix::printProgress(line.str());
}

void vtkCurvatureMeasure::PrintCounters()
{
  std::ostringstream report;
  if (this->NumberOfBadMatrices > 0)
  {
    report << "\n"
           << this->NumberOfBadMatrices << " bad matrices for the computation of the curvature\n";
  }
  if (this->NumberOfSmallNeighbourhoods > 0)
  {
    report << "\n" << this->NumberOfSmallNeighbourhoods << " cells with too small neighbourhood.\n";
  }
  // When both counters are zero, an empty report is still passed to printWarning.
  lorandix::printWarning(report.str());
}

void vtkCurvatureMeasure::ComputeCurvatureIndicatorWithNormalAnalysis()
{
  if (this->ElementsType)
  {
    lorandix::printWarning("The normal analysis measures faces only: "
                           "the curvature indicator is left at 0.\n");
    return;
  }
  vtkNew<vtkNeighbourhoodComputation> neighbourhood;
  neighbourhood->SetInputData(this->Input);
  vtkNew<vtkIdList> faces;
  // Serial over faces; always uses the RingSize ring neighbourhood, whatever
  // NeighbourhoodComputationMethod says.
  const vtkIdType numberOfFaces = this->Indicator->GetNumberOfValues();
  for (vtkIdType face = 0; face < numberOfFaces; ++face)
  {
    if (this->IsMeasurable(face))
    {
      neighbourhood->ComputeNRingCells(face, this->RingSize, faces);
      this->Indicator->SetValue(face, normalSpread(this->Input, faces));
    }
  }
}

void vtkCurvatureMeasure::DisplayIndicator()
{
  auto shown = vtkSmartPointer<vtkPolyData>::New();
  // The shallow copy shares the geometry with Input but has its own attribute objects, so
  // replacing its scalars leaves Input's arrays untouched.
  shown->ShallowCopy(this->Input);
  // Both existing scalar arrays are cleared, so only the indicator, on the kind of element
  // measured, colours the display.
  shown->GetPointData()->SetScalars(nullptr);
  shown->GetCellData()->SetScalars(nullptr);
  vtkDataSetAttributes* elements = this->ElementsType
    ? static_cast<vtkDataSetAttributes*>(shown->GetPointData())
    : static_cast<vtkDataSetAttributes*>(shown->GetCellData());
  elements->SetScalars(displayCopy(this->Indicator));

  vtkNew<vtkLookupTable> table;
  table->SetTableRange(0.0, 1.0);
  // A logarithmic scale over [0, 1] spreads out the many small scaled values.
  table->SetScaleToLog10();
  table->Build();

  DisplayWindows& windows = DisplayWindows::Get();
  RenderWindow* window = windows.New();
  windows.SetInputData(window, shown);
  windows.SetLookupTable(window, table);
  windows.Render(window);
  windows.SetWindowName(window, "Curvature Measure");
  // A distinct anchor receives the new window. Otherwise the new window becomes the anchor,
  // including when the anchor was the previous indicator window, which is deleted just below.
  if (this->AnchorRenderWindow && this->AnchorRenderWindow != this->IndicatorWindow)
  {
    windows.AttachToRenderWindow(window, this->AnchorRenderWindow);
  }
  else
  {
    this->AnchorRenderWindow = window;
  }
  // The window of the previous display goes; the new one replaces it, as
  // the anchor too when the old one was.
  windows.Delete(this->IndicatorWindow);
  this->IndicatorWindow = window;
  windows.Interact(window);
}

vtkPolyData* vtkCurvatureMeasure::GetPrincipalDirectionsPolyData()
{
  vtkPolyData* output = vtkPolyData::New();
  // The length check catches an input or elements type that has changed since the last run, which
  // would otherwise index past the stored directions.
  if (!this->Input || !this->PrincipalDirections ||
    this->PrincipalDirections->GetNumberOfTuples() != this->GetNumberOfElements())
  {
    lorandix::printWarning("No principal directions to show: compute the curvature indicator "
                           "with principal directions first.\n");
    return output;
  }
  // Each segment runs from -halfLength * d to +halfLength * d. For example, a mean edge length of
  // 2 and a unit direction give a segment of length 0.4.
  const double halfLength = 0.1 * meanEdgeLength(this->Input);
  const vtkIdType numberOfElements = this->PrincipalDirections->GetNumberOfTuples();
  vtkNew<vtkPoints> points;
  points->SetNumberOfPoints(4 * numberOfElements);
  vtkNew<vtkCellArray> lines;
  lines->AllocateExact(2 * numberOfElements, 4 * numberOfElements);
  vtkNew<vtkIntArray> directionIndex;
  directionIndex->SetNumberOfValues(2 * numberOfElements);

  for (vtkIdType element = 0; element < numberOfElements; ++element)
  {
    double position[3], directions[6];
    this->GetElementPosition(element, position);
    this->PrincipalDirections->GetTuple(element, directions);
    for (int j = 0; j < 2; ++j)
    {
      const vtkIdType first = 4 * element + 2 * j;
      double start[3], end[3];
      for (int axis = 0; axis < 3; ++axis)
      {
        start[axis] = position[axis] - halfLength * directions[3 * j + axis];
        end[axis] = position[axis] + halfLength * directions[3 * j + axis];
      }
      points->SetPoint(first, start);
      points->SetPoint(first + 1, end);
      const vtkIdType line[2] = { first, first + 1 };
      lines->InsertNextCell(2, line);
      directionIndex->SetValue(2 * element + j, j);
    }
  }
  output->SetPoints(points);
  output->SetLines(lines);
  output->GetCellData()->SetScalars(directionIndex);
  return output;
}

void vtkCurvatureMeasure::GetElementPosition(vtkIdType element, double position[3])
{
  // Zeroed first, so a deleted face is placed at the origin.
  position[0] = position[1] = position[2] = 0.0;
  if (this->ElementsType)
  {
    this->Input->GetPointCoordinates(element, position);
    return;
  }
  // A deleted face may name points the surface no longer has.
  if (!this->Input->IsFaceActive(element))
  {
    return;
  }
  vtkIdType numberOfVertices;
  vtkIdType* vertices;
  this->Input->GetFaceVertices(element, numberOfVertices, vertices);
  for (vtkIdType k = 0; k < numberOfVertices; ++k)
  {
    double point[3];
    this->Input->GetPointCoordinates(vertices[k], point);
    vtkMath::Add(position, point, position);
  }
  if (numberOfVertices > 0)
  {
    vtkMath::MultiplyScalar(position, 1.0 / static_cast<double>(numberOfVertices));
  }
}
