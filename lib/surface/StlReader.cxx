// The STL reader: binary or text facets, their repeated corners merged.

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
// Eighty bytes of header text, then a four-byte facet count at offset 80, as parseStl reads it.
constexpr std::size_t stlHeaderSize = 84;
// Twelve bytes of normal, three corners of twelve bytes each (three floats), and two attribute
// bytes: 12 + 36 + 2 = 50.
constexpr std::size_t stlFacetSize = 50;

// Called only once parseStl has checked that the size is exactly 84 + 50 x count, so each facet
// read below lies inside the bytes. Every corner gets a point of its own; mergeRepeatedPoints
// joins them afterwards.
void parseBinaryStl(std::string_view bytes, PolygonMesh& mesh)
{
  // The count comes from the size, which the caller matched to the header: 184 bytes give (184 -
  // 84) / 50 = 2 facets.
  const std::size_t facets = (bytes.size() - stlHeaderSize) / stlFacetSize;
  mesh.points.reserve(3 * facets);
  mesh.corners.reserve(3 * facets);
  mesh.faceEnds.reserve(facets);
  for (std::size_t f = 0; f < facets; ++f)
  {
    // 12 bytes of facet normal, three corners, 2 bytes of attributes.
    const char* corner = bytes.data() + stlHeaderSize + f * stlFacetSize + 12;
    for (int k = 0; k < 3; ++k, corner += 12)
    {
      // The corner refers to the point about to be appended, so corners and points stay in step,
      // one point per corner.
      mesh.corners.push_back(static_cast<std::int64_t>(mesh.points.size()));
      mesh.points.push_back({ loadNumber<float>(corner, false), loadNumber<float>(corner + 4, false),
        loadNumber<float>(corner + 8, false) });
    }
    // The facet normal and the attribute bytes are skipped; each facet becomes one three-corner
    // face.
    mesh.endFace();
  }
}

// Only the first word of each line matters, so "facet normal ..." and "outer loop" are read by
// their first word. On failure the mesh keeps what was read before the faulty line, and problem
// names that line.
bool parseTextStl(std::string_view bytes, PolygonMesh& mesh, std::string& problem)
{
  Cursor cursor(bytes);
  std::string_view line;
  bool inFacet = false;
  while (cursor.nextLine(line))
  {
    const std::vector<std::string_view> words = wordsOf(line);
    const std::string_view keyword = words.empty() ? std::string_view() : words[0];
    const std::string where = "line " + std::to_string(cursor.lineNumber()) + ": ";
    if (keyword == "facet" || keyword == "endfacet")
    {
      // This is true for "facet" while already in a facet, or for "endfacet" outside one; either
      // breaks the pairing.
      if (inFacet == (keyword == "facet"))
      {
        problem = where + "unexpected " + quoted(keyword);
        return false;
      }
      inFacet = !inFacet;
      if (!inFacet)
      {
        mesh.endFace();
      }
    }
    else if (keyword == "vertex")
    {
      std::array<double, 3> point;
      // "vertex x y z" is exactly four words, and it is only allowed between facet and endfacet.
      if (!inFacet || words.size() != 4 || !readPoint(words, 1, point))
      {
        problem = where + "a vertex needs three numbers inside a facet";
        return false;
      }
      mesh.corners.push_back(static_cast<std::int64_t>(mesh.points.size()));
      mesh.points.push_back(point);
    }
    else if (!keyword.empty() && keyword != "solid" && keyword != "endsolid" &&
      keyword != "outer" && keyword != "endloop")
    {
      // Blank lines pass; any first word other than the ones accepted above stops the parse.
      problem = where + quoted(keyword) + " is not an STL keyword";
      return false;
    }
  }
  // A face is only closed by endfacet, so its corners would be left without a face end.
  if (inFacet)
  {
    problem = "the file ends inside a facet";
    return false;
  }
  return true;
}

bool startsAsTextStl(std::string_view bytes)
{
  Cursor cursor(bytes);
  std::string_view word;
  // This is only a check on the first word; a binary header that begins with "solid" also passes,
  // which is why parseStl tries the binary size match first.
  return cursor.nextWord(word) && word == "solid";
}

// STL repeats a vertex in every facet around it: points of exactly the same
// coordinates become one vertex, numbered in the order of first appearance.
void mergeRepeatedPoints(PolygonMesh& mesh)
{
  struct PointHash
  {
    std::size_t operator()(const std::array<double, 3>& p) const
    {
      const std::hash<double> hash;
      // The three coordinate hashes are scaled by different factors, so permuted coordinates such
      // as (1,2,3) and (3,2,1) usually hash apart.
      return hash(p[0]) ^ (hash(p[1]) * 31u) ^ (hash(p[2]) * 1009u);
    }
  };
  std::unordered_map<std::array<double, 3>, std::int64_t, PointHash> firstOf;
  std::vector<std::array<double, 3>> merged;
  // Maps each old point index to its merged vertex index.
  std::vector<std::int64_t> vertexOf(mesh.points.size());
  for (std::size_t i = 0; i < mesh.points.size(); ++i)
  {
    // -0 and +0 are the same coordinate.
    const std::array<double, 3> p = { mesh.points[i][0] + 0.0, mesh.points[i][1] + 0.0,
      mesh.points[i][2] + 0.0 };
    // emplace keeps the first index for coordinates that are already present. Corners 0..5 whose
    // point 3 equals point 1 give vertexOf 0,1,2,1,3,4. A NaN coordinate never compares equal, so
    // such points stay separate.
    const auto [entry, isNew] = firstOf.emplace(p, static_cast<std::int64_t>(merged.size()));
    if (isNew)
    {
      merged.push_back(p);
    }
    vertexOf[i] = entry->second;
  }
  // Every corner is renumbered through vertexOf before points is replaced, while the old indices
  // are still valid.
  for (std::int64_t& corner : mesh.corners)
  {
    corner = vertexOf[static_cast<std::size_t>(corner)];
  }
  mesh.points = std::move(merged);
  mesh.verticesByFirstUse = true;
}
}

bool parseStl(std::string_view bytes, PolygonMesh& mesh, std::string& problem)
{
  if (bytes.size() >= stlHeaderSize)
  {
    // Widened to 64 bits so that 50 x count cannot wrap when the count is near 2^32.
    const std::uint64_t facets = loadNumber<std::uint32_t>(bytes.data() + 80, false);
    // Binary is tried first. A text file whose length happens to equal 84 + 50 x (bytes 80..83
    // read as a count) is therefore read as binary.
    if (stlHeaderSize + stlFacetSize * facets == bytes.size())
    {
      parseBinaryStl(bytes, mesh);
      mergeRepeatedPoints(mesh);
      return true;
    }
  }
  if (startsAsTextStl(bytes))
  {
    const bool parsed = parseTextStl(bytes, mesh, problem);
    // The merge also runs after a failed parse, so the partial mesh has merged vertices too.
    mergeRepeatedPoints(mesh);
    return parsed;
  }
  // Neither binary nor text. The message depends on whether a header could be there at all.
  if (bytes.size() < stlHeaderSize)
  {
    problem = "too short for an STL file";
    return false;
  }
  problem = "a binary STL file of " +
    std::to_string(loadNumber<std::uint32_t>(bytes.data() + 80, false)) + " facets has " +
    std::to_string(stlHeaderSize) + " + 50 bytes per facet; this one has " +
    std::to_string(bytes.size()) + " bytes";
  return false;
}
}
