#include "SurfaceFiles.h"

#include "MeshFiles.h"
#include "Messages.h"
#include "vtkOFFWriter.h"

#include <vtkNew.h>
#include <vtkOBJWriter.h>
#include <vtkPolyData.h>
#include <vtkSTLWriter.h>
#include <vtkXMLPolyDataWriter.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <cstdio>
#include <set>

namespace lorandix
{
namespace
{
std::string extensionOf(const std::string& fileName)
{
  const std::string::size_type dot = fileName.find_last_of('.');
  std::string extension = dot == std::string::npos ? std::string() : fileName.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
    [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

template <typename Writer>
void writeWith(const std::string& fileName, vtkSurface* surface)
{
  vtkNew<Writer> writer;
  writer->SetInputData(surface);
  writer->SetFileName(fileName.c_str());
  writer->Write();
}
}

bool hasExtension(const std::string& fileName, const std::string& extension)
{
  return extensionOf(fileName) == extension;
}

bool isReadableSurfaceName(const std::string& fileName)
{
  return isMeshFileName(fileName);
}

bool isWritableSurfaceName(const std::string& fileName)
{
  static const std::set<std::string> writable = { ".vtk", ".vtp", ".ply", ".stl", ".obj", ".off",
    ".iv", ".smf" };
  return writable.count(extensionOf(fileName)) == 1;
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
  const std::string extension = extensionOf(fileName);
  if (!isWritableSurfaceName(fileName))
  {
    printError("cannot write '" + fileName +
      "': use a .vtk, .vtp, .ply, .stl, .obj, .off, .iv or .smf file\n");
    return false;
  }
  std::remove(fileName.c_str());
  if (extension == ".vtk" || extension == ".ply")
  {
    surface->WriteToFile(fileName.c_str());
  }
  else if (extension == ".stl")
  {
    writeWith<vtkSTLWriter>(fileName, surface);
  }
  else if (extension == ".vtp")
  {
    writeWith<vtkXMLPolyDataWriter>(fileName, surface);
  }
  else if (extension == ".obj")
  {
    writeWith<vtkOBJWriter>(fileName, surface);
  }
  else if (extension == ".off")
  {
    writeWith<vtkOFFWriter>(fileName, surface);
  }
  else if (extension == ".iv")
  {
    surface->WriteInventor(fileName.c_str());
  }
  else
  {
    surface->WriteSMF(fileName.c_str());
  }
  if (!std::ifstream(fileName))
  {
    printError("cannot write '" + fileName + "'\n");
    return false;
  }
  return true;
}
}
