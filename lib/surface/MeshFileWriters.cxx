/*
 * Turns a poly-data surface into the bytes of one mesh format and writes them through an output
 * file. Every format writer walks the surface with the shared polygon and triangle visitors, which
 * read cells in id order, so the counts, point indices and faces in one file agree. Text writers
 * first set the stream's precision so that coordinates read back exactly. writeSurfaceToFile looks
 * up the format's row, removes the faces that the row's stored precision would make degenerate,
 * and only then runs the row's writer on the stream of an OutputFile, passing any problem to Fail
 * before Finish.
 */
#include "MeshFileWriters.h"

#include "Messages.h"
#include "OutputFile.h"
#include "ToolkitMessagesHeld.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkErrorCode.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataWriter.h>
#include <vtkUnsignedCharArray.h>
#include <vtkXMLPolyDataWriter.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <map>
#include <limits>
#include <utility>
#include <vector>

namespace lorandix
{
namespace
{
// Enough significant digits that a text file reads back the very numbers.
int roundTripDigits(vtkPolyData* surface)
{
  // A surface without points, or with float points, gets float's digits (9); double points get 17,
  // enough to tell every double apart.
  vtkPoints* points = surface->GetPoints();
  return points && points->GetDataType() == VTK_DOUBLE ? std::numeric_limits<double>::max_digits10
                                                       : std::numeric_limits<float>::max_digits10;
}

void writePoint(std::ostream& out, const double p[3])
{
  out << p[0] << ' ' << p[1] << ' ' << p[2];
}

// Calls `visit(size, ids)` for every polygon of the surface, in id order.
template <class Visit>
void forEachPolygon(vtkPolyData* surface, Visit visit)
{
  vtkCellArray* polygons = surface->GetPolys();
  if (!polygons)
  {
    return;
  }
  // One id list is reused for every cell, so the pointer handed to visit is valid only until the
  // next cell is fetched.
  vtkNew<vtkIdList> ids;
  for (vtkIdType cell = 0; cell < polygons->GetNumberOfCells(); ++cell)
  {
    polygons->GetCellAtId(cell, ids);
    visit(ids->GetNumberOfIds(), ids->GetPointer(0));
  }
}

// Calls `visit(a, b, c)` for the triangles of every polygon, fans around its
// first corner.
template <class Visit>
void forEachTriangle(vtkPolyData* surface, Visit visit)
{
  forEachPolygon(surface, [&](vtkIdType size, const vtkIdType* ids) {
    // Fan: a quad p q r s gives p q r and p r s; a polygon of fewer than three corners gives none.
    for (vtkIdType k = 1; k + 1 < size; ++k)
    {
      visit(ids[0], ids[k], ids[k + 1]);
    }
  });
}

std::size_t numberOfTriangles(vtkPolyData* surface)
{
  std::size_t count = 0;
  forEachPolygon(surface, [&](vtkIdType size, const vtkIdType*) {
    // Matches the fan in forEachTriangle: n corners give n-2 triangles and a line or vertex cell
    // gives 0, so the STL count equals the triangles written.
    count += size > 2 ? static_cast<std::size_t>(size - 2) : 0;
  });
  return count;
}

vtkDataArray* pointNormals(vtkPolyData* surface)
{
  vtkDataArray* normals = surface->GetPointData()->GetNormals();
  // Normals count only with three components and one tuple per point; otherwise the result is null
  // and every writer leaves normals out.
  return normals && normals->GetNumberOfComponents() == 3 &&
      normals->GetNumberOfTuples() == surface->GetNumberOfPoints()
    ? normals
    : nullptr;
}

void putLittleEndian32(std::ostream& out, std::uint32_t value)
{
  // Lowest byte first whatever the machine's byte order: 0x01020304 goes out as 04 03 02 01.
  const char bytes[4] = { static_cast<char>(value & 0xff), static_cast<char>((value >> 8) & 0xff),
    static_cast<char>((value >> 16) & 0xff), static_cast<char>((value >> 24) & 0xff) };
  out.write(bytes, 4);
}

void putFloat(std::ostream& out, double value)
{
  // Rounded to single precision first; the float's bit pattern is then written as a little-endian
  // 32-bit word.
  const float single = static_cast<float>(value);
  std::uint32_t bits;
  static_assert(sizeof(bits) == sizeof(single), "a float is 32 bits");
  std::memcpy(&bits, &single, sizeof(bits));
  putLittleEndian32(out, bits);
}

void putFloats(std::ostream& out, const double values[3])
{
  for (int i = 0; i < 3; ++i)
  {
    putFloat(out, values[i]);
  }
}

// Colours are the point scalars when they are bytes of red, green, blue (and alpha).
vtkUnsignedCharArray* pointColours(vtkPolyData* surface)
{
  vtkUnsignedCharArray* colours =
    vtkUnsignedCharArray::SafeDownCast(surface->GetPointData()->GetScalars());
  return colours && (colours->GetNumberOfComponents() == 3 || colours->GetNumberOfComponents() == 4) &&
      colours->GetNumberOfTuples() == surface->GetNumberOfPoints()
    ? colours
    : nullptr;
}

std::array<float, 3> storedAsFloat(vtkPolyData* surface, vtkIdType id)
{
  double p[3];
  surface->GetPoint(id, p);
  // The coordinates as a single-precision file stores them, so normals and collapse checks see the
  // numbers a reader will see.
  return { static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]) };
}

