#ifndef LORANDIX_POISSON_MARCHINGCUBES_H
#define LORANDIX_POISSON_MARCHINGCUBES_H

/**
 * Cube and MarchingCubes: the numbering of a cell's corners, edges and faces
 * that the iso-surface extraction of the octree works in, and the
 * marching-cubes tables in that numbering.
 *
 * - Corner c = x + 2y + 4z, with x, y, z in {0, 1} (the child numbering of
 *   OctNode).
 * - Edge e = 4o + i + 2j: o is the edge's axis (0 x, 1 y, 2 z) and (i, j) its
 *   position on the other two axes, taken in the order (y, z) for x edges,
 *   (x, z) for y edges and (x, y) for z edges. Its first corner has
 *   coordinate 0 on axis o, its second 1.
 * - Face f = 2a + s: axis a, side s (0 low, 1 high).
 *
 * A cell's code has one bit per marching-cubes vertex v, set when the value at
 * that vertex's corner is below the iso-value; vertex v is corner
 * (0, 1, 3, 2, 4, 5, 7, 6)[v]. Codes 0 and 255 hold no surface.
 */

namespace poisson
{
namespace Cube
{
const int Corners = 8;
const int Edges = 12;
const int Faces = 6;

inline int CornerIndex(int x, int y, int z)
{
  return x | (y << 1) | (z << 2);
}

/** Coordinate (0 or 1) of corner c on an axis. */
inline int CornerCoordinate(int c, int axis)
{
  return (c >> axis) & 1;
}

/** The two axes other than o, in the order of the edge numbering. */
inline void OtherAxes(int o, int& first, int& second)
{
  first = o == 0 ? 1 : 0;
  second = o == 2 ? 1 : 2;
}

inline int EdgeIndex(int o, int i, int j)
{
  return 4 * o + i + 2 * j;
}

inline void FactorEdgeIndex(int e, int& o, int& i, int& j)
{
  o = e / 4;
  i = e & 1;
  j = (e >> 1) & 1;
}

/** First (coordinate 0 on the edge's axis) and second corner of edge e. */
void EdgeCorners(int e, int& c1, int& c2);

inline int FaceIndex(int axis, int side)
{
  return 2 * axis + side;
}

inline void FactorFaceIndex(int f, int& axis, int& side)
{
  axis = f / 2;
  side = f & 1;
}

/** The two faces that edge e lies on: the first axis' face, then the second's. */
void FacesAdjacentToEdge(int e, int& f1, int& f2);

bool EdgeOnFace(int e, int f);

/** Edge e of the cell on the other side of face f: its position on f's axis flipped. */
int FaceReflectEdgeIndex(int e, int f);

/** Edge e of the cell diagonally across the edge: both positions flipped. */
int EdgeReflectEdgeIndex(int e);

/** The face on the other side of the same axis. */
inline int FaceReflectFaceIndex(int f)
{
  return f ^ 1;
}
}

namespace MarchingCubes
{
/**
 * Triangles of each code as triples of edge numbers, ended by -1. Each
 * triangle turns counter-clockwise seen from the side above the iso-value,
 * so its normal (right-hand rule) points from the corners below towards
 * those above. On a face with four roots the segments cut off the two
 * corners below the iso-value, the same in every code, so two cells that
 * share a face always meet along the same segments.
 */
extern const int Triangles[256][16];

/** The code bit of corner c. */
int CornerBit(int c);

/** Code of a cell from its values at corners 0..7. */
template <class Real>
int Code(const Real values[Cube::Corners], Real isoValue)
{
  int code = 0;
  for (int c = 0; c < Cube::Corners; ++c)
  {
    if (values[c] < isoValue)
    {
      code |= CornerBit(c);
    }
  }
  return code;
}

/** Edges of a cell whose two corners lie on different sides: bit e for edge e. */
int EdgeMask(int code);

inline bool HasRoots(int code)
{
  return code != 0 && code != 255;
}

inline bool HasEdgeRoot(int code, int e)
{
  return (EdgeMask(code) >> e) & 1;
}
}
}

#endif
