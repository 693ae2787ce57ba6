#ifndef LORANDIX_EDITJOBS_H
#define LORANDIX_EDITJOBS_H

// Jobs that edit a mesh record: a cut along a loop through picked vertices,
// and the deletion of vertices with their faces.

#include "JobRecord.h"
#include "Tessarq.h"

#include <string>
#include <vector>

namespace lorandix
{
/** A cut along the closed curve through picked vertices. */
struct CutJobSettings
{
  std::string name = "the surface";
  /** Vertex indices in order; consecutive ones are joined by shortest edge paths. */
  std::vector<int> picks;
  /** The axis the picked side faces: +x, -x, +y, -y, +z or -z. */
  std::string facing = "+y";
};

/** The piece a curve encloses and the rest. */
struct CutResult : JobOutcome
{
  Tessarq piece;
  /** The largest component of what is left. */
  Tessarq rest;
};

/**
 * Cuts out the region that the curve encloses counter-clockwise seen from
 * the facing axis. Fails when nothing is cut out or nothing is left outside
 * the piece.
 */
LORANDIX_EXPORT CutResult cutJob(const Tessarq& surface, const CutJobSettings& settings);

/** A deletion of vertices. */
struct DeleteJobSettings
{
  std::string name = "the surface";
  /** Indices of the vertices to delete; one given twice is deleted once, one
   *  outside the surface's vertices is ignored. */
  std::vector<int> vertices;
};

/** The largest component left once the vertices are deleted. */
struct DeleteResult : JobOutcome
{
  Tessarq result;
};

/**
 * Deletes the vertices with their faces and keeps the largest remaining
 * component. Refused for an index that is not a vertex; failed when no face
 * is left.
 */
LORANDIX_EXPORT DeleteResult deleteJob(const Tessarq& surface, const DeleteJobSettings& settings);
}

#endif
