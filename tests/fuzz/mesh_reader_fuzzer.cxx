// libFuzzer target for the library's own mesh-file readers, built once per
// format (LORANDIX_FUZZ_FORMAT names a lorandix::MeshFormat). Every input must
// either be refused with a one-line reason or give a mesh whose corners all
// name its points.

#include "MeshFileReaders.h"

#include <vtkPolyData.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
constexpr lorandix::MeshFormat format = lorandix::MeshFormat::LORANDIX_FUZZ_FORMAT;

void checkMesh(const lorandix::PolygonMesh& mesh)
{
  std::size_t previousEnd = 0;
  for (std::size_t end : mesh.faceEnds)
  {
    if (end < previousEnd || end > mesh.corners.size())
    {
      std::abort();
    }
    previousEnd = end;
  }
  for (std::int64_t corner : mesh.corners)
  {
    if (corner < 0 || corner >= static_cast<std::int64_t>(mesh.points.size()))
    {
      std::abort();
    }
  }
  if (!mesh.normals.empty() && mesh.normals.size() != mesh.points.size())
  {
    std::abort();
  }
  for (const lorandix::PointArray& array : mesh.pointArrays)
  {
    if (array.components < 1 ||
      array.values.size() != mesh.points.size() * static_cast<std::size_t>(array.components))
    {
      std::abort();
    }
  }
  vtkSmartPointer<vtkPolyData> polyData = lorandix::polygonMeshToPolyData(mesh);
  if (polyData->GetNumberOfPoints() != static_cast<vtkIdType>(mesh.points.size()))
  {
    std::abort();
  }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  lorandix::PolygonMesh mesh;
  std::string problem;
  if (!lorandix::parseMesh(
        format, std::string_view(reinterpret_cast<const char*>(data), size), mesh, problem))
  {
    if (problem.empty() || problem.find('\n') != std::string::npos)
    {
      std::abort();
    }
    return 0;
  }
  checkMesh(mesh);
  return 0;
}
