#ifndef LORANDIX_AIRWAYMEASURES_H
#define LORANDIX_AIRWAYMEASURES_H

#include "TriMesh.h"
#include "TriMeshOperations.h"

#include <array>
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

/**
 * Finds the highest and lowest vertices of an airway surface along z.
 * Reports "no vertices to measure in " + `name` and returns false when there
 * is none.
 */
bool findAirwayEnds(const TriMesh& mesh, const std::string& name, int& highest, int& lowest);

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
 * Share of the largest border's area that a band component's first border
 * must enclose to be taken as the airway's outline.
 */
const float outlineShareOfLargestBorder = 0.5f;

/**
 * The outline a band component is measured by, smoothed three times, from its
 * borders in the order of their first edge: the first border, unless it
 * encloses (projected onto xy) less than half the area of the component's
 * largest border (a hole in the band or the inner rim of a cap); then the
 * first border with the largest area. Empty without borders.
 */
Outline bandOutline(const TriMesh& piece, const std::vector<BoundaryLoop>& borders);

/**
 * Sum of the smoothed outline areas of the band's edge-connected components,
 * each measured by its bandOutline. A component without a boundary counts 0.
 * Returns the number of components.
 */
int sectionArea(TriMesh& band, float& area);

/** As sectionArea, also appending every smoothed outline point to `points`. */
void sectionAreaAndOutline(TriMesh& band, float& area, std::vector<std::array<float, 3>>& points);

/** Absolute signed volume of the surface, summed in single precision. */
float enclosedVolume(const TriMesh& mesh);

/**
 * The openings of the surface as outlines (the start of each halfedge of a
 * boundary loop, in loop order), in the order of their first edge. A loop
 * along which other borders run back over the same positions is a seam where
 * the surface was split at pinched vertices, not an opening.
 */
std::vector<Outline> surfaceOpenings(TriMesh& mesh);

/** The boundary loops of the surface that are openings, not seams, in the order of their first edge. */
std::vector<BoundaryLoop> openingLoops(TriMesh& mesh);

/**
 * For each boundary loop, whether it is such a seam: every edge of it runs
 * back over the positions of an edge of another border.
 */
std::vector<bool> seamLoops(const TriMesh& mesh, const std::vector<BoundaryLoop>& loops);

/**
 * Volume enclosed by the surface once every opening is closed by a fan of
 * triangles from the centroid of its points. A surface without openings gives
 * enclosedVolume, to the bit; otherwise the sum is taken in double about the
 * centre of the surface's bounding box, so that moving the surface does not
 * change it. `openingsClosed` receives the number of openings.
 */
float cappedVolume(TriMesh& mesh, int& openingsClosed);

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

/** How the section of a slice is measured. */
enum class SectionMethod
{
  /**
   * The smoothed outline of the band of faces whose centroids lie within the
   * band half-width of the slice's middle height (sectionArea).
   */
  Band,
  /** The exact section of the surface by the plane at the slice's middle height. */
  Plane
};

/** Section areas of a surface cut into equal slices along z. */
struct AirwayProfile
{
  /** Slice thickness: the height of the surface divided by the slice count. */
  float thickness = 0.0f;

  /**
   * Area of each measured slice, by slice index, in slice order: with the band
   * method the slices that hold faces (the others measure 0), with the plane
   * method every slice.
   */
  std::vector<std::pair<int, float>> sliceAreas;

  float largest = 0.0f;
  float smallest = 0.0f;

  /**
   * Band method: slices whose middle plane crosses a face whose centroid lies
   * outside the band, so that the band has gaps there (triangles too tall for
   * the band half-width).
   */
  int slicesWithBandGaps = 0;
};

/** Area of the section of the surface by the plane z = z. */
float planeSectionAreaZ(const TriMesh& mesh, double z);

/** Height above the lowest vertex at which slice j is measured. */
float sliceMiddle(int j, float thickness);

/** Area of every one of the n slices of the profile, 0 for the slices without faces. */
std::vector<float> sliceAreaTable(const AirwayProfile& profile, int n);

/**
 * Cuts the surface into n >= 1 equal slices between its lowest and highest
 * vertices, measures each at its middle height by the given method, and labels every vertex with
 * the area of the last slice using it and its height inside that slice. The
 * per-vertex arrays are resized to the vertex count, keeping existing entries.
 */
AirwayProfile measureAirwayProfile(const TriMesh& mesh, int n, int highest, int lowest,
  std::vector<float>& perVertexArea, std::vector<float>& perVertexHeight,
  SectionMethod method = SectionMethod::Band);
}

#endif
