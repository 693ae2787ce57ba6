#ifndef LORANDIX_AIRWAYMEASURES_H
#define LORANDIX_AIRWAYMEASURES_H

#include "TriMesh.h"

#include <string>
#include <vector>

namespace lorandix
{
/**
 * Reads an airway surface and finds its highest and lowest vertices along z.
 * Reports ("read error", or a message for a file without vertices) and
 * returns false when there is nothing to measure.
 */
bool readAirwaySurface(const char* fileName, TriMesh& mesh, int& highest, int& lowest);

/** Positions along a closed outline, the last joining the first. */
typedef std::vector<OpenMesh::Vec3d> Outline;

/** Half-width of the band of faces measured around a height, in the mesh's units. */
const float bandHalfWidth = 0.25f;

/**
 * Reads a mesh file (STL, OBJ, PLY, OFF, VTK or VTP by extension) through the
 * mesh-file layer into the emptied mesh without normals. On failure writes
 * the layer's reason and "read error\n" to standard error and returns false;
 * the host process goes on, whatever the file holds.
 */
bool readMeshOrReport(const std::string& fileName, TriMesh& mesh);

/**
 * Indices of the vertices with the highest and the lowest position along
 * `direction` (dot products rounded to float; the first in index order wins
 * ties). Both stay -1 for a mesh without vertices within +-1e10.
 */
void findExtremeVertices(const TriMesh& mesh, const OpenMesh::Vec3d& direction, int& highest,
  int& lowest);

/** One pass moving every point halfway towards the midpoint of its two neighbours. */
void smoothClosedPolyline(Outline& outline);

/** Area of the outline projected onto the xy plane, summed in single precision. */
float polygonAreaXY(const Outline& outline);

/**
 * Sum of the smoothed outline areas of the band's edge-connected components,
 * each outline being the first boundary loop of its component. A component
 * without a boundary counts 0. Returns the number of components.
 */
int sectionArea(TriMesh& band, float& area);

/** As sectionArea, also appending every smoothed outline point to `points`. */
void sectionAreaAndOutline(TriMesh& band, float& area, std::vector<std::array<float, 3>>& points);

/** Absolute signed volume of the surface, summed in single precision. */
float enclosedVolume(const TriMesh& mesh);

/**
 * Section area of the listed faces whose centroid lies within the band
 * half-width of height h along d above q: the same value, to the bit, as
 * sectionArea of a copy of the mesh with only those faces, but at a cost that
 * grows with the band and its neighbourhood, not with the mesh.
 */
void sliceSectionArea(const TriMesh& mesh, const OpenMesh::Vec3d& d, const OpenMesh::Vec3d& q,
  float h, const std::vector<int>& faces, float& area);

/**
 * Section area at height h above the lowest vertex: the band of faces whose
 * centroid lies within the band half-width of that height, measured by
 * sectionAreaAndOutline (outline points appended to `points`).
 */
float measureSectionAtHeight(const TriMesh& mesh, int lowest, float h,
  std::vector<std::array<float, 3>>& points);

/** Section areas of a surface cut into equal slices along z. */
struct AirwayProfile
{
  /** Slice thickness: the height of the surface divided by the slice count. */
  float thickness = 0.0f;

  /** Area of each slice that holds faces, by slice index, in slice order; other slices measure 0. */
  std::vector<std::pair<int, float>> sliceAreas;

  float largest = 0.0f;
  float smallest = 0.0f;
};

/** Height above the lowest vertex at which slice j is measured. */
float sliceMiddle(int j, float thickness);

/**
 * Cuts the surface into n >= 1 equal slices between its lowest and highest
 * vertices, measures each at its middle height, and labels every vertex with
 * the area of the last slice using it and its height inside that slice. The
 * per-vertex arrays are resized to the vertex count, keeping existing entries.
 */
AirwayProfile measureAirwayProfile(const TriMesh& mesh, int n, int highest, int lowest,
  std::vector<float>& perVertexArea, std::vector<float>& perVertexHeight);
}

#endif
