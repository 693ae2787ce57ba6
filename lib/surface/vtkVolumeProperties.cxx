#include "vtkVolumeProperties.h"

#include <vtkCellType.h>
#include <vtkCommand.h>
#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPolyData.h>
#include <vtkTriangle.h>

#include <cmath>

namespace
{
// √area / ∛volume of a sphere, (36 π)^(1/6); dividing by it gives a sphere
// the index 1.
const double sphereAreaVolumeRatio = 2.199085233;
// The index is defined with this 15-digit third, not 1.0 / 3; the two differ
// in the last bits of the result.
const double cubeRootExponent = 0.333333333333333;

// Volume of the tetrahedron (apex, p0, p1, p2), positive when the triangle
// turns counter-clockwise seen from the side away from the apex.
double signedTetrahedronVolume(
  const double apex[3], const double p0[3], const double p1[3], const double p2[3])
{
  double a[3], b[3], c[3];
  vtkMath::Subtract(p0, apex, a);
  vtkMath::Subtract(p1, apex, b);
  vtkMath::Subtract(p2, apex, c);
  double bCrossC[3];
  vtkMath::Cross(b, c, bCrossC);
  return vtkMath::Dot(a, bCrossC) / 6.0;
}

// Mean of all points of a surface that has at least one, used by a cell or not.
void meanPoint(vtkPolyData* surface, double mean[3])
{
  const vtkIdType numberOfPoints = surface->GetNumberOfPoints();
  double sum[3] = { 0.0, 0.0, 0.0 };
  double point[3];
  for (vtkIdType id = 0; id < numberOfPoints; ++id)
  {
    surface->GetPoint(id, point);
    vtkMath::Add(sum, point, sum);
  }
  for (int axis = 0; axis < 3; ++axis)
  {
    mean[axis] = sum[axis] / numberOfPoints;
  }
}

bool namesOnlyItsPoints(vtkIdList* cellPoints, vtkIdType numberOfPoints)
{
  for (vtkIdType k = 0; k < cellPoints->GetNumberOfIds(); ++k)
  {
    if (cellPoints->GetId(k) < 0 || cellPoints->GetId(k) >= numberOfPoints)
    {
      return false;
    }
  }
  return cellPoints->GetNumberOfIds() == 3;
}

double triangleArea(const double p0[3], const double p1[3], const double p2[3])
{
  double normal[3];
  vtkTriangle::ComputeNormalDirection(p0, p1, p2, normal);
  return 0.5 * vtkMath::Norm(normal);
}
}

vtkObjectFactoryNewMacro(vtkVolumeProperties);

vtkVolumeProperties::vtkVolumeProperties()
  : Input(nullptr)
  , SurfaceArea(0.0)
  , Volume(0.0)
  , SignedVolume(0.0)
  , XG(0.0)
  , YG(0.0)
  , ZG(0.0)
  , NormalizedShapeIndex(0.0)
{
}

vtkVolumeProperties::~vtkVolumeProperties()
{
  if (this->Input)
  {
    this->Input->UnRegister(this);
  }
}

void vtkVolumeProperties::SetInputData(vtkPolyData* input)
{
  vtkSetObjectBodyMacro(Input, vtkPolyData, input);
}

vtkPolyData* vtkVolumeProperties::GetInputData()
{
  return this->Input;
}

void vtkVolumeProperties::Update()
{
  if (!this->Input)
  {
    vtkErrorMacro("No input...can't execute!");
    return;
  }
  const vtkMTimeType executed = this->ExecuteTime.GetMTime();
  if (executed >= this->GetMTime() && executed >= this->Input->GetMTime())
  {
    return;
  }
  this->InvokeEvent(vtkCommand::StartEvent, nullptr);
  this->Execute();
  this->ExecuteTime.Modified();
  this->InvokeEvent(vtkCommand::EndEvent, nullptr);
}

void vtkVolumeProperties::Execute()
{
  vtkPolyData* input = this->Input;
  if (!input || input->GetNumberOfCells() == 0 || input->GetNumberOfPoints() == 0)
  {
    vtkErrorMacro("No data to measure...!");
    return;
  }

  double centroid[3];
  meanPoint(input, centroid);
  this->XG = centroid[0];
  this->YG = centroid[1];
  this->ZG = centroid[2];
  this->SurfaceArea = 0.0;
  this->SignedVolume = 0.0;

  vtkNew<vtkIdList> cellPoints;
  double p0[3], p1[3], p2[3];
  const vtkIdType numberOfCells = input->GetNumberOfCells();
  for (vtkIdType cellId = 0; cellId < numberOfCells; ++cellId)
  {
    const int cellType = input->GetCellType(cellId);
    if (cellType != VTK_TRIANGLE)
    {
      // Volume and the shape index are derived only from complete sums, so
      // they keep the values of the last complete computation.
      vtkErrorMacro("Sorry Data type has to be VTK_TRIANGLE only " << cellType);
      return;
    }
    input->GetCellPoints(cellId, cellPoints);
    if (!namesOnlyItsPoints(cellPoints, input->GetNumberOfPoints()))
    {
      // Reading such a cell would go past the points; it is reported like a
      // cell of the wrong type.
      vtkErrorMacro("Cell " << cellId << " names a point the input does not have");
      return;
    }
    input->GetPoint(cellPoints->GetId(0), p0);
    input->GetPoint(cellPoints->GetId(1), p1);
    input->GetPoint(cellPoints->GetId(2), p2);
    this->SignedVolume += signedTetrahedronVolume(centroid, p0, p1, p2);
    this->SurfaceArea += triangleArea(p0, p1, p2);
  }

  this->Volume = std::fabs(this->SignedVolume);
  this->NormalizedShapeIndex = std::sqrt(this->SurfaceArea) /
    std::pow(this->Volume, cubeRootExponent) / sphereAreaVolumeRatio;
}

double vtkVolumeProperties::GetVolume()
{
  this->Update();
  return this->Volume;
}

double vtkVolumeProperties::GetSignedVolume()
{
  this->Update();
  return this->SignedVolume;
}

double vtkVolumeProperties::GetSurfaceArea()
{
  this->Update();
  return this->SurfaceArea;
}

double vtkVolumeProperties::GetXG()
{
  this->Update();
  return this->XG;
}

double vtkVolumeProperties::GetYG()
{
  this->Update();
  return this->YG;
}

double vtkVolumeProperties::GetZG()
{
  this->Update();
  return this->ZG;
}

double vtkVolumeProperties::GetNormalizedShapeIndex()
{
  this->Update();
  return this->NormalizedShapeIndex;
}

void vtkVolumeProperties::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "Input: " << this->Input << "\n";
  os << indent << "Surface Area: " << this->SurfaceArea << "\n";
  os << indent << "Volume: " << this->Volume << "\n";
  os << indent << "Signed Volume: " << this->SignedVolume << "\n";
  os << indent << "Centroid: (" << this->XG << ", " << this->YG << ", " << this->ZG << ")\n";
  os << indent << "Normalized Shape Index: " << this->NormalizedShapeIndex << "\n";
  os << indent << "Execute Time: " << this->ExecuteTime.GetMTime() << "\n";
}
