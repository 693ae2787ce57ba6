#ifndef LORANDIX_MESHFILES_H
#define LORANDIX_MESHFILES_H

#include "Tessarq.h"
#include "TriMesh.h"

#include <string>

namespace lorandix
{
/** True for the extensions read and written by name: .stl, .obj, .ply, .off. */
bool isMeshFileName(const std::string& fileName);

/**
 * Reads a mesh file by its extension into an emptied mesh. Vertex normals are
 * kept when the file has them. Returns false, with a message on standard
 * error, when the file cannot be read or has an unknown extension.
 */
bool readMeshFile(const std::string& fileName, TriMesh& mesh);

/**
 * Reads a mesh file into the record: vertices in file order, triangles, and
 * normals only when the file has vertex normals.
 */
bool readMeshFile(const std::string& fileName, Tessarq& record);

/**
 * Writes the record by the file's extension (binary STL and PLY, text OBJ and
 * OFF), with vertex normals when the record has them and the format can hold
 * them. Returns false, with a message on standard error, on failure.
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
