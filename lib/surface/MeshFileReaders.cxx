/*
 * Loads a mesh file into memory, parses it with the reader the format table names, checks the
 * result and turns it into toolkit poly-data. readFileBytes gathers the bytes in blocks and stops
 * early on cancellation. parseMesh resets the mesh, runs the format's reader and then
 * checkPolygonMesh, and empties the mesh on any failure, so a caller never gets a half-filled
 * mesh. polygonMeshToPolyData copies points, faces, normals and extra arrays into new poly-data,
 * with addPointArray building each extra array. The usual order is readFileBytes, then parseMesh,
 * then polygonMeshToPolyData.
 */
#include "MeshFileReaders.h"
#include "MeshFileText.h"

#include "Cancellation.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace lorandix
{
using namespace filetext;

bool readFileBytes(const std::string& fileName, std::string& bytes, std::string& problem)
{
  std::error_code error;
  // The error_code overload does not throw; any status failure leaves a status that exists()
  // rejects, so it is also reported as "no such file".
  const std::filesystem::file_status status = std::filesystem::status(fileName, error);
  if (!std::filesystem::exists(status))
  {
    problem = "no such file";
    return false;
  }
  if (!std::filesystem::is_regular_file(status))
  {
    problem = "not a regular file";
    return false;
  }
  std::ifstream file(fileName, std::ios::binary);
  if (!file)
  {
    problem = "the file cannot be opened";
    return false;
  }
  // Room for the whole file at once: no copies while it grows, and a file
  // larger than the memory left fails here, before anything is read.
  bytes.clear();
  std::error_code sizeError;
  const std::uintmax_t size = std::filesystem::file_size(fileName, sizeError);
  // A failed size query is not fatal: nothing is reserved and the string grows as blocks arrive.
  if (!sizeError && size > bytes.max_size())
  {
    problem = "the file is larger than a process can hold";
    return false;
  }
  bytes.reserve(sizeError ? 0 : static_cast<std::size_t>(size));
  // Read in blocks so that an interrupt stops a long read at once.
  std::array<char, 1 << 20> block;
  // The last, short block makes read() fail but still has a gcount, so it is appended. For a 2.5
  // MiB file: two full blocks, one of 0.5 MiB, then a read with gcount 0 ends the loop.
  while (file.read(block.data(), static_cast<std::streamsize>(block.size())) || file.gcount() > 0)
  {
    if (cancellationRequested())
    {
      problem = "the run was interrupted";
      return false;
    }
    bytes.append(block.data(), static_cast<std::size_t>(file.gcount()));
  }
  // End of file sets eof and fail, which is the normal exit; only bad() marks a read error.
  if (file.bad())
  {
    problem = "the file cannot be read to its end";
    return false;
  }
  return true;
}

bool checkPolygonMesh(const PolygonMesh& mesh, std::string& problem)
{
  const auto finite = [](const std::array<double, 3>& v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
  };
  for (std::size_t i = 0; i < mesh.points.size(); ++i)
  {
    if (!finite(mesh.points[i]))
    {
      problem = "vertex " + std::to_string(i) + " has a coordinate that is not a finite number";
      return false;
    }
  }
  if (!mesh.normals.empty() &&
    (mesh.normals.size() != mesh.points.size() ||
      !std::all_of(mesh.normals.begin(), mesh.normals.end(), finite)))
  {
    problem = "the vertex normals are not one finite vector per vertex";
    return false;
  }
  for (const PointArray& array : mesh.pointArrays)
  {
    // A count below one is refused, which also keeps the division and modulo in addPointArray
    // valid. Four points with three components need exactly 12 values.
    if (array.components < 1 ||
      array.values.size() != mesh.points.size() * static_cast<std::size_t>(array.components))
    {
      problem = "the vertex array '" + array.name + "' does not hold one tuple per vertex";
      return false;
    }
  }
  const std::int64_t numberOfPoints = static_cast<std::int64_t>(mesh.points.size());
  for (std::size_t face = 0; face < mesh.numberOfFaces(); ++face)
  {
    for (std::size_t c = mesh.faceBegin(face); c < mesh.faceEnds[face]; ++c)
    {
      if (mesh.corners[c] < 0 || mesh.corners[c] >= numberOfPoints)
      {
        problem = "face " + std::to_string(face) + " names vertex " +
          std::to_string(mesh.corners[c]) + " of " + std::to_string(numberOfPoints);
        return false;
      }
    }
  }
  return true;
}

bool parseMesh(MeshFormat format, std::string_view bytes, PolygonMesh& mesh, std::string& problem)
{
  mesh = PolygonMesh();
  const MeshFormatRow* row = meshFormatRow(format);
  // The reader runs only when the row and its function both exist.
  const bool parsed = row && row->read && row->read(bytes, mesh, problem);
  if (!row || !row->read)
  {
    problem = "the library has no reader for this format";
  }
  // The checks run only on a successful parse; either failure keeps its problem text but clears
  // the mesh.
  if (!parsed || !checkPolygonMesh(mesh, problem))
  {
    mesh = PolygonMesh();
    return false;
  }
  return true;
}

namespace
{
// The array as a toolkit array of its type among the poly-data's point data.
void addPointArray(const PointArray& array, vtkPolyData* polyData)
{
  vtkSmartPointer<vtkDataArray> values;
  // A type the toolkit cannot create gives null, and the array is left out without an error.
  values.TakeReference(vtkDataArray::CreateDataArray(array.dataType));
  if (!values)
  {
    return;
  }
  values->SetName(array.name.c_str());
  values->SetNumberOfComponents(array.components);
  // The tuple count comes from the poly-data, so its points must already be set.
  values->SetNumberOfTuples(polyData->GetNumberOfPoints());
  for (std::size_t i = 0; i < array.values.size(); ++i)
  {
    // Flat value i goes to tuple i / components, component i % components: with 3 components, i =
    // 7 lands in tuple 2, component 1.
    values->SetComponent(static_cast<vtkIdType>(i) / array.components,
      static_cast<int>(i % static_cast<std::size_t>(array.components)), array.values[i]);
  }
  if (array.scalars)
  {
    polyData->GetPointData()->SetScalars(values);
  }
  else
  {
    polyData->GetPointData()->AddArray(values);
  }
}
}

vtkSmartPointer<vtkPolyData> polygonMeshToPolyData(const PolygonMesh& mesh)
{
  vtkNew<vtkPoints> points;
  points->SetDataType(mesh.doublePrecision ? VTK_DOUBLE : VTK_FLOAT);
  points->SetNumberOfPoints(static_cast<vtkIdType>(mesh.points.size()));
  for (std::size_t i = 0; i < mesh.points.size(); ++i)
  {
    points->SetPoint(static_cast<vtkIdType>(i), mesh.points[i].data());
  }
  vtkNew<vtkCellArray> polygons;
  // Three ids per cell is only an estimate; larger polygons grow the array.
  polygons->AllocateEstimate(static_cast<vtkIdType>(mesh.numberOfFaces()), 3);
  std::vector<vtkIdType> ids;
  for (std::size_t face = 0; face < mesh.numberOfFaces(); ++face)
  {
    ids.assign(mesh.corners.begin() + static_cast<std::ptrdiff_t>(mesh.faceBegin(face)),
      mesh.corners.begin() + static_cast<std::ptrdiff_t>(mesh.faceEnds[face]));
    polygons->InsertNextCell(static_cast<vtkIdType>(ids.size()), ids.data());
  }
  vtkSmartPointer<vtkPolyData> polyData = vtkSmartPointer<vtkPolyData>::New();
  polyData->SetPoints(points);
  // A mesh without faces becomes points only, with no empty polygon array.
  if (mesh.numberOfFaces() > 0)
  {
    polyData->SetPolys(polygons);
  }
  if (!mesh.normals.empty())
  {
    // Normals are stored as floats even when the points are doubles.
    vtkNew<vtkFloatArray> normals;
    normals->SetName("Normals");
    normals->SetNumberOfComponents(3);
    normals->SetNumberOfTuples(static_cast<vtkIdType>(mesh.normals.size()));
    for (std::size_t i = 0; i < mesh.normals.size(); ++i)
    {
      normals->SetTuple(static_cast<vtkIdType>(i), mesh.normals[i].data());
    }
    polyData->GetPointData()->SetNormals(normals);
  }
  for (const PointArray& array : mesh.pointArrays)
  {
    addPointArray(array, polyData);
  }
  return polyData;
}
}
