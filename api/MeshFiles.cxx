/*
 * Reads and writes mesh files through OpenMesh, choosing the options by the lower-cased file
 * extension. Only .stl, .obj, .ply and .off are accepted, records are converted to and from
 * TriMesh, and vertex normals are kept only when the file supplied them. Coloured output maps each
 * value onto a red-to-blue hue ramp. For PLY it also inserts a header comment "colour scale low
 * high title", which readColourScale parses back.
 */
#include "MeshFiles.h"

#include "MeshConversions.h"
#include "Messages.h"

#include <OpenMesh/Core/IO/MeshIO.hh>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <sstream>

namespace lorandix
{
namespace
{
std::string lowerCaseExtension(const std::string& fileName)
{
  // The suffix is taken from the last dot, so "a.b.STL" gives ".stl". A name without a dot gives
  // an empty string, which matches no format.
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

// Hue from red (0) to blue (1) at full saturation and value.
TriMesh::Color rampColour(float t)
{
  // For example, t = 0.6 gives hue 2.4, sector 2 and rise 0.4, which yields the colour
  // (0,255,102).
  const float hue = 4.0f * std::min(std::max(t, 0.0f), 1.0f);
  // Capping the sector at 3 sends t = 1 (hue 4) to the last sector, which yields (0,0,255).
  const int sector = std::min(static_cast<int>(hue), 3);
  const float rise = hue - static_cast<float>(sector);
  const auto level = [](float f) { return static_cast<unsigned char>(255.0f * f + 0.5f); };
  switch (sector)
  {
    case 0:
      return TriMesh::Color(255, level(rise), 0);
    case 1:
      return TriMesh::Color(level(1.0f - rise), 255, 0);
    case 2:
      return TriMesh::Color(0, 255, level(rise));
    default:
      return TriMesh::Color(0, level(1.0f - rise), 255);
  }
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
  // The mesh is cleared first, so every failure returns an empty mesh.
  mesh.clean();
  if (!checkMeshFileName(fileName))
  {
    return false;
  }
  // The open check separates a missing file from a malformed one in the message.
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
  // read_mesh rewrites options to what the file actually held, which the check below relies on.
  if (!OpenMesh::IO::read_mesh(mesh, fileName, options))
  {
    mesh.clean();
    mesh.release_vertex_normals();
    printError("cannot read a mesh from '" + fileName + "'\n");
    return false;
  }
  // Normals that were requested but not found in the file are released, so has_vertex_normals
  // tells the caller whether the file had them.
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
  // The normals are cleared so that an empty array marks a file without normals.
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
  // STL and PLY are written in binary; OBJ and OFF stay ASCII.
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

namespace lorandix
{
namespace
{
const char* const colourScaleComment = "colour scale ";

// Adds a comment line after the format line of a PLY header, whose text is
// the same in ASCII and binary files.
bool addPlyComment(const std::string& fileName, const std::string& comment)
{
  std::string content;
  {
    std::ifstream in(fileName, std::ios::binary);
    // The whole file is read into memory. If the stream did not open, content stays empty and the
    // search below fails.
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::size_t format = content.find("\nformat ");
  // The search for the line end starts after the newline that precedes "format", giving the end of
  // the format line itself.
  const std::size_t lineEnd = format == std::string::npos ? format : content.find('\n', format + 1);
  if (lineEnd == std::string::npos)
  {
    return false;
  }
  // The comment goes into the header, right after the format line, and the body after it is
  // written back unchanged.
  content.insert(lineEnd + 1, "comment " + comment + "\n");
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  out << content;
  return static_cast<bool>(out);
}
}

bool readColourScale(const std::vector<std::string>& comments, ColourScale& scale)
{
  for (const std::string& comment : comments)
  {
    // rfind at position 0 tests for the prefix.
    if (comment.rfind(colourScaleComment, 0) == 0)
    {
      std::istringstream words(comment.substr(std::strlen(colourScaleComment)));
      // low and high must both parse. The title is the rest of the line after leading whitespace
      // and may be empty.
      if (words >> scale.low >> scale.high)
      {
        std::getline(words >> std::ws, scale.title);
        return true;
      }
    }
  }
  return false;
}

bool writeColouredMeshFile(const std::string& fileName, const Tessarq& record,
  const std::vector<float>& values, float low, float high, const std::string& title)
{
  const std::string extension = lowerCaseExtension(fileName);
  if (extension != ".ply" && extension != ".off")
  {
    printError("cannot write colours to '" + fileName + "': use a .ply or .off file\n");
    return false;
  }
  TriMesh mesh;
  tessarqToTriMesh(record, mesh);
  mesh.request_vertex_colors();
  // When high ≤ low the range is taken as 1, which avoids dividing by zero or by a negative
  // number.
  const float range = high > low ? high - low : 1.0f;
  for (TriMesh::VertexHandle vertex : mesh.vertices())
  {
    const std::size_t i = static_cast<std::size_t>(vertex.idx());
    // Vertices without a value get low, which maps to red.
    const float value = i < values.size() ? values[i] : low;
    mesh.set_color(vertex, rampColour((value - low) / range));
  }
  OpenMesh::IO::Options options = OpenMesh::IO::Options::VertexColor;
  if (extension == ".ply")
  {
    options += OpenMesh::IO::Options::Binary;
  }
  std::ostringstream scale;
  // A precision of 9 digits lets the float bounds be read back exactly.
  scale << std::setprecision(9) << colourScaleComment << low << " " << high << " " << title;
  if (!OpenMesh::IO::write_mesh(mesh, fileName, options) ||
    (extension == ".ply" && !addPlyComment(fileName, scale.str())))
  {
    printError("cannot write '" + fileName + "'\n");
    return false;
  }
  return true;
}
}
