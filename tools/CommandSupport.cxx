#include "CommandSupport.h"

#include "MeshFiles.h"
#include "RenderWindow.h"
#include "SurfaceFiles.h"
#include "SurfaceJobs.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <vector>

namespace lorandix
{
namespace cli
{
bool readTriangles(const std::string& fileName, vtkSurface* surface)
{
  return readSurfaceFile(fileName, surface) &&
    requireFaces(fileName, static_cast<std::size_t>(surface->GetNumberOfCells()));
}

vtkSmartPointer<vtkSurface> readTriangleSurface(const std::string& fileName)
{
  vtkSmartPointer<vtkSurface> surface = vtkSmartPointer<vtkSurface>::New();
  return readTriangles(fileName, surface) ? surface : nullptr;
}

bool readFacedMesh(const std::string& fileName, Tessarq& record)
{
  return readMeshFile(fileName, record) && requireFaces(fileName, record.faces.size());
}

namespace
{
std::string sizeOf(std::size_t vertices, std::size_t faces)
{
  return std::to_string(vertices) + " vertices, " + std::to_string(faces) + " faces";
}
}

std::string sizeOf(const Tessarq& record)
{
  return sizeOf(record.points.size(), record.faces.size());
}

std::string sizeOf(vtkPolyData* surface)
{
  return sizeOf(static_cast<std::size_t>(surface->GetNumberOfPoints()),
    static_cast<std::size_t>(surface->GetNumberOfCells()));
}

const char* meshFileHelp()
{
  static const std::string help = "Mesh file (" + readableExtensions() + ")";
  return help.c_str();
}

const char* surfaceFileHelp()
{
  static const std::string help = "Surface file (" + readableExtensions() + ")";
  return help.c_str();
}

const char* writtenSurfaceHelp()
{
  static const std::string help = "Surface file to write (" + writableExtensions() + ")";
  return help.c_str();
}

bool openTable(const std::string& fileName, std::ofstream& table)
{
  table.open(fileName);
  if (!table)
  {
    std::cerr << "lorandix: cannot write '" << fileName << "'\n";
    return false;
  }
  return true;
}

// Without an X server the program runs again inside a virtual one: it
// re-executes itself under xvfb-run (no shell involved). The environment
// marks the second run so that it cannot loop.
bool provideDisplay(char** argv)
{
  if (RenderWindow::IsDisplayAvailable())
  {
    return true;
  }
  if (!std::getenv("LORANDIX_UNDER_XVFB"))
  {
    setenv("LORANDIX_UNDER_XVFB", "1", 1);
    std::string program(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", &program[0], program.size() - 1);
    program.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    if (program.empty())
    {
      program = argv[0];
    }
    std::vector<char*> arguments{ const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
      &program[0] };
    for (char** argument = argv + 1; *argument; ++argument)
    {
      arguments.push_back(*argument);
    }
    arguments.push_back(nullptr);
    execvp("xvfb-run", arguments.data());
  }
  std::cerr << "lorandix: drawing needs an X display; none is set and xvfb-run could not "
               "provide one (install the xvfb and xauth packages)\n";
  return false;
}

namespace
{
// Whether the result follows the faces of the input file, read as `input`;
// says why not.
bool followsInput(const std::string& inputName, vtkPolyData* input, vtkPolyData* result,
  const std::string& fileName)
{
  const InputFollowing following = measureFollowing(input, result);
  if (!following.follows)
  {
    std::cerr << "lorandix: "
              << describeNotFollowed(following, inputName, "the surface written to " + fileName)
              << "\n";
  }
  return following.follows;
}

// Why the surface is not one closed surface facing outwards; empty when it is.
std::string problemsOf(const SurfaceSoundness& soundness, bool onePiece)
{
  std::ostringstream problems;
  if (soundness.faces == 0)
  {
    problems << "; it has no faces";
  }
  if (soundness.openEdges > 0)
  {
    problems << "; " << soundness.openEdges << " open edges";
  }
  if (soundness.nonManifoldEdges > 0)
  {
    problems << "; " << soundness.nonManifoldEdges << " edges with more than two faces";
  }
  if (onePiece && soundness.components > 1)
  {
    problems << "; " << soundness.components << " components";
  }
  if (soundness.closed && !soundness.facingOutwards)
  {
    problems << "; its faces are turned inwards";
  }
  return problems.str();
}
}

bool describeResult(
  const std::string& fileName, bool onePiece, const std::string& inputName, vtkPolyData* input)
{
  vtkNew<vtkSurface> result;
  if (!readSurfaceFile(fileName, result))
  {
    return false;
  }
  const SurfaceSoundness soundness = describeSoundness(result);
  std::cout << "  result: " << sizeOf(result) << ", "
            << (soundness.closed ? "closed" : "not closed") << ", " << soundness.components
            << (soundness.components == 1 ? " component" : " components") << "\n";
  const std::string problems = problemsOf(soundness, onePiece);
  if (!problems.empty())
  {
    std::cerr << "lorandix: the surface written to " << fileName
              << " is not a closed surface facing outwards" << problems << "\n";
    return false;
  }
  return followsInput(inputName, input, result, fileName);
}
}
}
