#include "MeshFileReaders.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkXMLPolyDataReader.h>

#include "ToolkitMessagesHeld.h"

namespace lorandix
{
namespace
{
bool isBlank(char c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool startsWith(std::string_view text, std::string_view prefix)
{
  return text.substr(0, prefix.size()) == prefix;
}

std::string quoted(std::string_view word)
{
  return "'" + std::string(word.substr(0, 40)) + "'";
}

bool toDouble(std::string_view word, double& value)
{
  if (!word.empty() && word.front() == '+')
  {
    word.remove_prefix(1);
  }
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  return error == std::errc() && end == word.data() + word.size() && !word.empty();
}

bool toInteger(std::string_view word, std::int64_t& value)
{
  if (!word.empty() && word.front() == '+')
  {
    word.remove_prefix(1);
  }
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  return error == std::errc() && end == word.data() + word.size() && !word.empty();
}

// Reads through the bytes of a file: lines, blank-separated words, or raw
// binary blocks; every step stops at the end of the bytes.
class Cursor
{
public:
  explicit Cursor(std::string_view bytes, std::size_t position = 0)
    : Bytes(bytes)
    , Position(std::min(position, bytes.size()))
  {
  }

  bool atEnd() const { return this->Position >= this->Bytes.size(); }
  std::size_t remaining() const { return this->Bytes.size() - this->Position; }
  std::size_t lineNumber() const { return this->Line; }

  // The next line without its end-of-line characters.
  bool nextLine(std::string_view& line)
  {
    if (this->atEnd())
    {
      return false;
    }
    const std::size_t end = this->Bytes.find('\n', this->Position);
    const std::size_t stop = end == std::string_view::npos ? this->Bytes.size() : end;
    line = this->Bytes.substr(this->Position, stop - this->Position);
    while (!line.empty() && line.back() == '\r')
    {
      line.remove_suffix(1);
    }
    this->Position = end == std::string_view::npos ? this->Bytes.size() : end + 1;
    ++this->Line;
    return true;
  }

  // The next line that holds more than blanks and a comment after `comment`.
  bool nextContentLine(std::string_view& line, char comment)
  {
    while (this->nextLine(line))
    {
      line = line.substr(0, line.find(comment));
      if (std::any_of(line.begin(), line.end(), [](char c) { return !isBlank(c); }))
      {
        return true;
      }
    }
    return false;
  }

  // The next word, across lines.
  bool nextWord(std::string_view& word)
  {
    while (!this->atEnd() && isBlank(this->Bytes[this->Position]))
    {
      this->Line += this->Bytes[this->Position] == '\n' ? 1 : 0;
      ++this->Position;
    }
    const std::size_t begin = this->Position;
    while (!this->atEnd() && !isBlank(this->Bytes[this->Position]))
    {
      ++this->Position;
    }
    word = this->Bytes.substr(begin, this->Position - begin);
    return !word.empty();
  }

  // The next `size` bytes, or nullptr when fewer are left.
  const char* block(std::size_t size)
  {
    if (size > this->remaining())
    {
      return nullptr;
    }
    const char* data = this->Bytes.data() + this->Position;
    this->Position += size;
    return data;
  }

private:
  std::string_view Bytes;
  std::size_t Position;
  std::size_t Line = 0;
};

// Splits a line into its blank-separated words.
std::vector<std::string_view> wordsOf(std::string_view line)
{
  std::vector<std::string_view> words;
  Cursor cursor(line);
  std::string_view word;
  while (cursor.nextWord(word))
  {
    words.push_back(word);
  }
  return words;
}

bool readPoint(const std::vector<std::string_view>& words, std::size_t first,
  std::array<double, 3>& point)
{
  if (words.size() < first + 3)
  {
    return false;
  }
  for (std::size_t k = 0; k < 3; ++k)
  {
    if (!toDouble(words[first + k], point[k]))
    {
      return false;
    }
  }
  return true;
}

constexpr bool hostIsBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

// A number stored in `sizeof(T)` bytes of the given byte order.
template <typename T>
T loadNumber(const char* data, bool bigEndian)
{
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, data, sizeof(T));
  if (bigEndian != hostIsBigEndian)
  {
    std::reverse(bytes, bytes + sizeof(T));
  }
  T value;
  std::memcpy(&value, bytes, sizeof(T));
  return value;
}

// Reserves room for `count` items, never more than the bytes left could hold.
template <typename Vector>
void reserveAtMost(Vector& items, std::int64_t count, std::size_t bytesLeft, std::size_t bytesEach)
{
  const std::size_t affordable = bytesLeft / std::max<std::size_t>(bytesEach, 1);
  items.reserve(std::min(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)), affordable));
}

}

