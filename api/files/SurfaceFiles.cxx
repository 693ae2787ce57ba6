/*
 * Gives surface files the rules of the mesh-file layer: name checks defer to the mesh checks,
 * reading goes through poly-data into the surface, and writing is handed whole to the surface
 * writer.
 */
#include "SurfaceFiles.h"

#include "MeshFileWriters.h"
#include "MeshFiles.h"

#include <vtkPolyData.h>


namespace lorandix
{
bool hasExtension(const std::string& fileName, const std::string& extension)
{
  // Only the file name is lowered, so an extension passed with upper-case letters never matches.
  return lowerCaseExtension(fileName) == extension;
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
  surface->CreateFromPolyData(read);
  return true;
}

bool writeSurfaceFile(const std::string& fileName, vtkSurface* surface)
{
  return writeSurfaceToFile(fileName, surface);
}
}
