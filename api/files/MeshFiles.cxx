#include "MeshFiles.h"

#include "MeshConversions.h"
#include "Messages.h"

#include <OpenMesh/Core/IO/MeshIO.hh>

#include "MeshFileReaders.h"
#include "MeshFileWriters.h"
#include "OutputFile.h"
#include "Cancellation.h"
#include "SurfaceFiles.h"
#include "vtkSurface.h"

#include <OpenMesh/Core/System/omstream.hh>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <limits>
#include <sstream>

namespace lorandix
{
namespace
{
// Hue from red (0) to blue (1) at full saturation and value.
TriMesh::Color rampColour(float t)
{
  const float hue = 4.0f * std::min(std::max(t, 0.0f), 1.0f);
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

// The whole file in memory, or false with the reason.
bool loadFile(const std::string& fileName, std::string& bytes, std::string& problem)
{
  std::error_code error;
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
  // Read in blocks so that an interrupt stops a long read at once.
  std::array<char, 1 << 20> block;
  bytes.clear();
  while (file.read(block.data(), static_cast<std::streamsize>(block.size())) || file.gcount() > 0)
  {
    if (cancellationRequested())
    {
      problem = "the run was interrupted";
      return false;
    }
    bytes.append(block.data(), static_cast<std::size_t>(file.gcount()));
  }
  if (file.bad())
  {
    problem = "the file cannot be read to its end";
    return false;
  }
  return true;
}

// Holds back OpenMesh's error stream while it lives.
class OpenMeshErrorsHeld
{
public:
  OpenMeshErrorsHeld()
    : Enabled(omerr().is_enabled())
  {
    omerr().disable();
  }
  ~OpenMeshErrorsHeld()
  {
    if (this->Enabled)
    {
      omerr().enable();
    }
  }
  OpenMeshErrorsHeld(const OpenMeshErrorsHeld&) = delete;
  OpenMeshErrorsHeld& operator=(const OpenMeshErrorsHeld&) = delete;

private:
  const bool Enabled;
};

std::string plural(std::size_t count, const std::string& noun)
{
  const std::string many = noun == "vertex" ? "vertices" : noun + "s";
  return std::to_string(count) + " " + (count == 1 ? noun : many);
}

bool hasRepeatedCorner(std::vector<std::int64_t>::const_iterator begin,
  std::vector<std::int64_t>::const_iterator end)
{
  std::vector<std::int64_t> corners(begin, end);
  std::sort(corners.begin(), corners.end());
  return std::adjacent_find(corners.begin(), corners.end()) != corners.end();
}

// Triangles of the file's faces: polygons become fans around their first
// corner, faces with fewer than three corners or a repeated one are dropped.
void triangulate(const PolygonMesh& mesh, MeshFileData& data)
{
  std::size_t quadrilaterals = 0;
  std::size_t largerPolygons = 0;
  std::size_t degenerate = 0;
  data.triangles.reserve(mesh.numberOfFaces());
  for (std::size_t face = 0; face < mesh.numberOfFaces(); ++face)
  {
    const auto begin = mesh.corners.begin() + static_cast<std::ptrdiff_t>(mesh.faceBegin(face));
    const auto end = mesh.corners.begin() + static_cast<std::ptrdiff_t>(mesh.faceEnds[face]);
    const std::size_t size = static_cast<std::size_t>(end - begin);
    if (size < 3 || hasRepeatedCorner(begin, end))
    {
      ++degenerate;
      continue;
    }
    quadrilaterals += size == 4 ? 1 : 0;
    largerPolygons += size > 4 ? 1 : 0;
    for (std::size_t k = 1; k + 1 < size; ++k)
    {
      data.triangles.push_back({ begin[0], begin[static_cast<std::ptrdiff_t>(k)],
        begin[static_cast<std::ptrdiff_t>(k + 1)] });
    }
  }
  if (quadrilaterals > 0)
  {
    data.changes.push_back(plural(quadrilaterals, "quadrilateral") + " triangulated");
  }
  if (largerPolygons > 0)
  {
    data.changes.push_back(plural(largerPolygons, "polygon") + " of more corners triangulated");
  }
  if (degenerate > 0)
  {
    data.changes.push_back(
      plural(degenerate, "degenerate face") + " (repeated or missing corners) dropped");
  }
}

void reportUnreadable(const std::string& fileName, const std::string& problem)
{
  if (cancellationRequested())
  {
    return;
  }
  printError("cannot read " + fileName + ": " + problem + "\n");
}

// Adds the data's points to the mesh up to (not including) `end`.
void addVerticesUpTo(const MeshFileData& data, std::size_t end, TriMesh& mesh,
  std::vector<TriMesh::VertexHandle>& vertices)
{
  for (std::size_t i = vertices.size(); i < end; ++i)
  {
    const auto& p = data.points[i];
    vertices.push_back(mesh.add_vertex(TriMesh::Point(p[0], p[1], p[2])));
    if (!data.normals.empty())
    {
      const auto& n = data.normals[i];
      mesh.set_normal(vertices.back(), TriMesh::Normal(n[0], n[1], n[2]));
    }
  }
}
}

// A face that the mesh refuses (it would make an edge or a vertex
// non-manifold) gets copies of its three vertices, marked non-manifold with
// the face and its edges, as OpenMesh's own reader does: the surface keeps
// every face and the file's vertices keep their numbers.
void addSeparatedFace(TriMesh& mesh, const std::array<TriMesh::VertexHandle, 3>& corners)
{
  std::array<TriMesh::VertexHandle, 3> copies;
  for (std::size_t k = 0; k < 3; ++k)
  {
    const TriMesh::Point point = mesh.point(corners[k]);
    copies[k] = mesh.add_vertex(point);
    mesh.status(copies[k]).set_fixed_nonmanifold(true);
  }
  const TriMesh::FaceHandle face = mesh.add_face(copies[0], copies[1], copies[2]);
  mesh.status(face).set_fixed_nonmanifold(true);
  for (const TriMesh::EdgeHandle edge : mesh.fe_range(face))
  {
    mesh.status(edge).set_fixed_nonmanifold(true);
  }
}

std::size_t meshDataToTriMesh(const MeshFileData& data, TriMesh& mesh)
{
  mesh.clean();
  if (!data.normals.empty())
  {
    mesh.request_vertex_normals();
  }
  else if (mesh.has_vertex_normals())
  {
    mesh.release_vertex_normals();
  }
  // Vertices numbered by first use enter the mesh with the first face that
  // uses them, as in OpenMesh's STL reader, so that the copies made for
  // separated faces fall in the same places.
  std::vector<TriMesh::VertexHandle> vertices;
  vertices.reserve(data.points.size());
  addVerticesUpTo(data, data.verticesByFirstUse ? 0 : data.points.size(), mesh, vertices);
  const OpenMeshErrorsHeld held;
  std::size_t separated = 0;
  for (const auto& triangle : data.triangles)
  {
    addVerticesUpTo(data, static_cast<std::size_t>(*std::max_element(triangle.begin(), triangle.end())) + 1,
      mesh, vertices);
    const std::array<TriMesh::VertexHandle, 3> corners = { vertices[static_cast<std::size_t>(
                                                             triangle[0])],
      vertices[static_cast<std::size_t>(triangle[1])], vertices[static_cast<std::size_t>(triangle[2])] };
    if (!mesh.add_face(corners[0], corners[1], corners[2]).is_valid())
    {
      addSeparatedFace(mesh, corners);
      ++separated;
    }
  }
  addVerticesUpTo(data, data.points.size(), mesh, vertices);
  return separated;
}

bool isMeshFileName(const std::string& fileName)
{
  return isReadableMeshName(fileName);
}

bool readMeshData(const std::string& fileName, MeshFileData& data)
{
  return readMeshData(fileName, meshFormatOfName(fileName), data);
}

bool readMeshData(const std::string& fileName, MeshFormat format, MeshFileData& data)
{
  data = MeshFileData();
  if (format == MeshFormat::Unknown)
  {
    reportUnreadable(fileName, "use " + readableFilesInWords());
    return false;
  }
  std::string bytes;
  std::string problem;
  PolygonMesh mesh;
  if (!loadFile(fileName, bytes, problem) || !parseMesh(format, bytes, mesh, problem))
  {
    reportUnreadable(fileName, problem);
    return false;
  }
  if (mesh.points.empty())
  {
    reportUnreadable(fileName, "the file holds no vertices");
    return false;
  }
  data.verticesByFirstUse = format == MeshFormat::Stl;
  if (format == MeshFormat::Stl && mesh.points.size() < mesh.corners.size())
  {
    data.changes.push_back(plural(mesh.corners.size(), "facet corner") + " merged into " +
      plural(mesh.points.size(), "vertex"));
  }
  triangulate(mesh, data);
  data.points = std::move(mesh.points);
  data.normals = std::move(mesh.normals);
  data.pointArrays = std::move(mesh.pointArrays);
  data.doublePrecision = mesh.doublePrecision;
  return true;
}

void reportReading(const std::string& fileName, const MeshFileData& data)
{
  if (!data.hasFaces())
  {
    printMessage("read " + fileName + ": " + plural(data.points.size(), "point") +
      (data.normals.empty() ? "" : " with normals") + ", no faces\n");
    return;
  }
  if (data.changes.empty())
  {
    return;
  }
  std::string changes;
  for (const std::string& change : data.changes)
  {
    changes += (changes.empty() ? "" : ", ") + change;
  }
  printMessage("read " + fileName + ": " + plural(data.points.size(), "vertex") + ", " +
    plural(data.triangles.size(), "face") + " (" + changes + ")\n");
}

bool requireFaces(const std::string& fileName, std::size_t numberOfFaces)
{
  if (numberOfFaces > 0)
  {
    return true;
  }
  printError("lorandix: " + fileName + " holds points only, no faces; this needs a surface\n");
  return false;
}

vtkSmartPointer<vtkPolyData> meshDataToPolyData(const MeshFileData& data)
{
  PolygonMesh mesh;
  mesh.points = data.points;
  mesh.normals = data.normals;
  mesh.pointArrays = data.pointArrays;
  mesh.doublePrecision = data.doublePrecision;
  for (const auto& triangle : data.triangles)
  {
    mesh.corners.insert(mesh.corners.end(), triangle.begin(), triangle.end());
    mesh.endFace();
  }
  return polygonMeshToPolyData(mesh);
}

bool readMeshFile(const std::string& fileName, Tessarq& record)
{
  record = Tessarq();
  MeshFileData data;
  if (!readMeshData(fileName, data))
  {
    return false;
  }
  if (data.points.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
  {
    reportUnreadable(fileName, "too many vertices for a mesh record");
    return false;
  }
  reportReading(fileName, data);
  const auto toFloats = [](const std::array<double, 3>& v) {
    return std::array<float, 3>{ static_cast<float>(v[0]), static_cast<float>(v[1]),
      static_cast<float>(v[2]) };
  };
  std::transform(data.points.begin(), data.points.end(), std::back_inserter(record.points), toFloats);
  std::transform(
    data.normals.begin(), data.normals.end(), std::back_inserter(record.normals), toFloats);
  for (const auto& t : data.triangles)
  {
    record.faces.push_back({ static_cast<int>(t[0]), static_cast<int>(t[1]), static_cast<int>(t[2]) });
  }
  return true;
}

bool readPolyDataFile(const std::string& fileName, vtkSmartPointer<vtkPolyData>& polyData)
{
  MeshFileData data;
  if (!readMeshData(fileName, data))
  {
    return false;
  }
  reportReading(fileName, data);
  polyData = meshDataToPolyData(data);
  return true;
}

bool writeMeshFile(const std::string& fileName, const Tessarq& record)
{
  vtkSmartPointer<vtkPolyData> surface = tessarqToPolyData(record);
  if (!record.normals.empty() && record.normals.size() == record.points.size())
  {
    vtkNew<vtkFloatArray> normals;
    normals->SetName("Normals");
    normals->SetNumberOfComponents(3);
    normals->SetNumberOfTuples(static_cast<vtkIdType>(record.normals.size()));
    for (std::size_t i = 0; i < record.normals.size(); ++i)
    {
      normals->SetTypedTuple(static_cast<vtkIdType>(i), record.normals[i].data());
    }
    surface->GetPointData()->SetNormals(normals);
  }
  return writeSurfaceToFile(fileName, surface);
}
}

namespace lorandix
{
namespace
{
const char* const colourScaleComment = "colour scale ";

// Adds a comment line after the format line of a PLY header, whose text is
// the same in ASCII and binary files.
bool addPlyComment(std::string& content, const std::string& comment)
{
  const std::size_t format = content.find("\nformat ");
  const std::size_t lineEnd = format == std::string::npos ? format : content.find('\n', format + 1);
  if (lineEnd == std::string::npos)
  {
    return false;
  }
  content.insert(lineEnd + 1, "comment " + comment + "\n");
  return true;
}
}

bool readColourScale(const std::vector<std::string>& comments, ColourScale& scale)
{
  for (const std::string& comment : comments)
  {
    if (comment.rfind(colourScaleComment, 0) == 0)
    {
      std::istringstream words(comment.substr(std::strlen(colourScaleComment)));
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
  const float range = high > low ? high - low : 1.0f;
  for (TriMesh::VertexHandle vertex : mesh.vertices())
  {
    const std::size_t i = static_cast<std::size_t>(vertex.idx());
    const float value = i < values.size() ? values[i] : low;
    mesh.set_color(vertex, rampColour((value - low) / range));
  }
  OpenMesh::IO::Options options = OpenMesh::IO::Options::VertexColor;
  if (extension == ".ply")
  {
    options += OpenMesh::IO::Options::Binary;
  }
  std::ostringstream scale;
  scale << std::setprecision(9) << colourScaleComment << low << " " << high << " " << title;
  std::ostringstream content;
  bool encoded = false;
  {
    const OpenMeshErrorsHeld held;
    encoded = OpenMesh::IO::write_mesh(mesh, content, extension, options, 9);
  }
  std::string bytes = content.str();
  encoded = encoded && (extension != ".ply" || addPlyComment(bytes, scale.str()));
  OutputFile file(fileName);
  if (!encoded)
  {
    file.Fail("the colours cannot be encoded");
  }
  file.Stream() << bytes;
  if (!file.Finish())
  {
    return false;
  }
  return true;
}
}
