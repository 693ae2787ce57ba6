#ifndef LORANDIX_POISSON_COREDMESHDATA_H
#define LORANDIX_POISSON_COREDMESHDATA_H

/**
 * CoredMeshData: the triangle store the iso-surface extraction fills.
 *
 * Points shared between extraction blocks are in-core: the extraction appends
 * them to InCorePoints directly. Points private to one block are out-of-core:
 * they are appended through the store and read back in order once the
 * extraction is done. A triangle refers to its vertices by index, each with a
 * flag saying which of the two lists it indexes.
 *
 * CoredVectorMeshData keeps both lists in memory. A stored triangle vertex is
 * the point index when in-core and its bitwise complement (-index - 1) when
 * out-of-core, so one signed integer carries both.
 */

#include "Geometry.h"

#include <vector>

namespace poisson
{
/** A polygon vertex: an index into the in-core or the out-of-core points. */
struct CoredPointIndex
{
  int index = 0;
  bool inCore = false;
};

struct TriangleIndex
{
  int idx[3] = { 0, 0, 0 };
};

class CoredMeshData
{
public:
  /** Flag bits of a triangle's in-core vertices, vertex k having bit k. */
  enum
  {
    IN_CORE_FLAG_0 = 1,
    IN_CORE_FLAG_1 = 2,
    IN_CORE_FLAG_2 = 4
  };

  std::vector<Point3D<float>> InCorePoints;

  CoredMeshData() = default;
  CoredMeshData(const CoredMeshData&) = delete;
  CoredMeshData& operator=(const CoredMeshData&) = delete;
  virtual ~CoredMeshData() = default;

  /** Restarts reading points and triangles from the first; returns 0. */
  virtual int RewindReaders() = 0;
  /** Appends an out-of-core point; returns its index. */
  virtual int AppendOutOfCorePoint(const Point3D<float>& p) = 0;
  /** Appends a triangle whose vertex k is in-core when flag bit k is set; returns its index. */
  virtual int AppendTriangle(const TriangleIndex& t, int inCoreFlag) = 0;
  /** Reads the next out-of-core point: 1, or 0 past the last (p untouched). */
  virtual int ReadOutOfCorePoint(Point3D<float>& p) = 0;
  /** Reads the next triangle and its in-core flags: 1, or 0 past the last. */
  virtual int ReadTriangle(TriangleIndex& t, int& inCoreFlag) = 0;
  virtual int OutOfCorePointCount() = 0;
  virtual int TriangleCount() = 0;
};

class CoredVectorMeshData : public CoredMeshData
{
public:
  std::vector<Point3D<float>> OutOfCorePoints;
  std::vector<TriangleIndex> Triangles;

  int RewindReaders() override;
  int AppendOutOfCorePoint(const Point3D<float>& p) override;
  int AppendTriangle(const TriangleIndex& t, int inCoreFlag) override;
  int ReadOutOfCorePoint(Point3D<float>& p) override;
  int ReadTriangle(TriangleIndex& t, int& inCoreFlag) override;
  int OutOfCorePointCount() override;
  int TriangleCount() override;

private:
  int PointReaderIndex = 0;
  int TriangleReaderIndex = 0;
};
}

#endif
