/*
 * Reads mesh files into a polygon mesh and converts it to OpenMesh triangle meshes, Tessarq
 * records or VTK poly-data; it also writes records back out. readMeshData parses the file's bytes
 * by format, rejects files without vertices, notes merged STL corners and triangulates. The
 * readers then report what changed and convert. polygonMeshToTriMesh rebuilds a triangle mesh face
 * by face and gives refused faces their own vertex copies. The coloured writer maps values onto a
 * hue ramp, encodes through OpenMesh into memory and adds the scale as a PLY header comment before
 * saving.
 */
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
  // t is clamped to [0, 1] and spread over four sectors, each ramping one channel: red to yellow,
  // green, cyan, blue. t = 1 gives hue 4, held in sector 3 with rise 1, pure blue; t = 0.375 gives
  // sector 1, rise 0.5, colour (128, 255, 0).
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

// Holds back OpenMesh's error stream while it lives.
class OpenMeshErrorsHeld
{
public:
  // The stream is re-enabled on destruction only if it was enabled when held, so nested holders
  // leave it as they found it.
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
  // Only "vertex" has an irregular plural here; a count of 1 keeps the singular and 0 takes the
  // plural, as in "0 faces".
  const std::string many = noun == "vertex" ? "vertices" : noun + "s";
  return std::to_string(count) + " " + (count == 1 ? noun : many);
}

bool hasRepeatedCorner(std::vector<std::int64_t>::const_iterator begin,
  std::vector<std::int64_t>::const_iterator end)
{
  // Sorting a copy brings equal corner indices side by side, so one adjacent equal pair reveals a
  // repeat.
  std::vector<std::int64_t> corners(begin, end);
  std::sort(corners.begin(), corners.end());
  return std::adjacent_find(corners.begin(), corners.end()) != corners.end();
}

// Makes the faces triangles: polygons become fans around their first
// corner, faces with fewer than three corners or a repeated one are dropped.
void triangulate(PolygonMesh& mesh)
{
  std::size_t quadrilaterals = 0;
  std::size_t largerPolygons = 0;
  std::size_t degenerate = 0;
  std::vector<std::int64_t> corners;
  corners.reserve(3 * mesh.numberOfFaces());
  // Every face is read through faceBegin and faceEnds of the old corner list while the triangles
  // go into a new one, which replaces it only after the loop.
  for (std::size_t face = 0; face < mesh.numberOfFaces(); ++face)
  {
    const auto begin = mesh.corners.begin() + static_cast<std::ptrdiff_t>(mesh.faceBegin(face));
    const auto end = mesh.corners.begin() + static_cast<std::ptrdiff_t>(mesh.faceEnds[face]);
    const std::size_t size = mesh.faceSize(face);
    if (size < 3 || hasRepeatedCorner(begin, end))
    {
      ++degenerate;
      continue;
    }
    quadrilaterals += size == 4 ? 1 : 0;
    largerPolygons += size > 4 ? 1 : 0;
    // A polygon of n corners becomes n - 2 triangles sharing its first corner: corners a, b, c, d,
    // e give (a,b,c), (a,c,d), (a,d,e).
    for (std::size_t k = 1; k + 1 < size; ++k)
    {
      corners.insert(corners.end(), { begin[0], begin[static_cast<std::ptrdiff_t>(k)],
        begin[static_cast<std::ptrdiff_t>(k + 1)] });
    }
  }
  mesh.corners = std::move(corners);
  // All faces are now triangles, so the face ends run 3, 6, 9 and so on; the points are untouched,
  // so vertices used only by dropped faces remain.
  mesh.faceEnds.resize(mesh.corners.size() / 3);
  for (std::size_t triangle = 0; triangle < mesh.faceEnds.size(); ++triangle)
  {
    mesh.faceEnds[triangle] = 3 * (triangle + 1);
  }
  if (quadrilaterals > 0)
  {
    mesh.changes.push_back(plural(quadrilaterals, "quadrilateral") + " triangulated");
  }
  if (largerPolygons > 0)
  {
    mesh.changes.push_back(plural(largerPolygons, "polygon") + " of more corners triangulated");
  }
  if (degenerate > 0)
  {
    mesh.changes.push_back(
      plural(degenerate, "degenerate face") + " (repeated or missing corners) dropped");
  }
}

