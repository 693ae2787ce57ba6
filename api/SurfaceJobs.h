#ifndef LORANDIX_SURFACEJOBS_H
#define LORANDIX_SURFACEJOBS_H

// Whole jobs on a vtkSurface that the command-line program and the Python
// module both offer: remeshing with the user's settings, oriented points for
// a Poisson reconstruction, the check of a closed result, and an off-screen
// picture.

#include "vtkSurface.h"

#include <vtkCommand.h>
#include <vtkSmartPointer.h>

#include <cstddef>
#include <functional>
#include <string>

class RenderWindow;
class vtkPoissonReconstruction;
class vtkPolyData;

namespace lorandix
{
/** The user's choices for remeshSurface. */
struct RemeshSettings
{
  /** Number of output vertices (clusters). */
  int vertices = 0;
  /** Place vertices by quadric error (keeps creases) instead of at centroids. */
  bool quadric = false;
  /** Curvature density exponent: 0 spreads vertices uniformly. */
  double gradation = 0.0;
  /** Minimum number of input vertices per output vertex. */
  int subsampling = 10;
  bool forceManifold = false;
  bool boundaryFixing = false;
  /** Rounds of tangential smoothing of the output vertices, back onto the input (0 to 100). */
  int relax = 0;
  /** The remesher's console output: 0 silent, 2 a line per clustering loop. */
  int consoleOutput = 0;
};

/**
 * The input remeshed with the settings, or null when the remesher gave
 * nothing or, with a message, when edges with more than two faces remain
 * after the manifold repair (tried when the first result has some).
 * `observer`, when given, receives the remesher's StageDoneEvent (the stage
 * name as char*) and LoopDoneEvent (the loop count as int*).
 */
vtkSmartPointer<vtkSurface> remeshSurface(
  vtkSurface* input, const RemeshSettings& settings, vtkCommand* observer = nullptr);

/**
 * Oriented samples of the triangles of `surface` where they pin a
 * reconstruction with finest cells of edge `spacing` down: every point with
 * its point normal, since a vertex stands for its faces where they lie
 * within a cell (a normal of 0, as a point of no face has, is passed over by
 * the reconstruction); and, on a triangle larger than a cell (by area or
 * by its longest side), the centres of the k x k equal triangles it is cut
 * into, about `spacing` apart, with the triangle's normal turned to the side
 * its corners' point normals point to. Such a centre is kept only in a cell
 * of a grid of edge `spacing` that holds no sample yet: however many faces
 * cross a cell, they add at most one sample to it, so the count follows the
 * input's vertices and the area it covers in cells. Needs point normals
 * (none, no samples); a spacing of 0 or less gives the corners alone.
 */
vtkSmartPointer<vtkPolyData> sampleFaces(vtkPolyData* surface, double spacing);

/**
 * The share (0 to 1) of the triangles' area of `surface` that lies farther
 * than `distance` from `other`, measured at the centres of pieces about
 * `distance` across; 1 when `other` has no cells. A closed surface built
 * around a model gives a large share where the model has parts it cannot
 * follow: parts inside its outer surface, or left out of it.
 */
double areaFartherThan(vtkPolyData* surface, vtkPolyData* other, double distance);

/** How closely a closed surface built from a model follows the model's faces. */
struct InputFollowing
{
  /** 2 % of the model's bounding-box diagonal. */
  double distance = 0;
  /** Share (0 to 1) of the model's area farther than `distance` from the surface. */
  double farShare = 0;
  /**
   * At most 5 % of the area is that far: a slit narrower than the finest
   * cells, or two parts touching, may be closed over; whole parts may not
   * be left inside the outer surface or out of it.
   */
  bool follows = true;
};

/** Measures how closely `result` follows the faces of `input` (a cloud of points alone always does). */
InputFollowing measureFollowing(vtkPolyData* input, vtkPolyData* result);

/**
 * "S % of the area of INPUT lies farther than D (2 % of its diagonal) from
 * RESULT: it has parts a closed surface does not follow (…)", for a result
 * that does not follow its input.
 */
std::string describeNotFollowed(
  const InputFollowing& following, const std::string& input, const std::string& result);

/**
 * The oriented points a Poisson reconstruction by `poisson`, set to its
 * depth, takes from a surface with point normals: its vertices, and samples
 * of its faces larger than a finest cell at most once per cell
 * (sampleFaces), or its own points when it has no faces.
 */
vtkSmartPointer<vtkPolyData> poissonSamples(
  vtkPolyData* oriented, const vtkPoissonReconstruction& poisson);

/**
 * Sets unit vertex normals weighted by the areas of the faces around each
 * vertex as the surface's point normals, pointing out of its faces' front
 * side; vertices without faces get (0, 0, 0).
 */
void addAreaWeightedNormals(vtkSurface* surface);

/** The figures that tell whether a surface is one closed surface facing outwards. */
struct SurfaceSoundness
{
  vtkIdType points = 0;
  vtkIdType faces = 0;
  /** Edges of a single face. */
  vtkIdType openEdges = 0;
  /** Edges of more than two faces. */
  vtkIdType nonManifoldEdges = 0;
  /** Pieces joined through shared points. */
  vtkIdType components = 0;
  /** Has faces, and every edge has exactly two. */
  bool closed = false;
  /** Closed and enclosing a positive volume: its faces are turned outwards. */
  bool facingOutwards = false;
};

/** Measures the figures of SurfaceSoundness on a surface of triangles. */
SurfaceSoundness describeSoundness(vtkPolyData* surface);

/** Number of pieces of the surface joined through shared points. */
vtkIdType countComponents(vtkPolyData* surface);

/** Element counts and the shape of a surface's topology, as its faces give them. */
struct MeshTopology
{
  /** Every point, also those of no face. */
  std::size_t vertices = 0;
  std::size_t faces = 0;
  std::size_t edges = 0;
  /** Edges of a single face. */
  std::size_t boundaryEdges = 0;
  /** Edges of more than two faces. */
  std::size_t nonManifoldEdges = 0;
  /** Pieces of faces joined across shared edges. */
  std::size_t components = 0;
  /**
   * Independent cycles of boundary edges: the loops of a manifold surface's
   * border, two loops where a border passes twice through one vertex.
   */
  std::size_t boundaryLoops = 0;
  /** V - E + F. */
  long long euler = 0;
  /** Has faces, and every edge has exactly two. */
  bool closed = false;
};

/**
 * Counts the elements, components and boundary loops of the poly-data's
 * faces as they are: a vertex where separate fans or edges of more than two
 * faces meet stays one vertex.
 */
MeshTopology describeTopology(vtkPolyData* surface);

/** True for the picture names a snapshot writes: .png, .jpg, .bmp, .eps (any case). */
bool isImageName(const std::string& fileName);

/**
 * Renders the surface off-screen, framed by the camera, at width x height
 * pixels (edges drawn on request) and writes the picture by the extension
 * of `image`. Needs an X display. Returns false, with a message on standard
 * error, when the name is not a picture name, there is no display, or no
 * file was written, or when `dress` (called on the window before the
 * capture, to add a legend or colours) returns false.
 */
bool writeSnapshot(vtkSurface* surface, const std::string& image, int width, int height,
  bool edges, const std::function<bool(RenderWindow*)>& dress = {});
}

#endif
