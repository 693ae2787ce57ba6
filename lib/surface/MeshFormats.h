#ifndef LORANDIX_MESHFORMATS_H
#define LORANDIX_MESHFORMATS_H

// The one table of the mesh file formats: each format once, with its
// extensions, its reader and writer and what its files carry. Every reader,
// writer, help text and message of the library and its front-ends looks the
// formats up here; a new format is one new row.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

class vtkPolyData;

namespace lorandix
{
struct PolygonMesh;

enum class MeshFormat
{
  Unknown,
  Stl,
  Obj,
  Ply,
  Off,
  LegacyVtk,
  XmlVtk,
  Inventor,
  Smf
};

/** The precision in which a format stores coordinates. */
enum class StoredPrecision
{
  /** Single precision, whatever the surface holds (binary STL, PLY). */
  Float,
  /** The precision of the surface's points, written so that they read back exactly. */
  AsPoints
};

/** Parses a whole file held in memory; false with a one-line problem. */
using MeshReader = bool (*)(std::string_view bytes, PolygonMesh& mesh, std::string& problem);

/** Writes the surface into the stream; false with a one-line problem. */
using MeshWriter = bool (*)(vtkPolyData* surface, std::ostream& out, std::string& problem);

struct MeshFormatRow
{
  MeshFormat format;
  const char* name;
  /** Lower-case extensions with their dot, the first one the usual. */
  std::vector<std::string> extensions;
  /** Null when the library does not read the format. */
  MeshReader read;
  /** Null when the library does not write the format. */
  MeshWriter write;
  /** Point normals come through a reading and a writing. */
  bool carriesNormals;
  /** Colours per point come through a writing. */
  bool carriesColours;
  /** Every other numeric array per point (scalars, labels) comes through a writing. */
  bool carriesValues;
  /** A file may hold points without faces (a point cloud). */
  bool holdsPointsOnly;
  StoredPrecision precision;
};

/** Every format, in the order help texts list them. */
const std::vector<MeshFormatRow>& meshFormats();

/** The file name's extension in lower case, with its dot (".ply"); empty for none. */
std::string lowerCaseExtension(const std::string& fileName);

/** The row of the format named by the file's extension (any case); null for none. */
const MeshFormatRow* meshFormatRowOfName(const std::string& fileName);

/** The row of the format; null for Unknown. */
const MeshFormatRow* meshFormatRow(MeshFormat format);

/** The format named by the file's extension (any case). */
MeshFormat meshFormatOfName(const std::string& fileName);

/** True when the library reads the file's format. */
bool isReadableMeshName(const std::string& fileName);

/** True when the library writes the file's format. */
bool isWritableMeshName(const std::string& fileName);

/** The extensions read ("readable") or written, separated by `separator`: ".stl .obj ...". */
std::string readableExtensions(const std::string& separator = " ");
std::string writableExtensions(const std::string& separator = " ");

/** The extensions as a sentence: "a .stl, .obj or .ply file". */
std::string readableFilesInWords();
std::string writableFilesInWords();
}

#endif
