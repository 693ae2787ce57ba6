// The PLY reader: text or binary of either byte order.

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

// Looks the name up among both the classic type words and the sized ones, so "uchar" and "uint8"
// give the same type; on an unknown name it returns false and leaves `type` as it was.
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

// Double-precision values fall to the default case and take 8 bytes.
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

// For a list, `countType` is the type of the leading item count and `type` that of each item; for
// a single value only `type` is used. The name is a view into the file's bytes, so it is valid
// only while those bytes are.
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
      // A list counts only its count, since the list may be empty. Example: float x, y, z and a
      // uchar-counted list give 13 bytes in binary, 8 in text.
      size += text ? 2 : plyTypeSize(property.isList ? property.countType : property.type);
    }
    return size;
  }

  // Lists are skipped, so a list called "x" never stands in for a coordinate; the first single
  // value with the name wins.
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
  // A list line has five words, e.g. "property list uchar int vertex_indices"; its count must be
  // an integer type. A single value has three, e.g. "property float x".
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
  // The first line must be exactly "ply". On success the cursor stands just after the end_header
  // line, where the records begin.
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
      // Blank, comment and obj_info lines carry nothing the reader keeps.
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
      // Any word other than the two named ones gives big endian here, but the check below rejects
      // such words before the encoding is used. A second format line overrides the first.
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
      // A negative count is refused here; a count too large for the file is refused later, in
      // parsePly, before any record is read.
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
      // This also catches a property line before any element line.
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
  // The cursor is held by reference, so each value read here advances the cursor that parsePly
  // measures with `remaining()`.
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
    // Binary integers go through a double: the 9e15 bound keeps them below 2^53, where a double
    // holds every whole number exactly. The negated comparison also refuses NaN, and a value such
    // as 3.5 fails the floor test.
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
    // Every type is widened to double, in the file's byte order.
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
  // One slot per property, so indices from indexOf address the values directly; slots of lists
  // stay zero.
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
    // A negative count, possible with a signed count type, makes the record malformed.
    if (!values.integer(property.countType, size) || size < 0)
    {
      return false;
    }
    const bool kept = property.name == listName;
    for (std::int64_t i = 0; i < size; ++i)
    {
      std::int64_t item = 0;
      double dropped = 0.0;
      // Items of the kept list must be whole numbers; items of other lists are read only to move
      // past them.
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

// The VTK type of the array that keeps a property's values in its declared type.
int toolkitTypeOf(PlyType type)
{
  switch (type)
  {
    case PlyType::Int8:
      return VTK_SIGNED_CHAR;
    case PlyType::UInt8:
      return VTK_UNSIGNED_CHAR;
    case PlyType::Int16:
      return VTK_SHORT;
    case PlyType::UInt16:
      return VTK_UNSIGNED_SHORT;
    case PlyType::Int32:
      return VTK_INT;
    case PlyType::UInt32:
      return VTK_UNSIGNED_INT;
    case PlyType::Float32:
      return VTK_FLOAT;
    default:
      return VTK_DOUBLE;
  }
}

// A vertex property the points and normals do not take: the colour channels
// together, or a value of its own name.
struct PlyVertexArray
{
  PointArray array;
  std::vector<int> properties;
};

std::vector<PlyVertexArray> plyVertexArrays(const PlyElement& element)
{
  std::vector<PlyVertexArray> arrays;
  PlyVertexArray colours;
  // Channels are gathered in red, green, blue, alpha order, and only those declared as uchar.
  for (const char* channel : { "red", "green", "blue", "alpha" })
  {
    const int k = element.indexOf(channel);
    if (k >= 0 && element.properties[k].type == PlyType::UInt8)
    {
      colours.properties.push_back(k);
    }
  }
  // The colour array needs red, green and blue all present: if one is missing, the third found
  // channel is alpha. Example: uchar red, green and alpha give indices whose third is alpha's, so
  // no colour array is made.
  const bool coloured = colours.properties.size() >= 3 &&
    element.indexOf("alpha") != colours.properties[2];
  if (coloured)
  {
    colours.array.name = colours.properties.size() == 4 ? "RGBA" : "RGB";
    colours.array.dataType = VTK_UNSIGNED_CHAR;
    colours.array.components = static_cast<int>(colours.properties.size());
    colours.array.scalars = true;
    arrays.push_back(colours);
  }
  // These properties go to the points and normals, not to arrays of their own.
  static const std::string_view taken[] = { "x", "y", "z", "nx", "ny", "nz" };
  for (std::size_t k = 0; k < element.properties.size(); ++k)
  {
    const PlyProperty& property = element.properties[k];
    const bool isColour = coloured &&
      std::find(colours.properties.begin(), colours.properties.end(), static_cast<int>(k)) !=
        colours.properties.end();
    // A uchar alpha without a full colour, or a channel of another type, becomes an array of its
    // own name.
    if (property.isList || isColour ||
      std::find(std::begin(taken), std::end(taken), property.name) != std::end(taken))
    {
      continue;
    }
    PlyVertexArray value;
    value.array.name = std::string(property.name);
    value.array.dataType = toolkitTypeOf(property.type);
    value.properties.push_back(static_cast<int>(k));
    arrays.push_back(value);
  }
  return arrays;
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
  // The precision follows the type of x alone.
  mesh.doublePrecision = element.properties[axes[0]].type == PlyType::Float64;
  reserveAtMost(mesh.points, element.count, bytesLeft, 1);
  std::vector<PlyVertexArray> arrays = plyVertexArrays(element);
  std::vector<double> scalars;
  std::vector<std::int64_t> unused;
  for (std::int64_t v = 0; v < element.count; ++v)
  {
    // An empty list name keeps no list items, so `unused` stays empty.
    if (!readPlyRecord(element, values, std::string_view(), scalars, unused))
    {
      problem = "vertex " + std::to_string(v) + " of " + std::to_string(element.count) +
        " is missing or malformed";
      return false;
    }
    // Coordinates are picked from the record by the positions found in the header.
    mesh.points.push_back({ scalars[axes[0]], scalars[axes[1]], scalars[axes[2]] });
    if (withNormals)
    {
      mesh.normals.push_back(
        { scalars[normalAxes[0]], scalars[normalAxes[1]], scalars[normalAxes[2]] });
    }
    for (PlyVertexArray& vertexArray : arrays)
    {
      // Values are interleaved per vertex: an RGB array gains red, green and blue for each vertex
      // in turn.
      for (int k : vertexArray.properties)
      {
        vertexArray.array.values.push_back(scalars[k]);
      }
    }
  }
  for (PlyVertexArray& vertexArray : arrays)
  {
    // The arrays join the mesh only once every vertex is read; a failure leaves points without
    // them.
    mesh.pointArrays.push_back(std::move(vertexArray.array));
  }
  return true;
}

bool readPlyFaces(const PlyElement& element, PlyValues& values, std::size_t bytesLeft,
  PolygonMesh& mesh, std::string& problem)
{
  const auto indices = std::find_if(element.properties.begin(), element.properties.end(),
    [](const PlyProperty& p) {
      // The first list under either name is taken as the corners; other lists are read and
      // dropped.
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
    // Corner ids are not checked against the number of vertices here; endFace closes the face
    // after its corners.
    mesh.corners.insert(mesh.corners.end(), corners.begin(), corners.end());
    mesh.endFace();
  }
  return true;
}

bool skipPlyElement(const PlyElement& element, PlyValues& values, std::string& problem)
{
  std::vector<double> scalars;
  std::vector<std::int64_t> unused;
  // An element with no properties takes no bytes in the file, so its records are not read.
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
  // Parses the header, then reads each element's records in header order from the same cursor.
  // Vertex and face elements fill the mesh, and every other element is read and dropped. The first
  // failure stops the parse with its message in `problem`.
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
    // Dividing the remaining bytes avoids overflow in count times size. Example: binary vertices
    // of three floats take 12 bytes each, so 1200 remaining bytes hold at most 100; a count of 101
    // is refused before anything is reserved.
    if (smallest > 0 && static_cast<std::uint64_t>(element.count) > cursor.remaining() / smallest)
    {
      problem = "the header announces " + std::to_string(element.count) + " " +
        std::string(element.name) + " records, more than the file can hold";
      return false;
    }
    // An element named neither "vertex" nor "face" is skipped record by record, so the elements
    // after it stay in step.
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
}
