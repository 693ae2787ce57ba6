#ifndef LORANDIX_BANDSECTIONAREA_H
#define LORANDIX_BANDSECTIONAREA_H

#include "TriMesh.h"

#include <vector>

namespace lorandix
{
/**
 * sectionArea of copyWithFaces(mesh, band), to the bit, without copying the
 * mesh: the component order, the boundary loop each component is measured
 * by and the point it starts from follow the element numbers and halfedge
 * links those copies would have, worked out from the band and the faces
 * around it alone.
 */
float bandSectionArea(const TriMesh& mesh, std::vector<int> band);
}

#endif
