#include "vtkOFFWriter.h"

#include "vtkSurface.h"

#include <vtkCellArray.h>
#include <vtkErrorCode.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <fstream>
#include <iomanip>
#include <locale>

vtkStandardNewMacro(vtkOFFWriter);

vtkOFFWriter::vtkOFFWriter() = default;

vtkOFFWriter::~vtkOFFWriter() = default;

void vtkOFFWriter::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
}

void vtkOFFWriter::WriteData()
{
  vtkPolyData* input = this->GetInput();
  if (!input)
  {
    return;
  }
  if (!this->FileName)
  {
    vtkErrorMacro("Please specify FileName to write");
    this->SetErrorCode(vtkErrorCode::NoFileNameError);
    return;
  }
  std::ofstream file(this->FileName);
  if (!file.is_open())
  {
    vtkErrorMacro("Couldn't open file: " << this->FileName);
    this->SetErrorCode(vtkErrorCode::CannotOpenFileError);
    return;
  }

  // The edges are counted on a surface that shares the input's points and
  // cells. Orientation stays off: making the faces agree would reverse
  // polygons in the caller's own cell array, and it does not change the
  // number of edges.
  vtkSmartPointer<vtkSurface> surface = vtkSmartPointer<vtkSurface>::New();
  surface->SetOrientationOff();
  surface->CreateFromPolyData(input);
  const int numberOfEdges = surface->GetNumberOfEdges();
  surface = nullptr;

  file.imbue(std::locale::classic());
  file << std::fixed << std::setprecision(6);
  const vtkIdType numberOfPoints = input->GetNumberOfPoints();
  const vtkIdType numberOfCells = input->GetNumberOfCells();
  file << "OFF\n" << numberOfPoints << ' ' << numberOfCells << ' ' << numberOfEdges << '\n';
  double point[3];
  for (vtkIdType id = 0; id < numberOfPoints; ++id)
  {
    input->GetPoint(id, point);
    file << point[0] << ' ' << point[1] << ' ' << point[2] << '\n';
  }
  vtkNew<vtkIdList> cellPoints;
  for (vtkIdType id = 0; id < numberOfCells; ++id)
  {
    input->GetCellPoints(id, cellPoints);
    file << cellPoints->GetNumberOfIds() << ' ';
    for (vtkIdType k = 0; k < cellPoints->GetNumberOfIds(); ++k)
    {
      file << cellPoints->GetId(k) << ' ';
    }
    file << '\n';
  }
  file.close();
  if (file.fail())
  {
    this->SetErrorCode(vtkErrorCode::OutOfDiskSpaceError);
  }
}
