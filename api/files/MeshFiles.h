#ifndef LORANDIX_MESHFILES_H
#define LORANDIX_MESHFILES_H

// The mesh-file layer: every mesh file the library and its tools read or
// write goes through here. Reading keeps a file's vertices as the file numbers
// them, triangulates polygons, drops degenerate faces, merges the repeated
// corner points of STL and says in one line what it changed. Files of points
// without faces are read too; the jobs that need a surface call
// `requireFaces`.

#include "MeshFileReaders.h"
#include "Tessarq.h"
#include "TriMesh.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <string>
#include <vector>

class vtkPolyData;

namespace lorandix
{
/** True for the extensions the layer reads: .stl, .obj, .ply, .off, .vtk, .vtp (any case). */
bool isMeshFileName(const std::string& fileName);

/**
 * Reads a mesh or point file by its extension into the mesh, its faces made
 * triangles (`changes` says what that changed). Returns false, with one line
 * on standard error ("cannot read FILE: no such file"), for an unknown
 * extension, a missing or malformed file or a file without vertices. Prints
 * nothing on success; see `reportReading`.
 */
bool readMeshData(const std::string& fileName, PolygonMesh& mesh);

/** Reads the file as the given format, whatever its name. */
bool readMeshData(const std::string& fileName, MeshFormat format, PolygonMesh& mesh);

/**
 * Prints the one line that says what reading changed, e.g. "read cube.obj: 8
 * vertices, 12 faces (6 quadrilaterals triangulated)", or that the file holds
 * points only. Prints nothing for a file read as it was.
 */
void reportReading(const std::string& fileName, const PolygonMesh& mesh);

/**
 * True when there are faces; otherwise says on standard error that the file
 * holds points only and that a surface is needed, the same words for every job.
 */
bool requireFaces(const std::string& fileName, std::size_t numberOfFaces);

/**
 * Fills the emptied triangle mesh with the mesh read by readMeshData (its
 * faces triangles), vertex normals kept, as
 * OpenMesh's reader would: a face that would make the mesh non-manifold gets
 * copies of its vertices (appended after the file's) and is marked
 * non-manifold. Returns the number of such faces.
 */
std::size_t polygonMeshToTriMesh(const PolygonMesh& data, TriMesh& mesh);

/**
 * Reads a mesh file into the record: vertices in file order, triangles, and
 * normals only when the file has vertex normals.
 */
bool readMeshFile(const std::string& fileName, Tessarq& record);

/**
 * Reads a mesh file into poly-data with its points, triangles and, when the
 * file has them, point normals. A file of points gives poly-data without cells.
 */
bool readPolyDataFile(const std::string& fileName, vtkSmartPointer<vtkPolyData>& polyData);

/**
 * Writes the record by the file's extension: binary STL and PLY, text OBJ and
 * OFF (with vertex normals when the record has them and the format can hold
 * them), and the surface formats of `writeSurfaceFile` (.vtk, .vtp, .iv,
 * .smf). Returns false, with a message on standard error, on failure.
 */
bool writeMeshFile(const std::string& fileName, const Tessarq& record);

/**
 * Writes the record as a PLY or OFF file with one colour per vertex: values
 * from `low` to `high` run from red through yellow and green to blue (values
 * outside are clamped). A PLY file also records the scale in its header, as
 * the comment "colour scale LOW HIGH TITLE", for a legend. Returns false, with
 * a message, on failure.
 */
bool writeColouredMeshFile(const std::string& fileName, const Tessarq& record,
  const std::vector<float>& values, float low, float high, const std::string& title = "value");

/** The scale of colours recorded by writeColouredMeshFile in a PLY header. */
struct ColourScale
{
  float low = 0.0f;
  float high = 0.0f;
  std::string title;
};

/** Reads the colour scale from PLY header comments; false when none is there. */
bool readColourScale(const std::vector<std::string>& comments, ColourScale& scale);
}

#endif
