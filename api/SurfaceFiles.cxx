/*
 * Checks, reads and writes surface files through the mesh-file layer, which does the checks and
 * the writing. A read goes through poly-data that is then turned into the surface.
 */
#include "SurfaceFiles.h"

#include "MeshFileWriters.h"
#include "MeshFiles.h"

#include <vtkPolyData.h>

#include <algorithm>
#include <cctype>

namespace lorandix
{
bool hasExtension(const std::string& fileName, const std::string& extension)
{
  const std::string::size_type dot = fileName.find_last_of('.');
  // Everything from the last dot is taken, so "a.tar.stl" gives ".stl". A name with no dot gives
  // an empty string, which matches no extension given with its dot.
  std::string own = dot == std::string::npos ? std::string() : fileName.substr(dot);
  std::transform(own.begin(), own.end(), own.begin(),
    [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return own == extension;
}

bool isReadableSurfaceName(const std::string& fileName)
{
  return isReadableMeshName(fileName);
}

bool isWritableSurfaceName(const std::string& fileName)
{
  return isWritableMeshName(fileName);
}

bool readSurfaceFile(const std::string& fileName, vtkSurface* surface)
{
  vtkSmartPointer<vtkPolyData> read;
  if (!readPolyDataFile(fileName, read))
  {
    return false;
  }
  // Reached only after a successful read, so a failed read leaves the surface untouched.
  surface->CreateFromPolyData(read);
  return true;
}

bool writeSurfaceFile(const std::string& fileName, vtkSurface* surface)
{
  return writeSurfaceToFile(fileName, surface);
}
}