// The unit normal of a triangle of single-precision corners (zero if it has no area).
std::array<double, 3> facetNormal(const std::array<std::array<float, 3>, 3>& corner)
{
  double u[3], v[3];
  for (int i = 0; i < 3; ++i)
  {
    // Differences are taken in double from the float corners, so the cross product adds no
    // rounding beyond what storage already did.
    u[i] = static_cast<double>(corner[1][i]) - corner[0][i];
    v[i] = static_cast<double>(corner[2][i]) - corner[0][i];
  }
  std::array<double, 3> n = { u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
    u[0] * v[1] - u[1] * v[0] };
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (double& c : n)
  {
    // A triangle without area gets the zero vector instead of a division by zero.
    c = length > 0 ? c / length : 0.0;
  }
  return n;
}

// Counts the undirected edges between consecutive corners of the polygons.
std::size_t numberOfEdges(vtkPolyData* surface)
{
  std::vector<std::pair<vtkIdType, vtkIdType>> edges;
  forEachPolygon(surface, [&](vtkIdType size, const vtkIdType* ids) {
    for (vtkIdType k = 0; k < size; ++k)
    {
      const vtkIdType a = ids[k];
      // The modulo closes the loop: a triangle a b c gives the edges ab, bc and ca.
      const vtkIdType b = ids[(k + 1) % size];
      // Each edge is stored lower id first, so both directions of a shared edge compare equal.
      edges.emplace_back(std::min(a, b), std::max(a, b));
    }
  });
  std::sort(edges.begin(), edges.end());
  // Sorting, then unique, leaves one entry per edge: two triangles sharing an edge give six
  // entries and five edges.
  return static_cast<std::size_t>(std::unique(edges.begin(), edges.end()) - edges.begin());
}

// The toolkit's writers write into a string here, never a file: the bytes then
// go through the OutputFile like every other format's.
template <class Writer>
bool writeByToolkit(Writer* writer, vtkPolyData* surface, std::string& problem)
{
  writer->SetInputData(surface);
  // The output goes to memory; the calling writer copies it into its stream.
  writer->WriteToOutputStringOn();
  const ToolkitMessagesHeld held;
  // Both a zero return from Write and a set error code count as failure.
  if (writer->Write() == 0 || writer->GetErrorCode() != vtkErrorCode::NoError)
  {
    problem = "the toolkit's writer failed";
    return false;
  }
  return true;
}
}

bool writeStl(vtkPolyData* surface, std::ostream& out, std::string& problem)
{
  const std::size_t triangles = numberOfTriangles(surface);
  // STL holds the triangle count in a 32-bit field, so a larger count cannot be written.
  if (triangles > std::numeric_limits<std::uint32_t>::max())
  {
    problem = "more triangles than an STL file can count";
    return false;
  }
  std::string header = "binary STL written by lorandix";
  // The header is exactly 80 bytes, padded with spaces.
  header.resize(80, ' ');
  out.write(header.data(), static_cast<std::streamsize>(header.size()));
  // The count follows the header, then 50 bytes per triangle: the normal, three corners and a
  // two-byte attribute.
  putLittleEndian32(out, static_cast<std::uint32_t>(triangles));
  forEachTriangle(surface, [&](vtkIdType a, vtkIdType b, vtkIdType c) {
    const std::array<std::array<float, 3>, 3> corner = { storedAsFloat(surface, a),
      storedAsFloat(surface, b), storedAsFloat(surface, c) };
    // The normal comes from the float-rounded corners, so it matches the coordinates as stored.
    for (double component : facetNormal(corner))
    {
      putFloat(out, component);
    }
    for (const auto& point : corner)
    {
      for (float component : point)
      {
        putFloat(out, component);
      }
    }
    // The two-byte attribute count, left zero.
    out.write("\0\0", 2);
  });
  return true;
}

