// The Wavefront OBJ reader.

#include "MeshFileReaders.h"
#include "MeshFileText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace lorandix
{
using namespace filetext;

namespace
{
// A 1-based or negative (counted back from the last) OBJ index to a 0-based one;
// -1 when the word is not an index.
std::int64_t objIndex(std::string_view word, std::size_t countSoFar)
{
  std::int64_t index = 0;
  if (!toInteger(word, index) || index == 0)
  {
    return -1;
  }
  return index > 0 ? index - 1 : static_cast<std::int64_t>(countSoFar) + index;
}

struct ObjCorner
{
  std::int64_t vertex;
  std::int64_t normal;
};

bool readObjCorner(std::string_view word, const PolygonMesh& mesh, std::size_t fileNormals,
  ObjCorner& corner)
{
  const std::size_t slash = word.find('/');
  corner.vertex = objIndex(word.substr(0, slash), mesh.points.size());
  corner.normal = -1;
  const std::size_t second = slash == std::string_view::npos ? slash : word.find('/', slash + 1);
  if (second != std::string_view::npos && second + 1 < word.size())
  {
    corner.normal = objIndex(word.substr(second + 1), fileNormals);
    if (corner.normal < 0 || corner.normal >= static_cast<std::int64_t>(fileNormals))
    {
      return false;
    }
  }
  return corner.vertex >= 0;
}

// Vertex normals from the normals the faces' corners name (the first one
// named for each vertex), or from a list as long as the vertices in a file of
// points only. None when some vertex is left without one.
void assignObjNormals(PolygonMesh& mesh, const std::vector<std::array<double, 3>>& fileNormals,
  const std::vector<ObjCorner>& corners)
{
  if (corners.empty())
  {
    if (fileNormals.size() == mesh.points.size())
    {
      mesh.normals = fileNormals;
    }
    return;
  }
  std::vector<std::int64_t> named(mesh.points.size(), -1);
  for (const ObjCorner& corner : corners)
  {
    if (corner.vertex < static_cast<std::int64_t>(named.size()) && named[corner.vertex] < 0)
    {
      named[corner.vertex] = corner.normal;
    }
  }
  if (fileNormals.empty() || std::find(named.begin(), named.end(), -1) != named.end())
  {
    return;
  }
  mesh.normals.reserve(named.size());
  for (std::int64_t normal : named)
  {
    mesh.normals.push_back(fileNormals[static_cast<std::size_t>(normal)]);
  }
}
}

bool parseObj(std::string_view bytes, PolygonMesh& mesh, std::string& problem)
{
  Cursor cursor(bytes);
  std::string_view line;
  std::vector<std::array<double, 3>> fileNormals;
  std::vector<ObjCorner> corners;
  while (cursor.nextContentLine(line, '#'))
  {
    const std::vector<std::string_view> words = wordsOf(line);
    const std::string where = "line " + std::to_string(cursor.lineNumber()) + ": ";
    std::array<double, 3> vector;
    if (words[0] == "v" || words[0] == "vn")
    {
      if (!readPoint(words, 1, vector))
      {
        problem = where + quoted(words[0]) + " needs three numbers";
        return false;
      }
      (words[0] == "v" ? mesh.points : fileNormals).push_back(vector);
    }
    else if (words[0] == "f")
    {
      for (std::size_t k = 1; k < words.size(); ++k)
      {
        ObjCorner corner;
        if (!readObjCorner(words[k], mesh, fileNormals.size(), corner))
        {
          problem = where + quoted(words[k]) + " does not name a vertex of the file";
          return false;
        }
        corners.push_back(corner);
        mesh.corners.push_back(corner.vertex);
      }
      mesh.endFace();
    }
  }
  assignObjNormals(mesh, fileNormals, corners);
  return true;
}
}
