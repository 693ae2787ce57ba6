#ifndef LORANDIX_AIRWAYMESHDATA_H
#define LORANDIX_AIRWAYMESHDATA_H

// What an AirwayMesh holds, for the airway jobs and the front-ends that write
// a measured surface: the half-edge triangle mesh of the measures. Internal.

#include "AirwayMesh.h"
#include "TriMesh.h"

namespace lorandix
{
struct AirwayMesh::Data
{
  TriMesh Mesh;
};
}

#endif