bool writeObj(vtkPolyData* surface, std::ostream& out, std::string& /*problem*/)
{
  // Every coordinate and normal below is written with the round-trip digits.
  out << std::setprecision(roundTripDigits(surface));
  double p[3];
  for (vtkIdType id = 0; id < surface->GetNumberOfPoints(); ++id)
  {
    surface->GetPoint(id, p);
    out << "v ";
    writePoint(out, p);
    out << '\n';
  }
  vtkDataArray* normals = pointNormals(surface);
  // vn lines follow the v lines in the same point order, so vertex k and normal k share the number
  // k+1.
  for (vtkIdType id = 0; normals && id < normals->GetNumberOfTuples(); ++id)
  {
    normals->GetTuple(id, p);
    out << "vn ";
    writePoint(out, p);
    out << '\n';
  }
  forEachPolygon(surface, [&](vtkIdType size, const vtkIdType* ids) {
    out << 'f';
    for (vtkIdType k = 0; k < size; ++k)
    {
      // OBJ counts from 1, so id 0 is written as 1; with normals each corner becomes v//vn with
      // the same number.
      out << ' ' << ids[k] + 1;
      if (normals)
      {
        out << "//" << ids[k] + 1;
      }
    }
    out << '\n';
  });
  return true;
}

// The PLY type of a one-value array: the array's own type where PLY has it;
// 64-bit integers as "int" when every value fits, else as "double".
const char* plyTypeOf(vtkDataArray* values)
{
  switch (values->GetDataType())
  {
    case VTK_CHAR:
    case VTK_SIGNED_CHAR:
      return "char";
    case VTK_UNSIGNED_CHAR:
      return "uchar";
    case VTK_SHORT:
      return "short";
    case VTK_UNSIGNED_SHORT:
      return "ushort";
    case VTK_INT:
      return "int";
    case VTK_UNSIGNED_INT:
      return "uint";
    case VTK_FLOAT:
      return "float";
    case VTK_DOUBLE:
      return "double";
    default:
    {
      // Any other type, such as a 64-bit integer: a range of -5 to 7 fits int32 and gives int,
      // values beyond it give double.
      const double* range = values->GetRange();
      return range[0] >= std::numeric_limits<std::int32_t>::min() &&
          range[1] <= std::numeric_limits<std::int32_t>::max()
        ? "int"
        : "double";
    }
  }
}

// The point arrays a PLY vertex carries besides points, normals and colours:
// those of one value per point whose name is a single word that is not
// already a property of the vertex.
std::vector<vtkDataArray*> plyValueArrays(vtkPolyData* surface, vtkDataArray* colours)
{
  std::vector<vtkDataArray*> arrays;
  vtkPointData* pointData = surface->GetPointData();
  for (int a = 0; a < pointData->GetNumberOfArrays(); ++a)
  {
    vtkDataArray* values = pointData->GetArray(a);
    const char* name = values ? values->GetName() : nullptr;
    // Names already used by vertex properties; a value array under such a name would clash in the
    // header.
    static const std::string taken[] = { "x", "y", "z", "nx", "ny", "nz", "red", "green", "blue",
      "alpha" };
    // Names holding whitespace are left out so that each property line stays three words in the
    // space-separated PLY header.
    if (name && *name && std::find(std::begin(taken), std::end(taken), name) == std::end(taken) &&
      values != colours && values != pointData->GetNormals() &&
      values->GetNumberOfComponents() == 1 &&
      values->GetNumberOfTuples() == surface->GetNumberOfPoints() &&
      std::none_of(name, name + std::strlen(name),
        [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }))
    {
      arrays.push_back(values);
    }
  }
  return arrays;
}

