#ifndef LORANDIX_MESHFILEREADERS_H
#define LORANDIX_MESHFILEREADERS_H

// The library's own readers of mesh files, one source file per format
// (StlReader.cxx, ObjReader.cxx ...) around the shared cursor of
// MeshFileText.h. Each one parses the bytes of a whole file held in memory,
// so every count in a header can be checked against the bytes that are
// really there before anything is allocated, and no read runs past the end.
// They never trust the file: a malformed file gives false and a one-line
// description of the first problem found.

#include "MeshFormats.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class vtkPolyData;

namespace lorandix
{
/** Values a file gives every point besides its normals: colours, scalars, labels. */
struct PointArray
{
  std::string name;
  /** The toolkit's type of the values (VTK_UNSIGNED_CHAR, VTK_INT, VTK_FLOAT ...). */
  int dataType = VTK_FLOAT;
  int components = 1;
  /** One tuple per point, one after the other. */
  std::vector<double> values;
  /** The array is the points' scalars (the colours of a PLY file). */
  bool scalars = false;
};

/**
 * A mesh as a file gives it: points in file order and polygons of any size,
 * as the parsers read them; the mesh-file layer (MeshFiles.h) then makes the
 * polygons triangles and notes in `changes` what that changed.
 */
struct PolygonMesh
{
  std::vector<std::array<double, 3>> points;
  /** Empty, or one normal per point. */
  std::vector<std::array<double, 3>> normals;
  /** Further per-point arrays (PLY properties, XML poly-data point data). */
  std::vector<PointArray> pointArrays;
  /** Corners of all faces, one face after the other. */
  std::vector<std::int64_t> corners;
  /** Index in `corners` just past the last corner of each face. */
  std::vector<std::size_t> faceEnds;
  /** The file stores coordinates as doubles (else as floats or text). */
  bool doublePrecision = false;
  /** The points are numbered in the order the faces first use them (STL). */
  bool verticesByFirstUse = false;
  /** What reading changed, in words ("36 facet corners merged into 8 vertices"). */
  std::vector<std::string> changes;

  std::size_t numberOfFaces() const { return faceEnds.size(); }
  bool hasFaces() const { return !faceEnds.empty(); }
  std::size_t faceBegin(std::size_t face) const { return face == 0 ? 0 : faceEnds[face - 1]; }
  std::size_t faceSize(std::size_t face) const { return faceEnds[face] - faceBegin(face); }
  void endFace() { faceEnds.push_back(corners.size()); }
  /** The first three corners of the face: all of them once the faces are triangles. */
  std::array<std::int64_t, 3> triangle(std::size_t face) const
  {
    const std::size_t begin = faceBegin(face);
    return { corners[begin], corners[begin + 1], corners[begin + 2] };
  }
};

/**
 * The whole file in memory, read in blocks so that a cancellation stops a
 * long read at once. False with the reason ("no such file", "not a regular
 * file", "the file cannot be opened") when it cannot be read to its end.
 */
bool readFileBytes(const std::string& fileName, std::string& bytes, std::string& problem);

/** STL, binary or text; corner points of exactly equal coordinates become one vertex. */
bool parseStl(std::string_view bytes, PolygonMesh& mesh, std::string& problem);

/** Wavefront OBJ: `v`, `vn` and `f` lines; texture and normal indices never split a vertex. */
bool parseObj(std::string_view bytes, PolygonMesh& mesh, std::string& problem);

/**
 * PLY, text or binary of either byte order: vertex x y z [nx ny nz], face
 * index lists. Colours (red, green, blue and alpha) become the byte array
 * "RGB" or "RGBA", the points' scalars; every other single value of a vertex
 * becomes an array of its name.
 */
bool parsePly(std::string_view bytes, PolygonMesh& mesh, std::string& problem);

/** How the records of an OFF file are laid out. */
enum class OffLayout
{
  /**
   * OFF and its variants (NOFF, COFF, CNOFF, with ST for texture
   * coordinates): the header word says what each vertex carries after its
   * point, a normal, then a colour of 3 or 4 values that ends its line
   * (whole numbers from 0 to 255, or fractions from 0 to 1; kept as the byte
   * array "RGB" or "RGBA", the points' scalars), then texture coordinates,
   * which are skipped. Values after a face's vertex ids (its colour) are
   * skipped to the end of its line; faces of fewer than three corners are
   * kept, for the caller to drop. Counts that the bytes left cannot hold are
   * refused at once.
   */
  Variants,
  /**
   * vtkOFFReader's layout: any header word, line breaks that carry no
   * meaning, three coordinates per vertex, at least three vertex ids per face.
   */
  Classic
};

struct OffReading
{
  OffLayout layout = OffLayout::Variants;
  /** Classic layout: four numbers follow each face's ids and are discarded. */
  bool valuesAfterEachFace = false;
};

/**
 * OFF text in the given layout: '#' starts a comment to the end of its line,
 * counts stay below 2^31, every vertex id names a vertex of the file and
 * every coordinate is finite in single precision (the points are stored so).
 * A fault gives false and a description that locates it ("it ends before
 * coordinate 2 of vertex 2", "face 0 names vertex 3, but the file has 3
 * vertices").
 */
bool parseOffAs(
  std::string_view bytes, const OffReading& reading, PolygonMesh& mesh, std::string& problem);

/** OFF and its variants, the format table's reader: parseOffAs in the Variants layout. */
bool parseOff(std::string_view bytes, PolygonMesh& mesh, std::string& problem);

/** Legacy VTK poly-data, ASCII or BINARY, in the classic and the offset-array layout. */
bool parseLegacyVtk(std::string_view bytes, PolygonMesh& mesh, std::string& problem);

/**
 * XML poly-data (.vtp), through the toolkit's reader, given only bytes that
 * begin as such; the numeric point-data arrays besides the normals are kept.
 */
bool parseXmlPolyData(std::string_view bytes, PolygonMesh& mesh, std::string& problem);

/**
 * Parses the bytes with the reader of the format and checks what every format
 * must hold (finite coordinates and normals, one normal per point or none,
 * corners that name points of the file, one tuple per point in each array).
 * False for a format without a reader.
 */
bool parseMesh(MeshFormat format, std::string_view bytes, PolygonMesh& mesh, std::string& problem);

/** The checks of `parseMesh` alone, for a mesh that came from elsewhere. */
bool checkPolygonMesh(const PolygonMesh& mesh, std::string& problem);

/**
 * Poly-data of the mesh as it is: points (doubles only if the file held
 * doubles), polygons, point normals named "Normals" and the point arrays.
 */
vtkSmartPointer<vtkPolyData> polygonMeshToPolyData(const PolygonMesh& mesh);
}

#endif
