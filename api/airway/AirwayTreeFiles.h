#ifndef LORANDIX_AIRWAYTREEFILES_H
#define LORANDIX_AIRWAYTREEFILES_H

#include "Lorandix.h"

#include <string>

namespace lorandix
{
/**
 * The table of branches as CSV: id, parent, generation, length, start
 * distance from the inlet, mean, smallest and largest section area, where the
 * smallest lies (arc length and centre), mean hydraulic diameter, angle to
 * the parent, outlet and section count. Complete or absent; false with a
 * message on failure.
 */
bool writeBranchTable(const std::string& fileName, const AirwayTreeResult& tree);

/** The table of sections as CSV, one row per section, branch by branch. */
bool writeSectionTable(const std::string& fileName, const AirwayTreeResult& tree);

/**
 * The centre lines as XML poly-data (.vtp): one poly-line per branch, with
 * point data "branch", "area" and "hydraulic_diameter" (of the branch's
 * section nearest each point) for looking at in ParaView.
 */
bool writeCentreLines(const std::string& fileName, const AirwayTreeResult& tree);
}

#endif
