// XML poly-data (.vtp) through the toolkit's reader.

#include "MeshFileReaders.h"

#include "ToolkitMessagesHeld.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkXMLPolyDataReader.h>

#include <string>
#include <utility>

namespace lorandix
{
namespace
{
// The numeric point-data arrays besides the normals, with their names and types.
void keepPointArrays(vtkPolyData* read, PolygonMesh& mesh)
{
  vtkPointData* pointData = read->GetPointData();
  for (int a = 0; a < pointData->GetNumberOfArrays(); ++a)
  {
    vtkDataArray* values = pointData->GetArray(a);
    if (!values || values == pointData->GetNormals() ||
      values->GetNumberOfTuples() != read->GetNumberOfPoints())
    {
      continue;
    }
    PointArray array;
    array.name = values->GetName() ? values->GetName() : "array " + std::to_string(a);
    array.dataType = values->GetDataType();
    array.components = values->GetNumberOfComponents();
    array.scalars = values == pointData->GetScalars();
    const vtkIdType count = values->GetNumberOfTuples() * array.components;
    array.values.reserve(static_cast<std::size_t>(count));
    for (vtkIdType i = 0; i < count; ++i)
    {
      array.values.push_back(values->GetComponent(i / array.components,
        static_cast<int>(i % array.components)));
    }
    mesh.pointArrays.push_back(std::move(array));
  }
}
}

// XML poly-data goes to the toolkit's reader, which is given only files that
// begin as such; the mesh it returns is checked like any other.
bool parseXmlPolyData(std::string_view bytes, PolygonMesh& mesh, std::string& problem)
{
  const std::size_t begin = bytes.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos || bytes.compare(begin, 1, "<") != 0 ||
    bytes.find("type=\"PolyData\"") == std::string_view::npos)
  {
    problem = "not an XML poly-data file";
    return false;
  }
  vtkNew<vtkXMLPolyDataReader> reader;
  reader->ReadFromInputStringOn();
  reader->SetInputString(std::string(bytes));
  {
    // The parser and the executive would each log the failure with the
    // toolkit's state; the caller's one line says it instead.
    const ToolkitMessagesHeld held;
    reader->Update();
  }
  vtkPolyData* read = reader->GetOutput();
  if (reader->GetErrorCode() != 0 || !read || !read->GetPoints())
  {
    problem = "the XML poly-data cannot be read";
    return false;
  }
  mesh = PolygonMesh();
  mesh.doublePrecision = read->GetPoints()->GetDataType() == VTK_DOUBLE;
  for (vtkIdType i = 0; i < read->GetNumberOfPoints(); ++i)
  {
    std::array<double, 3> point;
    read->GetPoint(i, point.data());
    mesh.points.push_back(point);
  }
  vtkDataArray* normals = read->GetPointData()->GetNormals();
  for (vtkIdType i = 0; normals && normals->GetNumberOfComponents() == 3 &&
       i < normals->GetNumberOfTuples() && i < read->GetNumberOfPoints();
       ++i)
  {
    std::array<double, 3> normal;
    normals->GetTuple(i, normal.data());
    mesh.normals.push_back(normal);
  }
  keepPointArrays(read, mesh);
  vtkIdType size = 0;
  const vtkIdType* ids = nullptr;
  vtkCellArray* polygons = read->GetPolys();
  for (polygons->InitTraversal(); polygons->GetNextCell(size, ids);)
  {
    mesh.corners.insert(mesh.corners.end(), ids, ids + size);
    mesh.endFace();
  }
  return true;
}
}