bool checkPolygonMesh(const PolygonMesh& mesh, std::string& problem)
{
  const auto finite = [](const std::array<double, 3>& v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
  };
  for (std::size_t i = 0; i < mesh.points.size(); ++i)
  {
    if (!finite(mesh.points[i]))
    {
      problem = "vertex " + std::to_string(i) + " has a coordinate that is not a finite number";
      return false;
    }
  }
  if (!mesh.normals.empty() &&
    (mesh.normals.size() != mesh.points.size() ||
      !std::all_of(mesh.normals.begin(), mesh.normals.end(), finite)))
  {
    problem = "the vertex normals are not one finite vector per vertex";
    return false;
  }
  const std::int64_t numberOfPoints = static_cast<std::int64_t>(mesh.points.size());
  for (std::size_t face = 0; face < mesh.numberOfFaces(); ++face)
  {
    for (std::size_t c = mesh.faceBegin(face); c < mesh.faceEnds[face]; ++c)
    {
      if (mesh.corners[c] < 0 || mesh.corners[c] >= numberOfPoints)
      {
        problem = "face " + std::to_string(face) + " names vertex " +
          std::to_string(mesh.corners[c]) + " of " + std::to_string(numberOfPoints);
        return false;
      }
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// STL

namespace
{
constexpr std::size_t stlHeaderSize = 84;
constexpr std::size_t stlFacetSize = 50;

void parseBinaryStl(std::string_view bytes, PolygonMesh& mesh)
{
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
      mesh.corners.push_back(static_cast<std::int64_t>(mesh.points.size()));
      mesh.points.push_back({ loadNumber<float>(corner, false), loadNumber<float>(corner + 4, false),
        loadNumber<float>(corner + 8, false) });
    }
    mesh.endFace();
  }
}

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
      problem = where + quoted(keyword) + " is not an STL keyword";
      return false;
    }
  }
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
      return hash(p[0]) ^ (hash(p[1]) * 31u) ^ (hash(p[2]) * 1009u);
    }
  };
  std::unordered_map<std::array<double, 3>, std::int64_t, PointHash> firstOf;
  std::vector<std::array<double, 3>> merged;
  std::vector<std::int64_t> vertexOf(mesh.points.size());
  for (std::size_t i = 0; i < mesh.points.size(); ++i)
  {
    // -0 and +0 are the same coordinate.
    const std::array<double, 3> p = { mesh.points[i][0] + 0.0, mesh.points[i][1] + 0.0,
      mesh.points[i][2] + 0.0 };
    const auto [entry, isNew] = firstOf.emplace(p, static_cast<std::int64_t>(merged.size()));
    if (isNew)
    {
      merged.push_back(p);
    }
    vertexOf[i] = entry->second;
  }
  for (std::int64_t& corner : mesh.corners)
  {
    corner = vertexOf[static_cast<std::size_t>(corner)];
  }
  mesh.points = std::move(merged);
}
}

