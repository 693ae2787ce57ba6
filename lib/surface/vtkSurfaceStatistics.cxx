// Statistics of vtkSurface: triangle quality and angles, histograms and
// files of per-element figures, and the summary of its properties.

#include "vtkSurface.h"

#include "Messages.h"
#include "OutputFile.h"
#include "TriangleGeometry.h"

#include <vtkMath.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

namespace
{
// Angle in degrees at corner c between the edges towards a and b.
double CornerAngle(const double c[3], const double a[3], const double b[3])
{
  double u[3];
  double v[3];
  vtkMath::Subtract(a, c, u);
  vtkMath::Subtract(b, c, v);
  vtkMath::Normalize(u);
  vtkMath::Normalize(v);
  return std::acos(vtkMath::Dot(u, v)) * 180.0 / vtkMath::Pi();
}
}

// Quality is (12/√3)·area/(perimeter·longest side). An equilateral side s gives (12/√3)(√3/4
// s²)/(3s·s) = 1. A triangle whose perimeter is zero gets 0. The minimum angle is in degrees.
void vtkSurface::TriangleQualityAndMinimumAngle(
  vtkIdType f, double& quality, double& minimumAngle)
{
  vtkIdType v[3];
  this->GetFaceVertices(f, v[0], v[1], v[2]);
  double p[3][3];
  for (int k = 0; k < 3; ++k)
  {
    this->GetPointCoordinates(v[k], p[k]);
  }
  const double area = lorandix::triangleArea(p[0], p[1], p[2]);
  double perimeter = 0.0;
  double longest = 0.0;
  for (int k = 0; k < 3; ++k)
  {
    const double side = std::sqrt(vtkMath::Distance2BetweenPoints(p[k], p[(k + 1) % 3]));
    perimeter += side;
    longest = std::max(longest, side);
  }
  quality = perimeter * longest == 0.0
    ? 0.0
    : (12.0 / std::sqrt(3.0)) * area / (perimeter * longest);
  minimumAngle = std::min({ CornerAngle(p[0], p[1], p[2]), CornerAngle(p[1], p[2], p[0]),
    CornerAngle(p[2], p[0], p[1]) });
}

void vtkSurface::ComputeTrianglesStatistics(
  double& angleMin, double& averageMinAngle, double& qMin, double& qAverage, double& p30)
{
  // The starting values 180 and 10 exceed any real result. With no active face they are returned
  // as they are, and the averages become 0.
  angleMin = 180.0;
  qMin = 10.0;
  double angleSum = 0.0;
  double qualitySum = 0.0;
  double below30 = 0.0;
  double faces = 0.0;
  for (vtkIdType f = 0; f < this->GetNumberOfCells(); ++f)
  {
    if (!this->IsFaceActive(f))
    {
      continue;
    }
    double quality;
    double angle;
    this->TriangleQualityAndMinimumAngle(f, quality, angle);
    // This condition is also true for NaN, so a triangle whose angle cannot be computed counts as
    // 0 degrees.
    if (!(angle >= -180.0 && angle <= 180.0))
    {
      angle = 0.0;
    }
    angleMin = std::min(angleMin, angle);
    qMin = std::min(qMin, quality);
    angleSum += angle;
    qualitySum += quality;
    below30 += angle < 30.0 ? 1.0 : 0.0;
    faces += 1.0;
  }
  averageMinAngle = faces > 0.0 ? angleSum / faces : 0.0;
  qAverage = faces > 0.0 ? qualitySum / faces : 0.0;
  // The count of faces whose minimum angle is under 30 degrees is divided by three times the face
  // count. For example, 3 such faces out of 10 give 100·3/30 = 10.
  p30 = faces > 0.0 ? 100.0 * below30 / (3.0 * faces) : 0.0;
}

