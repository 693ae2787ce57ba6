#include "MeshFiles.h"

#include "MeshConversions.h"
#include "Messages.h"

#include <OpenMesh/Core/IO/MeshIO.hh>

#include <algorithm>
#include <cctype>
#include <fstream>

namespace lorandix
{
namespace
{
std::string lowerCaseExtension(const std::string& fileName)
{
  const std::string::size_type dot = fileName.find_last_of('.');
  if (dot == std::string::npos)
  {
    return std::string();
  }
  std::string extension = fileName.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
    [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

bool checkMeshFileName(const std::string& fileName)
{
  if (isMeshFileName(fileName))
  {
    return true;
  }
  printError("cannot handle '" + fileName + "': use a .stl, .obj, .ply or .off file\n");
  return false;
}
}

bool isMeshFileName(const std::string& fileName)
{
  const std::string extension = lowerCaseExtension(fileName);
  return extension == ".stl" || extension == ".obj" || extension == ".ply" ||
    extension == ".off";
}

bool readMeshFile(const std::string& fileName, TriMesh& mesh)
{
  mesh.clean();
  if (!checkMeshFileName(fileName))
  {
    return false;
  }
  if (!std::ifstream(fileName))
  {
    printError("cannot open '" + fileName + "'\n");
    return false;
  }
  // STL holds facet normals only; the other formats may hold vertex normals.
  OpenMesh::IO::Options options;
  if (lowerCaseExtension(fileName) != ".stl")
  {
    mesh.request_vertex_normals();
    options += OpenMesh::IO::Options::VertexNormal;
  }
  if (!OpenMesh::IO::read_mesh(mesh, fileName, options))
  {
    mesh.clean();
    mesh.release_vertex_normals();
    printError("cannot read a mesh from '" + fileName + "'\n");
    return false;
  }
  if (mesh.has_vertex_normals() && !options.check(OpenMesh::IO::Options::VertexNormal))
  {
    mesh.release_vertex_normals();
  }
  return true;
}

bool readMeshFile(const std::string& fileName, Tessarq& record)
{
  TriMesh mesh;
  record = Tessarq();
  if (!readMeshFile(fileName, mesh))
  {
    return false;
  }
  const bool withNormals = mesh.has_vertex_normals();
  triMeshToTessarq(mesh, record);
  if (!withNormals)
  {
    record.normals.clear();
  }
  return true;
}

bool writeMeshFile(const std::string& fileName, const Tessarq& record)
{
  if (!checkMeshFileName(fileName))
  {
    return false;
  }
  TriMesh mesh;
  tessarqToTriMesh(record, mesh);
  OpenMesh::IO::Options options;
  const std::string extension = lowerCaseExtension(fileName);
  if (extension == ".stl" || extension == ".ply")
  {
    options += OpenMesh::IO::Options::Binary;
  }
  if (mesh.has_vertex_normals() && extension != ".stl")
  {
    options += OpenMesh::IO::Options::VertexNormal;
  }
  // STL stores one normal per facet; compute them rather than write zeros.
  mesh.request_face_normals();
  mesh.update_face_normals();
  if (extension == ".stl")
  {
    options += OpenMesh::IO::Options::FaceNormal;
  }
  if (!OpenMesh::IO::write_mesh(mesh, fileName, options))
  {
    printError("cannot write '" + fileName + "'\n");
    return false;
  }
  return true;
}
}