// Writes one value in the little-endian binary form of its PLY type.
void putPlyValue(std::ostream& out, const char* type, double value)
{
  const std::string name = type;
  if (name == "float")
  {
    putFloat(out, value);
    return;
  }
  if (name == "double")
  {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    for (int b = 0; b < 8; ++b)
    {
      out.put(static_cast<char>((bits >> (8 * b)) & 0xff));
    }
    return;
  }
  // Integer types are truncated toward zero and written low byte first in 1, 2 or 4 bytes: -2 as
  // short gives FE FF.
  const std::int64_t whole = static_cast<std::int64_t>(value);
  const int bytes =
    name == "char" || name == "uchar" ? 1 : name == "short" || name == "ushort" ? 2 : 4;
  for (int b = 0; b < bytes; ++b)
  {
    out.put(static_cast<char>((static_cast<std::uint64_t>(whole) >> (8 * b)) & 0xff));
  }
}

bool writePly(vtkPolyData* surface, std::ostream& out, std::string& problem)
{
  vtkDataArray* normals = pointNormals(surface);
  vtkUnsignedCharArray* colours = pointColours(surface);
  // Each array's type is looked up once and used for both header and body, so the two agree.
  const std::vector<vtkDataArray*> valueArrays = plyValueArrays(surface, colours);
  std::vector<const char*> valueTypes;
  for (vtkDataArray* values : valueArrays)
  {
    valueTypes.push_back(plyTypeOf(values));
  }
  const vtkIdType polygons = surface->GetPolys() ? surface->GetPolys()->GetNumberOfCells() : 0;
  bool fits = true;
  // A face's corner count is written as a uchar, so no polygon may have more than 255 corners.
  forEachPolygon(surface, [&](vtkIdType size, const vtkIdType*) { fits = fits && size < 256; });
  // Indices are written as 32-bit int, so the number of points must fit int32.
  if (!fits || surface->GetNumberOfPoints() > std::numeric_limits<std::int32_t>::max())
  {
    problem = "a polygon of more than 255 corners or too many points for PLY";
    return false;
  }
  // The property order here (x y z, normals, colours, value arrays) must match the order in which
  // each vertex is written below.
  out << "ply\nformat binary_little_endian 1.0\ncomment written by lorandix\nelement vertex "
      << surface->GetNumberOfPoints() << "\nproperty float x\nproperty float y\nproperty float z\n"
      << (normals ? "property float nx\nproperty float ny\nproperty float nz\n" : "")
      << (colours ? "property uchar red\nproperty uchar green\nproperty uchar blue\n" : "")
      << (colours && colours->GetNumberOfComponents() == 4 ? "property uchar alpha\n" : "");
  for (std::size_t a = 0; a < valueArrays.size(); ++a)
  {
    out << "property " << valueTypes[a] << " " << valueArrays[a]->GetName() << "\n";
  }
  out << "element face " << polygons << "\nproperty list uchar int vertex_indices\nend_header\n";
  double p[3];
  for (vtkIdType id = 0; id < surface->GetNumberOfPoints(); ++id)
  {
    surface->GetPoint(id, p);
    putFloats(out, p);
    if (normals)
    {
      normals->GetTuple(id, p);
      putFloats(out, p);
    }
    for (int c = 0; colours && c < colours->GetNumberOfComponents(); ++c)
    {
      // Colours are read from the flat array: point id's c-th byte sits at id times the component
      // count plus c.
      out.put(static_cast<char>(colours->GetValue(id * colours->GetNumberOfComponents() + c)));
    }
    for (std::size_t a = 0; a < valueArrays.size(); ++a)
    {
      putPlyValue(out, valueTypes[a], valueArrays[a]->GetComponent(id, 0));
    }
  }
  forEachPolygon(surface, [&](vtkIdType size, const vtkIdType* ids) {
    // After the check above the size is below 256, so the cast keeps it whole.
    out.put(static_cast<char>(size));
    for (vtkIdType k = 0; k < size; ++k)
    {
      putLittleEndian32(out, static_cast<std::uint32_t>(ids[k]));
    }
  });
  return true;
}

