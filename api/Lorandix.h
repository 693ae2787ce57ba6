#ifndef LORANDIX_H
#define LORANDIX_H

/**
 * Lorandix: surface-mesh processing for hosts that work on 3-D scans and
 * medical images. This header declares the functions that do whole jobs on a
 * surface given as a plain record (Tessarq) or as toolkit poly-data.
 *
 * Every function builds its objects afresh, keeps no state between calls and
 * hands results back only through its reference parameters. Output records
 * are overwritten entirely; output smart pointers receive new poly-data.
 * Bad input (indices out of range, unconnected picks, empty surfaces) never
 * ends the process: a message goes to standard error and the outputs are
 * left empty or equal to the input, as each function states. Messages go
 * through the sink of LorandixMessages.h, which a host may replace.
 */

#include "LorandixMessages.h"
#include "Tessarq.h"
#include "lorandix_export.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <vector>

/**
 * Cuts a surface along a closed curve through the picked vertices.
 *
 * Consecutive picks are joined by shortest edge paths, the last back to the
 * first; the curve is oriented counter-clockwise seen from +Y and the region
 * on its left is cut out. The new border is smoothed identically in both
 * pieces. `enclosed` receives the cut-out piece, `rest` the largest component
 * of what remains.
 *
 * Picks outside the mesh, fewer than two distinct picks or consecutive picks
 * that the mesh does not connect leave `enclosed` empty and `rest` equal to
 * the input, with a message on standard error.
 */
LORANDIX_EXPORT void extractMesh(Tessarq& record, std::vector<int> picked,
  Tessarq& enclosed, Tessarq& rest);

/**
 * Same cut as extractMesh on toolkit poly-data, with the pieces in the
 * opposite order: `rest` first, then `enclosed`. No component filtering.
 */
LORANDIX_EXPORT void extractEyeandFace(vtkSmartPointer<vtkPolyData>& input,
  std::vector<int> picked, vtkSmartPointer<vtkPolyData>& rest,
  vtkSmartPointer<vtkPolyData>& enclosed);

/**
 * Deletes the listed vertices with their faces and returns the largest
 * remaining component. Indices outside the mesh are ignored; an index given
 * twice is deleted once.
 */
LORANDIX_EXPORT void deleteVertex(Tessarq& record, std::vector<int> indices,
  Tessarq& result);

/**
 * Cross-section area of an airway surface (a tube along z, read from a mesh
 * file) at height `height` above its lowest vertex: the band of faces whose
 * centroids lie within 0.25 of that height is split into edge-connected
 * pieces, the first border of each is smoothed and its area projected onto
 * the xy plane; the areas are summed into `area`. The smoothed outline points
 * are appended to `outline.points` (its normals and faces are not touched).
 * An unreadable file or one without vertices gives "read error" (or a message
 * of its own) on standard error, area 0 and no points.
 */
LORANDIX_EXPORT void computeAWROIArea(char* fileName, float height, float& area,
  Tessarq& outline);

/**
 * Profile of an airway surface read from a mesh file: the surface is cut into
 * `slices` equal slices between its lowest and highest vertex and the section
 * area at the middle of each is measured as computeAWROIArea does. Every vertex
 * gets the area of the last slice using it and its height inside that slice
 * (a fraction of the slice thickness in [0, 1]); both arrays are resized to
 * the vertex count, keeping entries the caller had. `largest` and `smallest`
 * receive the extreme slice areas, `volume` the enclosed volume (each opening of
 * an open surface closed by a fan from its centroid, so the volume does not
 * depend on where the surface lies) and `surface`
 * the surface with vertex normals. Bad input (unreadable file, no vertices,
 * fewer than 1 slice) gives a message, empty arrays and record, and zeros.
 */
LORANDIX_EXPORT void getAirwayInfo(char* fileName, int slices, std::vector<float>& perVertexArea,
  std::vector<float>& perVertexHeight, float& largest, float& smallest, float& volume,
  Tessarq& surface);

/**
 * The profile of getAirwayInfo with every slice measured exactly: the area of
 * the section of the surface by the plane at the slice's middle height (all
 * the closed loops it cuts, holes taken away), so that it does not depend on
 * the size of the triangles. Same outputs and failures as getAirwayInfo.
 */
LORANDIX_EXPORT void getAirwayPlaneInfo(char* fileName, int slices,
  std::vector<float>& perVertexArea, std::vector<float>& perVertexHeight, float& largest,
  float& smallest, float& volume, Tessarq& surface);

/**
 * Reconstructs a clean, closed, evenly sampled surface from a triangle
 * surface read from an STL file: the input is remeshed to 100000 evenly
 * spread vertices, faces around non-manifold edges are removed, point
 * normals computed, a watertight surface built by Poisson reconstruction
 * (depth 8), reduced to its largest component and rid of its shortest edges
 * by decimation: edges up to 0.8 (in the input's units) when the input's
 * bounding-box diagonal is 100 or more, up to 0.008 x the diagonal for
 * smaller inputs (the length used is printed). `record` receives the input as
 * read (with normals when the file has them), `output` the result. An
 * unreadable or empty file gives a message, an empty record and empty
 * poly-data. One reconstruction runs at a time in a process.
 */
LORANDIX_EXPORT void meshRecon(char* fileName, Tessarq& record,
  vtkSmartPointer<vtkPolyData>& output);

/** The same reconstruction from poly-data, which is left unchanged. */
LORANDIX_EXPORT void meshRecon(vtkSmartPointer<vtkPolyData>& input, Tessarq& record,
  vtkSmartPointer<vtkPolyData>& output);

/** The same reconstruction from poly-data, without the record. */
LORANDIX_EXPORT void meshRecon(vtkSmartPointer<vtkPolyData>& input,
  vtkSmartPointer<vtkPolyData>& output);

/** The same reconstruction from an STL file to a binary STL file. */
LORANDIX_EXPORT void meshRecon(char* inputFileName, char* outputFileName);

/** What a caller may choose of a reconstruction. */
struct ReconstructionSettings
{
  /**
   * The final decimation collapses edges up to this length, in the input's
   * units; 0 or less chooses it from the input's size as described above.
   */
  float minimumEdgeLength = 0;
};

/** The reconstruction from poly-data with the caller's settings. */
LORANDIX_EXPORT void meshRecon(vtkSmartPointer<vtkPolyData>& input,
  vtkSmartPointer<vtkPolyData>& output, const ReconstructionSettings& settings);

/** The reconstruction from an STL file to a binary STL file with the caller's settings. */
LORANDIX_EXPORT void meshRecon(char* inputFileName, char* outputFileName,
  const ReconstructionSettings& settings);

/**
 * The reconstruction of meshRecon on an STL file, writing its stages to the
 * current directory: "polyData_r.stl" (the input as read), "recon.stl" (the
 * Poisson reconstruction) and "decimate_final.stl" (the result). `record`
 * receives the input.
 */
LORANDIX_EXPORT void testSTL(char* fileName, Tessarq& record);

#endif
