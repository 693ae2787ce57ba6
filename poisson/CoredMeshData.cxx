/*
 * Keeps out-of-core points and triangles in two vectors, appended in order and read back in the
 * same order through two cursors that RewindReaders sets back to the start. Each triangle vertex
 * is stored as one signed int: in-core indices as they are, out-of-core ones as their bitwise
 * complement, so the sign alone brings back the flag when reading.
 */
#include "CoredMeshData.h"

namespace poisson
{
int CoredVectorMeshData::RewindReaders()
{
  this->PointReaderIndex = 0;
  this->TriangleReaderIndex = 0;
  return 0;
}

int CoredVectorMeshData::AppendOutOfCorePoint(const Point3D<float>& p)
{
  this->OutOfCorePoints.push_back(p);
  return static_cast<int>(this->OutOfCorePoints.size()) - 1;
}

int CoredVectorMeshData::AppendTriangle(const TriangleIndex& t, int inCoreFlag)
{
  TriangleIndex stored;
  for (int k = 0; k < 3; ++k)
  {
    // Example: out-of-core index 5 is stored as ~5 = -6, and ReadTriangle sees it is negative and
    // returns 5 with bit k clear.
    stored.idx[k] = (inCoreFlag & (1 << k)) ? t.idx[k] : ~t.idx[k];
  }
  this->Triangles.push_back(stored);
  return static_cast<int>(this->Triangles.size()) - 1;
}

int CoredVectorMeshData::ReadOutOfCorePoint(Point3D<float>& p)
{
  if (this->PointReaderIndex >= static_cast<int>(this->OutOfCorePoints.size()))
  {
    return 0;
  }
  p = this->OutOfCorePoints[this->PointReaderIndex++];
  return 1;
}

int CoredVectorMeshData::ReadTriangle(TriangleIndex& t, int& inCoreFlag)
{
  inCoreFlag = 0;
  if (this->TriangleReaderIndex >= static_cast<int>(this->Triangles.size()))
  {
    return 0;
  }
  const TriangleIndex& stored = this->Triangles[this->TriangleReaderIndex++];
  for (int k = 0; k < 3; ++k)
  {
    if (stored.idx[k] < 0)
    {
      t.idx[k] = ~stored.idx[k];
    }
    else
    {
      t.idx[k] = stored.idx[k];
      inCoreFlag |= 1 << k;
    }
  }
  return 1;
}

int CoredVectorMeshData::OutOfCorePointCount()
{
  return static_cast<int>(this->OutOfCorePoints.size());
}

int CoredVectorMeshData::TriangleCount()
{
  return static_cast<int>(this->Triangles.size());
}
}
