#include "SurfaceFiles.h"

#include "Messages.h"
#include "vtkOFFReader.h"
#include "vtkOFFWriter.h"

#include <vtkNew.h>
#include <vtkOBJWriter.h>
#include <vtkSTLWriter.h>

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
  static const std::set<std::string> readable = { ".vtk", ".vtp", ".ply", ".obj", ".stl", ".off" };
  return readable.count(extensionOf(fileName)) == 1;
}

bool isWritableSurfaceName(const std::string& fileName)
{
  static const std::set<std::string> writable = { ".vtk", ".ply", ".stl", ".obj", ".off", ".iv",
    ".smf" };
  return writable.count(extensionOf(fileName)) == 1;
}

bool readSurfaceFile(const std::string& fileName, vtkSurface* surface)
{
  if (!isReadableSurfaceName(fileName))
  {
    printError("cannot read '" + fileName + "': use a .vtk, .vtp, .ply, .obj, .stl or .off file\n");
    return false;
  }
  if (!std::ifstream(fileName))
  {
    printError("cannot open '" + fileName + "'\n");
    return false;
  }
  if (extensionOf(fileName) == ".off")
  {
    vtkNew<vtkOFFReader> reader;
    reader->SetFileName(fileName.c_str());
    reader->Update();
    surface->CreateFromPolyData(reader->GetOutput());
  }
  else
  {
    surface->CreateFromFile(fileName.c_str());
  }
  if (surface->GetNumberOfPoints() == 0)
  {
    printError("no surface could be read from '" + fileName + "'\n");
    return false;
  }
  return true;
}

bool writeSurfaceFile(const std::string& fileName, vtkSurface* surface)
{
  const std::string extension = extensionOf(fileName);
  if (!isWritableSurfaceName(fileName))
  {
    printError("cannot write '" + fileName +
      "': use a .vtk, .ply, .stl, .obj, .off, .iv or .smf file\n");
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