void vtkSurface::ComputeQualityHistogram(const char* fileName)
{
  std::vector<int> bins(100, 0);
  for (vtkIdType f = 0; f < this->GetNumberOfCells(); ++f)
  {
    double quality;
    double angle;
    this->TriangleQualityAndMinimumAngle(f, quality, angle);
    // A perfect triangle joins the top bin; a degenerate one (NaN) no bin.
    const double bin = std::floor(100.0 * std::min(quality, 0.999999999));
    if (bin >= 0.0 && bin < 100.0)
    {
      ++bins[static_cast<std::size_t>(bin)];
    }
  }
  lorandix::OutputFile file(fileName ? fileName : "");
  for (int count : bins)
  {
    file.Stream() << count << "\n";
  }
  file.Finish();
}

// Writes one value per line: the area, quality and minimum angle of every cell, inactive ones
// included, and the valence of every vertex.
void vtkSurface::WriteMeshStatisticsFile(const char* areasFile, const char* qualitiesFile,
  const char* anglesFile, const char* valencesFile)
{
  lorandix::OutputFile areasOut(areasFile ? areasFile : "");
  lorandix::OutputFile qualitiesOut(qualitiesFile ? qualitiesFile : "");
  lorandix::OutputFile anglesOut(anglesFile ? anglesFile : "");
  lorandix::OutputFile valencesOut(valencesFile ? valencesFile : "");
  std::ostream& areas = areasOut.Stream();
  std::ostream& qualities = qualitiesOut.Stream();
  std::ostream& angles = anglesOut.Stream();
  std::ostream& valences = valencesOut.Stream();
  for (vtkIdType f = 0; f < this->GetNumberOfCells(); ++f)
  {
    vtkIdType v[3];
    this->GetFaceVertices(f, v[0], v[1], v[2]);
    double p[3][3];
    for (int k = 0; k < 3; ++k)
    {
      this->GetPointCoordinates(v[k], p[k]);
    }
    double quality;
    double angle;
    this->TriangleQualityAndMinimumAngle(f, quality, angle);
    areas << lorandix::triangleArea(p[0], p[1], p[2]) << "\n";
    qualities << quality << "\n";
    angles << angle << "\n";
  }
  for (vtkIdType v = 0; v < this->GetNumberOfPoints(); ++v)
  {
    valences << this->GetValence(v) << "\n";
  }
  // Each file is complete or absent; every one that fails says so.
  for (lorandix::OutputFile* file : { &areasOut, &qualitiesOut, &anglesOut, &valencesOut })
  {
    file->Finish();
  }
}

vtkSurface::MeshProperties vtkSurface::ComputeMeshProperties()
{
  MeshProperties properties;
  properties.Polygons = this->GetNumberOfCells();
  properties.Points = this->GetNumberOfPoints();
  properties.Edges = this->GetNumberOfEdges();
  // Bounds are recomputed so that they match the current points.
  this->ComputeBounds();
  this->GetBounds(properties.Bounds);
  for (vtkIdType f = 0; f < this->GetNumberOfCells(); ++f)
  {
    if (!this->IsFaceActive(f))
    {
      ++properties.InactiveFaces;
      continue;
    }
    vtkIdType n;
    vtkIdType* vertices;
    this->GetFaceVertices(f, n, vertices);
    (n == 3 ? properties.Triangles : (n == 4 ? properties.Quads : properties.OtherPolygons))++;
  }
  for (vtkIdType e = 0; e < this->GetNumberOfEdges(); ++e)
  {
    if (!this->IsEdgeActive(e))
    {
      ++properties.InactiveEdges;
      continue;
    }
    vtkIdType f1;
    vtkIdType f2;
    this->GetEdgeFaces(e, f1, f2);
    const bool open = f2 == -1;
    // An open edge counts both as a boundary edge and as a non-manifold edge.
    properties.NonManifoldEdges += (open || this->GetEdgeNumberOfAdjacentFaces(e) > 2) ? 1 : 0;
    properties.BoundaryEdges += open ? 1 : 0;
  }
  properties.ConnectedComponents = this->GetConnectedComponents()->GetNumberOfItems();
  // The count is taken and the component cache dropped, including any cache built before this
  // call.
  this->DeleteConnectedComponents();
  properties.ValenceEntropy = this->GetValenceEntropy();
  vtkIdType irregular = 0;
  for (vtkIdType v = 0; v < this->GetNumberOfPoints(); ++v)
  {
    const int valence = this->GetValence(v);
    ++(valence == 0 ? properties.DisconnectedVertices : properties.ConnectedVertices);
    // Only vertices with faces are judged: any valence other than 6 is irregular.
    irregular += (valence != 0 && valence != 6) ? 1 : 0;
  }
  // Points without faces have no valence to be irregular: none of them is.
  properties.IrregularVertexPercentage = properties.ConnectedVertices == 0
    ? 0.0
    : 100.0 * static_cast<double>(irregular) / static_cast<double>(properties.ConnectedVertices);
  // True also for a mesh with no polygons. In that case the triangle statistics keep their
  // starting values, so the report shows AngleMin=180 and Qmin=10.
  properties.HasTriangleStatistics = properties.Quads + properties.OtherPolygons == 0;
  if (properties.HasTriangleStatistics)
  {
    this->ComputeTrianglesStatistics(properties.AngleMin, properties.AverageMinAngle,
      properties.QualityMin, properties.QualityAverage, properties.PercentageBelow30Degrees);
  }
  return properties;
}

