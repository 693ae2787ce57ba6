// The legacy VTK poly-data reader, classic and offset-array layouts.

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
}
