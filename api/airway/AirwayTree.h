#ifndef LORANDIX_AIRWAYTREE_H
#define LORANDIX_AIRWAYTREE_H

#include "Lorandix.h"
#include "TriMesh.h"

namespace lorandix
{
/**
 * The airway-tree measure of airwayTree on a mesh: openings, the distance
 * over the surface from the inlet, branches where its level sets part,
 * centre lines through the level loops' centroids and exact sections by the
 * planes across them. The mesh is not changed (its borders are walked).
 */
AirwayTreeResult measureAirwayTree(TriMesh& mesh, const AirwayTreeSettings& settings);
}

#endif