void vtkSurface::GetMeshProperties(std::stringstream& report)
{
  const MeshProperties properties = this->ComputeMeshProperties();
  const std::string stars(77, '*');
  report << stars << "\n";
  report << "Mesh with " << properties.Polygons << " polygons, " << properties.Points
         << " points, " << properties.Edges << " edges\n";
  const double* b = properties.Bounds;
  // The minimum corner is printed first, then the maximum corner.
  report << "Bounding Box: [" << b[0] << ", " << b[2] << ", " << b[4] << "]\n"
         << "              [" << b[1] << ", " << b[3] << ", " << b[5] << "] \n";
  if (properties.Polygons == 0)
  {
    report << "The mesh is made only of " << 0 << " triangles\n";
  }
  else if (!properties.HasTriangleStatistics)
  {
    report << "The mesh is made of " << properties.Triangles << " triangles, " << properties.Quads
           << " quads and " << properties.OtherPolygons << " other polygons\n";
  }
  else
  {
    report << "The mesh is made only of " << properties.Triangles << " triangles\n";
  }
  if (properties.InactiveFaces > 0)
  {
    report << properties.InactiveFaces << " cells are not used (not active)\n";
  }
  report << properties.NonManifoldEdges << " non-manifold edges and " << properties.BoundaryEdges
         << " boundary edges\n";
  if (properties.InactiveEdges > 0)
  {
    report << properties.InactiveEdges << " edges cells are not used (not active)\n";
  }
  report << "The mesh has " << properties.ConnectedComponents << " connected components\n";
  report << " Valences entropy: " << properties.ValenceEntropy << "\n";
  report << static_cast<double>(properties.DisconnectedVertices) << " disconnected vertices, "
         << static_cast<double>(properties.ConnectedVertices) << " connected vertices\n";
  if (properties.ConnectedVertices > 0)
  {
    report << properties.IrregularVertexPercentage << " percent of irregular vertices\n";
  }
  if (properties.HasTriangleStatistics)
  {
    report << "Mesh geometry quality:\n"
           << "  AngleMin=" << properties.AngleMin << "\n"
           << "  AverageMinAngle=" << properties.AverageMinAngle << "\n"
           << "  Qmin=" << properties.QualityMin << "\n"
           << "  Qav=" << properties.QualityAverage << "\n"
           << "  P30=" << properties.PercentageBelow30Degrees << "\n";
  }
  report << stars << "\n";
}

void vtkSurface::DisplayMeshProperties()
{
  std::stringstream report;
  this->GetMeshProperties(report);
  lorandix::printMessage(report.str());
}
