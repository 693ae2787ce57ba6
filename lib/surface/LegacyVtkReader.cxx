// The legacy VTK poly-data reader, classic and offset-array layouts.

#include "MeshFileReaders.h"
#include "MeshFileText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <utility>

namespace lorandix
{
using namespace filetext;

namespace
{
// A type name of the legacy format: the toolkit's type and the size of a
// value in a binary file (big-endian; vtkIdType is written as 32 bits).
struct VtkValueType
{
  std::string_view name;
  int toolkitType;
  std::size_t size;
};

const VtkValueType* vtkValueType(std::string_view name)
{
  static const VtkValueType types[] = { { "unsigned_char", VTK_UNSIGNED_CHAR, 1 },
    { "char", VTK_CHAR, 1 }, { "short", VTK_SHORT, 2 }, { "unsigned_short", VTK_UNSIGNED_SHORT, 2 },
    { "int", VTK_INT, 4 }, { "unsigned_int", VTK_UNSIGNED_INT, 4 }, { "long", VTK_LONG, 8 },
    { "unsigned_long", VTK_UNSIGNED_LONG, 8 }, { "vtktypeint64", VTK_LONG_LONG, 8 },
    { "vtktypeuint64", VTK_UNSIGNED_LONG_LONG, 8 }, { "vtkidtype", VTK_ID_TYPE, 4 },
    { "float", VTK_FLOAT, 4 }, { "double", VTK_DOUBLE, 8 } };
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
    [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const VtkValueType& type : types)
  {
    if (type.name == lower)
    {
      return &type;
    }
  }
  return nullptr;
}

// One big-endian binary value of the type.
double loadVtkValue(const char* data, const VtkValueType& type)
{
  switch (type.toolkitType)
  {
    case VTK_UNSIGNED_CHAR:
      return loadNumber<std::uint8_t>(data, true);
    case VTK_CHAR:
      return loadNumber<std::int8_t>(data, true);
    case VTK_SHORT:
      return loadNumber<std::int16_t>(data, true);
    case VTK_UNSIGNED_SHORT:
      return loadNumber<std::uint16_t>(data, true);
    case VTK_INT:
    case VTK_ID_TYPE:
      return loadNumber<std::int32_t>(data, true);
    case VTK_UNSIGNED_INT:
      return loadNumber<std::uint32_t>(data, true);
    case VTK_LONG:
    case VTK_LONG_LONG:
      return static_cast<double>(loadNumber<std::int64_t>(data, true));
    case VTK_UNSIGNED_LONG:
    case VTK_UNSIGNED_LONG_LONG:
      return static_cast<double>(loadNumber<std::uint64_t>(data, true));
    case VTK_FLOAT:
      return loadNumber<float>(data, true);
    default:
      return loadNumber<double>(data, true);
  }
}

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

  bool binary() const { return this->Binary; }

  // Whether `count` items of `valuesEach` numbers fit in the bytes left: as
  // `valueSize` bytes each in binary, as a digit and a blank each in text.
  bool affords(std::int64_t count, std::size_t valuesEach, std::size_t valueSize) const
  {
    const std::size_t itemSize = std::max<std::size_t>(valuesEach, 1) * (this->Binary ? valueSize : 2);
    return count >= 0 && static_cast<std::uint64_t>(count) <= this->Values.remaining() / itemSize;
  }

  // `valuesEach` numbers of the type for each of `count` items.
  bool numbers(std::int64_t count, std::size_t valuesEach, const VtkValueType& type,
    std::vector<double>& values)
  {
    if (!this->affords(count, valuesEach, type.size))
    {
      return false;
    }
    values.resize(valuesEach * static_cast<std::size_t>(count));
    for (double& value : values)
    {
      const char* data = this->Binary ? this->Values.block(type.size) : nullptr;
      std::string_view word;
      if (this->Binary ? !data : !(this->Values.nextWord(word) && toDouble(word, value)))
      {
        return false;
      }
      if (data)
      {
        value = loadVtkValue(data, type);
      }
    }
    return true;
  }

