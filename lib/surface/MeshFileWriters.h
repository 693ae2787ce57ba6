#ifndef LORANDIX_MESHFILEWRITERS_H
#define LORANDIX_MESHFILEWRITERS_H

// The library's writers of mesh files. Each writes a surface into a stream;
// `writeSurfaceToFile` chooses the writer from the format table and writes
// through an OutputFile, so that a file is complete or absent.

#include "MeshFormats.h"

#include <vtkSmartPointer.h>

#include <ostream>
#include <string>

class vtkPolyData;

namespace lorandix
{
/** Binary STL: triangles (polygons as fans) with their facet normals, single precision. */
bool writeStl(vtkPolyData* surface, std::ostream& out, std::string& problem);

/** Wavefront OBJ text: `v`, `vn` when the surface has point normals, `f`. */
bool writeObj(vtkPolyData* surface, std::ostream& out, std::string& problem);

/**
 * Binary PLY: float points, point normals, colours (byte point scalars of 3
 * or 4 components), every other point array of one value per point and a
 * one-word name as a property of that name, and polygons.
 */
bool writePly(vtkPolyData* surface, std::ostream& out, std::string& problem);

/**
 * OFF text: counts with the edges, points, polygons; "NOFF" with point
 * normals, "COFF" with colours (byte point scalars of 3 or 4 components,
 * written as whole numbers from 0 to 255), "CNOFF" with both.
 */
bool writeOff(vtkPolyData* surface, std::ostream& out, std::string& problem);

/** Legacy VTK poly-data by the toolkit's writer, binary so that every number reads back exactly. */
bool writeLegacyVtk(vtkPolyData* surface, std::ostream& out, std::string& problem);

/** XML poly-data (.vtp) by the toolkit's writer. */
bool writeXmlPolyData(vtkPolyData* surface, std::ostream& out, std::string& problem);

/** Open Inventor text: the points and an indexed face set. */
bool writeInventor(vtkPolyData* surface, std::ostream& out, std::string& problem);

/** SMF text: "v x y z" per point and "f p q r" per triangle, counted from 1. */
bool writeSmf(vtkPolyData* surface, std::ostream& out, std::string& problem);

/**
 * The surface without the faces that two corners of equal coordinates make
 * degenerate once stored in the precision given: a reader would drop them.
 * The surface itself when it has none; `dropped` counts them.
 */
vtkSmartPointer<vtkPolyData> withoutCollapsedFaces(
  vtkPolyData* surface, StoredPrecision precision, std::size_t& dropped);

/**
 * Writes the surface as the format of the file's extension, or as `format`
 * when it is given. The file is complete or absent: on failure one line,
 * "cannot write FILE: CAUSE", on standard error, false, and an earlier file of
 * that name left as it was. Faces that would be degenerate in the format's
 * precision are left out, and a line says so.
 */
bool writeSurfaceToFile(
  const std::string& fileName, vtkPolyData* surface, MeshFormat format = MeshFormat::Unknown);
}

#endif