bool writeOff(vtkPolyData* surface, std::ostream& out, std::string& /*problem*/)
{
  vtkDataArray* normals = pointNormals(surface);
  vtkUnsignedCharArray* colours = pointColours(surface);
  const vtkIdType polygons = surface->GetPolys() ? surface->GetPolys()->GetNumberOfCells() : 0;
  // The prefix letters stack C before N, giving COFF, NOFF or CNOFF; the third count is the number
  // of distinct edges.
  out << std::setprecision(roundTripDigits(surface)) << (colours ? "C" : "")
      << (normals ? "N" : "") << "OFF\n"
      << surface->GetNumberOfPoints() << ' ' << polygons << ' ' << numberOfEdges(surface) << '\n';
  double p[3];
  for (vtkIdType id = 0; id < surface->GetNumberOfPoints(); ++id)
  {
    surface->GetPoint(id, p);
    writePoint(out, p);
    if (normals)
    {
      normals->GetTuple(id, p);
      out << ' ';
      writePoint(out, p);
    }
    // Colours as whole numbers from 0 to 255, after the normal.
    for (int c = 0; colours && c < colours->GetNumberOfComponents(); ++c)
    {
      out << ' ' << static_cast<int>(colours->GetTypedComponent(id, c));
    }
    out << '\n';
  }
  forEachPolygon(surface, [&](vtkIdType size, const vtkIdType* ids) {
    // Each face line starts with its corner count, followed by ids counted from 0.
    out << size;
    for (vtkIdType k = 0; k < size; ++k)
    {
      out << ' ' << ids[k];
    }
    out << '\n';
  });
  return true;
}

bool writeLegacyVtk(vtkPolyData* surface, std::ostream& out, std::string& problem)
{
  // Binary: the toolkit's text writes six significant digits, which would
  // move the points and values written.
  vtkNew<vtkPolyDataWriter> writer;
  writer->SetFileTypeToBinary();
  if (!writeByToolkit(writer.Get(), surface, problem))
  {
    return false;
  }
  // The bytes with their length: a binary file holds zero bytes.
  out.write(writer->GetOutputString(), static_cast<std::streamsize>(writer->GetOutputStringLength()));
  return true;
}

bool writeXmlPolyData(vtkPolyData* surface, std::ostream& out, std::string& problem)
{
  vtkNew<vtkXMLPolyDataWriter> writer;
  if (!writeByToolkit(writer.Get(), surface, problem))
  {
    return false;
  }
  out << writer->GetOutputString();
  return true;
}

bool writeInventor(vtkPolyData* surface, std::ostream& out, std::string& /*problem*/)
{
  out << std::setprecision(roundTripDigits(surface))
      << "#Inventor V2.1 ascii\nSeparator {\nCoordinate3 {\n  point [\n";
  double p[3];
  for (vtkIdType id = 0; id < surface->GetNumberOfPoints(); ++id)
  {
    surface->GetPoint(id, p);
    writePoint(out, p);
    out << "\n";
  }
  out << "]\n}\n\nIndexedFaceSet {\n  coordIndex [\n";
  forEachPolygon(surface, [&](vtkIdType size, const vtkIdType* ids) {
    out << "  ";
    for (vtkIdType k = 0; k < size; ++k)
    {
      out << ' ' << ids[k];
    }
    // -1 ends each face in coordIndex; ids count from 0.
    out << " -1\n";
  });
  out << "]\n}\n\n}\n\n";
  return true;
}

bool writeSmf(vtkPolyData* surface, std::ostream& out, std::string& /*problem*/)
{
  // The face count is the triangle count because polygons are written as fans below.
  out << std::setprecision(roundTripDigits(surface)) << "# " << surface->GetNumberOfPoints()
      << " vertices\n# " << numberOfTriangles(surface) << " faces\n";
  double p[3];
  for (vtkIdType id = 0; id < surface->GetNumberOfPoints(); ++id)
  {
    surface->GetPoint(id, p);
    out << "v ";
    writePoint(out, p);
    out << "\n";
  }
  forEachTriangle(surface, [&](vtkIdType a, vtkIdType b, vtkIdType c) {
    // SMF counts vertices from 1.
    out << "f " << a + 1 << ' ' << b + 1 << ' ' << c + 1 << '\n';
  });
  return true;
}

