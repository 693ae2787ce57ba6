// The OFF reader of the mesh-file layer (OFF, NOFF, COFF, CNOFF).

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

bool parseOff(std::string_view bytes, PolygonMesh& mesh, std::string& problem)
{
  Cursor cursor(bytes);
  std::string_view line;
  std::vector<std::string_view> header;
  if (!cursor.nextContentLine(line, '#') || (header = wordsOf(line)).empty() ||
    header[0].size() < 3 || header[0].substr(header[0].size() - 3) != "OFF")
  {
    problem = "no OFF header";
    return false;
  }
  const std::string_view prefix = header[0].substr(0, header[0].size() - 3);
  if (prefix.find_first_not_of("STCN") != std::string_view::npos ||
    (header.size() > 1 && header[1] == "BINARY"))
  {
    problem = "the OFF variant " + quoted(line) + " is not read (only 3D text OFF)";
    return false;
  }
  const bool withNormals = prefix.find('N') != std::string_view::npos;
  // The counts follow the header word on its line or on the next one.
  std::vector<std::string_view> counts(header.begin() + 1, header.end());
  if (counts.empty() && cursor.nextContentLine(line, '#'))
  {
    counts = wordsOf(line);
  }
  std::int64_t vertices = -1;
  std::int64_t faces = -1;
  if (counts.size() < 2 || !toInteger(counts[0], vertices) || !toInteger(counts[1], faces) ||
    vertices < 0 || faces < 0)
  {
    problem = "the OFF header lacks the counts of vertices and faces";
    return false;
  }
  // Each record needs a line of at least two bytes.
  if (static_cast<std::uint64_t>(vertices) + static_cast<std::uint64_t>(faces) >
    cursor.remaining() / 2 + 1)
  {
    problem = "the header announces " + std::to_string(vertices) + " vertices and " +
      std::to_string(faces) + " faces, more than the file can hold";
    return false;
  }
  reserveAtMost(mesh.points, vertices, cursor.remaining(), 2);
  for (std::int64_t v = 0; v < vertices; ++v)
  {
    std::array<double, 3> point;
    std::array<double, 3> normal;
    std::vector<std::string_view> words;
    if (!cursor.nextContentLine(line, '#') || !readPoint(words = wordsOf(line), 0, point) ||
      (withNormals && !readPoint(words, 3, normal)))
    {
      problem = "vertex " + std::to_string(v) + " of " + std::to_string(vertices) +
        " is missing or not a point";
      return false;
    }
    mesh.points.push_back(point);
    if (withNormals)
    {
      mesh.normals.push_back(normal);
    }
  }
  reserveAtMost(mesh.faceEnds, faces, cursor.remaining(), 2);
  for (std::int64_t f = 0; f < faces; ++f)
  {
    std::vector<std::string_view> words;
    std::int64_t size = -1;
    if (!cursor.nextContentLine(line, '#') || !toInteger((words = wordsOf(line))[0], size) ||
      size < 0 || static_cast<std::uint64_t>(size) >= words.size())
    {
      problem = "face " + std::to_string(f) + " of " + std::to_string(faces) +
        " is missing or lacks vertex indices";
      return false;
    }
    for (std::int64_t k = 1; k <= size; ++k)
    {
      std::int64_t index = -1;
      if (!toInteger(words[static_cast<std::size_t>(k)], index))
      {
        problem = "face " + std::to_string(f) + " has an index that is not a whole number";
        return false;
      }
      mesh.corners.push_back(index);
    }
    mesh.endFace();
  }
  return true;
}
}