bool parseStl(std::string_view bytes, PolygonMesh& mesh, std::string& problem)
{
  if (bytes.size() >= stlHeaderSize)
  {
    const std::uint64_t facets = loadNumber<std::uint32_t>(bytes.data() + 80, false);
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
    mergeRepeatedPoints(mesh);
    return parsed;
  }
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

// ---------------------------------------------------------------------------
// OBJ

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

// ---------------------------------------------------------------------------
// OFF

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

// ---------------------------------------------------------------------------
// PLY

namespace
{
enum class PlyType
{
  Int8,
  UInt8,
  Int16,
  UInt16,
  Int32,
  UInt32,
  Float32,
  Float64
};

bool plyTypeOf(std::string_view name, PlyType& type)
{
  static const std::pair<const char*, PlyType> names[] = { { "char", PlyType::Int8 },
    { "int8", PlyType::Int8 }, { "uchar", PlyType::UInt8 }, { "uint8", PlyType::UInt8 },
    { "short", PlyType::Int16 }, { "int16", PlyType::Int16 }, { "ushort", PlyType::UInt16 },
    { "uint16", PlyType::UInt16 }, { "int", PlyType::Int32 }, { "int32", PlyType::Int32 },
    { "uint", PlyType::UInt32 }, { "uint32", PlyType::UInt32 }, { "float", PlyType::Float32 },
    { "float32", PlyType::Float32 }, { "double", PlyType::Float64 },
    { "float64", PlyType::Float64 } };
  for (const auto& [word, value] : names)
  {
    if (name == word)
    {
      type = value;
      return true;
    }
  }
  return false;
}

std::size_t plyTypeSize(PlyType type)
{
  switch (type)
  {
    case PlyType::Int8:
    case PlyType::UInt8:
      return 1;
    case PlyType::Int16:
    case PlyType::UInt16:
      return 2;
    case PlyType::Int32:
    case PlyType::UInt32:
    case PlyType::Float32:
      return 4;
    default:
      return 8;
  }
}

struct PlyProperty
{
  std::string_view name;
  PlyType type = PlyType::Float32;
  bool isList = false;
  PlyType countType = PlyType::UInt8;
};

struct PlyElement
{
  std::string_view name;
  std::int64_t count = 0;
  std::vector<PlyProperty> properties;

  // The fewest bytes one record takes: a byte and a blank per value in text.
  std::size_t smallestRecord(bool text) const
  {
    std::size_t size = 0;
    for (const PlyProperty& property : this->properties)
    {
      size += text ? 2 : plyTypeSize(property.isList ? property.countType : property.type);
    }
    return size;
  }

  int indexOf(std::string_view name) const
  {
    for (std::size_t k = 0; k < this->properties.size(); ++k)
    {
      if (this->properties[k].name == name && !this->properties[k].isList)
      {
        return static_cast<int>(k);
      }
    }
    return -1;
  }
};

enum class PlyEncoding
{
  Text,
  LittleEndian,
  BigEndian
};

bool parsePlyProperty(const std::vector<std::string_view>& words, PlyProperty& property)
{
  if (words.size() == 5 && words[1] == "list")
  {
    property.isList = true;
    property.name = words[4];
    return plyTypeOf(words[2], property.countType) && plyTypeOf(words[3], property.type) &&
      property.countType != PlyType::Float32 && property.countType != PlyType::Float64;
  }
  property.name = words.size() == 3 ? words[2] : std::string_view();
  return words.size() == 3 && plyTypeOf(words[1], property.type);
}

bool parsePlyHeader(Cursor& cursor, PlyEncoding& encoding, std::vector<PlyElement>& elements,
  std::string& problem)
{
  std::string_view line;
  if (!cursor.nextLine(line) || line != "ply")
  {
    problem = "no PLY header";
    return false;
  }
  bool formatSeen = false;
  while (cursor.nextLine(line))
  {
    const std::vector<std::string_view> words = wordsOf(line);
    const std::string where = "header line " + std::to_string(cursor.lineNumber()) + ": ";
    if (words.empty() || words[0] == "comment" || words[0] == "obj_info")
    {
      continue;
    }
    if (words[0] == "end_header")
    {
      if (!formatSeen)
      {
        problem = "the PLY header has no format line";
      }
      return formatSeen;
    }
    if (words[0] == "format" && words.size() == 3)
    {
      formatSeen = true;
      encoding = words[1] == "ascii" ? PlyEncoding::Text
        : words[1] == "binary_little_endian" ? PlyEncoding::LittleEndian
                                               : PlyEncoding::BigEndian;
      if (words[1] != "ascii" && words[1] != "binary_little_endian" &&
        words[1] != "binary_big_endian")
      {
        problem = where + "unknown format " + quoted(words[1]);
        return false;
      }
    }
    else if (words[0] == "element" && words.size() == 3)
    {
      PlyElement element;
      element.name = words[1];
      if (!toInteger(words[2], element.count) || element.count < 0)
      {
        problem = where + "the count of " + quoted(words[1]) + " is not a whole number";
        return false;
      }
      elements.push_back(element);
    }
    else if (words[0] == "property" && !elements.empty())
    {
      PlyProperty property;
      if (!parsePlyProperty(words, property))
      {
        problem = where + "a property line that is not understood";
        return false;
      }
      elements.back().properties.push_back(property);
    }
    else
    {
      problem = where + quoted(line) + " is not a PLY header line";
      return false;
    }
  }
  problem = "the PLY header has no end";
  return false;
}

// Reads the values of the records after the header, as text or binary.
class PlyValues
{
public:
  PlyValues(Cursor& cursor, PlyEncoding encoding)
    : Values(cursor)
    , Encoding(encoding)
  {
  }

  bool number(PlyType type, double& value)
  {
    if (this->Encoding == PlyEncoding::Text)
    {
      std::string_view word;
      return this->Values.nextWord(word) && toDouble(word, value);
    }
    const char* data = this->Values.block(plyTypeSize(type));
    if (!data)
    {
      return false;
    }
    value = this->load(type, data);
    return true;
  }

  bool integer(PlyType type, std::int64_t& value)
  {
    if (this->Encoding == PlyEncoding::Text)
    {
      std::string_view word;
      return this->Values.nextWord(word) && toInteger(word, value);
    }
    double number = 0.0;
    if (!this->number(type, number) || !(std::fabs(number) < 9.0e15) ||
      number != std::floor(number))
    {
      return false;
    }
    value = static_cast<std::int64_t>(number);
    return true;
  }

private:
  double load(PlyType type, const char* data) const
  {
    const bool big = this->Encoding == PlyEncoding::BigEndian;
    switch (type)
    {
      case PlyType::Int8:
        return loadNumber<std::int8_t>(data, big);
      case PlyType::UInt8:
        return loadNumber<std::uint8_t>(data, big);
      case PlyType::Int16:
        return loadNumber<std::int16_t>(data, big);
      case PlyType::UInt16:
        return loadNumber<std::uint16_t>(data, big);
      case PlyType::Int32:
        return loadNumber<std::int32_t>(data, big);
      case PlyType::UInt32:
        return loadNumber<std::uint32_t>(data, big);
      case PlyType::Float32:
        return loadNumber<float>(data, big);
      default:
        return loadNumber<double>(data, big);
    }
  }

  Cursor& Values;
  PlyEncoding Encoding;
};

// Reads one record; `scalars` receives its single values, `list` the items of
// the list named `listName` (the other lists are read and dropped).
bool readPlyRecord(const PlyElement& element, PlyValues& values, std::string_view listName,
  std::vector<double>& scalars, std::vector<std::int64_t>& list)
{
  scalars.assign(element.properties.size(), 0.0);
  list.clear();
  for (std::size_t k = 0; k < element.properties.size(); ++k)
  {
    const PlyProperty& property = element.properties[k];
    if (!property.isList)
    {
      if (!values.number(property.type, scalars[k]))
      {
        return false;
      }
      continue;
    }
    std::int64_t size = 0;
    if (!values.integer(property.countType, size) || size < 0)
    {
      return false;
    }
    const bool kept = property.name == listName;
    for (std::int64_t i = 0; i < size; ++i)
    {
      std::int64_t item = 0;
      double dropped = 0.0;
      if (kept ? !values.integer(property.type, item) : !values.number(property.type, dropped))
      {
        return false;
      }
      if (kept)
      {
        list.push_back(item);
      }
    }
  }
  return true;
}

bool readPlyVertices(const PlyElement& element, PlyValues& values, std::size_t bytesLeft,
  PolygonMesh& mesh, std::string& problem)
{
  const int axes[3] = { element.indexOf("x"), element.indexOf("y"), element.indexOf("z") };
  const int normalAxes[3] = { element.indexOf("nx"), element.indexOf("ny"), element.indexOf("nz") };
  if (*std::min_element(axes, axes + 3) < 0)
  {
    problem = "the vertices lack x, y or z";
    return false;
  }
  const bool withNormals = *std::min_element(normalAxes, normalAxes + 3) >= 0;
  mesh.doublePrecision = element.properties[axes[0]].type == PlyType::Float64;
  reserveAtMost(mesh.points, element.count, bytesLeft, 1);
  std::vector<double> scalars;
  std::vector<std::int64_t> unused;
  for (std::int64_t v = 0; v < element.count; ++v)
  {
    if (!readPlyRecord(element, values, std::string_view(), scalars, unused))
    {
      problem = "vertex " + std::to_string(v) + " of " + std::to_string(element.count) +
        " is missing or malformed";
      return false;
    }
    mesh.points.push_back({ scalars[axes[0]], scalars[axes[1]], scalars[axes[2]] });
    if (withNormals)
    {
      mesh.normals.push_back(
        { scalars[normalAxes[0]], scalars[normalAxes[1]], scalars[normalAxes[2]] });
    }
  }
  return true;
}

bool readPlyFaces(const PlyElement& element, PlyValues& values, std::size_t bytesLeft,
  PolygonMesh& mesh, std::string& problem)
{
  const auto indices = std::find_if(element.properties.begin(), element.properties.end(),
    [](const PlyProperty& p) {
      return p.isList && (p.name == "vertex_indices" || p.name == "vertex_index");
    });
  if (indices == element.properties.end())
  {
    problem = "the faces lack a vertex_indices list";
    return false;
  }
  reserveAtMost(mesh.faceEnds, element.count, bytesLeft, 1);
  std::vector<double> scalars;
  std::vector<std::int64_t> corners;
  for (std::int64_t f = 0; f < element.count; ++f)
  {
    if (!readPlyRecord(element, values, indices->name, scalars, corners))
    {
      problem = "face " + std::to_string(f) + " of " + std::to_string(element.count) +
        " is missing or malformed";
      return false;
    }
    mesh.corners.insert(mesh.corners.end(), corners.begin(), corners.end());
    mesh.endFace();
  }
  return true;
}

bool skipPlyElement(const PlyElement& element, PlyValues& values, std::string& problem)
{
  std::vector<double> scalars;
  std::vector<std::int64_t> unused;
  for (std::int64_t r = 0; r < element.count && !element.properties.empty(); ++r)
  {
    if (!readPlyRecord(element, values, std::string_view(), scalars, unused))
    {
      problem = "record " + std::to_string(r) + " of " + quoted(element.name) + " is malformed";
      return false;
    }
  }
  return true;
}
}

bool parsePly(std::string_view bytes, PolygonMesh& mesh, std::string& problem)
{
  Cursor cursor(bytes);
  PlyEncoding encoding = PlyEncoding::Text;
  std::vector<PlyElement> elements;
  if (!parsePlyHeader(cursor, encoding, elements, problem))
  {
    return false;
  }
  PlyValues values(cursor, encoding);
  for (const PlyElement& element : elements)
  {
    const std::size_t smallest = element.smallestRecord(encoding == PlyEncoding::Text);
    if (smallest > 0 && static_cast<std::uint64_t>(element.count) > cursor.remaining() / smallest)
    {
      problem = "the header announces " + std::to_string(element.count) + " " +
        std::string(element.name) + " records, more than the file can hold";
      return false;
    }
    const bool read = element.name == "vertex"
      ? readPlyVertices(element, values, cursor.remaining(), mesh, problem)
      : element.name == "face" ? readPlyFaces(element, values, cursor.remaining(), mesh, problem)
                               : skipPlyElement(element, values, problem);
    if (!read)
    {
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Legacy VTK

namespace
{
// The legacy format's sections: numbers follow their keyword line as text or
// as big-endian binary.
class VtkValues
{
public:
  VtkValues(Cursor& cursor, bool binary)
    : Values(cursor)
    , Binary(binary)
  {
  }

  // Whether `count` items of `valuesEach` numbers fit in the bytes left: as
  // `valueSize` bytes each in binary, as a digit and a blank each in text.
  bool affords(std::int64_t count, std::size_t valuesEach, std::size_t valueSize) const
  {
    const std::size_t itemSize = valuesEach * (this->Binary ? valueSize : 2);
    return count >= 0 && static_cast<std::uint64_t>(count) <= this->Values.remaining() / itemSize;
  }

  // Three numbers for each of `count` points or normals.
  bool vectors(std::int64_t count, std::string_view type, std::vector<double>& values)
  {
    const std::size_t size = type == "double" ? 8 : type == "float" ? 4 : 0;
    if (size == 0 || !this->affords(count, 3, size))
    {
      return false;
    }
    values.resize(3 * static_cast<std::size_t>(count));
    for (double& value : values)
    {
      const char* data = this->Binary ? this->Values.block(size) : nullptr;
      std::string_view word;
      if (this->Binary ? !data : !(this->Values.nextWord(word) && toDouble(word, value)))
      {
        return false;
      }
      if (data)
      {
        value = size == 8 ? loadNumber<double>(data, true) : loadNumber<float>(data, true);
      }
    }
    return true;
  }

  bool integers(std::int64_t count, std::size_t size, std::vector<std::int64_t>& values)
  {
    if (!this->affords(count, 1, size))
    {
      return false;
    }
    values.resize(static_cast<std::size_t>(count));
    for (std::int64_t& value : values)
    {
      const char* data = this->Binary ? this->Values.block(size) : nullptr;
      std::string_view word;
      if (this->Binary ? !data : !(this->Values.nextWord(word) && toInteger(word, value)))
      {
        return false;
      }
      if (data)
      {
        value = size == 8 ? loadNumber<std::int64_t>(data, true) : loadNumber<std::int32_t>(data, true);
      }
    }
    return true;
  }

private:
  Cursor& Values;
  bool Binary;
};

// Cells as offsets into a connectivity list (offsets begin at 0, never fall
// and end at the list's size).
struct VtkCells
{
  std::vector<std::int64_t> offsets{ 0 };
  std::vector<std::int64_t> connectivity;

  bool consistent() const
  {
    return !this->offsets.empty() && this->offsets.front() == 0 &&
      std::is_sorted(this->offsets.begin(), this->offsets.end()) &&
      this->offsets.back() == static_cast<std::int64_t>(this->connectivity.size());
  }
};

// The classic layout: each cell as its size followed by its point ids.
bool readClassicCells(VtkValues& values, std::int64_t cells, std::int64_t size, VtkCells& read)
{
  std::vector<std::int64_t> list;
  if (!values.integers(size, 4, list))
  {
    return false;
  }
  std::size_t at = 0;
  for (std::int64_t c = 0; c < cells; ++c)
  {
    if (at >= list.size() || list[at] < 0 ||
      static_cast<std::uint64_t>(list[at]) > list.size() - at - 1)
    {
      return false;
    }
    read.connectivity.insert(
      read.connectivity.end(), list.begin() + at + 1, list.begin() + at + 1 + list[at]);
    at += static_cast<std::size_t>(list[at]) + 1;
    read.offsets.push_back(static_cast<std::int64_t>(read.connectivity.size()));
  }
  return at == list.size();
}

// The layout of version 5: an OFFSETS and a CONNECTIVITY array.
bool readOffsetCells(Cursor& cursor, VtkValues& values, std::int64_t offsets,
  std::int64_t size, VtkCells& read)
{
  for (auto [array, count] :
    { std::pair{ &read.offsets, offsets }, std::pair{ &read.connectivity, size } })
  {
    std::string_view line;
    const std::vector<std::string_view> words =
      cursor.nextContentLine(line, '\0') ? wordsOf(line) : std::vector<std::string_view>();
    const std::size_t bytes = words.size() == 2 && words[1] == "vtktypeint64" ? 8
      : words.size() == 2 && words[1] == "vtktypeint32"                    ? 4
                                                                          : 0;
    if (bytes == 0 || !values.integers(count, bytes, *array))
    {
      return false;
    }
  }
  return read.consistent();
}

void addPolygons(const VtkCells& cells, PolygonMesh& mesh)
{
  for (std::size_t c = 0; c + 1 < cells.offsets.size(); ++c)
  {
    mesh.corners.insert(mesh.corners.end(), cells.connectivity.begin() + cells.offsets[c],
      cells.connectivity.begin() + cells.offsets[c + 1]);
    mesh.endFace();
  }
}

// A strip of n points gives n - 2 triangles, every second one turned round so
// that all keep the strip's orientation.
void addStrips(const VtkCells& cells, PolygonMesh& mesh)
{
  for (std::size_t c = 0; c + 1 < cells.offsets.size(); ++c)
  {
    for (std::int64_t k = cells.offsets[c]; k + 2 < cells.offsets[c + 1]; ++k)
    {
      const bool odd = (k - cells.offsets[c]) % 2 == 1;
      const std::int64_t* strip = cells.connectivity.data() + k;
      mesh.corners.insert(mesh.corners.end(),
        { strip[odd ? 1 : 0], strip[odd ? 0 : 1], strip[2] });
      mesh.endFace();
    }
  }
}

bool parseVtkHeader(Cursor& cursor, bool& binary, bool& offsetLayout, std::string& problem)
{
  std::string_view line;
  const std::string_view signature = "# vtk DataFile Version ";
  if (!cursor.nextLine(line) || !startsWith(line, signature))
  {
    problem = "no legacy VTK header";
    return false;
  }
  offsetLayout = line.substr(signature.size(), 1) >= "5";
  std::string_view format;
  std::vector<std::string_view> dataset;
  if (!cursor.nextLine(line) || !cursor.nextLine(format) ||
    !cursor.nextContentLine(line, '\0') || (dataset = wordsOf(line)).size() != 2 ||
    dataset[0] != "DATASET")
  {
    problem = "the legacy VTK header is incomplete";
    return false;
  }
  const std::vector<std::string_view> formatWords = wordsOf(format);
  binary = !formatWords.empty() && formatWords[0] == "BINARY";
  if ((!binary && (formatWords.empty() || formatWords[0] != "ASCII")) || dataset[1] != "POLYDATA")
  {
    problem = "only ASCII or BINARY POLYDATA is read, not " + quoted(line);
    return false;
  }
  return true;
}

bool readVtkCellSection(Cursor& cursor, VtkValues& values, const std::vector<std::string_view>& words,
  bool offsetLayout, VtkCells& cells)
{
  std::int64_t first = 0;
  std::int64_t second = 0;
  if (words.size() != 3 || !toInteger(words[1], first) || !toInteger(words[2], second) ||
    first < 0 || second < 0)
  {
    return false;
  }
  return offsetLayout ? readOffsetCells(cursor, values, first, second, cells)
                      : readClassicCells(values, first, second, cells);
}

// Reads the sections up to the point data's normals; the other attributes
// are of no use to a surface and end the reading.
bool readVtkSections(Cursor& cursor, VtkValues& values, bool offsetLayout, PolygonMesh& mesh,
  std::string& problem)
{
  std::string_view line;
  std::vector<double> numbers;
  while (cursor.nextContentLine(line, '\0'))
  {
    const std::vector<std::string_view> words = wordsOf(line);
    const std::string where = "line " + std::to_string(cursor.lineNumber()) + ": ";
    std::int64_t count = 0;
    if (words[0] == "POINTS" || words[0] == "NORMALS")
    {
      const bool points = words[0] == "POINTS";
      if (words.size() != 3 || (points && !toInteger(words[1], count)) ||
        !values.vectors(points ? count : static_cast<std::int64_t>(mesh.points.size()),
          words[2], numbers))
      {
        problem = where + "the " + std::string(words[0]) + " section is malformed or truncated";
        return false;
      }
      mesh.doublePrecision = mesh.doublePrecision || (points && words[2] == "double");
      auto& target = points ? mesh.points : mesh.normals;
      target.resize(numbers.size() / 3);
      for (std::size_t i = 0; i < target.size(); ++i)
      {
        target[i] = { numbers[3 * i], numbers[3 * i + 1], numbers[3 * i + 2] };
      }
    }
    else if (words[0] == "POLYGONS" || words[0] == "TRIANGLE_STRIPS" || words[0] == "VERTICES" ||
      words[0] == "LINES")
    {
      VtkCells cells;
      if (!readVtkCellSection(cursor, values, words, offsetLayout, cells))
      {
        problem = where + "the " + std::string(words[0]) + " section is malformed or truncated";
        return false;
      }
      if (words[0] == "POLYGONS")
      {
        addPolygons(cells, mesh);
      }
      else if (words[0] == "TRIANGLE_STRIPS")
      {
        addStrips(cells, mesh);
      }
    }
    else if (words[0] == "METADATA")
    {
      while (cursor.nextLine(line) && !line.empty())
      {
      }
    }
    else if (words[0] != "POINT_DATA")
    {
      break;
    }
  }
  return true;
}
}

bool parseLegacyVtk(std::string_view bytes, PolygonMesh& mesh, std::string& problem)
{
  Cursor cursor(bytes);
  bool binary = false;
  bool offsetLayout = false;
  if (!parseVtkHeader(cursor, binary, offsetLayout, problem))
  {
    return false;
  }
  VtkValues values(cursor, binary);
  return readVtkSections(cursor, values, offsetLayout, mesh, problem);
}

// XML poly-data goes to the toolkit's reader, which is given only files that
// begin as such; the mesh it returns is checked like any other.
bool parseXmlPolyData(std::string_view bytes, PolygonMesh& mesh, std::string& problem)
{
  const std::size_t begin = bytes.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos || bytes.compare(begin, 1, "<") != 0 ||
    bytes.find("type=\"PolyData\"") == std::string_view::npos)
  {
    problem = "not an XML poly-data file";
    return false;
  }
  vtkNew<vtkXMLPolyDataReader> reader;
  reader->ReadFromInputStringOn();
  reader->SetInputString(std::string(bytes));
  {
    // The parser and the executive would each log the failure with the
    // toolkit's state; the caller's one line says it instead.
    const ToolkitMessagesHeld held;
    reader->Update();
  }
  vtkPolyData* read = reader->GetOutput();
  if (reader->GetErrorCode() != 0 || !read || !read->GetPoints())
  {
    problem = "the XML poly-data cannot be read";
    return false;
  }
  mesh = PolygonMesh();
  mesh.doublePrecision = read->GetPoints()->GetDataType() == VTK_DOUBLE;
  for (vtkIdType i = 0; i < read->GetNumberOfPoints(); ++i)
  {
    std::array<double, 3> point;
    read->GetPoint(i, point.data());
    mesh.points.push_back(point);
  }
  vtkDataArray* normals = read->GetPointData()->GetNormals();
  for (vtkIdType i = 0; normals && normals->GetNumberOfComponents() == 3 &&
       i < normals->GetNumberOfTuples() && i < read->GetNumberOfPoints();
       ++i)
  {
    std::array<double, 3> normal;
    normals->GetTuple(i, normal.data());
    mesh.normals.push_back(normal);
  }
  vtkIdType size = 0;
  const vtkIdType* ids = nullptr;
  vtkCellArray* polygons = read->GetPolys();
  for (polygons->InitTraversal(); polygons->GetNextCell(size, ids);)
  {
    mesh.corners.insert(mesh.corners.end(), ids, ids + size);
    mesh.endFace();
  }
  return true;
}

bool parseMesh(MeshFormat format, std::string_view bytes, PolygonMesh& mesh, std::string& problem)
{
  mesh = PolygonMesh();
  const MeshFormatRow* row = meshFormatRow(format);
  const bool parsed = row && row->read && row->read(bytes, mesh, problem);
  if (!row || !row->read)
  {
    problem = "the library has no reader for this format";
  }
  if (!parsed || !checkPolygonMesh(mesh, problem))
  {
    mesh = PolygonMesh();
    return false;
  }
  return true;
}

vtkSmartPointer<vtkPolyData> polygonMeshToPolyData(const PolygonMesh& mesh)
{
  vtkNew<vtkPoints> points;
  points->SetDataType(mesh.doublePrecision ? VTK_DOUBLE : VTK_FLOAT);
  points->SetNumberOfPoints(static_cast<vtkIdType>(mesh.points.size()));
  for (std::size_t i = 0; i < mesh.points.size(); ++i)
  {
    points->SetPoint(static_cast<vtkIdType>(i), mesh.points[i].data());
  }
  vtkNew<vtkCellArray> polygons;
  polygons->AllocateEstimate(static_cast<vtkIdType>(mesh.numberOfFaces()), 3);
  std::vector<vtkIdType> ids;
  for (std::size_t face = 0; face < mesh.numberOfFaces(); ++face)
  {
    ids.assign(mesh.corners.begin() + static_cast<std::ptrdiff_t>(mesh.faceBegin(face)),
      mesh.corners.begin() + static_cast<std::ptrdiff_t>(mesh.faceEnds[face]));
    polygons->InsertNextCell(static_cast<vtkIdType>(ids.size()), ids.data());
  }
  vtkSmartPointer<vtkPolyData> polyData = vtkSmartPointer<vtkPolyData>::New();
  polyData->SetPoints(points);
  if (mesh.numberOfFaces() > 0)
  {
    polyData->SetPolys(polygons);
  }
  if (!mesh.normals.empty())
  {
    vtkNew<vtkFloatArray> normals;
    normals->SetName("Normals");
    normals->SetNumberOfComponents(3);
    normals->SetNumberOfTuples(static_cast<vtkIdType>(mesh.normals.size()));
    for (std::size_t i = 0; i < mesh.normals.size(); ++i)
    {
      normals->SetTuple(static_cast<vtkIdType>(i), mesh.normals[i].data());
    }
    polyData->GetPointData()->SetNormals(normals);
  }
  return polyData;
}
}
