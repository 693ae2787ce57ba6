// The OFF parser of the library: the format table's reader of OFF and its
// variants, and the classic layout that vtkOFFReader reads.

#include "MeshFileReaders.h"
#include "MeshFileText.h"

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace lorandix
{
using namespace filetext;

namespace
{
// Counts and vertex ids stay below 2^31: face ids pass through the toolkit's
// 32-bit cell-location table.
const std::int64_t largestCount = 2147483647;

// No number needs more characters than this.
const std::size_t longestToken = 4096;

// A token as a message shows it: at most 40 characters, bytes that do not
// print shown as '?'.
std::string shown(std::string_view token)
{
  const std::size_t longest = 40;
  std::string text;
  for (std::size_t k = 0; k < token.size() && k < longest; ++k)
  {
    const unsigned char c = static_cast<unsigned char>(token[k]);
    text.push_back(c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?');
  }
  return "\"" + text + (token.size() > longest ? "...\"" : "\"");
}

// What each vertex record of the file carries after its point.
struct OffVariant
{
  bool normals = false;
  bool colours = false;
  bool textureCoordinates = false;
};

// Reads the records of one OFF file, stopping at the first fault, which it
// describes in `Problem`. Each read takes a callable that names the value,
// called only to word a fault, so that valid files build no descriptions.
class OffParser
{
public:
  OffParser(std::string_view bytes, const OffReading& reading, PolygonMesh& mesh)
    : Text(bytes)
    , Reading(reading)
    , Mesh(mesh)
  {
  }

  bool Read()
  {
    std::int64_t vertices = 0;
    std::int64_t faces = 0;
    const bool header = this->Reading.layout == OffLayout::Variants
      ? this->ReadVariantHeader(vertices, faces)
      : this->ReadClassicHeader(vertices, faces);
    if (!header)
    {
      return false;
    }
    reserveAtMost(this->Mesh.points, vertices, this->Text.remaining(), 6);
    for (std::int64_t v = 0; v < vertices; ++v)
    {
      if (!this->ReadVertex(v))
      {
        return false;
      }
    }
    reserveAtMost(this->Mesh.faceEnds, faces, this->Text.remaining(), 2);
    for (std::int64_t f = 0; f < faces; ++f)
    {
      if (!this->ReadFace(f, vertices))
      {
        return false;
      }
    }
    return true;
  }

  std::string Problem;

private:
  // vtkOFFReader's layout: any word, then the counts of vertices, faces and
  // edges, wherever the line breaks fall.
  bool ReadClassicHeader(std::int64_t& vertices, std::int64_t& faces)
  {
    std::int64_t edges = 0;
    if (!this->Text.nextToken(this->Token, '#'))
    {
      this->Problem = "it holds no header word";
      return false;
    }
    return this->ReadCount([] { return std::string("the number of vertices"); }, vertices) &&
      this->ReadCount([] { return std::string("the number of faces"); }, faces) &&
      this->ReadInteger([] { return std::string("the number of edges"); }, edges);
  }

  // The header word names the variant; the counts follow it on its line or
  // come on the next one, the number of edges optional.
  bool ReadVariantHeader(std::int64_t& vertices, std::int64_t& faces)
  {
    std::string_view line;
    std::vector<std::string_view> words;
    if (!this->Text.nextContentLine(line, '#') || (words = wordsOf(line)).empty() ||
      words[0].size() < 3 || words[0].substr(words[0].size() - 3) != "OFF")
    {
      this->Problem = "no OFF header";
      return false;
    }
    const std::string_view prefix = words[0].substr(0, words[0].size() - 3);
    if (prefix.find_first_not_of("STCN") != std::string_view::npos ||
      (words.size() > 1 && words[1] == "BINARY"))
    {
      this->Problem = "the OFF variant " + quoted(line) + " is not read (only 3D text OFF)";
      return false;
    }
    this->Variant.normals = prefix.find('N') != std::string_view::npos;
    this->Variant.colours = prefix.find('C') != std::string_view::npos;
    this->Variant.textureCoordinates = prefix.find_first_of("ST") != std::string_view::npos;
    std::vector<std::string_view> counts(words.begin() + 1, words.end());
    if (counts.empty() && this->Text.nextContentLine(line, '#'))
    {
      counts = wordsOf(line);
    }
    if (counts.size() < 2)
    {
      this->Problem = "the OFF header lacks the counts of vertices and faces";
      return false;
    }
    this->Token = counts[0];
    if (!this->TokenAsCount([] { return std::string("the number of vertices"); }, vertices))
    {
      return false;
    }
    this->Token = counts[1];
    if (!this->TokenAsCount([] { return std::string("the number of faces"); }, faces))
    {
      return false;
    }
    // Each record takes a line of at least two bytes.
    if (static_cast<std::uint64_t>(vertices) + static_cast<std::uint64_t>(faces) >
      this->Text.remaining() / 2 + 1)
    {
      this->Problem = "the header announces " + std::to_string(vertices) + " vertices and " +
        std::to_string(faces) + " faces, more than the file can hold";
      return false;
    }
    return true;
  }

  bool ReadVertex(std::int64_t v)
  {
    std::array<double, 3> point;
    for (std::size_t axis = 0; axis < 3; ++axis)
    {
      const auto what = [axis, v] {
        return "coordinate " + std::to_string(axis) + " of vertex " + std::to_string(v);
      };
      if (!this->ReadCoordinate(what, point[axis]))
      {
        return false;
      }
    }
    this->Mesh.points.push_back(point);
    if (this->Variant.normals)
    {
      std::array<double, 3> normal;
      for (std::size_t axis = 0; axis < 3; ++axis)
      {
        const auto what = [axis, v] {
          return "component " + std::to_string(axis) + " of the normal of vertex " +
            std::to_string(v);
        };
        if (!this->ReadReal(what, normal[axis]))
        {
          return false;
        }
      }
      this->Mesh.normals.push_back(normal);
    }
    return !(this->Variant.colours || this->Variant.textureCoordinates) ||
      this->ReadVertexLineEnd(v);
  }

  // The colour of 3 or 4 values (red, green, blue, alpha) and the texture
  // coordinates that end a vertex's line. A colour written in whole numbers
  // runs from 0 to 255, one with a fraction or an exponent from 0 to 1.
  bool ReadVertexLineEnd(std::int64_t v)
  {
    std::vector<std::string_view> values = wordsOf(this->Text.restOfLine('#'));
    const std::size_t texture = this->Variant.textureCoordinates ? 2 : 0;
    const std::size_t channels = values.size() >= texture ? values.size() - texture : 0;
    if (!this->Variant.colours)
    {
      return true;
    }
    if (this->Mesh.pointArrays.empty() && channels != 3 && channels != 4)
    {
      this->Problem = "vertex " + std::to_string(v) + " has " + std::to_string(channels) +
        " colour values; a colour has 3 or 4";
      return false;
    }
    PointArray& colours = this->ColourArray(channels);
    if (channels != static_cast<std::size_t>(colours.components))
    {
      this->Problem = "vertex " + std::to_string(v) + " has " + std::to_string(channels) +
        " colour values, not the " + std::to_string(colours.components) + " of vertex 0";
      return false;
    }
    const bool fractions = std::any_of(values.begin(), values.begin() + channels,
      [](std::string_view word) { return word.find_first_of(".eE") != std::string_view::npos; });
    for (std::size_t c = 0; c < channels; ++c)
    {
      double value = 0.0;
      const double top = fractions ? 1.0 : 255.0;
      if (!toDouble(values[c], value) || !(value >= 0.0 && value <= top) ||
        (!fractions && value != std::floor(value)))
      {
        this->Problem = "colour value " + std::to_string(c) + " of vertex " + std::to_string(v) +
          " is not a number from 0 to " + (fractions ? "1" : "255") + ": " + shown(values[c]);
        return false;
      }
      colours.values.push_back(std::round(value * 255.0 / top));
    }
    return true;
  }

  // The colours of the points, with the number of channels (3 or 4) the
  // first vertex gives them.
  PointArray& ColourArray(std::size_t channels)
  {
    if (this->Mesh.pointArrays.empty())
    {
      PointArray colours;
      colours.name = channels == 4 ? "RGBA" : "RGB";
      colours.dataType = VTK_UNSIGNED_CHAR;
      colours.components = static_cast<int>(channels);
      colours.scalars = true;
      this->Mesh.pointArrays.push_back(colours);
    }
    return this->Mesh.pointArrays.front();
  }

  bool ReadFace(std::int64_t f, std::int64_t vertices)
  {
    const auto face = [f] { return "face " + std::to_string(f); };
    std::int64_t count = 0;
    if (!this->ReadInteger([&face] { return "the vertex count of " + face(); }, count))
    {
      return false;
    }
    const bool classic = this->Reading.layout == OffLayout::Classic;
    // Classic faces need three corners; the variants keep smaller ones for
    // the caller to drop as degenerate.
    const std::int64_t fewest = classic ? 3 : 0;
    if (count < fewest)
    {
      this->Problem = face() + " has " + std::to_string(count) + " vertices" +
        (classic ? "; a face needs at least 3" : "");
      return false;
    }
    for (std::int64_t k = 0; k < count; ++k)
    {
      std::int64_t id = 0;
      const auto what = [&face, k] { return "vertex " + std::to_string(k) + " of " + face(); };
      if (!this->ReadInteger(what, id))
      {
        return false;
      }
      if (id < 0 || id >= vertices)
      {
        this->Problem = face() + " names vertex " + std::to_string(id) + ", but the file has " +
          std::to_string(vertices) + " vertices";
        return false;
      }
      this->Mesh.corners.push_back(id);
    }
    this->Mesh.endFace();
    if (!classic)
    {
      // A face's colour, if it has one, is not kept.
      this->Text.restOfLine('#');
      return true;
    }
    for (int k = 0; this->Reading.valuesAfterEachFace && k < 4; ++k)
    {
      double ignored = 0.0;
      const auto what = [&face, k] {
        return "value " + std::to_string(k) + " of the four after " + face();
      };
      if (!this->ReadReal(what, ignored))
      {
        return false;
      }
    }
    return true;
  }

  template <typename Describe>
  bool ReadToken(const Describe& what)
  {
    if (!this->Text.nextToken(this->Token, '#'))
    {
      this->Problem = "it ends before " + what();
      return false;
    }
    if (this->Token.size() > longestToken)
    {
      this->Problem = what() + " is longer than " + std::to_string(longestToken) + " characters";
      return false;
    }
    return true;
  }

  template <typename Describe>
  bool ReadInteger(const Describe& what, std::int64_t& value)
  {
    return this->ReadToken(what) && this->TokenAsInteger(what, value);
  }

  template <typename Describe>
  bool ReadCount(const Describe& what, std::int64_t& value)
  {
    return this->ReadToken(what) && this->TokenAsCount(what, value);
  }

  template <typename Describe>
  bool TokenAsInteger(const Describe& what, std::int64_t& value)
  {
    if (!toInteger(this->Token, value))
    {
      this->Problem = what() + " is not a whole number in range: " + shown(this->Token);
      return false;
    }
    return true;
  }

  template <typename Describe>
  bool TokenAsCount(const Describe& what, std::int64_t& value)
  {
    if (!this->TokenAsInteger(what, value))
    {
      return false;
    }
    if (value < 0 || value > largestCount)
    {
      this->Problem = what() + " is " + std::to_string(value) + ", outside 0 to " +
        std::to_string(largestCount);
      return false;
    }
    return true;
  }

  template <typename Describe>
  bool ReadReal(const Describe& what, double& value)
  {
    if (!this->ReadToken(what))
    {
      return false;
    }
    if (!toDouble(this->Token, value))
    {
      this->Problem = what() + " is not a number in range: " + shown(this->Token);
      return false;
    }
    return true;
  }

  // Coordinates are stored in single precision, so they must be finite there.
  template <typename Describe>
  bool ReadCoordinate(const Describe& what, double& value)
  {
    if (!this->ReadReal(what, value))
    {
      return false;
    }
    if (!std::isfinite(value) || std::fabs(value) > FLT_MAX)
    {
      this->Problem = what() + " is not a finite single-precision number: " + shown(this->Token);
      return false;
    }
    return true;
  }

  Cursor Text;
  const OffReading& Reading;
  PolygonMesh& Mesh;
  OffVariant Variant;
  std::string_view Token;
};
}

bool parseOffAs(
  std::string_view bytes, const OffReading& reading, PolygonMesh& mesh, std::string& problem)
{
  OffParser parser(bytes, reading, mesh);
  if (parser.Read())
  {
    return true;
  }
  problem = parser.Problem;
  return false;
}

bool parseOff(std::string_view bytes, PolygonMesh& mesh, std::string& problem)
{
  return parseOffAs(bytes, OffReading(), mesh, problem);
}
}