  // Three numbers for each of `count` points or normals.
  bool vectors(std::int64_t count, std::string_view typeName, std::vector<double>& values)
  {
    const VtkValueType* type = vtkValueType(typeName);
    return type && this->numbers(count, 3, *type, values);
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

// Which elements the attribute sections that follow belong to.
enum class VtkBlock
{
  Dataset,
  Points,
  Cells
};

// The shape of an attribute section: the array's name, the type of its
// values and their number per element.
struct VtkAttribute
{
  std::string name;
  const VtkValueType* type = nullptr;
  std::size_t components = 0;
  bool colours = false;
};

const VtkValueType unsignedChar{ "unsigned_char", VTK_UNSIGNED_CHAR, 1 };
const VtkValueType textColour{ "float", VTK_FLOAT, 4 };

// The shape of an attribute section from its keyword line; false for a
// keyword that is no attribute, or a line that does not fit it.
bool vtkAttributeOf(const std::vector<std::string_view>& words, bool binary, VtkAttribute& attribute)
{
  const std::string_view keyword = words[0];
  const std::size_t size = words.size();
  std::int64_t number = 1;
  const auto numberAt = [&](std::size_t at) {
    return toInteger(words[at], number) && number > 0 && number <= 16;
  };
  attribute.name = size > 1 ? std::string(words[1]) : std::string();
  if (keyword == "COLOR_SCALARS")
  {
    // Bytes in a binary file, fractions from 0 to 1 in a text one.
    attribute.type = binary ? &unsignedChar : &textColour;
    attribute.colours = true;
    attribute.components = size == 3 && numberAt(2) ? static_cast<std::size_t>(number) : 0;
    return attribute.components > 0;
  }
  if (keyword == "SCALARS" && (size == 3 || (size == 4 && numberAt(3))))
  {
    attribute.type = vtkValueType(words[2]);
    attribute.components = static_cast<std::size_t>(number);
  }
  else if (keyword == "TEXTURE_COORDINATES" && size == 4 && numberAt(2))
  {
    attribute.type = vtkValueType(words[3]);
    attribute.components = static_cast<std::size_t>(number);
  }
  else if (size == 3)
  {
    static const std::pair<std::string_view, std::size_t> fixed[] = { { "VECTORS", 3 },
      { "NORMALS", 3 }, { "TENSORS", 9 }, { "TENSORS6", 6 }, { "GLOBAL_IDS", 1 },
      { "PEDIGREE_IDS", 1 } };
    for (const auto& [name, components] : fixed)
    {
      attribute.components = name == keyword ? components : attribute.components;
    }
    attribute.type = vtkValueType(words[2]);
  }
  return attribute.type && attribute.components > 0;
}

bool isVtkAttribute(const std::vector<std::string_view>& words, bool binary)
{
  VtkAttribute attribute;
  return vtkAttributeOf(words, binary, attribute);
}

// The array of an attribute section of the point data, as the mesh keeps it:
// the first normals become the mesh's normals, the first scalars or colours
// the points' scalars.
void keepPointAttribute(const std::string_view keyword, VtkAttribute attribute,
  std::vector<double> values, PolygonMesh& mesh)
{
  if (keyword == "NORMALS" && mesh.normals.empty())
  {
    mesh.normals.resize(values.size() / 3);
    for (std::size_t i = 0; i < mesh.normals.size(); ++i)
    {
      mesh.normals[i] = { values[3 * i], values[3 * i + 1], values[3 * i + 2] };
    }
    return;
  }
  PointArray array;
  array.name = attribute.name;
  array.dataType = attribute.colours ? VTK_UNSIGNED_CHAR : attribute.type->toolkitType;
  array.components = static_cast<int>(attribute.components);
  array.scalars = (keyword == "SCALARS" || attribute.colours) &&
    std::none_of(mesh.pointArrays.begin(), mesh.pointArrays.end(),
      [](const PointArray& kept) { return kept.scalars; });
  if (attribute.colours && attribute.type == &textColour)
  {
    for (double& value : values)
    {
      value = std::round(std::min(std::max(value, 0.0), 1.0) * 255.0);
    }
  }
  array.values = std::move(values);
  mesh.pointArrays.push_back(std::move(array));
}

// An attribute section: its values for `count` elements, kept when they
// belong to the points. A SCALARS section names its lookup table on the
// line after it.
bool readAttributeSection(Cursor& cursor, VtkValues& values,
  const std::vector<std::string_view>& words, std::int64_t count, bool points, PolygonMesh& mesh)
{
  VtkAttribute attribute;
  if (!vtkAttributeOf(words, values.binary(), attribute))
  {
    return false;
  }
  if (words[0] == "SCALARS")
  {
    std::string_view line;
    if (!cursor.nextContentLine(line, '\0') || !startsWith(wordsOf(line)[0], "LOOKUP_TABLE"))
    {
      return false;
    }
  }
  std::vector<double> numbers;
  if (!values.numbers(count, attribute.components, *attribute.type, numbers))
  {
    return false;
  }
  if (points)
  {
    keepPointAttribute(words[0], std::move(attribute), std::move(numbers), mesh);
  }
  return true;
}

// A FIELD section: arrays of their own sizes; those of one tuple per point
// are kept when the field belongs to the point data.
bool readFieldSection(Cursor& cursor, VtkValues& values, const std::vector<std::string_view>& words,
  std::int64_t count, bool points, PolygonMesh& mesh)
{
  std::int64_t arrays = 0;
  if (words.size() != 3 || !toInteger(words[2], arrays) || arrays < 0)
  {
    return false;
  }
  for (std::int64_t a = 0; a < arrays; ++a)
  {
    std::string_view line;
    std::vector<std::string_view> header;
    std::int64_t components = 0;
    std::int64_t tuples = 0;
    const VtkValueType* type = nullptr;
    if (!cursor.nextContentLine(line, '\0') || (header = wordsOf(line)).size() != 4 ||
      !toInteger(header[1], components) || !toInteger(header[2], tuples) || components < 1 ||
      components > 16 || !(type = vtkValueType(header[3])))
    {
      return false;
    }
    std::vector<double> numbers;
    if (!values.numbers(tuples, static_cast<std::size_t>(components), *type, numbers))
    {
      return false;
    }
    if (points && tuples == count)
    {
      VtkAttribute attribute{ std::string(header[0]), type, static_cast<std::size_t>(components) };
      keepPointAttribute("FIELD", std::move(attribute), std::move(numbers), mesh);
    }
  }
  return true;
}

// Reads the geometry, then the point data's arrays; the cell data's are
// read past. A section of a kind the reader does not know ends the reading.
bool readVtkSections(Cursor& cursor, VtkValues& values, bool offsetLayout, PolygonMesh& mesh,
  std::string& problem)
{
  std::string_view line;
  std::vector<double> numbers;
  VtkBlock block = VtkBlock::Dataset;
  std::int64_t blockCount = 0;
  while (cursor.nextContentLine(line, '\0'))
  {
    const std::vector<std::string_view> words = wordsOf(line);
    const std::string where = "line " + std::to_string(cursor.lineNumber()) + ": ";
    const std::string malformed =
      where + "the " + std::string(words[0]) + " section is malformed or truncated";
    std::int64_t count = 0;
    if (words[0] == "POINTS")
    {
      if (words.size() != 3 || !toInteger(words[1], count) ||
        !values.vectors(count, words[2], numbers))
      {
        problem = malformed;
        return false;
      }
      mesh.doublePrecision = mesh.doublePrecision || words[2] == "double";
      mesh.points.resize(numbers.size() / 3);
      for (std::size_t i = 0; i < mesh.points.size(); ++i)
      {
        mesh.points[i] = { numbers[3 * i], numbers[3 * i + 1], numbers[3 * i + 2] };
      }
    }
    else if (words[0] == "POLYGONS" || words[0] == "TRIANGLE_STRIPS" || words[0] == "VERTICES" ||
      words[0] == "LINES")
    {
      VtkCells cells;
      if (!readVtkCellSection(cursor, values, words, offsetLayout, cells))
      {
        problem = malformed;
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
    else if (words[0] == "POINT_DATA" || words[0] == "CELL_DATA")
    {
      if (words.size() != 2 || !toInteger(words[1], blockCount) || blockCount < 0 ||
        (words[0] == "POINT_DATA" && blockCount != static_cast<std::int64_t>(mesh.points.size())))
      {
        problem = where + "the " + std::string(words[0]) + " count does not fit the dataset";
        return false;
      }
      block = words[0] == "POINT_DATA" ? VtkBlock::Points : VtkBlock::Cells;
    }
    else if (words[0] == "METADATA")
    {
      while (cursor.nextLine(line) && !line.empty())
      {
      }
    }
    else if (words[0] == "FIELD")
    {
      if (!readFieldSection(cursor, values, words, blockCount, block == VtkBlock::Points, mesh))
      {
        problem = malformed;
        return false;
      }
    }
    else if (block == VtkBlock::Dataset || words[0] == "LOOKUP_TABLE" ||
      !isVtkAttribute(words, values.binary()))
    {
      break;
    }
    else if (!readAttributeSection(cursor, values, words, blockCount, block == VtkBlock::Points, mesh))
    {
      problem = malformed;
      return false;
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
}
