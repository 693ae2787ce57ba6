#ifndef LORANDIX_MESHCONVERSIONS_H
#define LORANDIX_MESHCONVERSIONS_H

#include "Tessarq.h"
#include "TriMesh.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

namespace lorandix
{
/**
 * Fills the record with the points and the first three point ids of every
 * cell of at least three points; the point normals array, when present,
 * fills `normals` (otherwise `normals` is left as it was). Returns 1.
 */
int polyDataToTessarq(vtkPolyData* in, Tessarq& out);

/** New poly-data with the record's points and triangles (no normals). */
vtkSmartPointer<vtkPolyData> tessarqToPolyData(const Tessarq& in);

/**
 * Empties the mesh, then adds point i of `in` as vertex i (with its normal
 * when the poly-data has point normals) and one face per cell; faces the
 * half-edge structure refuses are left out silently.
 */
void polyDataToTriMesh(vtkPolyData* in, TriMesh& mesh);

/**
 * New poly-data whose point k is vertex k of the mesh; deleted vertices
 * become unused (0, 0, 0) points, except after the last live vertex.
 */
vtkSmartPointer<vtkPolyData> triMeshToPolyData(const TriMesh& mesh);

/**
 * Adds the record's points and faces to a freshly constructed mesh. A face
 * the half-edge structure refuses (out-of-range or repeated index, complex
 * edge or vertex) prints "complex" and is skipped.
 */
void tessarqToTriMesh(const Tessarq& in, TriMesh& mesh);

/**
 * Fills the record from a mesh without deleted elements. Vertex normals the
 * mesh already has are copied; otherwise they are computed first.
 */
void triMeshToTessarq(TriMesh& mesh, Tessarq& out);
}

#endif