vtkSmartPointer<vtkPolyData> withoutCollapsedFaces(
  vtkPolyData* surface, StoredPrecision precision, std::size_t& dropped)
{
  // A point as the format will hold it: float-rounded for Float, unchanged for AsPoints.
  const auto stored = [&](vtkIdType id) {
    if (precision == StoredPrecision::Float)
    {
      const std::array<float, 3> single = storedAsFloat(surface, id);
      return std::array<double, 3>{ single[0], single[1], single[2] };
    }
    double p[3];
    surface->GetPoint(id, p);
    return std::array<double, 3>{ p[0], p[1], p[2] };
  };
  bool anyCollapsed = false;
  forEachPolygon(surface, [&](vtkIdType size, const vtkIdType* ids) {
    std::vector<std::array<double, 3>> corners;
    for (vtkIdType k = 0; k < size; ++k)
    {
      corners.push_back(stored(ids[k]));
    }
    // Sorting puts equal corners next to each other, so adjacent_find finds any repeated corner.
    std::sort(corners.begin(), corners.end());
    anyCollapsed = anyCollapsed || std::adjacent_find(corners.begin(), corners.end()) != corners.end();
  });
  dropped = 0;
  // With no collapsed face nothing is copied and dropped stays 0.
  if (!anyCollapsed)
  {
    return surface;
  }
  // Vertices that coincide once stored are one vertex in the file: the faces
  // around them are joined to the first of them, as an edge collapse joins
  // them, so that leaving out the collapsed faces leaves no hole.
  std::map<std::array<double, 3>, vtkIdType> firstAt;
  std::vector<vtkIdType> joined(static_cast<std::size_t>(surface->GetNumberOfPoints()));
  for (vtkIdType id = 0; id < surface->GetNumberOfPoints(); ++id)
  {
    // emplace keeps an existing key, so each point maps to the lowest id at its stored position:
    // with point 3 stored equal to point 1, joined is 0 1 2 1.
    joined[static_cast<std::size_t>(id)] = firstAt.emplace(stored(id), id).first->second;
  }
  vtkNew<vtkCellArray> kept;
  forEachPolygon(surface, [&](vtkIdType size, const vtkIdType* ids) {
    std::vector<vtkIdType> corners;
    for (vtkIdType k = 0; k < size; ++k)
    {
      corners.push_back(joined[static_cast<std::size_t>(ids[k])]);
    }
    std::vector<vtkIdType> distinct = corners;
    std::sort(distinct.begin(), distinct.end());
    // A face whose joined corners repeat has collapsed: 1 2 3 becomes 1 2 1 and is dropped, while
    // 0 3 2 becomes 0 1 2 and is kept.
    if (std::adjacent_find(distinct.begin(), distinct.end()) != distinct.end())
    {
      ++dropped;
      return;
    }
    // Kept faces keep their corner order, now with joined ids.
    kept->InsertNextCell(size, corners.data());
  });
  vtkSmartPointer<vtkPolyData> copy = vtkSmartPointer<vtkPolyData>::New();
  // Points and point data come over through the shallow copy; only the polygons are replaced.
  copy->ShallowCopy(surface);
  copy->SetPolys(kept);
  // Cell data is cleared because dropping faces breaks the match between cells and their per-cell
  // values.
  copy->GetCellData()->Initialize();
  return copy;
}

bool writeSurfaceToFile(const std::string& fileName, vtkPolyData* surface, MeshFormat format)
{
  const MeshFormatRow* row =
    format == MeshFormat::Unknown ? meshFormatRowOfName(fileName) : meshFormatRow(format);
  if (!row || !row->write)
  {
    printError("cannot write " + fileName + ": use " + writableFilesInWords() + "\n");
    return false;
  }
  std::size_t dropped = 0;
  // Collapsed faces are removed in the row's precision before writing, so the file holds none.
  vtkSmartPointer<vtkPolyData> written = withoutCollapsedFaces(surface, row->precision, dropped);
  OutputFile file(fileName);
  std::string problem;
  // The writer runs only when the file opened; its problem is handed to Fail.
  if (file.IsOpen() && !row->write(written, file.Stream(), problem))
  {
    file.Fail(problem);
  }
  // The result rests on Finish, also when the file did not open or the writer failed.
  if (!file.Finish())
  {
    return false;
  }
  // The note about dropped faces comes only after a successful Finish.
  if (dropped > 0)
  {
    printMessage("wrote " + fileName + " without " + std::to_string(dropped) +
      (dropped == 1 ? " face" : " faces") + " whose corners coincide in the file's precision\n");
  }
  return true;
}
}
