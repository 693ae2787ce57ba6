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

/** A mesh as a file stores it: points in file order and polygons of any size. */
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

  std::size_t numberOfFaces() const { return faceEnds.size(); }
  std::size_t faceBegin(std::size_t face) const { return face == 0 ? 0 : faceEnds[face - 1]; }
  void endFace() { faceEnds.push_back(corners.size()); }
};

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

/** OFF and its variants with normals or colours (NOFF, COFF, CNOFF), text only. */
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