void reportUnreadable(const std::string& fileName, const std::string& problem)
{
  // Once cancellation has been requested, read failures are not reported.
  if (cancellationRequested())
  {
    return;
  }
  printError("cannot read " + fileName + ": " + problem + "\n");
}

// Adds the mesh's points to the triangle mesh up to (not including) `end`.
void addVerticesUpTo(const PolygonMesh& data, std::size_t end, TriMesh& mesh,
  std::vector<TriMesh::VertexHandle>& vertices)
{
  // Continues from the number of vertices already added, so repeated calls with growing ends add
  // each point once and in order; normals are read at the same index as the points.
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
  // The copies take only the position; the original vertices stay as they were.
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

std::size_t polygonMeshToTriMesh(const PolygonMesh& data, TriMesh& mesh)
{
  // Vertex normals are requested exactly when the data carries them and released otherwise, so
  // none remain from the mesh's earlier contents.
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
  // Under first-use numbering nothing is added up front, and each face then adds vertices up to
  // its largest corner index; a first face (0, 2, 1) adds vertices 0 to 2. Otherwise every point
  // enters before any face.
  addVerticesUpTo(data, data.verticesByFirstUse ? 0 : data.points.size(), mesh, vertices);
  // OpenMesh's add_face reports refused faces on its error stream; that stream is held quiet for
  // this loop, and the refused faces are counted instead.
  const OpenMeshErrorsHeld held;
  std::size_t separated = 0;
  for (std::size_t face = 0; face < data.numberOfFaces(); ++face)
  {
    const std::array<std::int64_t, 3> triangle = data.triangle(face);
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
  // Adds points that no face referenced after the last face, so every point of the data becomes a
  // vertex; this adds nothing when all were added up front.
  addVerticesUpTo(data, data.points.size(), mesh, vertices);
  return separated;
}

bool isMeshFileName(const std::string& fileName)
{
  return isReadableMeshName(fileName);
}

bool readMeshData(const std::string& fileName, PolygonMesh& mesh)
{
  return readMeshData(fileName, meshFormatOfName(fileName), mesh);
}

bool readMeshData(const std::string& fileName, MeshFormat format, PolygonMesh& mesh)
{
  // Starts from an empty mesh so nothing from an earlier read carries over.
  mesh = PolygonMesh();
  if (format == MeshFormat::Unknown)
  {
    reportUnreadable(fileName, "use " + readableFilesInWords());
    return false;
  }
  std::string bytes;
  std::string problem;
  if (!readFileBytes(fileName, bytes, problem) || !parseMesh(format, bytes, mesh, problem))
  {
    reportUnreadable(fileName, problem);
    return false;
  }
  if (mesh.points.empty())
  {
    mesh = PolygonMesh();
    reportUnreadable(fileName, "the file holds no vertices");
    return false;
  }
  // The count uses the raw corners from before triangulation: a cube's STL with 12 facets reports
  // 36 facet corners merged into 8 vertices.
  if (mesh.verticesByFirstUse && mesh.points.size() < mesh.corners.size())
  {
    mesh.changes.push_back(plural(mesh.corners.size(), "facet corner") + " merged into " +
      plural(mesh.points.size(), "vertex"));
  }
  triangulate(mesh);
  return true;
}

void reportReading(const std::string& fileName, const PolygonMesh& mesh)
{
  // A file of points is always reported, while a mesh read unchanged prints nothing.
  if (!mesh.hasFaces())
  {
    printMessage("read " + fileName + ": " + plural(mesh.points.size(), "point") +
      (mesh.normals.empty() ? "" : " with normals") + ", no faces\n");
    return;
  }
  if (mesh.changes.empty())
  {
    return;
  }
  std::string changes;
  for (const std::string& change : mesh.changes)
  {
    changes += (changes.empty() ? "" : ", ") + change;
  }
  printMessage("read " + fileName + ": " + plural(mesh.points.size(), "vertex") + ", " +
    plural(mesh.numberOfFaces(), "face") + " (" + changes + ")\n");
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

bool readMeshFile(const std::string& fileName, Tessarq& record)
{
  record = Tessarq();
  PolygonMesh mesh;
  if (!readMeshData(fileName, mesh))
  {
    return false;
  }
  // Record faces hold int indices, so a file with more points than an int can number is refused.
  if (mesh.points.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
  {
    reportUnreadable(fileName, "too many vertices for a mesh record");
    return false;
  }
  reportReading(fileName, mesh);
  const auto toFloats = [](const std::array<double, 3>& v) {
    return std::array<float, 3>{ static_cast<float>(v[0]), static_cast<float>(v[1]),
      static_cast<float>(v[2]) };
  };
  // Coordinates and normals are narrowed from double to float for the record.
  std::transform(mesh.points.begin(), mesh.points.end(), std::back_inserter(record.points), toFloats);
  std::transform(
    mesh.normals.begin(), mesh.normals.end(), std::back_inserter(record.normals), toFloats);
  for (std::size_t face = 0; face < mesh.numberOfFaces(); ++face)
  {
    const std::array<std::int64_t, 3> t = mesh.triangle(face);
    record.faces.push_back({ static_cast<int>(t[0]), static_cast<int>(t[1]), static_cast<int>(t[2]) });
  }
  return true;
}

bool readPolyDataFile(const std::string& fileName, vtkSmartPointer<vtkPolyData>& polyData)
{
  PolygonMesh mesh;
  if (!readMeshData(fileName, mesh))
  {
    return false;
  }
  reportReading(fileName, mesh);
  polyData = polygonMeshToPolyData(mesh);
  return true;
}

bool writeMeshFile(const std::string& fileName, const Tessarq& record)
{
  vtkSmartPointer<vtkPolyData> surface = tessarqToPolyData(record);
  // Normals are attached only when there is one per point; otherwise the surface is written
  // without them.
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
// The prefix writeColouredMeshFile writes and readColourScale looks for; after it come LOW HIGH
// TITLE.
const char* const colourScaleComment = "colour scale ";

// Adds a comment line after the format line of a PLY header, whose text is
// the same in ASCII and binary files.
bool addPlyComment(std::string& content, const std::string& comment)
{
  // The search for "\nformat " needs the format line to follow a newline, as it does after the
  // header's first line; with no format line, or none ending in a newline, npos carries through
  // and nothing is added.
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
    // rfind from position 0 only tests whether the comment starts with the prefix. "colour scale 0
    // 2.5 wall thickness" gives low 0, high 2.5 and title "wall thickness"; a matching comment
    // without two numbers is passed over and the search goes on.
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
  // An empty or reversed range falls back to 1 so the division stays finite; with low = high = 3 a
  // value of 3 maps to 0, red. Vertices beyond the values get low, also red.
  const float range = high > low ? high - low : 1.0f;
  for (TriMesh::VertexHandle vertex : mesh.vertices())
  {
    const std::size_t i = static_cast<std::size_t>(vertex.idx());
    const float value = i < values.size() ? values[i] : low;
    mesh.set_color(vertex, rampColour((value - low) / range));
  }
  // PLY is written binary and OFF as text, both with per-vertex colours.
  OpenMesh::IO::Options options = OpenMesh::IO::Options::VertexColor;
  if (extension == ".ply")
  {
    options += OpenMesh::IO::Options::Binary;
  }
  std::ostringstream scale;
  // Nine significant digits are enough to read each float back exactly.
  scale << std::setprecision(9) << colourScaleComment << low << " " << high << " " << title;
  std::ostringstream content;
  bool encoded = false;
  {
    // Writing goes to memory with OpenMesh's errors held, so failure shows only in the return
    // value and the PLY header can still be edited before the file is saved.
    const OpenMeshErrorsHeld held;
    encoded = OpenMesh::IO::write_mesh(mesh, content, extension, options, 9);
  }
  std::string bytes = content.str();
  // Only PLY files get the scale comment; for them a header without a format line counts as an
  // encoding failure.
  encoded = encoded && (extension != ".ply" || addPlyComment(bytes, scale.str()));
  OutputFile file(fileName);
  // A failed encoding is passed to the output file through Fail, and the result then comes from
  // Finish.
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
